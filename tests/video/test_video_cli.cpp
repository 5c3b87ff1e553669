/*
 * Runs the command line program on a generated variable-rate video and compares its exit code and
 * text output with exact values. The times listed by the frames command are checked against the
 * formula in the recipe's filter, and the picture written by decode against the same frame decoded
 * in this process. The failure cases also check that no output file appears. MakeVideo keeps the
 * video between tests, so the first test to ask for it makes it and the others reuse it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ExportTestTools.h"
#include "VideoTestFiles.h"
#include "sequence/VideoSource.h"
#include "support/TestFiles.h"
#include "video/NumberedVideo.h"

using namespace tavlo;
using tavlo::test::AsP6;
using tavlo::test::MakeVideo;
using tavlo::test::ReadFile;
using tavlo::test::RunProgram;
using tavlo::test::TempDir;
using tavlo::test::VideoRecipe;

namespace {

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test's body,
// before the first MakeVideo. Inside a helper it would leave the helper and the test would go on.
#define SKIP_WITHOUT_FFMPEG()                                                            \
    if (video_fixtures::FfmpegPath().empty()) {                                          \
        GTEST_SKIP() << "the ffmpeg program is not installed; it makes the test videos"; \
    }

// Frame n at 33n + 7(n mod 4) ms, B-frames in between.
const VideoRecipe kVfr{"cli-vfr.mp4",
                       {"-vf", "settb=1/1000,setpts=33*N+7*mod(N\\,4)", "-fps_mode", "vfr",
                        "-enc_time_base", "1:1000", "-video_track_timescale", "1000", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", "-bf", "2", "-g", "12"},
                       20};

TEST(VideoCommands, FramesListsEachFrameWithItsTime) {
    SKIP_WITHOUT_FFMPEG();
    std::string error;
    const std::string video = MakeVideo(kVfr, error);
    ASSERT_FALSE(video.empty()) << error;
    const auto run = RunProgram(TAVLO_CLI, {"frames", video});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string expected = "frames 20\n";
    for (int n = 0; n < 20; ++n) {
        // Frame 3 is at 99 + 21 = 120 ms and frame 4 at 132 + 0 = 132 ms: the steps are uneven
        // (40, 40, 40, then 12), so times worked out from a constant rate would not match.
        expected += std::to_string(n) + " " + std::to_string(33 * n + 7 * (n % 4)) + "\n";
    }
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
}

TEST(VideoCommands, DecodeWritesTheFrameAsTheProgramShowsIt) {
    SKIP_WITHOUT_FFMPEG();
    std::string error;
    const std::string video = MakeVideo(kVfr, error);
    ASSERT_FALSE(video.empty()) << error;
    auto source = VideoSource::Open(video, &error);
    ASSERT_NE(source, nullptr) << error;
    TempDir dir;
    const std::string out = dir.DirWithSeparator() + "frame.ppm";
    // The middle, the first and then the last frame: the one source kept open here has to go
    // backward as well as forward, while the command starts afresh each time.
    for (int n : {13, 0, 19}) {
        const auto run =
            RunProgram(TAVLO_CLI, {"decode", video, out, "--frame", std::to_string(n)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "128 96\n");
        const DecodedImagePtr frame = source->Frame(n, &error);
        ASSERT_NE(frame, nullptr) << error;
        EXPECT_EQ(video_fixtures::ReadFrameNumber(*frame), n);
        // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole pictures into the
        // log.
        EXPECT_TRUE(ReadFile(out) == AsP6(*frame)) << "frame " << n;
    }
}

TEST(VideoCommands, FailuresAreReportedAndWriteNothing) {
    SKIP_WITHOUT_FFMPEG();
    std::string error;
    const std::string video = MakeVideo(kVfr, error);
    ASSERT_FALSE(video.empty()) << error;
    TempDir dir;
    const std::string text = dir.Write("text.mp4", "not a video\n");
    const std::string out = dir.DirWithSeparator() + "frame.ppm";

    // Exit code 1 goes with a file or frame that cannot be had, 2 with a command line that is
    // wrong in itself. Frame 20 is one past the end of this 20-frame video, so it is well formed
    // and gets 1, while -1 gets 2.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // standard error without its end of line (a usage error's first line)
    } const cases[] = {
        {{"frames", text},
         1,
         "Cannot open \"" + text + "\": Invalid data found when processing input."},
        {{"frames", dir.DirWithSeparator()},
         1,
         "Cannot open \"" + dir.DirWithSeparator() + "\": Is a directory."},
        {{"decode", video, out, "--frame", "20"},
         1,
         "Cannot open \"" + video + "\": frame 20 is not in the video (0 to 19)."},
        {{"decode", text, out, "--frame", "0"},
         1,
         "Cannot open \"" + text + "\": Invalid data found when processing input."},
        {{"decode", video, out, "--frame", "-1"},
         2,
         "tavlo-cli: --frame needs a frame number from 0 on, not \"-1\""},
        {{"decode", video, out, "--frame", "3x"},
         2,
         "tavlo-cli: --frame needs a frame number from 0 on, not \"3x\""},
        {{"decode", video, out, "--frame"},
         2,
         "tavlo-cli: --frame needs a frame number from 0 on, not \"\""},
        {{"frames"}, 2, "tavlo-cli: frames needs VIDEO and nothing else"},
        {{"frames", video, "extra"}, 2, "tavlo-cli: frames needs VIDEO and nothing else"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const auto run = RunProgram(TAVLO_CLI, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Cuts at the first line end, since a usage error prints more after it. Without a line
        // end, find gives npos and the whole text is compared.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
        // The cases share one output path, so a file left by any of them would also fail those
        // after it.
        EXPECT_FALSE(std::filesystem::exists(out));
    }

    const auto help = RunProgram(TAVLO_CLI, {"--help"});
    EXPECT_NE(help.out.find("  decode VIDEO OUT.ppm --frame N\n"), std::string::npos);
    EXPECT_NE(help.out.find("  frames VIDEO\n"), std::string::npos);
}

}  // namespace
