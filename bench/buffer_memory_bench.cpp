// Memory held while stepping through a sequence, with the image buffer's default byte budget.
//
//   StepThrough/<width>/<height>/<window>
//       opens a sequence of 300 raw 8-bit PGM images (RG Bayer, so each decodes to a colour
//       picture of 3 bytes per pixel) and steps through all of it with the real document, its
//       loader thread and the real decoder. <window> is the loader's look-ahead: 6 by default,
//       25 with a Layer 3 window showing 25 thumbnails.
//       peak_rss_MB     the process's peak resident memory during the walk
//       baseline_MB     resident memory before the sequence was opened
//       budget_MB       the byte budget of decoded pixels
//       ratio           peak / (budget + 150 MB); target: at most 1
//       steps_per_s     for information
//
// Files are written once per size into a temporary folder (a few distinct frames, the 300 names
// hard links to them, so that the disk holds little) and removed at exit. The peak is reset
// between cases through /proc/self/clear_refs, so each case is measured on its own.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Prompter.h"
#include "document/CtavloDoc.h"
#include "support/PgmSequence.h"

namespace {

using namespace tavlo;

constexpr int kImages = 300;
constexpr int kDistinctFrames = 6;
constexpr double kMarginMB = 150.0;

// A value from /proc/self/status in MiB ("VmRSS", "VmHWM"), 0 when it cannot be read.
double StatusMB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0;  // the kernel reports kB
        }
    }
    return 0.0;
}

// Starts a new peak: the kernel sets VmHWM back to the current resident size.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

void StepThrough(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const int window = int(state.range(2));
    const bench::PgmSequence sequence("memory", width, height, kImages, kDistinctFrames);
    double peak = 0.0;
    double baseline = 0.0;
    double seconds = 0.0;
    std::size_t budget = 0;
    for (auto _ : state) {
        RecordingPrompter prompter;
        CtavloDoc doc(prompter);
        budget = doc.sequence.buffer.ByteBudget();
        doc.sequence.buffer.loadWindow = window;
        baseline = StatusMB("VmRSS");
        if (!ResetPeak()) {
            state.SkipWithError("cannot reset the peak through /proc/self/clear_refs");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!doc.OnOpenDocument(sequence.First())) {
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
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = StatusMB("VmHWM");
        doc.StopLoader();
    }
    const double budgetMB = double(budget) / (1 << 20);
    state.counters["peak_rss_MB"] = peak;
    state.counters["baseline_MB"] = baseline;
    state.counters["budget_MB"] = budgetMB;
    state.counters["ratio"] = peak / (budgetMB + kMarginMB);
    state.counters["steps_per_s"] = (kImages - 1) / seconds;
}

BENCHMARK(StepThrough)
    ->ArgNames({"w", "h", "window"})
    ->Args({640, 480, 6})
    ->Args({2048, 2048, 6})
    ->Args({4096, 4096, 6})
    ->Args({4096, 4096, 25})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
