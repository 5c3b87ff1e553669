/*
 * Makes test videos whose frames spell out their own index in black and white blocks, and reads
 * that index back from a decoded picture. MakeNumberedVideo drives the making: raw RGB frames go
 * to a scratch file, an ffmpeg child process encodes them, and the scratch file is removed.
 * ReadFrameNumber is the inverse of the drawing, so both sides derive their block sizes from the
 * same grid constants and NumberRows; changing the layout on one side alone breaks the round trip.
 * Failures travel as text, with an empty string for success.
 */
#include "video/NumberedVideo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tavlo::video_fixtures {

namespace {

// Sixteen blocks carry 16 bits, so indices 0 to 65535 are distinct and frame 65536 would read as
// 0.
constexpr int kGrid = 4;
constexpr int kBits = kGrid * kGrid;
constexpr unsigned char kBlack = 16;
constexpr unsigned char kWhite = 235;

int NumberRows(int height) {
    return height * 2 / 3;
}

}  // namespace

// Walks PATH in order and takes the first executable match; an empty entry stands for the current
// directory.
std::string FfmpegPath() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/ffmpeg";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

bool WriteNumberedFrames(const std::string& path, int width, int height, int count) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> frame(std::size_t(width) * std::size_t(height) * 3);
    const int blockW = width / kGrid;
    const int blockH = NumberRows(height) / kGrid;
    for (int n = 0; n < count && out; ++n) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned char v = 0;
                if (y < blockH * kGrid) {
                    // The clamp gives leftover columns to the last block: at width 162 blockW is
                    // 40, and x = 161 yields 4, cut to 3.
                    const int bx = std::min(x / blockW, kGrid - 1);
                    const int bit = (y / blockH) * kGrid + bx;
                    v = ((n >> bit) & 1) != 0 ? kWhite : kBlack;
                } else {
                    // The sum peaks at 120 + 63 = 183, so it fits a byte.
                    v = static_cast<unsigned char>(((x + 3 * n) / 4 % 2) * 120 + (y * 7 + n) % 64);
                }
                char* p = &frame[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
                p[0] = char(v);
                p[1] = char(v);
                p[2] = char(v);
            }
        }
        out.write(frame.data(), std::streamsize(frame.size()));
    }
    return bool(out);
}

std::string RunFfmpeg(const std::vector<std::string>& args) {
    const std::string program = FfmpegPath();
    if (program.empty()) {
        return "ffmpeg is not installed";
    }
    char errTemplate[] = "/tmp/tavlo-ffmpeg-XXXXXX";
    const int errFd = ::mkstemp(errTemplate);
    if (errFd < 0) {
        return "cannot create a temporary file";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Error output goes to a file rather than a pipe, so the child cannot stall on a full pipe
    // while the parent waits.
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<std::string> all{program, "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers refer into the strings of `all`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0) {
        // A signal can interrupt the wait; without the retry, status would stay 0 and pass for
        // success.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(errFd);
    std::ifstream errIn(errTemplate);
    std::string errText((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
    ::unlink(errTemplate);
    if (spawned != 0) {
        return "cannot start " + program;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // This is the raw wait status, so exit code 1 prints as 256.
        return "ffmpeg failed (status " + std::to_string(status) + "): " + errText;
    }
    return {};
}

std::string MakeNumberedVideo(const std::string& output, int width, int height, int count,
                              const std::string& rate, const std::vector<std::string>& codecArgs) {
    const std::string raw = output + ".rgb";
    if (!WriteNumberedFrames(raw, width, height, count)) {
        return "cannot write " + raw;
    }
    // Raw video has no header, so format, size and rate must precede the input they describe.
    std::vector<std::string> args = {
        "-f",    "rawvideo", "-pix_fmt",
        "rgb24", "-s",       std::to_string(width) + "x" + std::to_string(height),
        "-r",    rate,       "-i",
        raw};
    args.insert(args.end(), codecArgs.begin(), codecArgs.end());
    args.push_back(output);
    std::string result = RunFfmpeg(args);
    std::filesystem::remove(raw);
    return result;
}

int ReadFrameNumber(const DecodedImage& image) {
    const int width = image.Width();
    const int height = image.Height();
    const int blockW = width / kGrid;
    const int blockH = NumberRows(height) / kGrid;
    // Four pixels a side leave a 2 x 2 inner half, which keeps `samples` above zero for the
    // division below.
    if (blockW < 4 || blockH < 4) {
        return -1;
    }
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int x0 = (bit % kGrid) * blockW;
        const int y0 = (bit / kGrid) * blockH;
        // The inner half of the block, clear of the ringing that lossy coding leaves at edges.
        long sum = 0;
        long samples = 0;
        for (int y = y0 + blockH / 4; y < y0 + blockH * 3 / 4; ++y) {
            // y counts down from the top as in the writer, while Row counts from the bottom.
            const std::uint8_t* row = image.Pixels().Row(height - 1 - y);
            for (int x = x0 + blockW / 4; x < x0 + blockW * 3 / 4; ++x) {
                sum += row[3 * x] + row[3 * x + 1] + row[3 * x + 2];
                samples += 3;
            }
        }
        const long mean = sum / samples;
        // Means above 160 set the bit, 91 to 160 reject the whole picture, and 90 or less leaves
        // it 0.
        if (mean > 160) {
            number |= 1 << bit;
        } else if (mean > 90) {
            return -1;
        }
    }
    return number;
}

}  // namespace tavlo::video_fixtures
