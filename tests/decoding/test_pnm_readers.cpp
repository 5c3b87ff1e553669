/*
 * Feeds small PGM and PPM files, built in memory or in a temporary directory, to the readers and
 * compares pixels, error texts and prompter messages with expected ones. The header cases also ask
 * a reference decoder whether it accepts the same bytes. Pictures come back bottom row first in
 * blue, green, red order, so the helpers at the top walk them in file order for the comparisons.
 * Sixteen-bit samples are reduced to eight bits, and the value cases pin down that arithmetic,
 * truncation included. The last cases use real paths, where a wrong type brings a message and
 * other failures stay silent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "decoding/ReferenceDecoder.h"
#include "sequence/ImageDecoding.h"
#include "support/TestFiles.h"

namespace tavlo {
namespace {

// A string built from a literal ends at the literal's first zero byte, so sample data that may
// hold zeros goes through Concat as a vector.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> Concat(const std::string& header, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out = Bytes(header);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The pixels in file order (top row first) as [blue, green, red] triples.
std::vector<std::vector<int>> PixelsInFileOrder(const PixelBuffer& buffer) {
    std::vector<std::vector<int>> pixels;
    // Row(0) is the bottom row of the picture, so the walk starts at the highest index; for a
    // height of 3 the rows come as 2, 1, 0.
    for (int y = buffer.height - 1; y >= 0; --y) {
        const std::uint8_t* row = buffer.Row(y);
        for (int x = 0; x < buffer.width; ++x) {
            pixels.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
        }
    }
    return pixels;
}

// The grey value of every pixel in file order; fails the test when a pixel is not grey.
std::vector<int> GreyInFileOrder(const PixelBuffer& buffer) {
    std::vector<int> grey;
    for (const std::vector<int>& p : PixelsInFileOrder(buffer)) {
        // A fatal assertion needs a function returning void, so a pixel that is not grey is only
        // recorded as a failure and its blue value still goes into the list.
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << p[0] << "," << p[1] << "," << p[2];
        grey.push_back(p[0]);
    }
    return grey;
}

// One header with its outcome. An accepted header has a null error and is checked for its size; a
// refused one has the exact error text, and its width and height are not looked at.
struct HeaderCase {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* error;  // null when the header is accepted
    int width;
    int height;
    bool formattedInputAgrees;  // false where the C library's behaviour is undefined (overflow)
};

TEST(PnmHeader, FollowsTheFormattedInputSteps) {
    // Exactly the samples of a 4 by 2 picture at one byte each, so in a case with that size only
    // the header decides the outcome.
    const std::vector<std::uint8_t> eight(8, 0x41);
    // The error texts show the order of the checks. A width of 800000000 with only eight samples
    // is reported as too large, not as truncated, so the row limit comes before the length check.
    // 65536 by 65536 is 4294967296 bytes, which would wrap to 0 in 32 bits and pass as complete;
    // it must come out as truncated. Comment lines are taken only directly after the type, and a
    // blank line ends them.
    const std::vector<HeaderCase> cases = {
        {"one line then one blank", Concat("P5 4 2 255 ", eight), nullptr, 4, 2, true},
        {"usual layout", Concat("P5\n4 2\n255\n", eight), nullptr, 4, 2, true},
        {"sign and spaces in the type", Concat("P +5\n4 2\n255\n", eight), nullptr, 4, 2, true},
        {"tabs and carriage returns", Concat("P5\r\n4\t2\r\n255\n", eight), nullptr, 4, 2, true},
        {"empty comment", Concat("P5\n#\n4 2\n255\n", eight), nullptr, 4, 2, true},
        {"comment on the type line", Concat("P5 # made by hand\n4 2\n255\n", eight), nullptr, 4, 2,
         true},
        {"two comment lines", Concat("P5\n# one\n# two\n4 2\n255\n", eight), nullptr, 4, 2, true},
        {"comment directly after the type", Concat("P5#x\n4 2\n255\n", eight), nullptr, 4, 2, true},
        {"blank line before a second comment", Concat("P5\n# one\n\n# two\n4 2\n255\n", eight),
         "malformed header", 0, 0, true},
        {"comment after the size", Concat("P5\n4 2\n# c\n255\n", eight), "malformed header", 0, 0,
         true},
        {"end of file inside a comment", Bytes("P5\n# no newline"), "malformed header", 0, 0, true},
        {"no P", Concat("p5\n4 2\n255\n", eight), "malformed header", 0, 0, true},
        {"leading blank", Concat(" P5\n4 2\n255\n", eight), "malformed header", 0, 0, true},
        {"no type number", Concat("P\n4 2\n255\n", eight), "malformed header", 0, 0, true},
        {"height missing", Bytes("P5\n4\n"), "malformed header", 0, 0, true},
        {"maximum missing", Bytes("P5\n4 2\n"), "malformed header", 0, 0, true},
        {"letters for the width", Concat("P5\nfour 2\n255\n", eight), "malformed header", 0, 0,
         true},
        {"empty file", {}, "malformed header", 0, 0, true},
        {"width too large for int", Concat("P5\n99999999999 2\n255\n", eight), "malformed header",
         0, 0, false},
        {"maximum too large for int", Concat("P5\n4 2\n4294967296\n", eight), "malformed header", 0,
         0, false},
        {"zero width", Concat("P5\n0 2\n255\n", eight), "invalid image size", 0, 0, true},
        {"negative height", Concat("P5\n4 -2\n255\n", eight), "invalid image size", 0, 0, true},
        {"one sample short", Concat("P5\n4 2\n255\n", std::vector<std::uint8_t>(7, 1)),
         "truncated sample data", 0, 0, true},
        {"no byte after the maximum", Bytes("P5\n4 2\n255"), "truncated sample data", 0, 0, true},
        {"size far beyond the file", Bytes("P5 1000000 1000000 65535\n"), "truncated sample data",
         0, 0, true},
        {"byte count beyond 32 bits", Concat("P5\n65536 65536\n255\n", eight),
         "truncated sample data", 0, 0, true},
        {"largest ints", Concat("P5\n2147483647 2147483647\n65535\n", eight),
         "image size too large", 0, 0, false},
        {"row too wide for a bitmap", Concat("P5\n800000000 1\n255\n", eight),
         "image size too large", 0, 0, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<PixelBuffer> ours = ReadPGMData(c.file, true, nullptr, &error);
        if (c.error == nullptr) {
            ASSERT_TRUE(ours.has_value()) << error;
            EXPECT_EQ(ours->width, c.width);
            EXPECT_EQ(ours->height, c.height);
        } else {
            EXPECT_FALSE(ours.has_value());
            EXPECT_EQ(error, c.error);
        }
        if (c.formattedInputAgrees) {
            EXPECT_EQ(test::ReferenceReadPNM(c.file, 5, true).has_value(), ours.has_value());
        }
    }
}

TEST(PnmHeader, ExactlyOneByteEndsTheHeader) {
    // "\r\n" after the maximum: only the '\r' belongs to the header, the '\n' is the first sample.
    const std::optional<PixelBuffer> picture =
        ReadPGMData(Concat("P5\n2 1\n255\r\n", {7}), true, nullptr);
    // Two samples are needed and two bytes are left after the carriage return: the line feed,
    // value 10, and the 7. A reader that skipped all white space would find only the 7.
    ASSERT_TRUE(picture);
    EXPECT_EQ(GreyInFileOrder(*picture), (std::vector<int>{'\n', 7}));
}

TEST(PnmHeader, BytesAfterTheSamplesAreIgnored) {
    std::vector<std::uint8_t> file = test::MakePGM(2, 1, 255, {3, 4});
    file.insert(file.end(), {9, 9, 9});
    const std::optional<PixelBuffer> picture = ReadPGMData(file, true, nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(GreyInFileOrder(*picture), (std::vector<int>{3, 4}));
}

TEST(PnmHeader, ColourHeaderBeyondSixtyFourBitsIsRejected) {
    // 3 samples of 2 bytes for each of 2^62 pixels does not fit in 64 bits.
    std::string error;
    EXPECT_FALSE(ReadPPMData(Bytes("P6\n2147483647 2147483647\n65535\n"), nullptr, &error));
    EXPECT_EQ(error, "image size too large");
}

struct ValueCase {
    const char* name;
    std::vector<std::uint8_t> file;
    // The order the reader is told to use, which need not be the order the file was written in;
    // one case makes them differ on purpose.
    bool bigEndian;
    std::vector<int> grey;  // expected, in file order
};

TEST(ReadPGM, SampleValues) {
    // Two-byte samples are stretched between the smallest and the largest one present, then
    // truncated. For 1000 to 2000 the factor is 0.255, so 1500 gives 127.5 and becomes 127. With
    // swapped bytes 0x0102 reads as 0x0201, or 513, and 0x0201 as 258, so the first turns white
    // and the second black. The header's maximum only selects the sample size: above 255 means two
    // bytes.
    const std::vector<ValueCase> cases = {
        {"8 bit stored as is, maximum 15",
         test::MakePGM(4, 1, 15, {0, 7, 15, 200}),
         true,
         {0, 7, 15, 200}},
        {"16 bit stretched from 1000 to 2000",
         test::MakePGM(3, 1, 65535, {1000, 1500, 2000}),
         true,
         {0, 127, 255}},
        {"16 bit little-endian",
         test::MakePGM(3, 1, 65535, {1000, 1500, 2000}, false),
         false,
         {0, 127, 255}},
        {"little-endian bytes read as big-endian",
         test::MakePGM(2, 1, 65535, {0x0102, 0x0201}, false),
         true,
         {255, 0}},
        {"range 1001 tops out at 254",
         test::MakePGM(3, 1, 65535, {0, 500, 1001}),
         true,
         {0, 127, 254}},
        {"range 1000 reaches 255", test::MakePGM(2, 1, 65535, {0, 1000}), true, {0, 255}},
        {"all equal is black", test::MakePGM(3, 1, 65535, {1234, 1234, 1234}), true, {0, 0, 0}},
        {"maximum 256 is already two bytes", test::MakePGM(2, 1, 256, {10, 20}), true, {0, 255}},
        {"header maximum does not scale", test::MakePGM(2, 1, 300, {65535, 65534}), true, {255, 0}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PixelBuffer> picture = ReadPGMData(c.file, c.bigEndian, nullptr);
        ASSERT_TRUE(picture);
        EXPECT_EQ(GreyInFileOrder(*picture), c.grey);
    }
}

TEST(ReadPGM, SixteenBitStretchFollowsTheDoubleStepsForEveryValue) {
    // Every value of the range, for ranges with and without whole-number quotients (a range that
    // divides by 3, 5 or 17 has more of them), small and large, at several offsets.
    struct Case {
        int low;
        int range;
    };
    const std::vector<Case> cases = {
        {0, 1},     {5, 2},     {100, 255},   {0, 256},   {9, 257},      {1000, 1000},
        {0, 1001},  {7, 1020},  {200, 3255},  {0, 4095},  {31, 12345},   {0, 32767},
        {1, 32768}, {0, 43690}, {255, 65280}, {0, 65535}, {40000, 25535}};
    for (const Case& c : cases) {
        for (bool bigEndian : {true, false}) {
            SCOPED_TRACE(testing::Message() << "low " << c.low << " range " << c.range
                                            << (bigEndian ? " MSB" : " LSB"));
            // One row holding each value from low to low + range once, so the reader finds the
            // same minimum and maximum that the expected values assume.
            std::vector<int> samples(std::size_t(c.range) + 1);
            for (int d = 0; d <= c.range; ++d) {
                samples[std::size_t(d)] = c.low + d;
            }
            const double min = c.low;
            // The quotient is taken first and then multiplied, and this order matters. For a range
            // of 1001 the rounded factor times 1001 falls just below 255 and truncates to 254,
            // while 1001 * 255 / 1001 would give 255.
            const double factor = 255.0 / (double(c.low + c.range) - min);
            std::vector<int> expected(samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i) {
                expected[i] = int(std::trunc((samples[i] - min) * factor));
            }
            const std::optional<PixelBuffer> picture =
                ReadPGMData(test::MakePGM(int(samples.size()), 1, 65535, samples, bigEndian),
                            bigEndian, nullptr);
            ASSERT_TRUE(picture);
            const std::vector<int> grey = GreyInFileOrder(*picture);
            for (std::size_t i = 0; i < grey.size(); ++i) {
                ASSERT_EQ(grey[i], expected[i]) << "value " << samples[i];
            }
        }
    }
}

TEST(ReadPPM, SampleValues) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::vector<std::vector<int>> bgr;
    };
    // Two-byte colour samples are scaled by what the picture holds, not by the header: with a
    // header maximum of 1000 and a largest sample of 100 the factor is 2.55, so 100 gives 255 and
    // 50 gives 127.5, cut to 127. The expected triples are in stored order, blue first.
    const std::vector<Case> cases = {
        {"8 bit red, green, blue to blue, green, red",
         test::MakePPM(2, 1, 255, {1, 2, 3, 250, 251, 252}),
         {{3, 2, 1}, {252, 251, 250}}},
        {"16 bit scaled by the largest sample",
         test::MakePPM(2, 1, 65535, {65535, 32768, 0, 1000, 2, 65534}),
         {{0, 127, 255}, {255, 0, 3}}},
        {"16 bit all zero", test::MakePPM(1, 1, 65535, {0, 0, 0}), {{0, 0, 0}}},
        {"16 bit small maximum",
         test::MakePPM(2, 1, 1000, {100, 50, 0, 0, 0, 0}),
         {{0, 127, 255}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PixelBuffer> picture = ReadPPMData(c.file, nullptr);
        ASSERT_TRUE(picture);
        EXPECT_EQ(PixelsInFileOrder(*picture), c.bgr);
    }
}

TEST(ReadPGM, RowsAreBottomUpWithZeroPadding) {
    // 641 pixels: 1923 bytes of pixels and one byte of padding per row.
    const int width = 641;
    const int height = 3;
    std::vector<int> samples(width * height);
    for (int i = 0; i < width * height; ++i) {
        // Values run from 1 to 251 and are never 0, so a sample that strays into the padding
        // shows. The term i / width shifts the pattern from row to row.
        samples[i] = (i * 31 + i / width) % 251 + 1;
    }
    const std::optional<PixelBuffer> picture =
        ReadPGMData(test::MakePGM(width, height, 255, samples), true, nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->stride, 1924);
    EXPECT_EQ(picture->memory.size(), std::size_t(1924 * height));
    for (int y = 0; y < height; ++y) {
        // The first row of the file is the last one in memory: with a height of 3, y = 0 is found
        // at Row(2).
        const std::uint8_t* row = picture->Row(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(row[3 * x], samples[y * width + x]) << "row " << y << " column " << x;
            ASSERT_EQ(row[3 * x + 2], samples[y * width + x]) << "row " << y << " column " << x;
        }
        EXPECT_EQ(row[1923], 0) << "padding of row " << y;
    }
}

TEST(ReadPGM, WrongTypeShowsTheReadersMessage) {
    test::TempDir dir;
    const std::string p2 = dir.Write("ascii.pgm", "P2\n2 1\n255\n1 2\n");
    // A grey picture under a colour name: the type number in the file decides, not the extension.
    const std::string p5 = dir.Write("grey.ppm", test::MakePGM(2, 1, 255, {1, 2}));

    RecordingPrompter prompter;
    std::string error;
    EXPECT_FALSE(ReadPGM(p2, true, &prompter, &error));
    EXPECT_EQ(error, "unsupported PGM type");
    EXPECT_FALSE(ReadPPM(p5, &prompter, &error));
    EXPECT_EQ(error, "unsupported PPM type");
    EXPECT_TRUE(ReadPGM(p5, true, &prompter));  // right type, whatever the name: silent
    EXPECT_EQ(prompter.Messages(), (std::vector<std::string>{
                                       "[readpgm] sorry pgm type not implemented\n",
                                       "[readppm] sorry ppm type not implemented\n",
                                   }));

    EXPECT_FALSE(LoadImageFile(p2, DecodeOptions{}, &prompter));
    // Two messages came from the direct calls above and the accepted file added none, so the third
    // shows that LoadImageFile passes the prompter on to the reader.
    EXPECT_EQ(prompter.Messages().size(), 3u);
    EXPECT_EQ(prompter.Messages().back(), "[readpgm] sorry pgm type not implemented\n");
    EXPECT_FALSE(LoadImageFile(p2, DecodeOptions{}, nullptr));  // no prompter, no message
}

TEST(ReadPGM, OtherFailuresAreSilent) {
    test::TempDir dir;
    RecordingPrompter prompter;
    EXPECT_FALSE(ReadPGM(dir.Write("short.pgm", "P5\n4 2\n255\n\1\2"), true, &prompter));
    EXPECT_FALSE(ReadPGM(dir.Write("bad.pgm", "P5\n# a\n\n# b\n4 2\n255\n"), true, &prompter));
    EXPECT_FALSE(ReadPGM(dir.DirWithSeparator() + "missing.pgm", true, &prompter));
    EXPECT_TRUE(prompter.Messages().empty());
}

TEST(ReadPGM, PathsThatAreNoPictureFile) {
    test::TempDir dir;
    const std::string fifo = dir.DirWithSeparator() + "pipe.pgm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // On Linux a directory can be opened for reading and fails only when it is read, so a
    // successful open alone does not prove a picture file.
    std::filesystem::create_directory(dir.Path() / "folder.pgm");
    struct Case {
        std::string path;
        const char* error;
    };
    const std::vector<Case> cases = {
        {dir.DirWithSeparator() + "missing.pgm", "cannot open file"},
        {dir.DirWithSeparator() + "folder.pgm", "not a regular file (a directory)"},
        {fifo, "not a regular file (a named pipe)"},  // must not wait for a writer
        {dir.Write("empty.pgm", ""), "malformed header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(ReadPGM(c.path, true, nullptr, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(LoadImageFile(c.path, DecodeOptions{}, nullptr, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ReadPGM, UnreadableFileFails) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    test::TempDir dir;
    const std::string path = dir.Write("locked.pgm", test::MakePGM(1, 1, 255, {1}));
    // Mode 0 takes the read right from the owner too, so the open itself fails for an ordinary
    // user.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    std::string error;
    EXPECT_FALSE(ReadPGM(path, true, nullptr, &error));
    EXPECT_EQ(error, "cannot open file");
}

}  // namespace
}  // namespace tavlo
