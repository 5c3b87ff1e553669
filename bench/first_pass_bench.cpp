// The first pass through images nobody has looked at yet, against decoding the same files.
//
//   FirstPass/<width>/<height>
//       opens a fresh document on a sequence of 80 raw 8-bit PGM images and steps through all
//       of it at once, one image after the other (playback at delay 0), with the real
//       document, its image buffer, its loader thread and the real decoder. Every iteration is
//       a new document, so every picture is new to the buffer.
//       Right after, in the same iteration, the baseline: the same 80 files decoded one after
//       the other on this thread with the document's decode options, each picture released
//       before the next, so that its memory is reused (a decode loop that holds nothing).
//       x_decode       first-pass images per second over baseline images per second, wall time
//                      (target: at least 0.8)
//       x_decode_cpu   the same with the processor time of the whole process (both threads of
//                      the first pass)
//       x_decode_held  first-pass images per second over those of a second baseline that keeps
//                      the last 7 pictures as the buffer keeps its window round the current image
//                      (one behind, three ahead, three kept behind), so that each picture is
//                      written into memory the processor's caches no longer hold, as the
//                      buffer's reused memory is: the decode loop that holds nothing writes every
//                      picture into the block it has just written, which stays cached
//       images_per_s, decode_per_s   for information
//
// Files are written once per size into a temporary folder (a few distinct frames, the 80
// names hard links to them, so that the disk holds little) and removed at exit.
//
// Run with
//   build/bench/tavlo_bench_first_pass --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "sequence/DecodedImage.h"
#include "sequence/ImageDecoding.h"
#include "support/PgmSequence.h"

namespace {

using namespace tavlo;
using Clock = std::chrono::steady_clock;

constexpr int kImages = 80;
constexpr int kDistinctFrames = 6;
// The pictures the buffer keeps round the current image while playing forward.
constexpr std::size_t kWindowPictures = 7;

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Seconds {
    double wall = 0;
    double cpu = 0;
};

// The baseline: every file decoded as the loader decodes it, into memory the previous picture
// gave back. The first decode, which finds no memory to reuse, is not timed.
bool DecodeAll(const std::vector<std::string>& paths, const DecodeOptions& options,
               Seconds& spent, std::size_t held = 0) {
    // The document gave its idle memory back when it closed; a decode loop keeps some.
    SetIdlePixelMemoryLimit(std::size_t{256} << 20);
    if (!LoadImageFile(paths.back(), options, nullptr, nullptr)) {
        return false;
    }
    const auto start = Clock::now();
    const double cpuStart = ProcessSeconds();
    std::vector<DecodedImagePtr> kept;
    for (const std::string& path : paths) {
        const DecodedImagePtr image = LoadImageFile(path, options, nullptr, nullptr);
        if (!image) {
            return false;
        }
        benchmark::DoNotOptimize(image->Bits());
        if (held > 0) {
            kept.push_back(image);
            if (kept.size() > held) {
                kept.erase(kept.begin());
            }
        }
    }
    spent.cpu += ProcessSeconds() - cpuStart;
    spent.wall += std::chrono::duration<double>(Clock::now() - start).count();
    SetIdlePixelMemoryLimit(0);
    return true;
}

void FirstPass(benchmark::State& state) {
    const bench::PgmSequence files("first-pass", int(state.range(0)), int(state.range(1)), kImages,
                                   kDistinctFrames);
    Seconds pass, decode, decodeHeld;
    for (auto _ : state) {
        DecodeOptions options;
        {
            RecordingPrompter prompter;
            CtavloDoc doc(prompter);
            options = doc.sequence.CurrentDecodeOptions();
            const auto start = Clock::now();
            const double cpuStart = ProcessSeconds();
            if (!doc.OnOpenDocument(files.Paths().front())) {
                state.SkipWithError("the sequence does not open");
                return;
            }
            for (int i = 1; i < kImages; ++i) {
                doc.NextImage(1);
                if (!doc.sequence.currentImage) {
                    state.SkipWithError("an image was not decoded");
                    return;
                }
            }
            const double cpu = ProcessSeconds() - cpuStart;
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            state.SetIterationTime(wall);
            pass.wall += wall;
            pass.cpu += cpu;
            doc.StopLoader();
        }
        if (!DecodeAll(files.Paths(), options, decode) ||
            !DecodeAll(files.Paths(), options, decodeHeld, kWindowPictures)) {
            state.SkipWithError("a file does not decode");
            return;
        }
    }
    const double n = double(state.iterations()) * kImages;
    state.counters["images_per_s"] = n / pass.wall;
    state.counters["decode_per_s"] = n / decode.wall;
    state.counters["x_decode"] = decode.wall / pass.wall;
    state.counters["x_decode_cpu"] = decode.cpu / pass.cpu;
    state.counters["x_decode_held"] = decodeHeld.wall / pass.wall;
}

BENCHMARK(FirstPass)
    ->ArgNames({"w", "h"})
    ->Args({2048, 2048})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
