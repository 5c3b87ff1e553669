// Prints, per image of the generated tracking sequence, how far Track and Copy + FIT leave the
// contour points from the hand's true outline and how well their masks cover the true mask.
#include <cstdio>
#include <filesystem>
#include <string>

#include "TrackAccuracy.h"

int main(int argc, char** argv) {
    using namespace tavlo::tracksample;
    std::string dir;
    if (argc == 2) {
        dir = argv[1];
    } else {
        dir = (std::filesystem::temp_directory_path() / "tavlo-track-accuracy").string();
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!WriteSequence(dir, kFrames)) {
        std::fprintf(stderr, "tavlo-track-accuracy: cannot write the sequence into %s\n",
                     dir.c_str());
        return 1;
    }
    tavlo::TrackOptions options;  // Length 20, Gradient 7: the layer's defaults
    const std::vector<AccuracyRow> rows = MeasureTracking(dir, kFrames, 10.0, options);
    if (rows.empty()) {
        std::fprintf(stderr, "tavlo-track-accuracy: cannot decode the sequence in %s\n",
                     dir.c_str());
        return 1;
    }
    std::printf(
        "image points | Track median p95 IoU | Copy+FIT median p95 IoU | sampled truth IoU | "
        "sampled truth + FIT median p95 IoU\n");
    bool met = true;
    for (const AccuracyRow& r : rows) {
        std::printf("%5d %6d | %6.2f %6.2f %6.4f | %6.2f %6.2f %6.4f | %6.4f | %6.2f %6.2f %6.4f\n",
                    r.image, r.points, r.trackMedian, r.trackP95, r.trackIoU, r.copyMedian,
                    r.copyP95, r.copyIoU, r.sampledIoU, r.fitMedian, r.fitP95, r.fitIoU);
        met = met && r.trackMedian <= 0.7 && r.trackP95 <= 2.0 && r.trackIoU >= r.sampledIoU - 0.01;
    }
    std::printf(
        "goals (median <= 0.7, p95 <= 2, IoU within 0.01 of sampled truth) on every image: %s\n",
        met ? "met" : "NOT met");
    return 0;
}
