#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layers/GestureEvent.h"

namespace tavlo {

// The Layer 3 timeline strip, painted in the band y 0 … 120 of the layer's client area.
struct StripRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const StripRect&) const = default;
};

struct StripPosition {
    std::uint32_t image = 0;  // unsigned: positions before the first image wrap to huge values
    bool inSequence = false;  // false: painted dark red and never hit
    StripRect rect;           // where the thumbnail is drawn
};

struct StripLayout {
    int thumbWidth = 0;
    int gap = 0;
    std::vector<StripPosition> positions;
    // One rectangle per position for the hit test; (-1, -1, -1, -1) outside the sequence.
    std::vector<StripRect> hitRects;
};

inline constexpr int kStripHeight = 120;

// The image shown at strip position `i` of `count` positions spaced by `step` around `current`.
std::uint32_t StripImageAt(int i, int count, int step, int current);

// Lays out `count` thumbnails of a picture of pictureWidth × pictureHeight pixels across a
// window `windowWidth` pixels wide (outer width).
StripLayout ComputeStripLayout(int pictureWidth, int pictureHeight, int windowWidth, int count,
                               int step, int current, int imageCount);

// The first rectangle that strictly contains (x, y), or -1.
int StripHitTest(const std::vector<StripRect>& rects, int x, int y);

// The selection after a left click on image `f` (Shift or Ctrl extends).
FrameRange ApplyStripClick(const FrameRange& selection, std::uint32_t f, bool extend);

// Scroll bar codes of the timeline and where each takes the sequence.
enum class ScrollCode {
    LineLeft,
    LineRight,
    PageLeft,
    PageRight,
    ThumbPosition,
    Top,
    Bottom,
    ThumbTrack,
    EndScroll
};
// The new position for `code` from position `p` (the dragged position for ThumbPosition), with
// t = step × count; none for the codes that do nothing.
std::optional<int> ScrollTarget(ScrollCode code, int p, int dragged, int step, int count,
                                int imageCount);

}  // namespace tavlo
