#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Prompter.h"
#include "segmentation/SegRecords.h"
#include "segmentation/WorkingImage.h"

namespace tavlo {

inline constexpr const char* kGradientMessage =
    "Gradient cannot be smaller than 1 and larger than half of length";

// The longest search line: the sampling loop runs over the whole line, so an absurd Length
// typed into the box would stall every snap without finding anything a shorter line misses.
inline constexpr int kMaxSnapLength = 1000000;

struct SnapParameters {
    int length = 20;   // search line of length + 1 positions
    int gradient = 7;  // width of the weighting window
};

// A box's text as a leading decimal integer, as atoi reads it (leading white space, a sign),
// 0 when it does not start with a number; saturates instead of overflowing.
int ReadLeadingInt(std::string_view text);
// A box's text as a leading floating-point number ("4.0", " 2.5px"), 0 when it does not start
// with one. Independent of the C locale, which Qt sets from the environment.
double ReadLeadingDouble(std::string_view text);

// Reads Length and Gradient from their boxes and corrects them in place: a Length below 3
// becomes "3" (above kMaxSnapLength it becomes that limit); a Gradient outside 1 ... Length / 2
// becomes "1" and the user is told so.
SnapParameters ReadSnapParameters(std::string& lengthText, std::string& gradientText,
                                  Prompter& prompter);

// Pixels as snapping reads them: blue, green, red bytes per pixel, rows bottom row first and
// `stride` bytes apart. The working copy is one such picture; a decoded bitmap, padded rows
// and all, is another, so a caller that has one need not copy it.
struct SnapPixels {
    const std::uint8_t* bgr = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

// Moves point `index` of `contour` to the strongest intensity edge along a line of
// `parameters.length` pixels through it, perpendicular to the contour (treated as open), using
// the pixels of `image`. A contour of fewer than two points, a point whose tangent has length
// zero, or fewer than two samples inside the image leave the point where it is.
void SnapPointToEdge(Contour& contour, int index, const SnapPixels& image,
                     const SnapParameters& parameters);
inline void SnapPointToEdge(Contour& contour, int index, const WorkingImage& image,
                            const SnapParameters& parameters) {
    SnapPointToEdge(
        contour, index,
        SnapPixels{image.bgr.data(), image.width, image.height, std::size_t(image.width) * 3},
        parameters);
}

// The median filter of the working copy: every interior pixel takes, per colour byte, the sixth
// smallest of the nine values of its 3 x 3 neighbourhood. The border rows and columns keep
// their values.
WorkingImage MedianFiltered(const WorkingImage& image);

}  // namespace tavlo
