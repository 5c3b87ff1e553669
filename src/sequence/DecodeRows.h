#pragma once

// Row kernels shared by the PNM readers, the demosaicing and the benchmarks. Internal to the
// decoder; the public interface is ImageDecoding.h.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "sequence/DecodedImage.h"

namespace tavlo::decode {

// Writes `width` grey samples as blue, green and red bytes (3 × width bytes; padding untouched).
void ExpandGreyRow(const std::uint8_t* grey, int width, std::uint8_t* out);

// The colours of one Bayer row: the row holds green and one of red or blue (`redRow`), with the
// green sites on the even columns (`greenEven`) or on the odd ones.
struct BayerRowKind {
    bool redRow = false;
    bool greenEven = false;
};

// The row kind of bottom-up row `row` for pattern 1 "BG", 2 "GR", 3 "RG" or 4 "GB".
BayerRowKind BayerRow(int pattern, int row);

// Bilinear demosaicing of one row. `above`, `row` and `below` are grey rows already clamped to
// the picture (at the first and last row they repeat `row`), and each must be readable at
// index -1 and at index `width`, holding copies of its first and last sample there, so that the
// clamped column neighbours need no test in the loop. Writes 3 × width bytes to `out`.
void DemosaicRow(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                 int width, BayerRowKind kind, std::uint8_t* out);

// Demosaics a whole picture into `out` (already sized) from grey rows supplied on demand:
// `fill(bottomUpRow, dst)` writes the `out.width` samples of that row to dst. Only three grey
// rows exist at any time, so they stay in the first-level cache while the colour rows stream out.
// Rows are asked for from the top of the picture down, which is the order of a file's rows.
template <class Fill>
void DemosaicRows(PixelBuffer& out, int pattern, Fill&& fill) {
    const int width = out.width;
    const int height = out.height;
    constexpr int kLead = 64;  // keeps every row 64-byte aligned and index -1 readable
    const std::size_t slot = (std::size_t(width) + 2 * kLead + 63) / 64 * 64;
    std::unique_ptr<std::uint8_t[]> window(new std::uint8_t[3 * slot]);
    auto rowAt = [&](int row) { return window.get() + std::size_t(row % 3) * slot + kLead; };
    auto load = [&](int row) {
        std::uint8_t* dst = rowAt(row);
        fill(row, dst);
        dst[-1] = dst[0];
        dst[width] = dst[width - 1];
    };
    load(height - 1);
    if (height > 1) {
        load(height - 2);
    }
    for (int row = height - 1; row >= 0; --row) {
        if (row >= 1 && row + 1 < height) {
            load(row - 1);  // reuses the slot of row + 2, which no later row needs
        }
        DemosaicRow(rowAt(std::max(row - 1, 0)), rowAt(row), rowAt(std::min(row + 1, height - 1)),
                    width, BayerRow(pattern, row), out.Row(row));
    }
}

}  // namespace tavlo::decode
