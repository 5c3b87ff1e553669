#pragma once

#include <functional>
#include <memory>

#include "sequence/DecodedImage.h"

namespace tavlo::test {

// A decoded grey picture of width x height whose level at image position (x, y), y from the
// bottom, is `level(x, y)`; its rows carry the usual padding.
inline DecodedImagePtr GreyPicture(int width, int height,
                                   const std::function<int(int, int)>& level) {
    PixelBuffer pixels = PixelBuffer::Create(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.Row(y);
        for (int x = 0; x < width; ++x) {
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = std::uint8_t(level(x, y));
        }
    }
    return std::make_shared<const DecodedImage>(std::move(pixels));
}

}  // namespace tavlo::test
