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
    bool current = false;     // the image the sequence stands on, marked so the eye finds it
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

// The band under the thumbnails where the layer's events are drawn as bars, one row per set
// of events that do not overlap on screen.
inline constexpr int kEventBandTop = kStripHeight + 2;
inline constexpr int kEventRowHeight = 16;
inline constexpr int kEventRows = 2;
inline constexpr int kEventBandHeight = kEventRows * kEventRowHeight + 2;

// One event under the strip: its gesture range from the left edge of the first image it covers
// to the right edge of the last, its stroke range marked inside it. Images are spread evenly
// over the strip, `step` images per thumbnail pitch, so a range between two thumbnails still
// gets its share of the width; everything is clipped to the window.
struct EventBar {
    int eventIndex = 0;  // in the layer's event list
    std::int32_t gestureIndex = 0;
    int left = 0;
    int right = 0;
    bool strokeShown = false;  // false when the stroke lies wholly outside the window
    int strokeLeft = 0;
    int strokeRight = 0;
    int row = 0;  // 0 … kEventRows - 1
    bool operator==(const EventBar&) const = default;
};

// The bars of `events` for a strip laid out by ComputeStripLayout with `count` thumbnails
// spaced by `step` around `current`, in a window `windowWidth` pixels wide. Events wholly off
// the window get no bar.
std::vector<EventBar> ComputeEventBars(const StripLayout& layout, int count, int step, int current,
                                       int windowWidth, const EventList& events);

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
// t = step × count; none for the codes that do nothing. A scroll bar is a position in the
// sequence, so it never wraps: the result stays between the first and the last image.
std::optional<int> ScrollTarget(ScrollCode code, int p, int dragged, int step, int count,
                                int imageCount);

}  // namespace tavlo
