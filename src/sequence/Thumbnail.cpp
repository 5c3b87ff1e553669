#include "sequence/Thumbnail.h"

#include <algorithm>
#include <vector>

namespace tavlo {

DecodedImagePtr MakeThumbnail(const DecodedImagePtr& image, int height) {
    if (!image || image->Width() <= 0 || image->Height() <= 0 || height <= 0) {
        return nullptr;
    }
    const int sw = image->Width();
    const int sh = image->Height();
    if (sh <= height) {
        return image;
    }
    const int tw = std::max(1, int((long long)sw * height / sh));
    const int th = height;
    PixelBuffer out = PixelBuffer::Create(tw, th);
    if (out.memory.empty()) {
        return nullptr;
    }
    const std::uint8_t* src = image->Bits();
    const std::size_t stride = std::size_t(image->Stride());
    // Samples are taken as 2 × 2 blocks of neighbouring pixels, so that patterns of period two
    // (sensor mosaics, fine fabric) average out instead of aliasing into stripes.
    auto at = [&](long long i, int n, int scaled, int quarter) {
        return int(std::min<long long>((i * 4 + quarter) * n / (4LL * scaled), std::max(n - 2, 0)));
    };
    const int right = sw > 1 ? 3 : 0;  // a one-pixel-wide picture has no right neighbour
    // The columns sampled are the same on every row: found once, not by two divisions a pixel,
    // which cost as much as the sampling itself (a third of decoding a small video frame).
    std::vector<int> columns(std::size_t(tw) * 2);
    for (int x = 0; x < tw; ++x) {
        columns[std::size_t(x) * 2] = at(x, sw, tw, 1) * 3;
        columns[std::size_t(x) * 2 + 1] = at(x, sw, tw, 3) * 3;
    }
    for (int y = 0; y < th; ++y) {
        const int ya = at(y, sh, th, 1);
        const int yb = at(y, sh, th, 3);
        const std::uint8_t* rows[4] = {
            src + std::size_t(ya) * stride, src + std::size_t(ya + 1) * stride,
            src + std::size_t(yb) * stride, src + std::size_t(yb + 1) * stride};
        std::uint8_t* dst = out.Row(y);
        for (int x = 0; x < tw; ++x) {
            const int xa = columns[std::size_t(x) * 2];
            const int xb = columns[std::size_t(x) * 2 + 1];
            for (int c = 0; c < 3; ++c) {
                const int sum = rows[0][xa + c] + rows[0][xa + right + c] + rows[1][xa + c] +
                                rows[1][xa + right + c] + rows[2][xb + c] +
                                rows[2][xb + right + c] + rows[3][xb + c] + rows[3][xb + right + c];
                dst[3 * x + c] = std::uint8_t((sum + 4) / 8);
            }
        }
    }
    return std::make_shared<const DecodedImage>(std::move(out));
}

}  // namespace tavlo
