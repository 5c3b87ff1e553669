#pragma once

#include <vector>

namespace tavlo {

// A window's outer rectangle (frame included) or a screen's available area, in screen pixels.
struct LayoutRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int Right() const { return x + width; }    // one past the last column
    int Bottom() const { return y + height; }  // one past the last row
    bool Intersects(const LayoutRect& other) const;
    bool Contains(const LayoutRect& other) const;
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// Where a window of width x height goes on `screen` beside the windows already at `occupied`:
// the free spot nearest the screen's top, then its left, at a corner that a window or the
// screen edge makes, so that the windows sit side by side without covering each other. When
// no free spot is left the window goes where it covers least of the others, never exactly on
// top of one. The window is shrunk to the screen if it is larger, and always lies wholly on it.
LayoutRect PlaceBeside(const LayoutRect& screen, int width, int height,
                       const std::vector<LayoutRect>& occupied);

// As PlaceBeside, but among the free spots (the screen's right and bottom edges included) the
// first after which a window of each of the `keep` sizes (width, height pairs as rectangles)
// would still find a free spot of its own: a tool window placed at the first start leaves room
// for the layer window that the user adds next, whichever kind it is. When no free spot keeps
// that room, the result is PlaceBeside's.
LayoutRect PlaceBesideKeepingRoom(const LayoutRect& screen, int width, int height,
                                  const std::vector<LayoutRect>& occupied,
                                  const std::vector<LayoutRect>& keep);

// Whether `rect` overlaps any of `screens`: a stored place that overlaps none belongs to a
// screen that is gone.
bool OverlapsAnyScreen(const LayoutRect& rect, const std::vector<LayoutRect>& screens);

// Places windows of the given sizes one after another, each beside those before it and the
// `occupied` ones; the result is in the order of `sizes` (width, height pairs as rectangles
// whose x and y are ignored).
std::vector<LayoutRect> PlaceAllBeside(const LayoutRect& screen,
                                       const std::vector<LayoutRect>& sizes,
                                       std::vector<LayoutRect> occupied = {});

// A stored rectangle as the user left it when it still overlaps one of `screens`; otherwise
// (the screen it was on is gone) it is moved onto `fallback`, keeping its size where it fits.
// Either way the result lies wholly on the screen it overlaps most, so no title bar is lost.
LayoutRect BringOnScreen(const LayoutRect& stored, const std::vector<LayoutRect>& screens,
                         const LayoutRect& fallback);

}  // namespace tavlo
