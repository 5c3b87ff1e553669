// Measures how closely Track follows the generated hand of TrackSequence.h, next to Copy + FIT
// (the previous image's contour copied over and snapped) and to the true outline itself
// sampled as a person places points. Shared by the accuracy program and the tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "TrackSequence.h"
#include "segmentation/SegMask.h"
#include "sequence/ImageDecoding.h"
#include "tracking/Tracking.h"

namespace tavlo::tracksample {

struct AccuracyRow {
    int image = 0;
    int points = 0;
    double trackMedian = 0, trackP95 = 0, trackIoU = 0;
    double copyMedian = 0, copyP95 = 0, copyIoU = 0;
    double sampledIoU = 0;  // the true outline through points `spacing` apart
    // Those points once snapped as FIT snaps: what any step ending in FIT can reach at best.
    double fitMedian = 0, fitP95 = 0, fitIoU = 0;
    bool lost = false;  // the run's TrackWatch said the outline was lost, here or before
};

// Writes images 0 ... frames - 1 into `dir` (which must exist); false when one cannot be written.
inline bool WriteSequence(const std::string& dir, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        const std::vector<std::uint8_t> bytes = FrameBytes(frame);
        std::ofstream out(dir + "/" + FrameName(frame), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            return false;
        }
    }
    return true;
}

// A one-contour object through the given picture points (records count rows from the bottom).
inline SegObject ObjectThrough(const std::vector<Vec>& points) {
    SegObject object;
    Contour contour;
    contour.inner = false;
    for (const Vec& p : points) {
        contour.points.push_back({int(p.x), kHeight - 1 - int(p.y), 0});
    }
    object.contours.push_back(std::move(contour));
    return object;
}

inline double MaskIoU(const SegObject& object, const Hand& hand) {
    const MaskRaster mask = RasteriseMask(object, kWidth, kHeight);
    std::int64_t both = 0, either = 0;
    for (int u = 0; u < kHeight; ++u) {
        for (int x = 0; x < kWidth; ++x) {
            const bool a = mask.At(x, u) != 0;
            const bool b = Inside(hand, x, kHeight - 1 - u);
            both += a && b;
            either += a || b;
        }
    }
    return either == 0 ? 1.0 : double(both) / double(either);
}

// Median and 95th percentile (nearest rank) of the points' distances to the true outline.
inline void DistanceFigures(const SegObject& object, const std::vector<Vec>& outline,
                            double& median, double& p95, int& count) {
    std::vector<double> distances;
    for (const Contour& contour : object.contours) {
        for (const ContourPoint& p : contour.points) {
            distances.push_back(DistanceTo(outline, {double(p.x), double(kHeight - 1 - p.y)}));
        }
    }
    std::sort(distances.begin(), distances.end());
    count = int(distances.size());
    if (distances.empty()) {
        median = p95 = 1e9;
        return;
    }
    median = distances[(distances.size() - 1) / 2];
    const std::size_t rank = (distances.size() * 95 + 99) / 100;
    p95 = distances[std::max<std::size_t>(rank, 1) - 1];
}

// Decodes the images of `dir` (written by WriteSequence) with the default options, starts from
// the true outline of image 0 with a point about every `spacing` pixels and follows the hand to
// the last image both ways. Empty when an image cannot be decoded. With `lastOnly` only the
// last image is measured.
inline std::vector<AccuracyRow> MeasureTracking(const std::string& dir, int frames, double spacing,
                                                const TrackOptions& options,
                                                bool lastOnly = false) {
    std::vector<TrackImage> images;
    for (int frame = 0; frame < frames; ++frame) {
        DecodedImagePtr decoded =
            LoadImageFile(dir + "/" + FrameName(frame), DecodeOptions{}, nullptr);
        if (!decoded) {
            return {};
        }
        images.emplace_back(std::move(decoded));
    }
    std::vector<AccuracyRow> rows;
    SegObject tracked = ObjectThrough(OutlinePoints(MakeHand(0), spacing));
    SegObject copied = tracked;
    TrackWatch watch;
    bool lost = false;
    for (int frame = 0; frame < frames; ++frame) {
        if (frame > 0) {
            TrackResult result = TrackObject(tracked, nullptr, images[std::size_t(frame - 1)],
                                             images[std::size_t(frame)], frame, options);
            lost = watch.Lost(result) || lost;
            tracked = std::move(result.object);
            copied.imageIndex = frame;
            for (Contour& contour : copied.contours) {
                for (std::size_t i = 0; i < contour.points.size(); ++i) {
                    SnapPointToEdge(contour, int(i), images[std::size_t(frame)].Pixels(),
                                    options.snap);
                }
            }
        }
        if (lastOnly && frame + 1 < frames) {
            continue;
        }
        const Hand hand = MakeHand(frame);
        const std::vector<Vec> outline = OutlineSamples(hand);
        AccuracyRow row;
        row.lost = lost;
        row.image = frame;
        DistanceFigures(tracked, outline, row.trackMedian, row.trackP95, row.points);
        int ignored = 0;
        DistanceFigures(copied, outline, row.copyMedian, row.copyP95, ignored);
        row.trackIoU = MaskIoU(tracked, hand);
        row.copyIoU = MaskIoU(copied, hand);
        SegObject sampled = ObjectThrough(OutlinePoints(hand, spacing));
        row.sampledIoU = MaskIoU(sampled, hand);
        for (Contour& contour : sampled.contours) {
            for (std::size_t i = 0; i < contour.points.size(); ++i) {
                SnapPointToEdge(contour, int(i), images[std::size_t(frame)].Pixels(), options.snap);
            }
        }
        DistanceFigures(sampled, outline, row.fitMedian, row.fitP95, ignored);
        row.fitIoU = MaskIoU(sampled, hand);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace tavlo::tracksample
