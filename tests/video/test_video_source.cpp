#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "VideoTestFiles.h"
#include "sequence/VideoSource.h"
#include "support/TestFiles.h"
#include "video/NumberedVideo.h"

using namespace tavlo;
using tavlo::test::MakeVideo;
using tavlo::test::ReadBytes;
using tavlo::test::VideoRecipe;
using tavlo::test::WriteBytes;
using tavlo::video_fixtures::FfmpegPath;
using tavlo::video_fixtures::ReadFrameNumber;

namespace {

#define SKIP_WITHOUT_FFMPEG()                                                            \
    if (FfmpegPath().empty()) {                                                          \
        GTEST_SKIP() << "the ffmpeg program is not installed; it makes the test videos"; \
    }

const std::vector<std::string> kH264OpenGop = {
    "-c:v", "libx264", "-pix_fmt", "yuv420p",      "-bf",
    "3",    "-g",      "12",       "-x264-params", "open-gop=1:b-adapt=0:scenecut=0"};

const VideoRecipe kH264Mp4{"h264-open-gop.mp4", kH264OpenGop};
const VideoRecipe kH264Mkv{"h264-bframes.mkv", kH264OpenGop};
const VideoRecipe kHevc{
    "hevc.mp4",
    {"-c:v", "libx265", "-pix_fmt", "yuv420p", "-x265-params",
     "log-level=error:bframes=3:keyint=12:min-keyint=12:open-gop=1:scenecut=0"}};
const VideoRecipe kVp9{"vp9-altref.webm",
                       {"-c:v", "libvpx-vp9", "-g", "12", "-auto-alt-ref", "1", "-lag-in-frames",
                        "8", "-deadline", "good", "-cpu-used", "8", "-b:v", "200k"}};
const VideoRecipe kAv1{"av1.mkv",
                       {"-c:v", "libaom-av1", "-cpu-used", "8", "-g", "12", "-b:v", "200k"}};
// libxvid packs each B-frame into the packet of the reference after it (DivX style).
const VideoRecipe kXvidPacked{"mpeg4-packed.avi",
                              {"-c:v", "libxvid", "-bf", "2", "-g", "12", "-q:v", "4"}};
// FFmpeg's own encoder stores B-frames unpacked; AVI keeps no presentation times either way.
const VideoRecipe kMpeg4Avi{"mpeg4-bframes.avi",
                            {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-q:v", "4"}};
const VideoRecipe kMjpeg{"mjpeg.mov", {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"}};
const VideoRecipe kFfv1{"ffv1.mkv", {"-c:v", "ffv1"}};
// AVI stores no presentation times; without B-frames the frames are shown in file order.
const VideoRecipe kMjpegAvi{"mjpeg.avi", {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"}};
// Two frames at each time (the second of each pair moved onto the first): a pair is shown in
// file order.
const VideoRecipe kMjpegMkv{"mjpeg.mkv", {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"}};
const VideoRecipe kSameTimes{"same-times.mkv",
                             {"-c", "copy", "-bsf:v", "setts=ts=80*floor(PTS/80)"},
                             48,
                             "25",
                             &kMjpegMkv,
                             {}};
// Frame n at 33n + 7(n mod 4) ms: irregular steps, all whole milliseconds.
const VideoRecipe kVfr{"vfr.mp4",
                       {"-vf", "settb=1/1000,setpts=33*N+7*mod(N\\,4)", "-fps_mode", "vfr",
                        "-enc_time_base", "1:1000", "-video_track_timescale", "1000", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", "-bf", "2", "-g", "12"}};
// Cut at 0.5 s by stream copy: the file keeps the group from the keyframe at 0.48 s, but its
// edit list says to show the frames from 0.52 s (frame 13) on.
const VideoRecipe kEditList{"edit-list.mp4", {"-c", "copy"}, 48, "25", &kH264Mp4, {"-ss", "0.5"}};

struct Case {
    const VideoRecipe* recipe;
    int count;        // frames in the file
    int firstNumber;  // the number frame 0 shows
    std::vector<int> keyframes;
    std::int64_t (*timeMs)(int n);
};

std::int64_t Every40Ms(int n) {
    return 40 * n;
}
std::int64_t InPairs(int n) {
    return 80 * (n / 2);
}
std::int64_t Irregular(int n) {
    return 33 * n + 7 * (n % 4);
}
// The xvid encoder holds two frames back: it writes two empty chunks (dropped frames, shown as
// a repeat of the one before) after the first frame and never gives out the last two.
std::int64_t AfterTwoDropped(int n) {
    return n == 0 ? 0 : 40 * (n + 2);
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.recipe->name;
}

const std::vector<int> kEvery12 = {0, 12, 24, 36};

std::vector<int> AllFrames(int count) {
    std::vector<int> all(std::size_t(count), 0);
    for (int n = 0; n < count; ++n) {
        all[std::size_t(n)] = n;
    }
    return all;
}

class VideoFiles : public ::testing::TestWithParam<Case> {};

std::vector<std::uint8_t> Bytes(const DecodedImage& image) {
    return {image.Bits(), image.Bits() + std::size_t(image.Stride()) * std::size_t(image.Height())};
}

// Every frame read in play order shows its own number at its own time; reached in any other
// order (jumps, steps back) it is the very same picture.
TEST_P(VideoFiles, EveryFrameIsTheSamePictureHoweverItIsReached) {
    SKIP_WITHOUT_FFMPEG();
    const Case& c = GetParam();
    std::string error;
    const std::string path = MakeVideo(*c.recipe, error);
    ASSERT_FALSE(path.empty()) << error;

    auto video = VideoSource::Open(path, &error);
    ASSERT_NE(video, nullptr) << error;
    ASSERT_EQ(video->FrameCount(), c.count);
    EXPECT_EQ(video->Width(), 128);
    EXPECT_EQ(video->Height(), 96);
    std::vector<int> keyframes;
    for (int n = 0; n < c.count; ++n) {
        EXPECT_EQ(video->FrameTimeMs(n), c.timeMs(n)) << "frame " << n;
        if (video->IsKeyframe(n)) {
            keyframes.push_back(n);
        }
    }
    EXPECT_EQ(keyframes, c.keyframes);

    std::vector<std::vector<std::uint8_t>> played;
    for (int n = 0; n < c.count; ++n) {
        const DecodedImagePtr image = video->Frame(n, &error);
        ASSERT_NE(image, nullptr) << "frame " << n << ": " << error;
        ASSERT_EQ(image->Width(), 128);
        ASSERT_EQ(image->Height(), 96);
        EXPECT_EQ(ReadFrameNumber(*image), c.firstNumber + n) << "frame " << n;
        played.push_back(Bytes(*image));
    }
    // Playing from the start positions the file once and never again.
    EXPECT_EQ(video->Stats().seeks, 1);

    // Backwards, then in a shuffled order, each from a fresh source and from a used one.
    std::vector<int> order(std::size_t(c.count));
    for (int n = 0; n < c.count; ++n) {
        order[std::size_t(n)] = c.count - 1 - n;
    }
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    for (int n : order) {
        const DecodedImagePtr image = video->Frame(n, &error);
        ASSERT_NE(image, nullptr) << "frame " << n << ": " << error;
        ASSERT_TRUE(Bytes(*image) == played[std::size_t(n)]) << "frame " << n;
    }

    // A jump to the last frame decodes from the keyframe before it, not from the start.
    auto fresh = VideoSource::Open(path, &error);
    ASSERT_NE(fresh, nullptr) << error;
    const DecodedImagePtr last = fresh->Frame(c.count - 1, &error);
    ASSERT_NE(last, nullptr) << error;
    EXPECT_TRUE(Bytes(*last) == played.back());
    const bool intra = int(c.keyframes.size()) == c.count;
    EXPECT_LT(fresh->Stats().packetsDecoded, intra ? 2 : 25);
}

// The index written on the first open is read back on the second instead of reading the whole
// file: the same frames, times and keyframes, and every frame reached through it is the same
// picture as when played.
TEST_P(VideoFiles, ASecondOpenTakesTheSameIndexFromTheCache) {
    SKIP_WITHOUT_FFMPEG();
    const Case& c = GetParam();
    std::string error;
    const std::string path = MakeVideo(*c.recipe, error);
    ASSERT_FALSE(path.empty()) << error;
    test::TempDir cache;
    VideoOptions options;
    options.indexCacheDirectory = (cache.Path() / "index").string();

    auto first = VideoSource::Open(path, &error, options);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_FALSE(first->Stats().indexFromCache);
    EXPECT_TRUE(std::filesystem::is_regular_file(
        VideoSource::IndexCachePath(options.indexCacheDirectory, path)));
    auto second = VideoSource::Open(path, &error, options);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_TRUE(second->Stats().indexFromCache);

    ASSERT_EQ(second->FrameCount(), c.count);
    EXPECT_EQ(second->FrameRate(), first->FrameRate());
    std::vector<int> keyframes;
    for (int n = 0; n < c.count; ++n) {
        EXPECT_EQ(second->FrameTimeMs(n), c.timeMs(n)) << "frame " << n;
        if (second->IsKeyframe(n)) {
            keyframes.push_back(n);
        }
    }
    EXPECT_EQ(keyframes, c.keyframes);
    std::vector<int> shuffled = AllFrames(c.count);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    std::vector<std::vector<std::uint8_t>> played;
    for (int n = 0; n < c.count; ++n) {
        const DecodedImagePtr image = first->Frame(n, &error);
        ASSERT_NE(image, nullptr) << "frame " << n << ": " << error;
        played.push_back(Bytes(*image));
    }
    for (int n : shuffled) {
        const DecodedImagePtr image = second->Frame(n, &error);
        ASSERT_NE(image, nullptr) << "frame " << n << ": " << error;
        ASSERT_TRUE(Bytes(*image) == played[std::size_t(n)]) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, VideoFiles,
    ::testing::Values(
        Case{&kH264Mp4, 48, 0, kEvery12, Every40Ms}, Case{&kH264Mkv, 48, 0, kEvery12, Every40Ms},
        Case{&kHevc, 48, 0, kEvery12, Every40Ms}, Case{&kVp9, 48, 0, kEvery12, Every40Ms},
        Case{&kAv1, 48, 0, kEvery12, Every40Ms},
        Case{&kXvidPacked, 46, 0, kEvery12, AfterTwoDropped},
        Case{&kMpeg4Avi, 48, 0, {0, 12, 24, 36, 47}, Every40Ms},
        Case{&kMjpeg, 48, 0, AllFrames(48), Every40Ms}, Case{&kFfv1, 48, 0, kEvery12, Every40Ms},
        Case{&kMjpegAvi, 48, 0, AllFrames(48), Every40Ms},
        Case{&kSameTimes, 48, 0, AllFrames(48), InPairs}, Case{&kVfr, 48, 0, kEvery12, Irregular},
        // Frames 13 to 47; the keyframe at 12 is decoded but not shown.
        Case{&kEditList, 35, 13, {11, 23}, Every40Ms}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.recipe->name;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

}  // namespace

namespace {

// Files that are no video the program can show: each is refused at once with the reason.
TEST(VideoFiles, FilesThatAreNoVideoAreRefusedWithTheReason) {
    SKIP_WITHOUT_FFMPEG();
    test::TempDir dir;
    const std::string folder = dir.DirWithSeparator();
    std::string error;
    const std::string h264 = MakeVideo(kH264Mp4, error);
    ASSERT_FALSE(h264.empty()) << error;
    const std::string ffv1Avi = MakeVideo({"ffv1.avi", {"-c:v", "ffv1"}}, error);
    ASSERT_FALSE(ffv1Avi.empty()) << error;

    ASSERT_EQ(::mkfifo((folder + "pipe.mp4").c_str(), 0644), 0);
    std::filesystem::create_directory(folder + "folder.mp4");
    dir.Write("text.mp4", "This is not a video.\n");
    dir.Write("empty.mkv", "");
    // The index of an MP4 written by ffmpeg comes last; cut off, nothing says where frames are.
    std::vector<unsigned char> bytes = ReadBytes(h264);
    bytes.resize(bytes.size() / 2);
    WriteBytes(folder + "cut.mp4", bytes);

    // The frame size is read from the stream header (BITMAPINFOHEADER after "strf").
    auto withSize = [&](const std::string& name, std::int32_t width, std::int32_t height) {
        std::vector<unsigned char> avi = ReadBytes(ffv1Avi);
        const auto at =
            std::search(avi.begin(), avi.end(), std::begin("strf"), std::end("strf") - 1);
        EXPECT_NE(at, avi.end());
        const std::size_t header = std::size_t(at - avi.begin()) + 8;
        std::memcpy(&avi[header + 4], &width, 4);
        std::memcpy(&avi[header + 8], &height, 4);
        WriteBytes(folder + name, avi);
        return folder + name;
    };

    struct Bad {
        std::string path;
        std::string reason;
    } const cases[] = {
        {folder + "missing.mp4", "No such file or directory"},
        {folder + "pipe.mp4", "Is a named pipe"},
        {folder + "folder.mp4", "Is a directory"},
        {folder + "text.mp4", "Invalid data found when processing input"},
        {folder + "empty.mkv", "Invalid data found when processing input"},
        {folder + "cut.mp4", "Invalid data found when processing input"},
        {MakeVideo({"h264.ts", {"-c:v", "libx264"}}, error), "unsupported container mpegts"},
        {MakeVideo({"mpeg2.mkv", {"-c:v", "mpeg2video"}}, error),
         "unsupported video codec mpeg2video"},
        {withSize("wide.avi", 100000, 96),
         "video frame size 100000x96 is too large (at most 16384 per side and 268435456 "
         "pixels)"},
        {withSize("huge.avi", 16384, 16385),
         "video frame size 16384x16385 is too large (at most 16384 per side and 268435456 "
         "pixels)"},
        {withSize("square.avi", 16384, 16384),
         "video frame size 16384x16384 is too large for the decoder"},
        {withSize("flat.avi", 128, 0), "video frame size 128x0 is not valid"},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.path);
        error.clear();
        EXPECT_EQ(VideoSource::Open(bad.path, &error), nullptr);
        EXPECT_EQ(error, bad.reason);
    }
}

TEST(VideoFiles, StreamsWithoutFramesAreRefused) {
    SKIP_WITHOUT_FFMPEG();
    test::TempDir dir;
    const std::string zero = dir.DirWithSeparator() + "zero.avi";
    const std::string audio = dir.DirWithSeparator() + "audio.mkv";
    ASSERT_EQ(video_fixtures::RunFfmpeg(
                  {"-f", "lavfi", "-i", "color=s=64x64", "-frames:v", "0", "-c:v", "mjpeg", zero}),
              "");
    ASSERT_EQ(video_fixtures::RunFfmpeg(
                  {"-f", "lavfi", "-i", "sine", "-t", "0.2", "-c:a", "pcm_s16le", audio}),
              "");
    std::string error;
    EXPECT_EQ(VideoSource::Open(zero, &error), nullptr);
    EXPECT_EQ(error, "no video frames");
    EXPECT_EQ(VideoSource::Open(audio, &error), nullptr);
    EXPECT_EQ(error, "no video stream");
}

// A file cut short keeps the frames before the cut; what lies at the cut either decodes or is
// reported, and nothing hangs.
TEST(VideoFiles, TruncatedFilesKeepTheFramesBeforeTheCut) {
    SKIP_WITHOUT_FFMPEG();
    const VideoRecipe faststart{"faststart.mp4",
                                {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "3", "-g", "12",
                                 "-movflags", "+faststart"}};
    for (const VideoRecipe* recipe : {&kH264Mkv, &kXvidPacked, &kFfv1, &faststart}) {
        SCOPED_TRACE(recipe->name);
        std::string error;
        const std::string path = MakeVideo(*recipe, error);
        ASSERT_FALSE(path.empty()) << error;
        auto whole = VideoSource::Open(path, &error);
        ASSERT_NE(whole, nullptr) << error;

        std::vector<unsigned char> bytes = ReadBytes(path);
        bytes.resize(bytes.size() * 6 / 10);
        const std::string cut = test::VideoFolderPath("cut-" + recipe->name);
        WriteBytes(cut, bytes);
        auto video = VideoSource::Open(cut, &error);
        ASSERT_NE(video, nullptr) << error;
        EXPECT_GE(video->FrameCount(), 12);
        EXPECT_LT(video->FrameCount(), whole->FrameCount());
        for (int n = video->FrameCount() - 1; n >= 0; --n) {
            const DecodedImagePtr image = video->Frame(n, &error);
            if (n < 12) {
                const DecodedImagePtr expected = whole->Frame(n, &error);
                ASSERT_NE(image, nullptr) << "frame " << n << ": " << error;
                ASSERT_NE(expected, nullptr);
                EXPECT_TRUE(Bytes(*image) == Bytes(*expected)) << "frame " << n;
            } else if (image == nullptr) {
                EXPECT_EQ(error, "frame " + std::to_string(n) + " cannot be decoded");
            }
        }
    }
}

// Bytes overwritten in the middle of the file lose the packets of that stretch and damage the
// frames that depend on them; the frames before, and those from the next keyframe on, are as in
// the undamaged file.
TEST(VideoFiles, DamageInTheMiddleStaysWithinItsGroups) {
    SKIP_WITHOUT_FFMPEG();
    // Clusters of 0.3 s give the demuxer places to find its way back after the damage.
    VideoRecipe clusters{"clusters.mkv", kH264OpenGop};
    clusters.codecArgs.insert(clusters.codecArgs.end(), {"-cluster_time_limit", "300"});
    std::string error;
    const std::string path = MakeVideo(clusters, error);
    ASSERT_FALSE(path.empty()) << error;
    auto whole = VideoSource::Open(path, &error);
    ASSERT_NE(whole, nullptr) << error;

    std::vector<unsigned char> bytes = ReadBytes(path);
    std::mt19937 random(3);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) {
        bytes[i] = static_cast<unsigned char>(random());
    }
    const std::string damaged = test::VideoFolderPath("damaged.mkv");
    WriteBytes(damaged, bytes);
    auto video = VideoSource::Open(damaged, &error);
    ASSERT_NE(video, nullptr) << error;
    EXPECT_EQ(video->FrameCount(), 41);
    int exact = 0;
    for (int n = 0; n < video->FrameCount(); ++n) {
        const DecodedImagePtr image = video->Frame(n, &error);
        // Frames keep their times; the one at t ms is frame t / 40 of the undamaged file.
        const int original = int(video->FrameTimeMs(n) / 40);
        if (original < 12 || original >= 24) {
            ASSERT_NE(image, nullptr) << "frame " << n << ": " << error;
            const DecodedImagePtr expected = whole->Frame(original, &error);
            ASSERT_NE(expected, nullptr) << error;
            EXPECT_TRUE(Bytes(*image) == Bytes(*expected)) << "frame " << n;
            ++exact;
        } else if (image == nullptr) {
            EXPECT_EQ(error, "frame " + std::to_string(n) + " cannot be decoded");
        }
    }
    EXPECT_EQ(exact, 12 + 24);
}

// A frame whose data cannot be decoded is reported as such; the frames around it are not
// disturbed, however they are reached.
TEST(VideoFiles, AnUndecodableFrameIsReportedAndItsNeighboursAreIntact) {
    SKIP_WITHOUT_FFMPEG();
    std::string error;
    const std::string path = MakeVideo(kMjpegAvi, error);
    ASSERT_FALSE(path.empty()) << error;
    // Blank out the picture data of frame 10, the eleventh "00dc" chunk of the "movi" list.
    std::vector<unsigned char> bytes = ReadBytes(path);
    const std::string movi = "movi";
    const std::string chunk = "00dc";
    auto at = std::search(bytes.begin(), bytes.end(), movi.begin(), movi.end());
    for (int k = 0; k <= 10 && at != bytes.end(); ++k) {
        at = std::search(at + 4, bytes.end(), chunk.begin(), chunk.end());
    }
    ASSERT_NE(at, bytes.end());
    std::uint32_t size = 0;
    std::memcpy(&size, &*(at + 4), 4);
    std::fill(at + 8, at + 8 + size, 0);
    const std::string blanked = test::VideoFolderPath("blanked.avi");
    WriteBytes(blanked, bytes);

    auto whole = VideoSource::Open(path, &error);
    auto video = VideoSource::Open(blanked, &error);
    ASSERT_NE(video, nullptr) << error;
    ASSERT_EQ(video->FrameCount(), 48);
    for (int n : {9, 10, 11, 10, 12, 3, 10, 47}) {
        SCOPED_TRACE(n);
        const DecodedImagePtr image = video->Frame(n, &error);
        if (n == 10) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(error, "frame 10 cannot be decoded");
            continue;
        }
        ASSERT_NE(image, nullptr) << error;
        EXPECT_TRUE(Bytes(*image) == Bytes(*whole->Frame(n, &error)));
    }
}

TEST(VideoFiles, FramesOutsideTheVideoAreReported) {
    SKIP_WITHOUT_FFMPEG();
    std::string error;
    auto video = VideoSource::Open(MakeVideo(kMjpeg, error), &error);
    ASSERT_NE(video, nullptr) << error;
    for (int n : {-1, 48, 1 << 30}) {
        EXPECT_EQ(video->Frame(n, &error), nullptr);
        EXPECT_EQ(error, "frame " + std::to_string(n) + " is not in the video (0 to 47)");
        EXPECT_EQ(video->FrameTimeMs(n), -1);
        EXPECT_FALSE(video->IsKeyframe(n));
    }
    EXPECT_DOUBLE_EQ(video->FrameRate(), 25.0);
}

}  // namespace

namespace {

std::vector<int> KeyframesOf(const VideoSource& video) {
    std::vector<int> keyframes;
    for (int n = 0; n < video.FrameCount(); ++n) {
        if (video.IsKeyframe(n)) {
            keyframes.push_back(n);
        }
    }
    return keyframes;
}

// A cache file that is damaged, foreign, oversized or no file at all is passed over: the video
// is indexed anew, as if there were none, and the cache file is written again.
TEST(VideoIndexCache, ADamagedCacheFileIsPassedOverAndWrittenAgain) {
    SKIP_WITHOUT_FFMPEG();
    std::string error;
    const std::string source = MakeVideo(kH264Mp4, error);
    ASSERT_FALSE(source.empty()) << error;
    const std::string other = MakeVideo(kMjpeg, error);
    ASSERT_FALSE(other.empty()) << error;
    test::TempDir folder;
    const std::string path = (folder.Path() / "clip.mp4").string();
    std::filesystem::copy_file(source, path);
    VideoOptions options;
    options.indexCacheDirectory = (folder.Path() / "cache").string();
    const std::string cachePath = VideoSource::IndexCachePath(options.indexCacheDirectory, path);
    ASSERT_NE(VideoSource::Open(other, &error, options), nullptr) << error;
    ASSERT_NE(VideoSource::Open(path, &error, options), nullptr) << error;
    const std::vector<unsigned char> good = ReadBytes(cachePath);
    const std::vector<unsigned char> foreign =
        ReadBytes(VideoSource::IndexCachePath(options.indexCacheDirectory, other));
    ASSERT_GT(good.size(), 100u);

    struct Damage {
        const char* what;
        std::vector<unsigned char> bytes;
        bool fifo = false;
    };
    std::vector<unsigned char> flipped = good;
    flipped[flipped.size() / 2] ^= 0x10;
    // More than any index of a video of this size could take: refused before it is read.
    std::vector<unsigned char> huge = good;
    huge.resize(std::size_t(8) << 20, 0);
    const std::vector<Damage> damages = {
        {"empty", {}},
        {"cut in half", {good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)}},
        {"one byte changed", flipped},
        {"another video's index", foreign},
        {"too large", huge},
        {"a named pipe", {}, true},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::filesystem::remove(cachePath);
        if (damage.fifo) {
            ASSERT_EQ(::mkfifo(cachePath.c_str(), 0600), 0);
        } else {
            WriteBytes(cachePath, damage.bytes);
        }
        auto video = VideoSource::Open(path, &error, options);
        ASSERT_NE(video, nullptr) << error;
        EXPECT_FALSE(video->Stats().indexFromCache);
        ASSERT_EQ(video->FrameCount(), 48);
        EXPECT_EQ(video->FrameTimeMs(47), 1880);
        EXPECT_EQ(KeyframesOf(*video), kEvery12);
        EXPECT_TRUE(ReadBytes(cachePath) == good);
        auto again = VideoSource::Open(path, &error, options);
        ASSERT_NE(again, nullptr) << error;
        EXPECT_TRUE(again->Stats().indexFromCache);
    }
}

// The cache belongs to the file as it was: a video changed since (another size, another
// modification time) is indexed anew.
TEST(VideoIndexCache, AChangedVideoIsIndexedAnew) {
    SKIP_WITHOUT_FFMPEG();
    std::string error;
    const std::string h264 = MakeVideo(kH264Mp4, error);
    ASSERT_FALSE(h264.empty()) << error;
    const std::string mjpeg = MakeVideo(kMjpeg, error);
    ASSERT_FALSE(mjpeg.empty()) << error;
    test::TempDir folder;
    const std::string path = (folder.Path() / "clip.mp4").string();
    std::filesystem::copy_file(h264, path);
    VideoOptions options;
    options.indexCacheDirectory = (folder.Path() / "cache").string();
    ASSERT_NE(VideoSource::Open(path, &error, options), nullptr) << error;

    // The same bytes, touched an hour back.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    auto touched = VideoSource::Open(path, &error, options);
    ASSERT_NE(touched, nullptr) << error;
    EXPECT_FALSE(touched->Stats().indexFromCache);
    EXPECT_EQ(KeyframesOf(*touched), kEvery12);

    // Another video under the same name: its own index, every frame a keyframe.
    std::filesystem::copy_file(mjpeg, path, std::filesystem::copy_options::overwrite_existing);
    auto replaced = VideoSource::Open(path, &error, options);
    ASSERT_NE(replaced, nullptr) << error;
    EXPECT_FALSE(replaced->Stats().indexFromCache);
    EXPECT_EQ(KeyframesOf(*replaced), AllFrames(48));
    auto again = VideoSource::Open(path, &error, options);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_TRUE(again->Stats().indexFromCache);
    EXPECT_EQ(KeyframesOf(*again), AllFrames(48));
}

// A cache folder that cannot be made (a file stands where it would go) costs the cache only:
// the video opens, indexed each time.
TEST(VideoIndexCache, AFolderThatCannotBeMadeLeavesTheVideoOpening) {
    SKIP_WITHOUT_FFMPEG();
    std::string error;
    const std::string path = MakeVideo(kH264Mp4, error);
    ASSERT_FALSE(path.empty()) << error;
    test::TempDir folder;
    VideoOptions options;
    options.indexCacheDirectory = folder.Write("file", std::string("not a folder")) + "/index";
    for (int open = 0; open < 2; ++open) {
        auto video = VideoSource::Open(path, &error, options);
        ASSERT_NE(video, nullptr) << error;
        EXPECT_FALSE(video->Stats().indexFromCache);
        EXPECT_EQ(video->FrameCount(), 48);
    }
}

}  // namespace
