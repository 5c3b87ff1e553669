#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sequence/ImageBuffer.h"
#include "sequence/ImageDecoding.h"

#ifdef TAVLO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace tavlo;

// Frames written once per run into a private temporary folder, removed at exit.
class BenchFiles {
  public:
    BenchFiles()
        : dir_(std::filesystem::temp_directory_path() /
               ("tavlo-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~BenchFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A PGM of the given size; 16-bit frames look like a 12-bit sensor: a gradient plus noise,
    // big-endian. `frame` varies the content.
    const std::string& Pgm(int width, int height, bool wide, int frame = 0) {
        const std::string name = std::to_string(width) + "x" + std::to_string(height) +
                                 (wide ? "-16-" : "-8-") + std::to_string(frame) + ".pgm";
        auto found = paths_.find(name);
        if (found != paths_.end()) {
            return found->second;
        }
        std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                             (wide ? "65535" : "255") + "\n";
        std::vector<char> bytes(header.begin(), header.end());
        std::uint32_t state = 12345u + 7919u * unsigned(frame);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                state = state * 1664525u + 1013904223u;
                const unsigned noise = state >> 24;
                const unsigned v = 200 + unsigned(x + y + frame * 17) % 3000 + noise;
                if (wide) {
                    bytes.push_back(char(v >> 8));
                    bytes.push_back(char(v & 0xFF));
                } else {
                    bytes.push_back(char(v & 0xFF));
                }
            }
        }
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return paths_.emplace(name, path).first->second;
    }

  private:
    std::filesystem::path dir_;
    std::map<std::string, std::string> paths_;
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

// With --benchmark_repetitions, the fastest repetition is the least disturbed by other work on
// a shared machine.
double Fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

void SizeArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h"})->Args({640, 480})->Args({2048, 2048})->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", Fastest);
}

void SetBytes(benchmark::State& state, int width, int height) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * PaddedStride(width) * height);
}

void BM_ReadPGM8(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::string& path = Files().Pgm(w, h, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadPGM(path, true, nullptr));
    }
    SetBytes(state, w, h);
}
BENCHMARK(BM_ReadPGM8)->Apply(SizeArgs);

void BM_ReadPGM16(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::string& path = Files().Pgm(w, h, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadPGM(path, true, nullptr));
    }
    SetBytes(state, w, h);
}
BENCHMARK(BM_ReadPGM16)->Apply(SizeArgs);

void BM_DemosaicBayer(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::optional<PixelBuffer> buffer = ReadPGM(Files().Pgm(w, h, false), true, nullptr);
    for (auto _ : state) {
        // Each result is a valid input for the next round: a site's value is its first byte.
        DemosaicBayer(*buffer, 3);
        benchmark::DoNotOptimize(buffer->memory.data());
    }
    SetBytes(state, w, h);
}
BENCHMARK(BM_DemosaicBayer)->Apply(SizeArgs);

void BM_RotateClockwise(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::optional<PixelBuffer> buffer = ReadPGM(Files().Pgm(w, h, false), true, nullptr);
    for (auto _ : state) {
        RotateClockwise(*buffer);
        benchmark::DoNotOptimize(buffer->memory.data());
    }
    SetBytes(state, w, h);
}
BENCHMARK(BM_RotateClockwise)->Apply(SizeArgs);

// The loader's work for one raw frame: 16-bit big-endian RG Bayer PGM to a colour picture.
void BM_LoadImageFile16Bayer(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::string& path = Files().Pgm(w, h, true);
    const DecodeOptions options{true, 3, false};
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadImageFile(path, options, nullptr));
    }
    SetBytes(state, w, h);
}
BENCHMARK(BM_LoadImageFile16Bayer)->Apply(SizeArgs);

// The floor: copying as many bytes as the decoded picture holds.
void BM_MemcpyOutput(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::size_t bytes = std::size_t(PaddedStride(w)) * h;
    std::vector<std::uint8_t> from(bytes, 1);
    std::vector<std::uint8_t> to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    SetBytes(state, w, h);
}
BENCHMARK(BM_MemcpyOutput)->Apply(SizeArgs);

// Thirty different frames stepped through one after another by the real image buffer and its
// loader thread, which keep pictures as the program does: up to its byte budget (1 GiB by
// default), so that fresh memory is touched for every picture until the budget is reached.
constexpr int kLoaderFrames = 30;

class FileClient : public LoaderClient {
  public:
    explicit FileClient(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    bool SequenceLoaded() const override { return true; }
    int CurrentIndex() const override { return current.load(); }
    int ImageCount() const override { return int(paths_.size()); }
    DecodedImagePtr DecodeImage(int index) override {
        return LoadImageFile(paths_[std::size_t(index)], DecodeOptions{true, 3, false}, nullptr);
    }
    void RepaintVisibleLayers() override {}
    std::atomic<int> current{0};

  private:
    std::vector<std::string> paths_;
};

void BM_LoaderPattern(benchmark::State& state) {
    std::vector<std::string> paths;
    for (int frame = 0; frame < kLoaderFrames; ++frame) {
        paths.push_back(Files().Pgm(2048, 2048, true, frame));
    }
    FileClient client(paths);
    ImageBuffer buffer(client);
    if (!buffer.Start()) {
        state.SkipWithError("no loader thread");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        client.current = 0;
        buffer.Empty();  // as opening the sequence again does
        state.ResumeTiming();
        for (int frame = 0; frame < kLoaderFrames; ++frame) {
            client.current = frame;
            benchmark::DoNotOptimize(buffer.WaitForImage(frame));
        }
    }
    buffer.Stop();
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kLoaderFrames);
}
BENCHMARK(BM_LoaderPattern)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);

#ifdef TAVLO_HAVE_OPENCV

// The same work with OpenCV, single-threaded: read 16 bit, find the range, stretch to 8 bit
// with that range, demosaic.
cv::Mat OpenCvLoad(const std::string& path) {
    const cv::Mat raw = cv::imread(path, cv::IMREAD_UNCHANGED);
    double low = 0;
    double high = 0;
    cv::minMaxLoc(raw, &low, &high);
    const double scale = high > low ? 255.0 / (high - low) : 0.0;
    cv::Mat grey;
    raw.convertTo(grey, CV_8U, scale, -low * scale);
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_BayerRG2BGR);
    return colour;
}

void BM_OpenCvLoad16Bayer(benchmark::State& state) {
    cv::setNumThreads(0);
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::string& path = Files().Pgm(w, h, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpenCvLoad(path).data);
    }
    SetBytes(state, w, h);
}
BENCHMARK(BM_OpenCvLoad16Bayer)->Apply(SizeArgs);

void BM_OpenCvLoaderPattern(benchmark::State& state) {
    cv::setNumThreads(0);
    std::vector<std::string> paths;
    for (int frame = 0; frame < kLoaderFrames; ++frame) {
        paths.push_back(Files().Pgm(2048, 2048, true, frame));
    }
    // Pictures are kept as the image buffer keeps them on a walk forward: the oldest go once
    // the default byte budget (with room for one more) or the entry limit is reached.
    std::deque<cv::Mat> kept;
    std::size_t keptBytes = 0;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            kept.push_back(OpenCvLoad(path));
            const std::size_t bytes = kept.back().total() * kept.back().elemSize();
            keptBytes += bytes;
            while (kept.size() > std::size_t(ImageBuffer::kCapacity) ||
                   keptBytes + bytes > ImageBuffer::kDefaultByteBudget) {
                keptBytes -= kept.front().total() * kept.front().elemSize();
                kept.pop_front();
            }
        }
        state.PauseTiming();
        kept.clear();
        keptBytes = 0;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kLoaderFrames);
}
BENCHMARK(BM_OpenCvLoaderPattern)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

#endif

}  // namespace

BENCHMARK_MAIN();
