#include "sequence/DecodeRows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TAVLO_SSE2 1
#endif

namespace tavlo::decode {

namespace {

#ifdef TAVLO_SSE2

// The row kernels work on 16 pixels at a time, split into the 8 even and the 8 odd columns, each
// in 16-bit lanes: a Bayer site's colour depends on its column's parity, so the split lets every
// lane of a register follow one formula.
inline __m128i LoadBytes(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Lane k of the 16 bytes from p: byte 2k, and byte 2k + 1.
inline __m128i EvenBytes(__m128i bytes) {
    return _mm_and_si128(bytes, _mm_set1_epi16(0x00FF));
}
inline __m128i OddBytes(__m128i bytes) {
    return _mm_srli_epi16(bytes, 8);
}

// Writes 16 pixels (48 bytes) given as three registers of byte pairs: lane k of `first` holds
// the blue and green bytes of pixel 2k, `second` its red byte and the blue byte of pixel 2k + 1,
// `third` that pixel's green and red. Eight 8-byte stores of 6 bytes each; the 2 bytes each
// store writes too much are overwritten by the next, so the caller must leave 2 writable bytes
// after the 48.
inline void StoreSixteenPixels(std::uint8_t* out, __m128i first, __m128i second, __m128i third) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi16(first, second);
    const __m128i high = _mm_unpackhi_epi16(first, second);
    const __m128i lastLow = _mm_unpacklo_epi16(third, zero);
    const __m128i lastHigh = _mm_unpackhi_epi16(third, zero);
    const __m128i pairs[4] = {
        _mm_unpacklo_epi32(low, lastLow),    // pixel pairs 0 and 1, one per 64-bit half
        _mm_unpackhi_epi32(low, lastLow),    // 2 and 3
        _mm_unpacklo_epi32(high, lastHigh),  // 4 and 5
        _mm_unpackhi_epi32(high, lastHigh),  // 6 and 7
    };
    for (int i = 0; i < 4; ++i) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12 * i), pairs[i]);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + 12 * i + 6), _mm_castsi128_ps(pairs[i]));
    }
}

// Stores 16 pixels whose channels come as even-column and odd-column values (16-bit lanes).
inline void StoreChannels(std::uint8_t* out, __m128i blueEven, __m128i greenEven, __m128i redEven,
                          __m128i blueOdd, __m128i greenOdd, __m128i redOdd) {
    StoreSixteenPixels(out, _mm_or_si128(blueEven, _mm_slli_epi16(greenEven, 8)),
                       _mm_or_si128(redEven, _mm_slli_epi16(blueOdd, 8)),
                       _mm_or_si128(greenOdd, _mm_slli_epi16(redOdd, 8)));
}

// 16 sites from column c (even) of one row. `GreenEven`: the green sites are the even columns;
// the others hold the row colour (red in a red row, blue in a blue row). The column colour is
// the one of the rows above and below.
template <bool GreenEven, bool RedRow>
inline void DemosaicSixteen(const std::uint8_t* above, const std::uint8_t* row,
                            const std::uint8_t* below, int c, std::uint8_t* out) {
    const __m128i here = LoadBytes(row + c);
    const __m128i even = EvenBytes(here);                         // sites 2k
    const __m128i odd = OddBytes(here);                           // sites 2k + 1
    const __m128i oddBefore = EvenBytes(LoadBytes(row + c - 1));  // sites 2k - 1
    const __m128i evenAfter = OddBytes(LoadBytes(row + c + 1));   // sites 2k + 2
    __m128i rowEven, greenEvenSites, columnEven, rowOdd, greenOddSites, columnOdd;
    if constexpr (!GreenEven) {
        // Even sites hold the row colour, odd sites are green.
        const __m128i up = LoadBytes(above + c);
        const __m128i down = LoadBytes(below + c);
        const __m128i upOdd = OddBytes(up);
        const __m128i downOdd = OddBytes(down);
        const __m128i verticalOdd = _mm_add_epi16(upOdd, downOdd);
        const __m128i diagonalBefore =
            _mm_add_epi16(EvenBytes(LoadBytes(above + c - 1)), EvenBytes(LoadBytes(below + c - 1)));
        rowEven = even;
        greenEvenSites = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(EvenBytes(up), EvenBytes(down)),
                                                      _mm_add_epi16(oddBefore, odd)),
                                        2);
        columnEven = _mm_srli_epi16(_mm_add_epi16(diagonalBefore, verticalOdd), 2);
        greenOddSites = odd;
        rowOdd = _mm_srli_epi16(_mm_add_epi16(even, evenAfter), 1);
        columnOdd = _mm_srli_epi16(verticalOdd, 1);
    } else {
        // Even sites are green, odd sites hold the row colour.
        const __m128i up = LoadBytes(above + c);
        const __m128i down = LoadBytes(below + c);
        const __m128i verticalEven = _mm_add_epi16(EvenBytes(up), EvenBytes(down));
        const __m128i diagonalAfter =
            _mm_add_epi16(OddBytes(LoadBytes(above + c + 1)), OddBytes(LoadBytes(below + c + 1)));
        greenEvenSites = even;
        rowEven = _mm_srli_epi16(_mm_add_epi16(oddBefore, odd), 1);
        columnEven = _mm_srli_epi16(verticalEven, 1);
        rowOdd = odd;
        greenOddSites = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(OddBytes(up), OddBytes(down)),
                                                     _mm_add_epi16(even, evenAfter)),
                                       2);
        columnOdd = _mm_srli_epi16(_mm_add_epi16(verticalEven, diagonalAfter), 2);
    }
    if constexpr (RedRow) {
        StoreChannels(out, columnEven, greenEvenSites, rowEven, columnOdd, greenOddSites, rowOdd);
    } else {
        StoreChannels(out, rowEven, greenEvenSites, columnEven, rowOdd, greenOddSites, columnOdd);
    }
}

template <bool GreenEven, bool RedRow>
int DemosaicRowVector(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                      int width, std::uint8_t* out) {
    int c = 0;
    // At least one pixel must follow each step for the 2 extra bytes of its last store.
    for (; c + 17 <= width; c += 16) {
        DemosaicSixteen<GreenEven, RedRow>(above, row, below, c, out + 3 * std::size_t(c));
    }
    return c;
}

#endif

void DemosaicSite(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                  int column, bool greenEven, bool redRow, std::uint8_t* out) {
    const int c = column;
    const bool greenSite = ((c & 1) == 0) == greenEven;
    unsigned own = row[c];
    unsigned rowColour;  // the other colour of this row: red in a red row, blue in a blue row
    unsigned green;
    unsigned columnColour;  // the colour of the neighbouring rows
    if (greenSite) {
        green = own;
        rowColour = (unsigned(row[c - 1]) + row[c + 1]) >> 1;
        columnColour = (unsigned(above[c]) + below[c]) >> 1;
    } else {
        rowColour = own;
        green = (unsigned(above[c]) + below[c] + row[c - 1] + row[c + 1]) >> 2;
        columnColour = (unsigned(above[c - 1]) + above[c + 1] + below[c - 1] + below[c + 1]) >> 2;
    }
    out[0] = std::uint8_t(redRow ? columnColour : rowColour);
    out[1] = std::uint8_t(green);
    out[2] = std::uint8_t(redRow ? rowColour : columnColour);
}

}  // namespace

void ExpandGreyRow(const std::uint8_t* grey, int width, std::uint8_t* out) {
    int c = 0;
#ifdef TAVLO_SSE2
    for (; c + 17 <= width; c += 16) {
        const __m128i pairs = LoadBytes(grey + c);
        const __m128i even = EvenBytes(pairs);
        const __m128i odd = OddBytes(pairs);
        StoreSixteenPixels(out + 3 * std::size_t(c), _mm_or_si128(even, _mm_slli_epi16(even, 8)),
                           pairs, _mm_or_si128(odd, _mm_slli_epi16(odd, 8)));
    }
#endif
    for (; c < width; ++c) {
        const std::uint8_t v = grey[c];
        out[3 * std::size_t(c)] = v;
        out[3 * std::size_t(c) + 1] = v;
        out[3 * std::size_t(c) + 2] = v;
    }
}

BayerRowKind BayerRow(int pattern, int row) {
    const bool even = (row & 1) == 0;
    switch (pattern) {
        case 1:  // BG / GR
            return even ? BayerRowKind{false, false} : BayerRowKind{true, true};
        case 2:  // GR / BG
            return even ? BayerRowKind{true, true} : BayerRowKind{false, false};
        case 3:  // RG / GB
            return even ? BayerRowKind{true, false} : BayerRowKind{false, true};
        default:  // 4: GB / RG
            return even ? BayerRowKind{false, true} : BayerRowKind{true, false};
    }
}

void DemosaicRow(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                 int width, BayerRowKind kind, std::uint8_t* out) {
    int c = 0;
#ifdef TAVLO_SSE2
    if (kind.greenEven) {
        c = kind.redRow ? DemosaicRowVector<true, true>(above, row, below, width, out)
                        : DemosaicRowVector<true, false>(above, row, below, width, out);
    } else {
        c = kind.redRow ? DemosaicRowVector<false, true>(above, row, below, width, out)
                        : DemosaicRowVector<false, false>(above, row, below, width, out);
    }
#endif
    for (; c < width; ++c) {
        DemosaicSite(above, row, below, c, kind.greenEven, kind.redRow, out + 3 * std::size_t(c));
    }
}

}  // namespace tavlo::decode
