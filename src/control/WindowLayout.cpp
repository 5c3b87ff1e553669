#include "control/WindowLayout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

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

namespace {

// Whether a window of `size` finds a spot on `screen` that covers none of `occupied`.
bool HasFreeSpot(const LayoutRect& screen, const LayoutRect& size,
                 const std::vector<LayoutRect>& occupied) {
    const LayoutRect spot = PlaceBeside(screen, size.width, size.height, occupied);
    return std::none_of(occupied.begin(), occupied.end(),
                        [&](const LayoutRect& r) { return r.Intersects(spot); });
}

struct Corners {
    LayoutRect shape;  // the window's size, shrunk to the screen
    std::vector<int> xs;
    std::vector<int> ys;
};

// Candidate corners: the screen's left and top edges and every window's right and bottom
// edges, in all combinations, each pulled wholly onto the screen; tried from the top, then
// from the left. Each coordinate is pulled onto the screen on its own, which keeps their order;
// equal candidates then follow each other and only the first of them is tried. The windows of
// a file of hundreds of layers share few edges on the screen, and every candidate tried against
// every window made placing them all grow with the fourth power of their number.
Corners CandidateCorners(const LayoutRect& screen, int width, int height,
                         const std::vector<LayoutRect>& occupied) {
    Corners corners;
    corners.shape = Clamp({screen.x, screen.y, width, height}, screen);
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
    corners.xs = candidates(std::move(xs), screen.x, screen.Right() - corners.shape.width);
    corners.ys = candidates(std::move(ys), screen.y, screen.Bottom() - corners.shape.height);
    return corners;
}

// The first free corner, in PlaceBeside's order, that `accept` takes; the screen's right and
// bottom edges are corners too, so that a window can keep to the screen's far side.
template <class Accept>
std::optional<LayoutRect> FirstFreeCorner(const LayoutRect& screen, int width, int height,
                                          const std::vector<LayoutRect>& occupied,
                                          Accept accept) {
    Corners corners = CandidateCorners(screen, width, height, occupied);
    for (auto [values, edge] : {std::pair{&corners.xs, screen.Right() - corners.shape.width},
                                std::pair{&corners.ys, screen.Bottom() - corners.shape.height}}) {
        if (std::find(values->begin(), values->end(), edge) == values->end()) {
            values->push_back(edge);
            std::sort(values->begin(), values->end());
        }
    }
    for (const int y : corners.ys) {
        for (const int x : corners.xs) {
            const LayoutRect candidate{x, y, corners.shape.width, corners.shape.height};
            const bool free = std::none_of(occupied.begin(), occupied.end(), [&](const LayoutRect& r) {
                return r.Intersects(candidate);
            });
            if (free && accept(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

LayoutRect PlaceBesideKeepingRoom(const LayoutRect& screen, int width, int height,
                                  const std::vector<LayoutRect>& occupied,
                                  const std::vector<LayoutRect>& keep) {
    const auto keepsRoom = [&](const LayoutRect& candidate) {
        std::vector<LayoutRect> taken = occupied;
        taken.push_back(candidate);
        return std::all_of(keep.begin(), keep.end(), [&](const LayoutRect& size) {
            return HasFreeSpot(screen, size, taken);
        });
    };
    if (const std::optional<LayoutRect> spot =
            FirstFreeCorner(screen, width, height, occupied, keepsRoom)) {
        return *spot;
    }
    return PlaceBeside(screen, width, height, occupied);
}

bool OverlapsAnyScreen(const LayoutRect& rect, const std::vector<LayoutRect>& screens) {
    return std::any_of(screens.begin(), screens.end(),
                       [&](const LayoutRect& screen) { return OverlapArea(rect, screen) > 0; });
}

LayoutRect PlaceBeside(const LayoutRect& screen, int width, int height,
                       const std::vector<LayoutRect>& occupied) {
    // The first free corner from the top, then from the left, wins; with none free, the one
    // covering least of the others, never exactly on top of another window, so that no title
    // bar disappears.
    const Corners corners = CandidateCorners(screen, width, height, occupied);
    const LayoutRect& shape = corners.shape;
    const std::vector<int>& xs = corners.xs;
    const std::vector<int>& ys = corners.ys;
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
