#include "control/WindowLayout.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace tavlo {

namespace {

std::int64_t OverlapArea(const LayoutRect& a, const LayoutRect& b) {
    const std::int64_t w = std::int64_t(std::min(a.Right(), b.Right())) - std::max(a.x, b.x);
    const std::int64_t h = std::int64_t(std::min(a.Bottom(), b.Bottom())) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Shrinks `rect` to fit `screen` and moves it inside.
LayoutRect Clamp(LayoutRect rect, const LayoutRect& screen) {
    rect.width = std::min(rect.width, screen.width);
    rect.height = std::min(rect.height, screen.height);
    rect.x = std::clamp(rect.x, screen.x, screen.Right() - rect.width);
    rect.y = std::clamp(rect.y, screen.y, screen.Bottom() - rect.height);
    return rect;
}

}  // namespace

bool LayoutRect::Intersects(const LayoutRect& other) const {
    return OverlapArea(*this, other) > 0;
}

bool LayoutRect::Contains(const LayoutRect& other) const {
    return x <= other.x && y <= other.y && other.Right() <= Right() && other.Bottom() <= Bottom();
}

LayoutRect PlaceBeside(const LayoutRect& screen, int width, int height,
                       const std::vector<LayoutRect>& occupied) {
    // Candidate corners: the screen's left and top edges and every window's right and bottom
    // edges, in all combinations, each pulled wholly onto the screen. The first free one from
    // the top, then from the left, wins; with none free, the one covering least of the others,
    // never exactly on top of another window, so that no title bar disappears.
    const LayoutRect shape = Clamp({screen.x, screen.y, width, height}, screen);
    // Each coordinate is pulled onto the screen on its own, which keeps their order; equal
    // candidates then follow each other and only the first of them is tried. The windows of a
    // file of hundreds of layers share few edges on the screen, and every candidate tried
    // against every window made placing them all grow with the fourth power of their number.
    auto candidates = [](std::vector<int> values, int low, int high) {
        std::sort(values.begin(), values.end());
        for (int& value : values) {
            value = std::clamp(value, low, high);
        }
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return values;
    };
    std::vector<int> xs{screen.x};
    std::vector<int> ys{screen.y};
    for (const LayoutRect& r : occupied) {
        xs.push_back(r.Right());
        ys.push_back(r.Bottom());
    }
    xs = candidates(std::move(xs), screen.x, screen.Right() - shape.width);
    ys = candidates(std::move(ys), screen.y, screen.Bottom() - shape.height);
    LayoutRect best = shape;
    std::int64_t bestCover = -1;
    for (const int y : ys) {
        for (const int x : xs) {
            const LayoutRect candidate{x, y, shape.width, shape.height};
            std::int64_t cover = 0;
            bool stacked = false;
            for (const LayoutRect& r : occupied) {
                cover += OverlapArea(r, candidate);
                stacked = stacked || (r.x == candidate.x && r.y == candidate.y);
                // Covering as much as the best so far already, it cannot take its place.
                if (bestCover >= 0 && cover >= bestCover) {
                    break;
                }
            }
            if (cover == 0) {
                return candidate;
            }
            if (!stacked && (bestCover < 0 || cover < bestCover)) {
                best = candidate;
                bestCover = cover;
            }
        }
    }
    return best;
}

std::vector<LayoutRect> PlaceAllBeside(const LayoutRect& screen,
                                       const std::vector<LayoutRect>& sizes,
                                       std::vector<LayoutRect> occupied) {
    std::vector<LayoutRect> placed;
    for (const LayoutRect& size : sizes) {
        const LayoutRect rect = PlaceBeside(screen, size.width, size.height, occupied);
        placed.push_back(rect);
        occupied.push_back(rect);
    }
    return placed;
}

LayoutRect BringOnScreen(const LayoutRect& stored, const std::vector<LayoutRect>& screens,
                         const LayoutRect& fallback) {
    const LayoutRect* best = nullptr;
    std::int64_t bestArea = 0;
    for (const LayoutRect& screen : screens) {
        const std::int64_t area = OverlapArea(stored, screen);
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    return Clamp(stored, best != nullptr ? *best : fallback);
}

}  // namespace tavlo
