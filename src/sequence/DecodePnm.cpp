#include "sequence/DecodePnm.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

#include "sequence/DecodeRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define TAVLO_SSE2 1
#endif

namespace tavlo::decode {

namespace {

std::nullopt_t Fail(std::string* error, const char* reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return std::nullopt;
}

// What the formatted input's white-space directive and "%d" skip.
bool IsSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

class HeaderScanner {
  public:
    explicit HeaderScanner(std::span<const std::uint8_t> file)
        : begin_(file.data()), at_(file.data()), end_(file.data() + file.size()) {}

    bool AtEnd() const { return at_ == end_; }
    std::uint8_t Peek() const { return *at_; }
    void Skip() { ++at_; }
    std::size_t Offset() const { return std::size_t(at_ - begin_); }

    void SkipSpace() {
        while (at_ != end_ && IsSpace(*at_)) {
            ++at_;
        }
    }

    // "%d": optional white space, an optional sign and at least one digit. All digits are
    // consumed like the formatted input does, but a value outside int fails.
    bool Int(int& value) {
        SkipSpace();
        bool negative = false;
        if (at_ != end_ && (*at_ == '+' || *at_ == '-')) {
            negative = *at_ == '-';
            ++at_;
        }
        if (at_ == end_ || !IsDigit(*at_)) {
            return false;
        }
        const std::int64_t limit =
            std::int64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
        std::int64_t magnitude = 0;
        bool overflow = false;
        for (; at_ != end_ && IsDigit(*at_); ++at_) {
            magnitude = magnitude * 10 + (*at_ - '0');
            if (magnitude > limit) {
                overflow = true;
                magnitude = limit;
            }
        }
        if (overflow) {
            return false;
        }
        value = int(negative ? -magnitude : magnitude);
        return true;
    }

    // Skips one comment line through its newline; false when the file ends first.
    bool SkipLine() {
        const void* newline = std::memchr(at_, '\n', std::size_t(end_ - at_));
        if (newline == nullptr) {
            return false;
        }
        at_ = static_cast<const std::uint8_t*>(newline) + 1;
        return true;
    }

  private:
    const std::uint8_t* begin_;
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

// Checks the header's size against the bytes actually present, before anything is allocated:
// a header may claim a picture far larger than its file.
bool CheckSize(std::span<const std::uint8_t> file, const PnmHeader& header, int samplesPerPixel,
               std::string* error) {
    if (header.width <= 0 || header.height <= 0) {
        Fail(error, "invalid image size");
        return false;
    }
    const std::uint64_t bytesPerSample = header.maxValue < 256 ? 1 : 2;
    std::uint64_t needed = 0;
    if (__builtin_mul_overflow(std::uint64_t(header.width), std::uint64_t(header.height),
                               &needed) ||
        __builtin_mul_overflow(needed, bytesPerSample * std::uint64_t(samplesPerPixel), &needed) ||
        PaddedStride(header.width) > std::numeric_limits<int>::max()) {
        Fail(error, "image size too large");
        return false;
    }
    if (file.size() - header.dataOffset < needed) {
        Fail(error, "truncated sample data");
        return false;
    }
    return true;
}

std::optional<PixelBuffer> CreateOutput(int width, int height, std::string* error) {
    PixelBuffer out = PixelBuffer::Create(width, height);
    if (out.memory.empty()) {
        return Fail(error, "out of memory");
    }
    return out;
}

// Smallest and largest of `count` 16-bit samples.
template <bool BigEndian>
void SampleRange(const std::uint8_t* data, std::size_t count, unsigned& lowest, unsigned& highest) {
    unsigned low = 0xFFFF;
    unsigned high = 0;
    std::size_t scalarEnd = count;
#ifdef TAVLO_SSE2
    // Runs from the end of the samples backwards: the file was just read front to back, so its
    // end is still in cache, and the next pass, which starts at the front, then finds the front
    // in cache.
    const std::size_t head = count % 16;
    if (count >= 16) {
        // SSE2 compares only signed 16-bit lanes: flipping the top bit maps the unsigned order
        // onto the signed one.
        const __m128i flip = _mm_set1_epi16(-32768);
        __m128i low0 = _mm_set1_epi16(0x7FFF);
        __m128i low1 = low0;
        __m128i high0 = flip;
        __m128i high1 = flip;
        for (std::size_t i = count; i >= head + 16; i -= 16) {
            const std::uint8_t* block = data + 2 * (i - 16);
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16));
            if constexpr (BigEndian) {
                a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
                b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
            }
            a = _mm_xor_si128(a, flip);
            b = _mm_xor_si128(b, flip);
            low0 = _mm_min_epi16(low0, a);
            high0 = _mm_max_epi16(high0, a);
            low1 = _mm_min_epi16(low1, b);
            high1 = _mm_max_epi16(high1, b);
        }
        alignas(16) std::int16_t lows[8];
        alignas(16) std::int16_t highs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), _mm_min_epi16(low0, low1));
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), _mm_max_epi16(high0, high1));
        for (int lane = 0; lane < 8; ++lane) {
            const unsigned l = std::uint16_t(lows[lane]) ^ 0x8000u;
            const unsigned h = std::uint16_t(highs[lane]) ^ 0x8000u;
            low = l < low ? l : low;
            high = h > high ? h : high;
        }
        scalarEnd = head;
    }
#endif
    for (std::size_t i = 0; i < scalarEnd; ++i) {
        const unsigned v = BigEndian ? (unsigned(data[2 * i]) << 8) | data[2 * i + 1]
                                     : (unsigned(data[2 * i + 1]) << 8) | data[2 * i];
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    lowest = low;
    highest = high;
}

template <bool BigEndian>
unsigned Sample16(const std::uint8_t* p) {
    return BigEndian ? (unsigned(p[0]) << 8) | p[1] : (unsigned(p[1]) << 8) | p[0];
}

// Looks up every 16-bit sample of a row in `table`.
template <bool BigEndian>
void ScaleRow(const std::uint8_t* samples, int width, const std::uint8_t* table,
              std::uint8_t* out) {
    int c = 0;
#ifdef TAVLO_SSE2
    // Swapping the bytes of 8 samples at once into native 16-bit indices costs less than
    // assembling each index from two bytes; the lookups then run from L1 with 4 results per store.
    constexpr int kChunk = 1024;
    alignas(16) std::uint16_t index[kChunk];
    while (c + 8 <= width) {
        const int count = std::min(kChunk, (width - c) & ~7);
        for (int i = 0; i < count; i += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * (c + i)));
            if constexpr (BigEndian) {
                v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(index + i), v);
        }
        for (int i = 0; i < count; i += 4) {
            const std::uint32_t four =
                std::uint32_t(table[index[i]]) | std::uint32_t(table[index[i + 1]]) << 8 |
                std::uint32_t(table[index[i + 2]]) << 16 | std::uint32_t(table[index[i + 3]]) << 24;
            std::memcpy(out + c + i, &four, 4);  // little-endian: first sample first
        }
        c += count;
    }
#endif
    for (; c < width; ++c) {
        out[c] = table[Sample16<BigEndian>(samples + 2 * c)];
    }
}

// 16-bit grey samples are stretched from their own smallest and largest value to 0..255 with
// the steps of the program's reader: factor = 255.0 / (max - min) once, then per value
// trunc((v - min) * factor), all in double precision.
//
// The same numbers come out of integer arithmetic, eight samples per instruction. For d = v - min
// and range R = max - min:
//  - floor(d * 255 / R) is exactly (d * M) >> 32 with M = ceil(255 * 2^32 / R) whenever
//    256 <= R <= 65535: the rounding of M adds less than d / 2^32 < 1 / R, and the fraction of
//    d * 255 / R, when not zero, is at least 1 / R.
//  - The double steps are off from that value by far less than 1 / R, so they can differ only
//    where d * 255 / R is a whole number that they reach from just below, and then by one
//    (R = 1001, d = 1001 gives 254). Those few points are found once per picture and corrected.
// Pictures with a small range or many such points take a 64 Ki-entry table of the double steps.
class GreyStretch {
  public:
    GreyStretch(unsigned low, unsigned high) : low_(low) {
        if (low == high) {
            // max - min = 0: every pixel is 0.
            table_.reset(new std::uint8_t[65536]);
            table_[low] = 0;
            return;
        }
        const unsigned range = high - low;
        const double min = low;
        const double factor = 255.0 / (double(high) - min);
        if (range >= 256 && FindCorrections(range, factor)) {
            const std::uint64_t scaled = std::uint64_t(255) << 32;
            const std::uint64_t magic = scaled / range + (scaled % range != 0 ? 1 : 0);
            magicHigh_ = std::uint16_t(magic >> 16);
            magicLow_ = std::uint16_t(magic & 0xFFFF);
            magic_ = magic;
            return;
        }
        table_.reset(new std::uint8_t[65536]);
        for (unsigned v = low; v <= high; ++v) {
            table_[v] = std::uint8_t(int((double(v) - min) * factor));
        }
    }

    template <bool BigEndian>
    void Row(const std::uint8_t* samples, int width, std::uint8_t* out) const {
        if (table_) {
            ScaleRow<BigEndian>(samples, width, table_.get(), out);
            return;
        }
        int c = 0;
#ifdef TAVLO_SSE2
        switch (corrections_) {
            case 0:
                c = ExactRow<BigEndian, 0>(samples, width, out);
                break;
            case 1:
                c = ExactRow<BigEndian, 1>(samples, width, out);
                break;
            case 2:
                c = ExactRow<BigEndian, 2>(samples, width, out);
                break;
            case 3:
                c = ExactRow<BigEndian, 3>(samples, width, out);
                break;
            default:
                c = ExactRow<BigEndian, 4>(samples, width, out);
                break;
        }
#endif
        for (; c < width; ++c) {
            const unsigned d = Sample16<BigEndian>(samples + 2 * c) - low_;
            int value = int((std::uint64_t(d) * magic_) >> 32);
            for (int i = 0; i < corrections_; ++i) {
                value += d == badValue_[i] ? badDelta_[i] : 0;
            }
            out[c] = std::uint8_t(value);
        }
    }

  private:
    static constexpr int kMaxCorrections = 4;

    // Collects the values where the double steps differ from the exact quotient; false when
    // there are too many for the vector path.
    bool FindCorrections(unsigned range, double factor) {
        const unsigned common = std::gcd(255u, range);
        const unsigned step = range / common;
        for (unsigned j = 0; j <= common; ++j) {
            const unsigned d = j * step;
            const int exact = int(j * 255 / common);
            const int steps = int(double(d) * factor);
            if (steps != exact) {
                if (corrections_ == kMaxCorrections) {
                    return false;
                }
                badValue_[corrections_] = std::uint16_t(d);
                badDelta_[corrections_] = std::int16_t(steps - exact);
                ++corrections_;
            }
        }
        return true;
    }

#ifdef TAVLO_SSE2
    // The whole-vector part of a row; returns the first column left to the scalar code. The
    // constants live in registers for the loop: stores through `out` could alias the members.
    template <bool BigEndian, int Corrections>
    int ExactRow(const std::uint8_t* samples, int width, std::uint8_t* out) const {
        const __m128i low = _mm_set1_epi16(std::int16_t(low_));
        const __m128i magicHigh = _mm_set1_epi16(std::int16_t(magicHigh_));
        const __m128i magicLow = _mm_set1_epi16(std::int16_t(magicLow_));
        __m128i bad[kMaxCorrections];
        __m128i delta[kMaxCorrections];
        for (int i = 0; i < Corrections; ++i) {
            bad[i] = _mm_set1_epi16(std::int16_t(badValue_[i]));
            delta[i] = _mm_set1_epi16(badDelta_[i]);
        }
        auto eight = [&](const std::uint8_t* p) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if constexpr (BigEndian) {
                v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            }
            const __m128i d = _mm_sub_epi16(v, low);
            // (d * M) >> 32 with M in 16-bit halves: d * high + (d * low >> 16), carried.
            const __m128i lowProductTop = _mm_mulhi_epu16(d, magicLow);
            const __m128i highProductBottom = _mm_mullo_epi16(d, magicHigh);
            const __m128i highProductTop = _mm_mulhi_epu16(d, magicHigh);
            const __m128i middle = _mm_add_epi16(highProductBottom, lowProductTop);
            const __m128i flip = _mm_set1_epi16(-32768);
            const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(highProductBottom, flip),
                                                  _mm_xor_si128(middle, flip));
            __m128i value = _mm_sub_epi16(highProductTop, carry);
            for (int i = 0; i < Corrections; ++i) {
                value = _mm_add_epi16(value, _mm_and_si128(_mm_cmpeq_epi16(d, bad[i]), delta[i]));
            }
            return value;
        };
        int c = 0;
        for (; c + 16 <= width; c += 16) {
            const __m128i first = eight(samples + 2 * c);
            const __m128i second = eight(samples + 2 * c + 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(first, second));
        }
        return c;
    }
#endif

    unsigned low_;
    std::unique_ptr<std::uint8_t[]> table_;
    std::uint64_t magic_ = 0;
    std::uint16_t magicHigh_ = 0;
    std::uint16_t magicLow_ = 0;
    int corrections_ = 0;
    std::uint16_t badValue_[kMaxCorrections] = {};
    std::int16_t badDelta_[kMaxCorrections] = {};
};

template <bool BigEndian>
void DecodeGrey16(const std::uint8_t* data, int bayerPattern, PixelBuffer& out) {
    const int width = out.width;
    const int height = out.height;
    const std::size_t rowBytes = 2 * std::size_t(width);
    unsigned low = 0;
    unsigned high = 0;
    SampleRange<BigEndian>(data, std::size_t(width) * std::size_t(height), low, high);
    const GreyStretch stretch(low, high);

    if (bayerPattern >= 1 && bayerPattern <= 4) {
        DemosaicRows(out, bayerPattern, [&](int row, std::uint8_t* grey) {
            stretch.Row<BigEndian>(data + std::size_t(height - 1 - row) * rowBytes, width, grey);
        });
        return;
    }
    std::unique_ptr<std::uint8_t[]> grey(new std::uint8_t[std::size_t(width)]);
    for (int y = 0; y < height; ++y) {
        stretch.Row<BigEndian>(data + std::size_t(y) * rowBytes, width, grey.get());
        ExpandGreyRow(grey.get(), width, out.Row(height - 1 - y));
    }
}

void DecodeGrey8(const std::uint8_t* data, int bayerPattern, PixelBuffer& out) {
    const int width = out.width;
    const int height = out.height;
    if (bayerPattern >= 1 && bayerPattern <= 4) {
        DemosaicRows(out, bayerPattern, [&](int row, std::uint8_t* grey) {
            std::memcpy(grey, data + std::size_t(height - 1 - row) * std::size_t(width),
                        std::size_t(width));
        });
        return;
    }
    for (int y = 0; y < height; ++y) {
        ExpandGreyRow(data + std::size_t(y) * std::size_t(width), width, out.Row(height - 1 - y));
    }
}

void DecodeColour8(const std::uint8_t* data, PixelBuffer& out) {
    const std::size_t rowBytes = 3 * std::size_t(out.width);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* rgb = data + std::size_t(y) * rowBytes;
        std::uint8_t* bgr = out.Row(out.height - 1 - y);
        for (std::size_t i = 0; i < rowBytes; i += 3) {
            bgr[i] = rgb[i + 2];
            bgr[i + 1] = rgb[i + 1];
            bgr[i + 2] = rgb[i];
        }
    }
}

// 16-bit colour samples are scaled by 255.9 / (largest sample), so the largest lands on 255.
void DecodeColour16(const std::uint8_t* data, PixelBuffer& out) {
    const std::size_t rowSamples = 3 * std::size_t(out.width);
    unsigned low = 0;
    unsigned high = 0;
    SampleRange<true>(data, rowSamples * std::size_t(out.height), low, high);
    std::unique_ptr<std::uint8_t[]> table(new std::uint8_t[65536]);
    if (high == 0) {
        table[0] = 0;
    } else {
        const double factor = 255.9 / double(high);
        for (unsigned v = 0; v <= high; ++v) {
            table[v] = std::uint8_t(int(double(v) * factor));
        }
    }
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* rgb = data + std::size_t(y) * rowSamples * 2;
        std::uint8_t* bgr = out.Row(out.height - 1 - y);
        for (std::size_t i = 0; i < rowSamples; i += 3) {
            const std::uint8_t* s = rgb + 2 * i;
            bgr[i] = table[(unsigned(s[4]) << 8) | s[5]];
            bgr[i + 1] = table[(unsigned(s[2]) << 8) | s[3]];
            bgr[i + 2] = table[(unsigned(s[0]) << 8) | s[1]];
        }
    }
}

}  // namespace

bool ParsePnmHeader(std::span<const std::uint8_t> file, PnmHeader& header) {
    HeaderScanner in(file);
    // "P%d\n"
    if (in.AtEnd() || in.Peek() != 'P') {
        return false;
    }
    in.Skip();
    if (!in.Int(header.type)) {
        return false;
    }
    in.SkipSpace();
    // Comment lines, each directly after the previous newline; a blank line ends the loop and
    // the '#' that follows it then stops the size read below.
    while (!in.AtEnd() && in.Peek() == '#') {
        if (!in.SkipLine()) {
            return false;
        }
    }
    // "%d %d\n"
    if (!in.Int(header.width) || !in.Int(header.height)) {
        return false;
    }
    in.SkipSpace();
    // "%d"
    if (!in.Int(header.maxValue)) {
        return false;
    }
    // One more byte ends the header. At the end of the file there is none, and the sample
    // data then come up short.
    if (!in.AtEnd()) {
        in.Skip();
    }
    header.dataOffset = in.Offset();
    return true;
}

std::optional<PixelBuffer> DecodePGM(std::span<const std::uint8_t> file, bool bigEndian,
                                     int bayerPattern, Prompter* prompter, std::string* error) {
    PnmHeader header;
    if (!ParsePnmHeader(file, header)) {
        return Fail(error, "malformed header");
    }
    if (header.type != 5) {
        if (prompter != nullptr) {
            prompter->Message("[readpgm] sorry pgm type not implemented\n");
        }
        return Fail(error, "unsupported PGM type");
    }
    if (!CheckSize(file, header, 1, error)) {
        return std::nullopt;
    }
    std::optional<PixelBuffer> out = CreateOutput(header.width, header.height, error);
    if (!out) {
        return std::nullopt;
    }
    const std::uint8_t* data = file.data() + header.dataOffset;
    if (header.maxValue < 256) {
        DecodeGrey8(data, bayerPattern, *out);
    } else if (bigEndian) {
        DecodeGrey16<true>(data, bayerPattern, *out);
    } else {
        DecodeGrey16<false>(data, bayerPattern, *out);
    }
    return out;
}

std::optional<PixelBuffer> DecodePPM(std::span<const std::uint8_t> file, Prompter* prompter,
                                     std::string* error) {
    PnmHeader header;
    if (!ParsePnmHeader(file, header)) {
        return Fail(error, "malformed header");
    }
    if (header.type != 6) {
        if (prompter != nullptr) {
            prompter->Message("[readppm] sorry ppm type not implemented\n");
        }
        return Fail(error, "unsupported PPM type");
    }
    if (!CheckSize(file, header, 3, error)) {
        return std::nullopt;
    }
    std::optional<PixelBuffer> out = CreateOutput(header.width, header.height, error);
    if (!out) {
        return std::nullopt;
    }
    const std::uint8_t* data = file.data() + header.dataOffset;
    if (header.maxValue < 256) {
        DecodeColour8(data, *out);
    } else {
        DecodeColour16(data, *out);
    }
    return out;
}

}  // namespace tavlo::decode
