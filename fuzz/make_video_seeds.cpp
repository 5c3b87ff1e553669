// Writes the seed inputs of tavlo_fuzz_video into the directory given as the only argument:
// short numbered videos of every container and codec the program opens, small enough that the
// fuzzer mutates them quickly. They are made with the ffmpeg program; without it no seed is
// written and the fuzzer starts from nothing.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "video/NumberedVideo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    if (tavlo::video_fixtures::FfmpegPath().empty()) {
        std::fprintf(stderr, "ffmpeg is not installed: no video seeds written\n");
        return 0;
    }
    const std::vector<std::string> h264 = {"-c:v",         "libx264",   "-pix_fmt", "yuv420p",
                                           "-bf",          "2",         "-g",       "4",
                                           "-x264-params", "open-gop=1"};
    struct Seed {
        std::string name;
        std::vector<std::string> args;
    } const seeds[] = {
        {"h264.mp4", h264},
        {"h264.mkv", h264},
        {"hevc.mp4", {"-c:v", "libx265", "-x265-params", "log-level=error:bframes=2:keyint=4"}},
        {"vp9.webm", {"-c:v", "libvpx-vp9", "-g", "4", "-deadline", "realtime", "-b:v", "50k"}},
        {"av1.mkv", {"-c:v", "libaom-av1", "-cpu-used", "8", "-g", "4", "-b:v", "50k"}},
        {"xvid-packed.avi", {"-c:v", "libxvid", "-bf", "2", "-g", "4"}},
        {"mpeg4.avi", {"-c:v", "mpeg4", "-bf", "2", "-g", "4"}},
        {"mjpeg.mov", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}},
        {"ffv1.mkv", {"-c:v", "ffv1", "-g", "4"}},
        {"ffv1.avi", {"-c:v", "ffv1", "-g", "4"}},
    };
    int failures = 0;
    for (const Seed& seed : seeds) {
        const std::string error = tavlo::video_fixtures::MakeNumberedVideo(
            (dir / seed.name).string(), 32, 24, 8, "25", seed.args);
        if (!error.empty()) {
            std::fprintf(stderr, "%s: %s\n", seed.name.c_str(), error.c_str());
            ++failures;
        }
    }
    // An edit list that hides the first frames of the group it starts in.
    const std::string cut = (dir / "edit-list.mp4").string();
    const std::string error = tavlo::video_fixtures::RunFfmpeg(
        {"-ss", "0.1", "-i", (dir / "h264.mp4").string(), "-c", "copy", cut});
    if (!error.empty()) {
        std::fprintf(stderr, "edit-list.mp4: %s\n", error.c_str());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
