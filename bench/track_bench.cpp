// One Track step against decoding images, taken turn about in one process.
//
//   TrackStep/<width>/<height>: per iteration, decode the next image (16-bit RG Bayer PGM,
//   the real decoder with the default options), then carry an object of 3 contours x 40
//   points from the previous image to it: the grey image and pyramid of the new image around
//   each contour, the flow, the fits, and the segmentation around each disc that places its
//   points (all three are re-segmented; at 2048 x 2048 each disc is 512 pixels across, so its
//   fine cut works at half size). The previous image's pyramids are the ones kept from the first iteration, as in a
//   run of steps, where each step starts from the image the step before landed on. Then, as
//   the yardstick, decode one 2048 x 2048 16-bit Bayer image.
//   Counters: decode_ms and track_ms per iteration (elapsed); ratio = track / decode elapsed;
//   cpu_ratio = the same for the processor time of all the process's threads; decodes_2048 =
//   the step's processor time over the 2048 x 2048 decode's; resegmented = the contours the
//   step placed on a segmented outline (3 when all were).
// Goals: decodes_2048 <= 15 at 640 x 480 (about 50 ms: a run faster than playback at 20
// images per second) and <= 30 at 2048 x 2048.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SampleAccuracy.h"
#include "SampleSequence.h"
#include "TrackAccuracy.h"
#include "TrackSequence.h"
#include "sequence/ImageDecoding.h"
#include "tracking/Tracking.h"

namespace {

using tavlo::tracksample::Noise;

// Three textured skin-coloured discs on a textured bluish background, shifted by `shift`
// pixels, as raw RG Bayer samples in a 16-bit big-endian PGM (maximum 4095): the colours make
// Track re-segment each disc, as it does on the sample.
std::string WriteFrame(const std::filesystem::path& path, int width, int height, double shift) {
    const double scale = height / 480.0;
    const double centres[3][2] = {{0.3, 0.4}, {0.55, 0.6}, {0.75, 0.35}};
    std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n4095\n";
    bytes.reserve(bytes.size() + std::size_t(width) * std::size_t(height) * 2);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const double back = 0.3 + 0.3 * (Noise(col, row, 6, 1) - 0.5);
            double rgb[3] = {back * 0.8, back * 0.9, back * 1.1};
            for (const auto& c : centres) {
                const double dx = col - (c[0] * width + shift),
                             dy = row - (c[1] * height + shift / 2);
                const double cover = std::clamp(60 * scale + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
                const double skin = 0.75 + 0.2 * (Noise(dx + 900, dy + 900, 5, 2) - 0.5);
                const double tone[3] = {0.95, 0.72, 0.58};
                for (int k = 0; k < 3; ++k) {
                    rgb[k] += cover * (skin * tone[k] - rgb[k]);
                }
            }
            // R G on even rows, G B on odd ones, counting rows from the bottom as the
            // demosaicing does: counted from the top, an even height swaps the rows' colours
            // and the discs came out green-grey, too close to the ground in colour to be
            // re-segmented.
            const int fromBottom = height - 1 - row;
            const double v = (fromBottom & 1) == 0 ? ((col & 1) == 0 ? rgb[0] : rgb[1])
                                                   : ((col & 1) == 0 ? rgb[1] : rgb[2]);
            const int sample = std::clamp(int(v * 4095), 0, 4095);
            bytes.push_back(char(sample >> 8));
            bytes.push_back(char(sample & 0xff));
        }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
}

tavlo::SegObject ThreeDiscs(int width, int height) {
    const double scale = height / 480.0;
    const double centres[3][2] = {{0.3, 0.4}, {0.55, 0.6}, {0.75, 0.35}};
    tavlo::SegObject object;
    for (const auto& c : centres) {
        tavlo::Contour contour;
        contour.inner = false;
        for (int i = 0; i < 40; ++i) {
            const double a = 2 * tavlo::tracksample::kPi * i / 40;
            // Records count rows from the bottom.
            const double x = c[0] * width + 60 * scale * std::cos(a);
            const double y = c[1] * height + 60 * scale * std::sin(a);
            contour.points.push_back({int(std::lround(x)), height - 1 - int(std::lround(y)), 0});
        }
        object.contours.push_back(std::move(contour));
    }
    return object;
}

// Processor time of every thread of the process: the flow may use OpenCV's worker threads, and
// on a busy machine the elapsed time mostly measures the wait for a processor.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void TrackStep(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const auto dir = std::filesystem::temp_directory_path() / "tavlo-track-bench";
    std::filesystem::create_directories(dir);
    const std::string first = WriteFrame(dir / "a.pgm", width, height, 0);
    const std::string second = WriteFrame(dir / "b.pgm", width, height, 3);
    const std::string yardstick = WriteFrame(dir / "y.pgm", 2048, 2048, 0);
    const tavlo::DecodeOptions options;
    const tavlo::SegObject object = ThreeDiscs(width, height);
    const tavlo::TrackOptions trackOptions;
    const tavlo::TrackImage from(tavlo::LoadImageFile(first, options, nullptr));
    // One object for every step, as a run of steps keeps it.
    tavlo::TrackImage to(nullptr);
    double decodeSeconds = 0, trackSeconds = 0, decodeCpu = 0, trackCpu = 0, yardstickCpu = 0;
    int resegmented = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        tavlo::DecodedImagePtr after = tavlo::LoadImageFile(second, options, nullptr);
        const auto t1 = Clock::now();
        const double c1 = ProcessCpuSeconds();
        to.Prepare(std::move(after));
        const tavlo::TrackResult result =
            tavlo::TrackObject(object, nullptr, from, to, 1, trackOptions);
        benchmark::DoNotOptimize(result.object.contours.data());
        resegmented = result.resegmentedContours;
        const auto t2 = Clock::now();
        const double c2 = ProcessCpuSeconds();
        benchmark::DoNotOptimize(tavlo::LoadImageFile(yardstick, options, nullptr));
        yardstickCpu += ProcessCpuSeconds() - c2;
        decodeCpu += c1 - c0;
        trackCpu += c2 - c1;
        decodeSeconds += std::chrono::duration<double>(t1 - t0).count();
        trackSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = decodeSeconds / n * 1e3;
    state.counters["track_ms"] = trackSeconds / n * 1e3;
    state.counters["ratio"] = trackSeconds / decodeSeconds;
    state.counters["cpu_ratio"] = trackCpu / decodeCpu;
    state.counters["decodes_2048"] = trackCpu / yardstickCpu;
    state.counters["resegmented"] = resegmented;
    std::filesystem::remove_all(dir);
}
BENCHMARK(TrackStep)
    ->Args({640, 480})
    ->Args({2048, 2048})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// One Track step on the program's sample, image 0's skin outline carried to image 1 (the
// contour re-segmented, as on every image of the sample), against one decode of a 2048 x 2048
// 16-bit Bayer image in the same iteration.
//   Counters: track_cpu_ms, decode_cpu_ms (the yardstick), decodes_2048 = their ratio;
//   track_wall_ms, decode_wall_ms and wall_decodes_2048 the same in elapsed time (on a busy
//   machine mostly the wait for a processor); resegmented = contours placed on the segmented
//   outline (1).
// Goal: decodes_2048 <= 15.
void TrackSampleStep(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "tavlo-track-sample-bench";
    std::filesystem::create_directories(dir);
    for (int frame = 0; frame < 2; ++frame) {
        const std::vector<std::uint8_t> bytes = tavlo::sample::FrameBytes(frame, 48);
        std::ofstream(dir / tavlo::sampleaccuracy::FrameName(frame), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string yardstick = WriteFrame(dir / "y.pgm", 2048, 2048, 0);
    const std::vector<tavlo::DecodedImagePtr> images = tavlo::sampleaccuracy::Decode(dir.string(), 2);
    const tavlo::SegObject start =
        tavlo::sampleaccuracy::SkinOutline(tavlo::sampleaccuracy::Skin(*images[0]), 0);
    const tavlo::TrackImage from(images[0]), to(images[1]);
    const tavlo::TrackOptions options;
    const tavlo::DecodeOptions decodeOptions;
    double trackCpu = 0, decodeCpu = 0, trackWall = 0, decodeWall = 0;
    int resegmented = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        const tavlo::TrackResult result = tavlo::TrackObject(start, nullptr, from, to, 1, options);
        benchmark::DoNotOptimize(result.object.contours.data());
        const auto t1 = Clock::now();
        const double c1 = ProcessCpuSeconds();
        benchmark::DoNotOptimize(tavlo::LoadImageFile(yardstick, decodeOptions, nullptr));
        const double c2 = ProcessCpuSeconds();
        const auto t2 = Clock::now();
        trackCpu += c1 - c0;
        decodeCpu += c2 - c1;
        trackWall += std::chrono::duration<double>(t1 - t0).count();
        decodeWall += std::chrono::duration<double>(t2 - t1).count();
        resegmented = result.resegmentedContours;
    }
    const double n = double(state.iterations());
    state.counters["track_cpu_ms"] = trackCpu / n * 1e3;
    state.counters["decode_cpu_ms"] = decodeCpu / n * 1e3;
    state.counters["track_wall_ms"] = trackWall / n * 1e3;
    state.counters["decode_wall_ms"] = decodeWall / n * 1e3;
    state.counters["wall_decodes_2048"] = trackWall / decodeWall;
    state.counters["decodes_2048"] = trackCpu / decodeCpu;
    state.counters["resegmented"] = resegmented;
    std::filesystem::remove_all(dir);
}
BENCHMARK(TrackSampleStep)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// How closely Track follows both reference hands, one whole run per iteration (figures, not
// time: each counter is the worst image of the run).
//   TrackAccuracy/0: the program's sample (48 images, a hand over fabric texture) from image
//   0's skin outline to the last image: lowest_iou = the lowest mask IoU against an image's
//   skin, crossings = images whose contour crosses itself. Goal: lowest_iou >= 0.95, none.
//   TrackAccuracy/1: the generated bending hand (30 images): max_gap = the largest shortfall of
//   the mask IoU below the true outline sampled every 10 px, max_median and max_p95 = the
//   largest median and 95th percentile of the points' distances to the true outline.
//   Goals: max_gap <= 0.015, max_median <= 0.5 px, max_p95 <= 1.5 px.
void TrackAccuracy(benchmark::State& state) {
    const bool sampleHand = state.range(0) == 0;
    const auto dir = std::filesystem::temp_directory_path() / "tavlo-track-accuracy-bench";
    std::filesystem::create_directories(dir);
    std::vector<tavlo::DecodedImagePtr> images;
    if (sampleHand) {
        for (int frame = 0; frame < 48; ++frame) {
            const std::vector<std::uint8_t> bytes = tavlo::sample::FrameBytes(frame, 48);
            std::ofstream(dir / tavlo::sampleaccuracy::FrameName(frame), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        images = tavlo::sampleaccuracy::Decode(dir.string(), 48);
    } else if (!tavlo::tracksample::WriteSequence(dir.string(), tavlo::tracksample::kFrames)) {
        state.SkipWithError("cannot write the generated hand");
        return;
    }
    for (auto _ : state) {
        if (sampleHand) {
            double lowest = 1;
            int crossings = 0;
            for (const auto& row :
                 tavlo::sampleaccuracy::MeasureTrack(images, 0, 47, tavlo::TrackOptions{})) {
                lowest = std::min(lowest, row.iou);
                crossings += row.crossing ? 1 : 0;
            }
            state.counters["lowest_iou"] = lowest;
            state.counters["crossings"] = crossings;
        } else {
            double gap = -1, median = 0, p95 = 0;
            for (const auto& row : tavlo::tracksample::MeasureTracking(
                     dir.string(), tavlo::tracksample::kFrames, 10.0, tavlo::TrackOptions{})) {
                gap = std::max(gap, row.sampledIoU - row.trackIoU);
                median = std::max(median, row.trackMedian);
                p95 = std::max(p95, row.trackP95);
            }
            state.counters["max_gap"] = gap;
            state.counters["max_median"] = median;
            state.counters["max_p95"] = p95;
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(TrackAccuracy)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
