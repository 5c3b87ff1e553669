#pragma once

#include <cstdint>
#include <vector>

namespace tavlo {

// The segmentation layer's own copy of the current image: blue, green, red bytes per pixel,
// rows bottom row first and without padding, so pixel (x, y) in image coordinates starts at
// byte (y * width + x) * 3. Drawing, edge snapping and the median filter read only this copy.
struct WorkingImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;

    const std::uint8_t* Pixel(int x, int y) const {
        return bgr.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    }
};

}  // namespace tavlo
