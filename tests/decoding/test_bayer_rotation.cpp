/*
 * Checks Bayer interpolation and clockwise rotation against small pictures worked out by hand,
 * first on the pixel buffer functions and then through LoadImageFile with its options. The direct
 * tests parse a PGM built in memory into a buffer, transform it in place and read rows back with
 * MemoryRow. The loader tests write the same kind of data to a temporary directory first. Expected
 * rows are given in memory order, bottom row first, with the channels as blue, green, red.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence/ImageDecoding.h"
#include "support/TestFiles.h"

namespace tavlo {
namespace {

using Pixel = std::vector<int>;  // blue, green, red

// Bottom-up memory row `row` as pixels.
std::vector<Pixel> MemoryRow(const std::uint8_t* bits, int stride, int width, int row) {
    // The row is not flipped, so 0 means the bottom of the picture. The stride is passed in
    // because rows may end in padding that must not be read as pixels.
    std::vector<Pixel> pixels;
    const std::uint8_t* p = bits + std::size_t(row) * stride;
    for (int x = 0; x < width; ++x) {
        pixels.push_back({p[3 * x], p[3 * x + 1], p[3 * x + 2]});
    }
    return pixels;
}

TEST(DemosaicBayer, TwoByTwoByHandForEveryPattern) {
    // File rows top first: 30 40 / 10 20, so bottom-up row 0 holds 10 20 and row 1 holds 30 40.
    // With clamped neighbours every site sees the whole picture.
    struct Case {
        int pattern;
        std::vector<Pixel> row0;
        std::vector<Pixel> row1;
    };
    // In pattern 1 the second bottom pixel is a green site of value 20: blue comes from its row,
    // (10 + 20) >> 1 = 15, and red from its column, (20 + 40) >> 1 = 30. Patterns 1 and 3 differ
    // only by swapping blue and red, as do 2 and 4, so their expected pixels mirror each other.
    const std::vector<Case> cases = {
        {1, {{10, 17, 25}, {15, 20, 30}}, {{20, 30, 35}, {25, 32, 40}}},
        {2, {{20, 10, 15}, {25, 22, 20}}, {{30, 27, 25}, {35, 40, 30}}},
        {3, {{25, 17, 10}, {30, 20, 15}}, {{35, 30, 20}, {40, 32, 25}}},
        {4, {{15, 10, 20}, {20, 22, 25}}, {{25, 27, 30}, {30, 40, 35}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::optional<PixelBuffer> picture =
            ReadPGMData(test::MakePGM(2, 2, 255, {30, 40, 10, 20}), true, nullptr);
        ASSERT_TRUE(picture);
        DemosaicBayer(*picture, c.pattern);
        ASSERT_EQ(picture->width, 2);
        ASSERT_EQ(picture->height, 2);
        EXPECT_EQ(MemoryRow(picture->memory.data(), picture->stride, 2, 0), c.row0);
        EXPECT_EQ(MemoryRow(picture->memory.data(), picture->stride, 2, 1), c.row1);
        // Two pixels fill bytes 0 to 5 of an 8-byte row, which leaves bytes 6 and 7 as padding.
        EXPECT_EQ(picture->memory.data()[6], 0) << "padding";
        EXPECT_EQ(picture->memory.data()[7], 0) << "padding";
    }
}

TEST(DemosaicBayer, OddSizeStaysInsideThePicture) {
    // 3 × 1, pattern 3: the bottom row is R G R; the last red site clamps to itself on the right
    // and the single row is its own neighbour above and below.
    std::optional<PixelBuffer> picture =
        ReadPGMData(test::MakePGM(3, 1, 255, {100, 60, 20}), true, nullptr);
    ASSERT_TRUE(picture);
    DemosaicBayer(*picture, 3);
    // For the first site, green is (100 + 100 + 100 + 60) >> 2 = 90 and blue is (100 + 60 + 100 +
    // 60) >> 2 = 80. For the last, green is (20 + 20 + 60 + 20) >> 2 = 30 and blue is (60 + 20 +
    // 60 + 20) >> 2 = 40.
    EXPECT_EQ(MemoryRow(picture->memory.data(), picture->stride, 3, 0),
              (std::vector<Pixel>{{80, 90, 100}, {60, 60, 60}, {40, 30, 20}}));
    // Three pixels take 9 bytes, so the 12-byte row ends in padding from byte 9 on.
    EXPECT_EQ(picture->memory.data()[9], 0);
    EXPECT_EQ(picture->memory.data()[11], 0);
}

TEST(DemosaicBayer, PatternsWithoutATableLeaveThePictureGrey) {
    // 0 and 5 lie just outside the valid range of 1 to 4, and -1 covers negative numbers.
    for (int pattern : {0, 5, -1}) {
        std::optional<PixelBuffer> picture =
            ReadPGMData(test::MakePGM(2, 1, 255, {5, 9}), true, nullptr);
        ASSERT_TRUE(picture);
        DemosaicBayer(*picture, pattern);
        EXPECT_EQ(MemoryRow(picture->memory.data(), picture->stride, 2, 0),
                  (std::vector<Pixel>{{5, 5, 5}, {9, 9, 9}}));
    }
}

TEST(LoadImageFile, BayerOptionDecidesBetweenColourAndGrey) {
    test::TempDir dir;
    const std::string path = dir.Write("raw.pgm", test::MakePGM(2, 2, 255, {30, 40, 10, 20}));
    DecodeOptions options;  // pattern 3 unless told otherwise
    DecodedImagePtr colour = LoadImageFile(path, options, nullptr);
    ASSERT_TRUE(colour);
    // The same bottom row as pattern 3 in the two-by-two test, now reached through a file.
    EXPECT_EQ(MemoryRow(colour->Bits(), colour->Stride(), 2, 0),
              (std::vector<Pixel>{{25, 17, 10}, {30, 20, 15}}));

    options.bayerPattern = 0;
    DecodedImagePtr grey = LoadImageFile(path, options, nullptr);
    ASSERT_TRUE(grey);
    EXPECT_EQ(MemoryRow(grey->Bits(), grey->Stride(), 2, 0),
              (std::vector<Pixel>{{10, 10, 10}, {20, 20, 20}}));

    // PPM files are never demosaiced.
    const std::string ppm = dir.Write("rgb.ppm", test::MakePPM(1, 1, 255, {1, 2, 3}));
    options.bayerPattern = 3;
    options.alwaysRotate = true;
    DecodedImagePtr rgb = LoadImageFile(ppm, options, nullptr);
    ASSERT_TRUE(rgb);
    // Red 1, green 2, blue 3 come back in BGR order. Interpolating a single clamped site would
    // have put one value in all three channels.
    EXPECT_EQ(MemoryRow(rgb->Bits(), rgb->Stride(), 1, 0), (std::vector<Pixel>{{3, 2, 1}}));
}

TEST(RotateClockwise, ThreeByTwoByHand) {
    // Displayed:  p q r      turns into   s p
    //             s t u                   t q
    //                                     u r
    const int p = 1, q = 2, r = 3, s = 4, t = 5, u = 6;
    std::optional<PixelBuffer> picture =
        ReadPGMData(test::MakePGM(3, 2, 255, {p, q, r, s, t, u}), true, nullptr);
    ASSERT_TRUE(picture);
    RotateClockwise(*picture);
    ASSERT_EQ(picture->width, 2);
    ASSERT_EQ(picture->height, 3);
    // The new width of 2 needs 6 bytes, rounded up to 8; the old width of 3 had a stride of 12.
    ASSERT_EQ(picture->stride, 8);
    // A grey pixel has equal channels, so one of them is enough to identify it.
    auto grey = [&](int row) {
        std::vector<int> values;
        for (const Pixel& pixel : MemoryRow(picture->memory.data(), 8, 2, row)) {
            values.push_back(pixel[1]);
        }
        return values;
    };
    EXPECT_EQ(grey(2), (std::vector<int>{s, p}));  // top row in memory last
    EXPECT_EQ(grey(1), (std::vector<int>{t, q}));
    EXPECT_EQ(grey(0), (std::vector<int>{u, r}));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(picture->Row(row)[6], 0);
        EXPECT_EQ(picture->Row(row)[7], 0);
    }
}

TEST(LoadImageFile, AlwaysRotateTurns640By480Upright) {
    test::TempDir dir;
    std::vector<int> samples(640 * 480);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // 640 is not a multiple of 253, so consecutive rows start at different values and a
        // mixed-up row shows. The bottom-left sample is 177 and the top-left one is 0.
        samples[i] = int(i % 253);
    }
    const std::string path = dir.Write("wide.pgm", test::MakePGM(640, 480, 255, samples));
    DecodeOptions options;
    options.bayerPattern = 0;
    options.alwaysRotate = true;
    DecodedImagePtr picture = LoadImageFile(path, options, nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 480);
    EXPECT_EQ(picture->Height(), 640);
    // 480 pixels take 1440 bytes, already a multiple of four, so these rows have no padding.
    EXPECT_EQ(picture->Stride(), 1440);
    // The file's bottom-left pixel is now the top-left one, its top-left the top-right one.
    const std::uint8_t* top = picture->Bits() + std::size_t(639) * 1440;
    EXPECT_EQ(top[0], samples[479 * 640]);
    EXPECT_EQ(top[3 * 479], samples[0]);
}

}  // namespace
}  // namespace tavlo
