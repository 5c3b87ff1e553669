#include "layers/ThumbnailStrip.h"

#include <algorithm>
#include <cmath>

namespace tavlo {

std::uint32_t StripImageAt(int i, int count, int step, int current) {
    // Computed in unsigned 32-bit arithmetic on purpose: an index before the first image
    // becomes a huge number that no sequence reaches.
    const std::int64_t offset = std::int64_t(i - count / 2) * step;
    return std::uint32_t(offset) + std::uint32_t(current);
}

StripLayout ComputeStripLayout(int pictureWidth, int pictureHeight, int windowWidth, int count,
                               int step, int current, int imageCount) {
    StripLayout layout;
    if (count <= 0 || pictureHeight <= 0) {
        return layout;
    }
    int w = int(double(pictureWidth) / double(pictureHeight) * double(kStripHeight));
    if (std::int64_t(count) * w > windowWidth) {
        w = (windowWidth - 2 * count) / count;
    }
    const int g = (windowWidth - count * w) / (2 * count);
    layout.thumbWidth = w;
    layout.gap = g;
    for (int i = 0; i < count; ++i) {
        StripPosition position;
        position.image = StripImageAt(i, count, step, current);
        position.rect.left = g + i * (w + 2 * g);
        position.rect.right = position.rect.left + w;
        position.rect.top = 0;
        position.rect.bottom = kStripHeight;
        position.inSequence = imageCount > 0 && position.image < std::uint32_t(imageCount);
        position.current = position.inSequence && position.image == std::uint32_t(current);
        layout.hitRects.push_back(position.inSequence ? position.rect : StripRect{-1, -1, -1, -1});
        layout.positions.push_back(position);
    }
    return layout;
}

int StripHitTest(const std::vector<StripRect>& rects, int x, int y) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const StripRect& r = rects[i];
        if (r.left < x && x < r.right && r.top < y && y < r.bottom) {
            return int(i);
        }
    }
    return -1;
}

FrameRange ApplyStripClick(const FrameRange& selection, std::uint32_t f, bool extend) {
    if (!extend || !selection.active) {
        return FrameRange{f, f, true};
    }
    FrameRange result = selection;
    if (selection.start < f) {
        result.end = f;
    } else {
        result.end = selection.start;
        result.start = f;
    }
    return result;
}

std::optional<int> ScrollTarget(ScrollCode code, int p, int dragged, int step, int count,
                                int imageCount) {
    const std::int64_t t = std::int64_t(step) * count;
    std::int64_t target = 0;
    switch (code) {
        case ScrollCode::LineLeft:
            target = std::int64_t(p) - 1;
            break;
        case ScrollCode::LineRight:
            target = std::int64_t(p) + 1;
            break;
        case ScrollCode::PageLeft:
            target = p - t;
            break;
        case ScrollCode::PageRight:
            target = p + t;
            break;
        case ScrollCode::ThumbPosition:
            target = dragged;
            break;
        case ScrollCode::Top:
            target = t / 2;
            break;
        case ScrollCode::Bottom:
            target = imageCount - t / 2;
            break;
        case ScrollCode::ThumbTrack:
        case ScrollCode::EndScroll:
            return std::nullopt;
    }
    return int(std::clamp<std::int64_t>(target, 0, std::max(0, imageCount - 1)));
}

namespace {

constexpr double kMinBarWidth = 2.0;

}  // namespace

std::vector<EventBar> ComputeEventBars(const StripLayout& layout, int count, int step, int current,
                                       int windowWidth, const EventList& events) {
    std::vector<EventBar> bars;
    if (count <= 0 || step <= 0 || layout.positions.empty()) {
        return bars;
    }
    const double pitch = double(layout.thumbWidth) + 2.0 * layout.gap;
    // The image shown at position 0, as a signed number: it may lie before the first image.
    const double first = double(current) - double(count / 2) * step;
    // Left edge of image f: thumbnails start at the gap, one pitch per `step` images.
    const auto edge = [&](double f) { return layout.gap + (f - first) * pitch / step; };
    // The right edge of the last image: the next image's left edge less its share of the gap
    // between two thumbnails, so that with step 1 a bar ends where its last thumbnail ends.
    // Never narrower than kMinBarWidth, so a short range between thumbnails still shows.
    const auto rightEdge = [&](double start, double last) {
        return std::max(edge(last + 1.0) - 2.0 * layout.gap / step, edge(start) + kMinBarWidth);
    };
    const auto clip = [&](double x) {
        return int(std::clamp(std::floor(x), 0.0, double(std::max(0, windowWidth))));
    };
    std::vector<int> rowEnds(kEventRows, -1);
    for (int i = 0; i < events.Count(); ++i) {
        const GestureEvent& e = events[i];
        if (e.gesture.end < e.gesture.start) {
            continue;
        }
        const double left = edge(double(e.gesture.start));
        const double right = rightEdge(double(e.gesture.start), double(e.gesture.end));
        if (right <= 0.0 || left >= double(windowWidth)) {
            continue;
        }
        EventBar bar;
        bar.eventIndex = i;
        bar.gestureIndex = e.gestureIndex;
        bar.left = clip(left);
        bar.right = clip(right);
        const double strokeLeft = edge(double(e.stroke.start));
        const double strokeRight = rightEdge(double(e.stroke.start), double(e.stroke.end));
        bar.strokeShown =
            e.stroke.start <= e.stroke.end && strokeRight > 0.0 && strokeLeft < double(windowWidth);
        if (bar.strokeShown) {
            bar.strokeLeft = clip(strokeLeft);
            bar.strokeRight = clip(strokeRight);
        }
        // The first row where it does not touch the bar before it; the last row takes the rest.
        bar.row = kEventRows - 1;
        for (int row = 0; row < kEventRows; ++row) {
            if (rowEnds[std::size_t(row)] < bar.left) {
                bar.row = row;
                break;
            }
        }
        rowEnds[std::size_t(bar.row)] = std::max(rowEnds[std::size_t(bar.row)], bar.right);
        bars.push_back(bar);
    }
    return bars;
}

}  // namespace tavlo
