#include "sequence/Thumbnail.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavlo {

namespace {

#ifdef __SSE2__
// Writes the rounded eighths of the first three 16-bit sums, one thumbnail pixel.
inline void StoreEighths(__m128i sums, std::uint8_t* pixel) {
    const __m128i mean = _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(4)), 3);
    const auto bytes =
        std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(mean, _mm_setzero_si128())));
    std::memcpy(pixel, &bytes, 3);
}
#endif

}  // namespace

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
    // The columns are the same for every row: worked out once, not with two divisions per
    // pixel of every row (a thumbnail is made of every picture the loader decodes).
    std::vector<int> columns(2 * std::size_t(tw));
    for (int x = 0; x < tw; ++x) {
        columns[2 * std::size_t(x)] = at(x, sw, tw, 1) * 3;
        columns[2 * std::size_t(x) + 1] = at(x, sw, tw, 3) * 3;
    }
    if (sw > 4 * tw) {
        // A thumbnail much narrower than its picture reads few of its columns: the eight
        // bytes of each pixel and channel are gathered where they lie. Summing whole rows
        // (below) took 154 us for a 2048 x 2048 picture against 108 us this way.
        for (int y = 0; y < th; ++y) {
            const int ya = at(y, sh, th, 1);
            const int yb = at(y, sh, th, 3);
            const std::uint8_t* rows[4] = {
                src + std::size_t(ya) * stride, src + std::size_t(ya + 1) * stride,
                src + std::size_t(yb) * stride, src + std::size_t(yb + 1) * stride};
            std::uint8_t* dst = out.Row(y);
            int x = 0;
#ifdef __SSE2__
            // Each 2 x 2 block is two neighbouring pixels of two rows: one 8-byte load per row
            // holds both pixels' channels, so a thumbnail pixel is four loads instead of 24
            // byte reads (a 1920 x 1080 video frame's thumbnail took 0.17 ms, a twentieth of
            // decoding the frame). The load reads two bytes past the right pixel: the last
            // columns, where that could leave the picture, take the byte-wise way below.
            const __m128i zero = _mm_setzero_si128();
            auto load = [&](const std::uint8_t* p) {
                return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                         zero);
            };
            const int lastLoad = 3 * sw - 8;
            for (; x < tw && columns[2 * std::size_t(x) + 1] <= lastLoad &&
                   columns[2 * std::size_t(x)] <= lastLoad;
                 ++x) {
                const int xa = columns[2 * std::size_t(x)];
                const int xb = columns[2 * std::size_t(x) + 1];
                const __m128i pairs =
                    _mm_add_epi16(_mm_add_epi16(load(rows[0] + xa), load(rows[1] + xa)),
                                  _mm_add_epi16(load(rows[2] + xb), load(rows[3] + xb)));
                // Lanes 0-2: the left pixels' channels; lanes 3-5: the right pixels'.
                StoreEighths(_mm_add_epi16(pairs, _mm_srli_si128(pairs, 6)), dst + 3 * x);
            }
#endif
            for (; x < tw; ++x) {
                const int xa = columns[2 * std::size_t(x)];
                const int xb = columns[2 * std::size_t(x) + 1];
                for (int c = 0; c < 3; ++c) {
                    const int sum = rows[0][xa + c] + rows[0][xa + right + c] + rows[1][xa + c] +
                                    rows[1][xa + right + c] + rows[2][xb + c] +
                                    rows[2][xb + right + c] + rows[3][xb + c] +
                                    rows[3][xb + right + c];
                    dst[3 * x + c] = std::uint8_t((sum + 4) / 8);
                }
            }
        }
        return std::make_shared<const DecodedImage>(std::move(out));
    }
    // A thumbnail that samples most columns (a small video frame): each thumbnail row first
    // adds up, over the whole width, the 2 x 2 blocks of its two pairs of source rows, a loop
    // the compiler turns into vector instructions; a thumbnail pixel is then two reads of these
    // sums per channel. Gathering the eight bytes of every pixel and channel one by one cost an
    // eighth of decoding a 320x240 video frame. Both ways give the same bytes.
    const std::size_t blockBytes = std::size_t(sw) * 3 - std::size_t(right);
    // Eight spare sums at the end, so that the vector reads below may run past the last pixel.
    std::vector<std::uint16_t> upper(blockBytes + 8);
    std::vector<std::uint16_t> lower(blockBytes + 8);
    auto addBlocks = [&](int row, std::vector<std::uint16_t>& sums) {
        // at() keeps row + 1 inside the picture.
        const std::uint8_t* a = src + std::size_t(row) * stride;
        const std::uint8_t* b = a + stride;
        for (std::size_t i = 0; i < blockBytes; ++i) {
            sums[i] = std::uint16_t(a[i] + a[i + std::size_t(right)] + b[i] +
                                    b[i + std::size_t(right)]);
        }
    };
    for (int y = 0; y < th; ++y) {
        addBlocks(at(y, sh, th, 1), upper);
        addBlocks(at(y, sh, th, 3), lower);
        std::uint8_t* dst = out.Row(y);
        int x = 0;
#ifdef __SSE2__
        // A pixel's three channels in one vector step: reading them one by one was half the
        // time of a 320 x 240 frame's thumbnail.
        for (; x < tw; ++x) {
            const std::size_t xa = std::size_t(columns[2 * std::size_t(x)]);
            const std::size_t xb = std::size_t(columns[2 * std::size_t(x) + 1]);
            StoreEighths(
                _mm_add_epi16(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper.data() + xa)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower.data() + xb))),
                dst + 3 * x);
        }
#endif
        for (; x < tw; ++x) {
            const std::size_t xa = std::size_t(columns[2 * std::size_t(x)]);
            const std::size_t xb = std::size_t(columns[2 * std::size_t(x) + 1]);
            for (std::size_t c = 0; c < 3; ++c) {
                dst[3 * x + int(c)] = std::uint8_t((upper[xa + c] + lower[xb + c] + 4) / 8);
            }
        }
    }
    return std::make_shared<const DecodedImage>(std::move(out));
}

}  // namespace tavlo
