// Reading a video through VideoSource against FFmpeg's libraries alone doing the least work
// that gives the same frames, taken turn about in one process. Both use one decoder thread, so
// that the figures measure the work and not the share of a busy machine each side got. The
// videos are made by the ffmpeg program into a temporary folder when first needed.
//
//   SequentialDecode/<width>/<height>: per iteration, open an H.264 file (B-frames, 60 frames
//   at 1920x1080, 300 at 320x240) and give out every frame in order: through VideoSource (its
//   index, decoding, conversion to our bottom-up BGR pictures) against libavformat and
//   libavcodec opening the file and decoding every frame, without conversion.
//   RandomJump: 500 frames of 1920x1080 H.264 with a keyframe every 250 frames; per iteration,
//   the next frame of a fixed random list, each in another group or behind the one before, so
//   both sides seek every time: VideoSource::Frame against seeking libavformat to the keyframe
//   before the frame and decoding up to it.
//   OpenIndex: a ten-minute 320x240 file (15000 frames): VideoSource::Open (the index of every
//   frame) against reading every packet of the file with av_read_frame.
//   Counters: source_ms and baseline_ms per iteration (elapsed); ratio = source / baseline
//   elapsed; cpu_ratio = the same for the processor time of the process.
//   PlayThroughBuffer/<width>/<height>/<BufferMB>: per iteration, the video opened as the document's
//   sequence (index, first frame on screen) and played at delay 0 as the slide show does: each
//   NextImage(1) waits for its frame from the loader thread and the image buffer. Against
//   libavformat and libavcodec decoding every frame of the file, with the same decoder thread
//   setting as the program's (the decoder's own choice). Counters: shown_fps, baseline_fps and
//   fps_ratio = shown / baseline (from elapsed time), cpu_ratio (processor time, program over
//   baseline), cores and baseline_cores (processor time over elapsed time: near the machine's
//   count, the two sides compete for processors and fps_ratio follows cpu_ratio), first_frame_ms (open until the first frame is ready to paint), peak_mb (the
//   process's peak resident memory while playing, measured from a reset before the open) and
//   budget_mb (the buffer's BufferMB budget during the play).
//   DecodeAndConvert/<width>/<height>: what playing can reach on this machine at best: the same
//   file decoded by libavcodec alone (as PlayThroughBuffer's baseline), against decoding it and
//   converting every frame to bottom-up BGR with libswscale as the program's reader does (the
//   converter it uses, into one reused picture, no thumbnail, no buffer, no threads of ours).
//   Counters: bound_ratio = decode-only time over decode-and-convert time (the fps_ratio a
//   player that only converts would get), cpu_ratio, cores and baseline_cores.
//   FirstFrameOfAnHour/<container>: a one-hour 320x240 video at 25 frames per second (90000
//   frames, keyframe every 250); per iteration, a new document opens it (the index of every
//   frame) until the first frame is ready to paint (the document is made before and let go
//   after the timed part), against libavformat opening the file and libavcodec
//   decoding its first frame. Counters: first_frame_ms (the program), baseline_ms, ratio. The
//   index cache is emptied before each iteration, so this is the first open of the file.
//   FirstFrameOfAnHourCached/<container>: the same, opened again: the index comes from the
//   index cache the first open wrote (made before the timed iterations).
//   The program keeps its index cache in a folder of this run (XDG_CACHE_HOME), never in the
//   user's.
// Run: tavlo_bench_video --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "sequence/VideoSource.h"
#include "video/NumberedVideo.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class Folder {
  public:
    Folder()
        : path_(std::filesystem::temp_directory_path() /
                ("tavlo-video-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The index cache of the videos the document opens: in this run's folder, set before any
// document asks for it.
const std::filesystem::path& CacheFolder() {
    static Folder folder;
    static const std::filesystem::path path = [] {
        const std::filesystem::path cache = folder.Path() / "cache";
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        return cache;
    }();
    return path;
}
const std::filesystem::path& kCacheFolder = CacheFolder();

// An H.264 MP4 of ffmpeg's moving test picture, made on first use.
std::string Video(int width, int height, int frames, int keyframeInterval) {
    static Folder folder;
    static std::map<std::string, std::string> made;
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "-" +
                             std::to_string(frames) + "-g" + std::to_string(keyframeInterval) +
                             ".mp4";
    if (auto found = made.find(name); found != made.end()) {
        return found->second;
    }
    const std::string path = (folder.Path() / name).string();
    const std::string error = tavlo::video_fixtures::RunFfmpeg(
        {"-f",
         "lavfi",
         "-i",
         "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25",
         "-frames:v",
         std::to_string(frames),
         "-c:v",
         "libx264",
         "-preset",
         "veryfast",
         "-pix_fmt",
         "yuv420p",
         "-bf",
         "3",
         "-g",
         std::to_string(keyframeInterval),
         "-keyint_min",
         std::to_string(keyframeInterval),
         "-sc_threshold",
         "0",
         path});
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
    made[name] = path;
    return path;
}

// The file opened with libavformat and its video decoder, one thread.
struct Plain {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;

    explicit Plain(const std::string& path, bool decoder = true, int threads = 1) {
        // Timestamps as stored, as the source reads them: the demuxer then guesses none.
        format = avformat_alloc_context();
        format->flags |= AVFMT_FLAG_NOFILLIN;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
            throw std::runtime_error("cannot open " + path);
        }
        const AVCodec* found = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &found, 0);
        if (stream < 0 || !decoder) {
            return;
        }
        codec = avcodec_alloc_context3(found);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        codec->thread_count = threads;
        if (avcodec_open2(codec, found, nullptr) < 0) {
            throw std::runtime_error("cannot open the decoder");
        }
    }
    ~Plain() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;

    // Decodes on until a frame whose timestamp is `pts` comes out (any frame when `pts` is
    // AV_NOPTS_VALUE); false at the end of the stream.
    bool DecodeUntil(std::int64_t pts) {
        for (;;) {
            const int got = avcodec_receive_frame(codec, frame);
            if (got == 0) {
                const bool found = pts == AV_NOPTS_VALUE || frame->pts == pts;
                av_frame_unref(frame);
                if (found) {
                    return true;
                }
                continue;
            }
            if (got == AVERROR_EOF) {
                return false;
            }
            int read = 0;
            while ((read = av_read_frame(format, packet)) == 0 && packet->stream_index != stream) {
                av_packet_unref(packet);
            }
            avcodec_send_packet(codec, read == 0 ? packet : nullptr);
            av_packet_unref(packet);
        }
    }
};

// The baseline of the reading rows: every frame of the file decoded by libavcodec alone with
// `threads` decoder threads; throws unless there are `frames`.
void DecodeEveryFrame(const std::string& path, int threads, int frames) {
    Plain plain(path, true, threads);
    int decoded = 0;
    while (plain.DecodeUntil(AV_NOPTS_VALUE)) {
        ++decoded;
    }
    if (decoded != frames) {
        throw std::runtime_error("the baseline decoded " + std::to_string(decoded));
    }
}

tavlo::VideoOptions OneThread() {
    tavlo::VideoOptions options;
    options.threads = 1;
    return options;
}

struct Turns {
    double source = 0, baseline = 0, sourceCpu = 0, baselineCpu = 0;

    template <typename Work>
    static void Time(double& elapsed, double& cpu, Work work) {
        const double c0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        work();
        elapsed += std::chrono::duration<double>(Clock::now() - t0).count();
        cpu += ProcessCpuSeconds() - c0;
    }
    void Report(benchmark::State& state) const {
        const double n = double(state.iterations());
        state.counters["source_ms"] = source / n * 1e3;
        state.counters["baseline_ms"] = baseline / n * 1e3;
        state.counters["ratio"] = source / baseline;
        state.counters["cpu_ratio"] = sourceCpu / baselineCpu;
    }
    // The processor time of the two sides and the processors each keeps busy.
    void ReportProcessors(benchmark::State& state) const {
        state.counters["cpu_ratio"] = sourceCpu / baselineCpu;
        state.counters["cores"] = sourceCpu / source;
        state.counters["baseline_cores"] = baselineCpu / baseline;
    }
};

void SequentialDecode(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const int frames = width >= 1920 ? 60 : 300;
    const std::string path = Video(width, height, frames, 250);
    Turns turns;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Turns::Time(turns.source, turns.sourceCpu, [&] {
            std::string error;
            auto video = tavlo::VideoSource::Open(path, &error, OneThread());
            if (!video || video->FrameCount() != frames) {
                throw std::runtime_error("cannot open " + path + ": " + error);
            }
            for (int n = 0; n < frames; ++n) {
                benchmark::DoNotOptimize(video->Frame(n, &error));
            }
        });
        Turns::Time(turns.baseline, turns.baselineCpu,
                    [&] { DecodeEveryFrame(path, 1, frames); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    turns.Report(state);
}
BENCHMARK(SequentialDecode)
    ->Args({1920, 1080})
    ->Args({320, 240})
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

void RandomJump(benchmark::State& state) {
    constexpr int kFrames = 500;
    constexpr int kGroup = 250;
    const std::string path = Video(1920, 1080, kFrames, kGroup);
    std::string error;
    auto video = tavlo::VideoSource::Open(path, &error, OneThread());
    if (!video || video->FrameCount() != kFrames) {
        throw std::runtime_error("cannot open " + path + ": " + error);
    }
    Plain plain(path);
    // Every frame's timestamp in presentation order, for the baseline to know its target.
    std::vector<std::int64_t> pts;
    while (av_read_frame(plain.format, plain.packet) == 0) {
        if (plain.packet->stream_index == plain.stream) {
            pts.push_back(plain.packet->pts);
        }
        av_packet_unref(plain.packet);
    }
    std::sort(pts.begin(), pts.end());

    // Targets alternate between the two groups, so that no jump is a step forward within one.
    std::mt19937 random(11);
    std::vector<int> targets;
    for (int i = 0; i < 64; ++i) {
        targets.push_back((i % 2) * kGroup + int(random() % kGroup));
    }
    std::size_t next = 0;
    Turns turns;
    for (auto _ : state) {
        const int n = targets[next++ % targets.size()];
        const auto t0 = Clock::now();
        Turns::Time(turns.source, turns.sourceCpu,
                    [&] { benchmark::DoNotOptimize(video->Frame(n, &error)); });
        Turns::Time(turns.baseline, turns.baselineCpu, [&] {
            const std::int64_t keyframe = pts[std::size_t(n / kGroup * kGroup)];
            av_seek_frame(plain.format, plain.stream, keyframe, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(plain.codec);
            if (!plain.DecodeUntil(pts[std::size_t(n)])) {
                throw std::runtime_error("the baseline missed frame " + std::to_string(n));
            }
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    turns.Report(state);
    state.counters["source_seeks"] = double(video->Stats().seeks) / double(state.iterations());
}
BENCHMARK(RandomJump)->UseManualTime()->MinTime(5.0)->Unit(benchmark::kMillisecond);

void OpenIndex(benchmark::State& state) {
    constexpr int kFrames = 15000;
    const std::string path = Video(320, 240, kFrames, 250);
    Turns turns;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Turns::Time(turns.source, turns.sourceCpu, [&] {
            std::string error;
            auto video = tavlo::VideoSource::Open(path, &error, OneThread());
            if (!video || video->FrameCount() != kFrames) {
                throw std::runtime_error("cannot open " + path + ": " + error);
            }
        });
        Turns::Time(turns.baseline, turns.baselineCpu, [&] {
            Plain plain(path, false);
            int packets = 0;
            while (av_read_frame(plain.format, plain.packet) == 0) {
                packets += plain.packet->stream_index == plain.stream ? 1 : 0;
                av_packet_unref(plain.packet);
            }
            benchmark::DoNotOptimize(packets);
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    turns.Report(state);
}
BENCHMARK(OpenIndex)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

// The process's peak resident memory (VmHWM) in MiB since the last ResetPeakMemory.
double PeakMemoryMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void PlayThroughBuffer(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const int frames = width >= 1920 ? 120 : 600;
    const std::string path = Video(width, height, frames, 250);
    const std::size_t kBudget = std::size_t(state.range(2)) << 20;
    Turns turns;
    double firstFrame = 0;
    double peak = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Turns::Time(turns.source, turns.sourceCpu, [&] {
            ResetPeakMemory();
            tavlo::RecordingPrompter prompter;
            tavlo::CtavloDoc doc(prompter);
            doc.sequence.buffer.SetByteBudget(kBudget);
            const auto open = Clock::now();
            if (!doc.OnOpenDocument(path) || doc.ImageCount() != frames ||
                doc.sequence.currentImage == nullptr) {
                throw std::runtime_error("cannot open " + path);
            }
            firstFrame += std::chrono::duration<double>(Clock::now() - open).count();
            for (int n = 1; n < frames; ++n) {
                doc.NextImage(1);
                if (doc.sequence.currentImage == nullptr) {
                    throw std::runtime_error("no frame " + std::to_string(n));
                }
            }
            peak = std::max(peak, PeakMemoryMb());
        });
        Turns::Time(turns.baseline, turns.baselineCpu,
                    [&] { DecodeEveryFrame(path, tavlo::VideoOptions{}.threads, frames); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double n = double(state.iterations());
    state.counters["shown_fps"] = frames * n / turns.source;
    state.counters["baseline_fps"] = frames * n / turns.baseline;
    state.counters["fps_ratio"] = turns.baseline / turns.source;
    turns.ReportProcessors(state);
    state.counters["first_frame_ms"] = firstFrame / n * 1e3;
    state.counters["peak_mb"] = peak;
    state.counters["budget_mb"] = double(kBudget >> 20);
}
BENCHMARK(PlayThroughBuffer)
    ->Args({1920, 1080, 256})
    ->Args({1920, 1080, 32})
    ->Args({320, 240, 256})
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

void DecodeAndConvert(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const int frames = width >= 1920 ? 120 : 600;
    const std::string path = Video(width, height, frames, 250);
    const int threads = tavlo::VideoOptions{}.threads;
    std::vector<std::uint8_t> picture(std::size_t(width) * 3 * std::size_t(height));
    Turns turns;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Turns::Time(turns.source, turns.sourceCpu, [&] {
            Plain plain(path, true, threads);
            SwsContext* sws = nullptr;
            int converted = 0;
            for (;;) {
                const int got = avcodec_receive_frame(plain.codec, plain.frame);
                if (got == 0) {
                    const AVFrame& f = *plain.frame;
                    sws = sws_getCachedContext(sws, f.width, f.height, AVPixelFormat(f.format),
                                               f.width, f.height, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                                               nullptr, nullptr, nullptr);
                    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0,
                                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                             1 << 16);
                    std::uint8_t* target[4] = {
                        picture.data() + std::size_t(width) * 3 * std::size_t(height - 1),
                        nullptr, nullptr, nullptr};
                    const int targetStride[4] = {-width * 3, 0, 0, 0};
                    converted += sws_scale(sws, f.data, f.linesize, 0, f.height, target,
                                           targetStride) == f.height;
                    av_frame_unref(plain.frame);
                    continue;
                }
                if (got == AVERROR_EOF) {
                    break;
                }
                int read = 0;
                while ((read = av_read_frame(plain.format, plain.packet)) == 0 &&
                       plain.packet->stream_index != plain.stream) {
                    av_packet_unref(plain.packet);
                }
                avcodec_send_packet(plain.codec, read == 0 ? plain.packet : nullptr);
                av_packet_unref(plain.packet);
            }
            sws_freeContext(sws);
            if (converted != frames) {
                throw std::runtime_error("converted " + std::to_string(converted));
            }
        });
        Turns::Time(turns.baseline, turns.baselineCpu,
                    [&] { DecodeEveryFrame(path, threads, frames); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["bound_ratio"] = turns.baseline / turns.source;
    turns.ReportProcessors(state);
}
BENCHMARK(DecodeAndConvert)
    ->Args({1920, 1080})
    ->Args({320, 240})
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

// A one-hour 320x240 video in `container` ("mp4", "mkv", "avi"), made on first use: ffmpeg's
// test picture, encoded as fast as it can be.
std::string HourVideo(const std::string& container) {
    static Folder folder;
    const std::string path = (folder.Path() / ("hour." + container)).string();
    if (std::filesystem::exists(path)) {
        return path;
    }
    const std::string error = tavlo::video_fixtures::RunFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "3600", "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "250", path});
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
    return path;
}

void OpenHour(benchmark::State& state, bool cached) {
    static const char* const kContainers[] = {"mp4", "mkv", "avi"};
    const std::string path = HourVideo(kContainers[state.range(0)]);
    state.SetLabel(kContainers[state.range(0)]);
    // The document exists before and after: the figure is the open, up to the first frame
    // ready to paint, not the making of the document nor the letting go of the sequence.
    tavlo::RecordingPrompter prompter;
    std::unique_ptr<tavlo::CtavloDoc> doc;
    auto open = [&] {
        if (!doc->OnOpenDocument(path) || doc->ImageCount() != 90000 ||
            doc->sequence.currentImage == nullptr) {
            throw std::runtime_error("cannot open " + path);
        }
    };
    auto fresh = [&] {
        doc.reset();
        doc = std::make_unique<tavlo::CtavloDoc>(prompter);
    };
    std::filesystem::remove_all(kCacheFolder);
    if (cached) {
        fresh();
        open();  // writes the index cache
    }
    Turns turns;
    for (auto _ : state) {
        if (!cached) {
            std::filesystem::remove_all(kCacheFolder);
        }
        fresh();
        const auto t0 = Clock::now();
        Turns::Time(turns.source, turns.sourceCpu, open);
        Turns::Time(turns.baseline, turns.baselineCpu, [&] {
            Plain plain(path, true, tavlo::VideoOptions{}.threads);
            if (!plain.DecodeUntil(AV_NOPTS_VALUE)) {
                throw std::runtime_error("the baseline decoded nothing");
            }
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    doc.reset();
    turns.Report(state);
    state.counters["first_frame_ms"] = turns.source / double(state.iterations()) * 1e3;
}

void FirstFrameOfAnHour(benchmark::State& state) {
    OpenHour(state, false);
}
void FirstFrameOfAnHourCached(benchmark::State& state) {
    OpenHour(state, true);
}
BENCHMARK(FirstFrameOfAnHour)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFrameOfAnHourCached)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
