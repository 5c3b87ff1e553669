/*
 * Runs the command-line program as a separate process and checks its decode command by exit code,
 * output streams and the picture it leaves. Written pictures are compared with literal bytes or
 * with what LoadImageFile gives in this process for the same options, so both ways of decoding
 * must agree. Exit code 1 stands for a picture that cannot be read, 2 for a wrong command line.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ExportTestTools.h"
#include "sequence/ImageDecoding.h"
#include "support/TestFiles.h"

using namespace tavlo;
using tavlo::test::AsP6;
using tavlo::test::MakePGM;
using tavlo::test::ReadFile;
using tavlo::test::RunProgram;
using tavlo::test::TempDir;

namespace {

TEST(DecodeCommand, WritesThePictureAsTheProgramShowsIt) {
    TempDir dir;
    const std::string grey = dir.Write("grey.pgm", MakePGM(4, 2, 255, {0, 1, 2, 3, 4, 5, 6, 7}));
    const std::string out = dir.DirWithSeparator() + "out.ppm";

    auto run = RunProgram(TAVLO_CLI, {"decode", grey, out, "--bayer", "none"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "4 2\n");
    // The length 24 is given because the pixel bytes begin with NUL, where a plain C string would
    // end; 4 * 2 pixels of three equal channels make 24 bytes.
    EXPECT_EQ(ReadFile(out),
              std::string("P6\n4 2\n255\n") +
                  std::string("\0\0\0\1\1\1\2\2\2\3\3\3\4\4\4\5\5\5\6\6\6\7\7\7", 24));

    run = RunProgram(TAVLO_CLI, {"decode", grey, out, "--bayer", "none", "--rotate"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "2 4\n");

    // A 16-bit raw frame with the defaults (big-endian, RG) and with the other options.
    std::vector<int> samples;
    // The samples run from 1000 to 2073, so each needs two bytes and the byte order matters.
    for (int i = 0; i < 6 * 5; ++i) {
        samples.push_back(1000 + 37 * i);
    }
    const std::string raw = dir.Write("raw.pgm", MakePGM(6, 5, 4095, samples));
    struct Case {
        std::vector<std::string> options;
        DecodeOptions decode;
    } const cases[] = {
        {{}, DecodeOptions{true, 3, false}},
        {{"--bayer", "GB", "--little-endian"}, DecodeOptions{false, 4, false}},
        {{"--bayer", "BG", "--rotate"}, DecodeOptions{true, 1, true}},
    };
    // Each run writes to the same path, so it must replace the picture of the run before.
    for (const Case& c : cases) {
        std::vector<std::string> args{"decode", raw, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        run = RunProgram(TAVLO_CLI, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const DecodedImagePtr expected = LoadImageFile(raw, c.decode, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(ReadFile(out), AsP6(*expected));
    }
}

TEST(DecodeCommand, FailuresLeaveNoFile) {
    TempDir dir;
    const std::string out = dir.DirWithSeparator() + "out.ppm";
    const std::string p2 = dir.Write("ascii.pgm", "P2\n2 1\n255\n1 2\n");

    auto run = RunProgram(TAVLO_CLI, {"decode", dir.DirWithSeparator() + "missing.pgm", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot open \"" + dir.DirWithSeparator() + "missing.pgm\": cannot open file.\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    run = RunProgram(TAVLO_CLI, {"decode", p2, out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("[readpgm] sorry pgm type not implemented\n", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    // The same file gives 1 without the option, so 2 shows that the usage error wins.
    run = RunProgram(TAVLO_CLI, {"decode", p2, out, "--bayer", "XY"});
    EXPECT_EQ(run.exitCode, 2);
    run = RunProgram(TAVLO_CLI, {"decode", p2});
    EXPECT_EQ(run.exitCode, 2);
    run = RunProgram(TAVLO_CLI, {"frobnicate"});
    EXPECT_EQ(run.exitCode, 2);

    run = RunProgram(TAVLO_CLI, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("decode IMAGE OUT.ppm"), std::string::npos);
    EXPECT_NE(run.out.find("eaf FILE.txt OUT.eaf"), std::string::npos);
}

}  // namespace
