#include "layers/ThumbnailStrip.h"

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
    const int t = step * count;
    switch (code) {
        case ScrollCode::LineLeft:
            return p - 1;
        case ScrollCode::LineRight:
            return p + 1;
        case ScrollCode::PageLeft:
            return p - t;
        case ScrollCode::PageRight:
            return p + t;
        case ScrollCode::ThumbPosition:
            return dragged;
        case ScrollCode::Top:
            return t / 2;
        case ScrollCode::Bottom:
            return imageCount - t / 2;
        case ScrollCode::ThumbTrack:
        case ScrollCode::EndScroll:
            break;
    }
    return std::nullopt;
}

}  // namespace tavlo
