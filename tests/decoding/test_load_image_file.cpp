/*
 * Runs LoadImageFile on real files and checks the whole bitmap it returns. For PGM and PPM, seeded
 * random samples are encoded in memory, written to a temporary directory and decoded twice, by the
 * loader and by the plain reference, and ExpectSameAsReference compares size, stride and each
 * byte. Other picture types are written by Qt and compared with a bitmap spelled out by hand. The
 * last test covers how the file name selects the reader and which error text a refusal gives.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>
#include <random>
#include <string>
#include <vector>

#include "decoding/ReferenceDecoder.h"
#include "sequence/ImageDecoding.h"
#include "support/TestFiles.h"

namespace tavlo {
namespace {

// Both bounds are inclusive. The fixed seed makes a failing picture come out the same on the next
// run with the same standard library.
std::vector<int> RandomSamples(std::size_t count, int low, int high, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(low, high);
    std::vector<int> samples(count);
    for (int& v : samples) {
        v = pick(random);
    }
    return samples;
}

// Decodes `file` through LoadImageFile and through the plain reference, and compares the whole
// bitmaps, padding included.
void ExpectSameAsReference(const test::TempDir& dir, const std::string& name,
                           const std::vector<std::uint8_t>& file, const DecodeOptions& options) {
    // The reference is told the type by the same extension that the loader sees in the path, so
    // the name passed in must fit the contents.
    const bool isPGM = name.ends_with(".pgm");
    const std::optional<test::ReferencePicture> expected =
        test::ReferenceLoad(file, isPGM, options);
    // A failed ASSERT returns from this helper only; the loops of the calling test go on to their
    // next case.
    ASSERT_TRUE(expected);
    std::string error;
    const DecodedImagePtr picture = LoadImageFile(dir.Write(name, file), options, nullptr, &error);
    ASSERT_TRUE(picture) << error;
    ASSERT_EQ(picture->Width(), expected->width);
    ASSERT_EQ(picture->Height(), expected->height);
    // Equal height and stride make both byte arrays the same length, which the indexing below
    // relies on.
    ASSERT_EQ(picture->Stride(), expected->stride);
    const std::vector<std::uint8_t> actual(
        picture->Bits(), picture->Bits() + std::size_t(picture->Stride()) * picture->Height());
    if (actual != expected->bytes) {
        // Looks for the position only after a mismatch. With a stride of 12, index 17 is reported
        // as row 1, byte 5, and FAIL returns at once, so just the first difference is printed.
        for (std::size_t i = 0; i < actual.size(); ++i) {
            if (actual[i] != expected->bytes[i]) {
                const int row = int(i / std::size_t(picture->Stride()));
                const int byte = int(i % std::size_t(picture->Stride()));
                FAIL() << "first difference at bottom-up row " << row << ", byte " << byte << ": "
                       << int(actual[i]) << " instead of " << int(expected->bytes[i]);
            }
        }
    }
}

struct Size {
    int width;
    int height;
};

// Runs the full product of 14 sizes, 3 depths, 2 byte orders, 5 pattern settings and 2 rotation
// settings, 840 comparisons in all. Pattern 0 stands for no demosaicing.
TEST(LoadImageFile, PgmMatchesReferenceForEverySizeAndOption) {
    // Widths around the 8- and 16-pixel steps of the row kernels, odd heights and widths for
    // the clamped Bayer borders.
    const std::vector<Size> sizes = {{1, 1},  {2, 2},   {1, 5},   {5, 1},  {3, 5},
                                     {9, 2},  {10, 3},  {11, 4},  {17, 9}, {18, 3},
                                     {19, 4}, {33, 34}, {64, 64}, {641, 3}};
    struct Depth {
        int maxValue;
        int low;
        int high;
    };
    // The first depth uses one byte per sample and the others two. The last keeps its samples well
    // inside the header's maximum, so scaling by 4095 instead of by the smallest and largest
    // sample would show up. A 1 x 1 picture at a two-byte depth also reaches the flat case, where
    // the smallest and largest are equal.
    const std::vector<Depth> depths = {{255, 0, 255}, {65535, 0, 65535}, {4095, 1000, 2000}};
    test::TempDir dir;
    unsigned seed = 1;
    for (const Size& size : sizes) {
        for (const Depth& depth : depths) {
            // The seed advances for each size and depth, while both byte orders and all options
            // share the same samples.
            const std::vector<int> samples =
                RandomSamples(std::size_t(size.width) * size.height, depth.low, depth.high, seed++);
            for (bool bigEndian : {true, false}) {
                // The byte order used to write the file is also the one given to the decoders, so
                // both orders describe the same sample values.
                const std::vector<std::uint8_t> file =
                    test::MakePGM(size.width, size.height, depth.maxValue, samples, bigEndian);
                for (int pattern = 0; pattern <= 4; ++pattern) {
                    for (bool rotate : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << size.width << "x" << size.height << " max "
                                     << depth.maxValue << (bigEndian ? " MSB" : " LSB")
                                     << " pattern " << pattern << (rotate ? " rotated" : ""));
                        ExpectSameAsReference(dir, "frame.pgm", file,
                                              DecodeOptions{bigEndian, pattern, rotate});
                    }
                }
            }
        }
    }
}

// Repeats the comparison on larger frames. 1023 x 767 is odd both ways and needs padding before
// and after a turn: 3069 bytes round up to 3072, and 2301 to 2304.
TEST(LoadImageFile, LargeBayerFramesMatchReference) {
    test::TempDir dir;
    const std::vector<Size> sizes = {{640, 480}, {1023, 767}};
    unsigned seed = 100;
    for (const Size& size : sizes) {
        const std::vector<int> samples =
            RandomSamples(std::size_t(size.width) * size.height, 0, 65535, seed++);
        for (bool bigEndian : {true, false}) {
            const std::vector<std::uint8_t> file =
                test::MakePGM(size.width, size.height, 65535, samples, bigEndian);
            for (int pattern = 1; pattern <= 4; ++pattern) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " pattern "
                                                << pattern << (bigEndian ? " MSB" : " LSB"));
                // Only pattern 2 is rotated, which covers turning a large frame without doubling
                // the number of runs.
                ExpectSameAsReference(dir, "big.pgm", file,
                                      DecodeOptions{bigEndian, pattern, pattern == 2});
            }
        }
    }
}

TEST(LoadImageFile, PpmMatchesReference) {
    test::TempDir dir;
    const std::vector<Size> sizes = {{1, 1}, {3, 5}, {17, 9}, {641, 3}};
    unsigned seed = 200;
    for (const Size& size : sizes) {
        // 255 gives one-byte samples that are stored unscaled; 65535 and 1000 give two-byte
        // samples that the reference scales by the largest one in the picture.
        for (int maxValue : {255, 65535, 1000}) {
            const std::vector<int> samples =
                RandomSamples(std::size_t(size.width) * size.height * 3, 0, maxValue, seed++);
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " max " << maxValue);
            // Neither the byte-order option nor Bayer nor rotation applies to PPM.
            ExpectSameAsReference(dir, "colour.ppm",
                                  test::MakePPM(size.width, size.height, maxValue, samples),
                                  DecodeOptions{false, 3, true});
        }
    }
}

TEST(LoadImageFile, OtherPictureTypesGiveTheSameBitmapLayout) {
    // 3 × 2, top row red, green, blue; bottom row black, white, grey.
    QImage image(3, 2, QImage::Format_RGB888);
    const QRgb colours[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                                {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(10, 20, 30)}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            image.setPixel(x, y, colours[y][x]);
        }
    }
    // Each row is 9 bytes of pixels and 3 of padding. Channels are blue, green, red, so the red
    // pixel reads 0, 0, 255 and the grey one, 10 20 30, is turned round to 30, 20, 10.
    const std::vector<std::uint8_t> expected = {
        0, 0, 0,   255, 255, 255, 30,  20, 10, 0, 0, 0,  // bottom row, then padding
        0, 0, 255, 0,   255, 0,   255, 0,  0,  0, 0, 0,  // top row
    };
    std::vector<std::string> formats = {"png", "bmp"};
    // TIFF support is a separate Qt plugin, so that format is tried only where it is installed.
    if (QImageWriter::supportedImageFormats().contains("tiff")) {
        formats.push_back("tif");
    }
    test::TempDir dir;
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        const std::string path = dir.DirWithSeparator() + "picture." + format;
        // With no format argument, save picks the writer from the file suffix. PNG and BMP keep
        // these colours exactly, which allows a byte for byte comparison.
        ASSERT_TRUE(image.save(QString::fromStdString(path)));
        // Bayer and rotation are for PGM files only.
        std::string error;
        const DecodedImagePtr picture =
            LoadImageFile(path, DecodeOptions{true, 3, true}, nullptr, &error);
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(picture->Width(), 3);
        EXPECT_EQ(picture->Height(), 2);
        ASSERT_EQ(picture->Stride(), 12);
        // Two rows of 12 bytes make the 24 compared here.
        EXPECT_EQ(std::vector<std::uint8_t>(picture->Bits(), picture->Bits() + 24), expected);
    }
}

// Writes one valid PGM under several names, so that only the name can change the outcome, plus a
// .png whose contents are plain text.
TEST(LoadImageFile, ExtensionMustBeExactlyLowerCase) {
    test::TempDir dir;
    const std::vector<std::uint8_t> pgm = test::MakePGM(2, 1, 255, {1, 2});
    struct Case {
        const char* name;
        bool decoded;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"frame.pgm", true, ""},
        {"frame.PGM", false, "unsupported picture format"},
        {"frame.pgm.bak", false, "unsupported picture format"},
        {"frame.ppm", false, "unsupported PPM type"},  // a PGM is no PPM, whatever its name
        {"garbage.png", false, "unsupported picture format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One side is a std::string so that the characters are compared, not two pointers.
        const std::string path = c.name == std::string("garbage.png")
                                     ? dir.Write(c.name, "not a picture at all")
                                     : dir.Write(c.name, pgm);
        std::string error;
        const DecodedImagePtr picture = LoadImageFile(path, DecodeOptions{}, nullptr, &error);
        // EXPECT lets the remaining names run after a failure. The error text is compared only for
        // names that must be refused.
        EXPECT_EQ(picture != nullptr, c.decoded);
        if (!c.decoded) {
            EXPECT_EQ(error, c.error);
        }
    }
    // A path shorter than the extension is compared whole.
    std::string error;
    // This relative name has no directory and no dot, and the expected error shows that it gets as
    // far as opening the file.
    EXPECT_FALSE(LoadImageFile("pgm", DecodeOptions{}, nullptr, &error));
    EXPECT_EQ(error, "cannot open file");
}

}  // namespace
}  // namespace tavlo
