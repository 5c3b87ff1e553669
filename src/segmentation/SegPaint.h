#pragma once

#include <cstdint>
#include <vector>

#include "segmentation/SegView.h"

namespace tavlo {

// The six pens of the segmentation dialog.
enum class SegPen {
    FirstSegment,  // line between two first-segment points
    CurrentCurve,  // curve of the current contour
    OtherCurve,    // curves of the other contours
    Ring,          // white dot under every point
    Ordinary,      // ordinary point
    Main,          // main point, fingertip, single first-segment point
};

enum class SegLineStyle { Solid, Dot, DashDotDot };

struct SegPenStyle {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    SegLineStyle style = SegLineStyle::Solid;
    int width = 1;
};

SegPenStyle PenStyle(SegPen pen);

// One thing to draw with one pen: a single position is a round dot as wide as the pen (a
// zero-length line with a round cap); two or more positions are a connected polyline.
struct SegDrawItem {
    SegPen pen = SegPen::Ring;
    std::vector<DialogPoint> points;
};

// Everything one repaint draws, in drawing order, as plain data: the painter draws the source
// rectangle of the working copy stretched into the display rectangle, then every item.
struct SegDrawList {
    bool painted = false;  // false: no current image, nothing is drawn
    bool drawImage = false;
    DisplayRect display;
    SourceRect source;  // y from the bottom row (see SourceRect::TopDownY)
    std::vector<SegDrawItem> items;
};

}  // namespace tavlo
