// How well FIT helps a person: points placed 4 pixels off the hand's true outline on frames of
// the sample sequence, snapped with the default Length 20 and Gradient 7, measured against the
// outline the generator draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "SampleSequence.h"
#include "TrackSequence.h"
#include "segmentation/EdgeSnap.h"
#include "segmentation/SegView.h"
#include "sequence/ImageDecoding.h"
#include "support/TestFiles.h"

namespace tavlo {
namespace {

using sample::Hand;
using sample::HandCoverage;

using tracksample::Vec;

// Points of the outline (coverage 0.5) about 0.05 pixels apart, in picture coordinates (y
// down): the palm's ellipse and every finger's capsule, less what another part covers.
std::vector<Vec> OutlineSamples(const Hand& hand) {
    std::vector<Vec> all;
    // Coverage falls to 0.5 one pixel outside the nominal radius, so the ellipse is scaled until
    // its x radius is palmRx + 1. The y radius grows by the same factor, not by a whole pixel.
    const double grow = 1.0 + 1.0 / hand.palmRx;
    for (int i = 0; i < 12000; ++i) {
        const double a = 2 * sample::kPi * i / 12000;
        all.push_back({hand.palmX + hand.palmRx * grow * std::cos(a),
                       hand.palmY + hand.palmRy * grow * std::sin(a)});
    }
    for (const sample::Finger& f : hand.fingers) {
        // The angle is measured from straight up, and y grows downward: at angle 0 the tip lies
        // directly above the base.
        const double tipX = f.baseX + f.length * std::sin(f.angle);
        const double tipY = f.baseY - f.length * std::cos(f.angle);
        const double r = f.radius + 1.0;
        const double ux = (tipX - f.baseX) / f.length;
        const double uy = (tipY - f.baseY) / f.length;
        // Twenty steps per pixel of length give the 0.05 spacing. Each step yields one point on
        // either side of the axis, offset by r along the perpendicular (-uy, ux).
        for (int i = 0; i <= int(f.length * 20); ++i) {
            const double t = double(i) / 20;
            for (int side : {-1, 1}) {
                all.push_back({f.baseX + ux * t - side * uy * r, f.baseY + uy * t + side * ux * r});
            }
        }
        // Full circles are drawn at both ends for simplicity of the sum; their inner halves lie
        // within the finger and are dropped by the coverage test below.
        for (int i = 0; i < 4000; ++i) {
            const double a = 2 * sample::kPi * i / 4000;
            all.push_back({f.baseX + r * std::cos(a), f.baseY + r * std::sin(a)});
            all.push_back({tipX + r * std::cos(a), tipY + r * std::sin(a)});
        }
    }
    std::vector<Vec> outline;
    for (const Vec& p : all) {
        // A point on the edge of one part but inside another has a higher coverage and is no
        // outline. The small tolerance keeps points whose 0.5 came out slightly high through
        // rounding.
        if (HandCoverage(hand, p.x, p.y) <= 0.5 + 1e-9) {
            outline.push_back(p);
        }
    }
    return outline;
}

// Compares squares and takes a single root at the end. An empty outline would give 1e15, far
// beyond the limits tested.
double Distance(const std::vector<Vec>& outline, double x, double y) {
    double best = 1e30;
    for (const Vec& p : outline) {
        best = std::min(best, (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y));
    }
    return std::sqrt(best);
}

struct Stats {
    double median = 0, worst = 0, before = 0;
};

Stats Measure(const std::vector<double>& distances) {
    std::vector<double> sorted = distances;
    std::sort(sorted.begin(), sorted.end());
    // Takes the upper of the two middle values when the count is even. The list must not be empty,
    // because both the middle and the last element are read.
    return {sorted[sorted.size() / 2], sorted.back(), 0};
}

TEST(SnapQuality, FitBringsPointsPlacedFourPixelsOffBackToTheHandOutline) {
    constexpr int kFrames = 48;
    test::TempDir dir;
    // side: +1 all outside, -1 all inside, 0 alternating.
    for (int side : {1, -1, 0}) {
        // Collected over the four frames, so each side is judged by one median and one worst
        // value.
        std::vector<double> before, after;
        for (int frame : {0, 12, 24, 36}) {
            const std::string path =
                dir.Write("f" + std::to_string(frame) + ".pgm", sample::FrameBytes(frame, kFrames));
            SegView view;
            ASSERT_TRUE(view.UpdateImage(LoadImageFile(path, DecodeOptions{}, nullptr)));
            const WorkingImage& image = view.Working();
            const int h = image.height;
            // Frame number and frame count must match those given to FrameBytes, or the points
            // would be measured against another pose.
            const Hand hand = sample::MakeHand(frame, kFrames);
            const std::vector<Vec> outline = OutlineSamples(hand);
            const std::vector<Vec> boundary = tracksample::TraceBoundary(
                [&](int x, int y) { return HandCoverage(hand, x, y) >= 0.5; }, image.width, h);
            // Also guarantees at least 67 samples at every twelfth point, enough for the
            // neighbours used below.
            ASSERT_GT(boundary.size(), 800u);

            std::vector<Vec> samples;
            for (std::size_t i = 0; i < boundary.size(); i += 12) {
                samples.push_back(boundary[i]);
            }
            const std::size_t n = samples.size();
            Contour contour;
            for (std::size_t i = 0; i < n; ++i) {
                const Vec& a = samples[(i + n - 1) % n];
                const Vec& b = samples[(i + 1) % n];
                // The line between the two neighbours, turned by 90 degrees, gives the normal.
                // Indices wrap round, so the first and last samples have neighbours too.
                double nx = -(b.y - a.y), ny = b.x - a.x;
                const double len = std::hypot(nx, ny);
                nx /= len;
                ny /= len;
                // The turn alone does not tell inside from outside: if a probe 3 pixels along is
                // still in the hand, the normal is flipped to point outward.
                if (HandCoverage(hand, samples[i].x + 3 * nx, samples[i].y + 3 * ny) >= 0.5) {
                    nx = -nx;
                    ny = -ny;
                }
                const int s = side != 0 ? side : (i % 2 == 0 ? 1 : -1);
                const double px = samples[i].x + s * 4 * nx;
                const double py = samples[i].y + s * 4 * ny;
                const int x = int(std::lround(px));
                const int y = int(std::lround(py));
                // Measured after rounding to whole pixels, so the figure describes the point as
                // really placed, not the ideal 4 pixels.
                before.push_back(Distance(outline, x, y));
                // Records count rows from the bottom.
                contour.points.push_back({x, h - 1 - y, 0});
            }
            // Starts only once the contour is complete, since each call receives the whole
            // contour; later points are snapped with the earlier ones already fitted.
            for (std::size_t i = 0; i < n; ++i) {
                SnapPointToEdge(contour, int(i), image, SnapParameters{20, 7});
            }
            for (const ContourPoint& p : contour.points) {
                after.push_back(Distance(outline, p.x, h - 1 - p.y));
            }
        }
        const Stats placed = Measure(before);
        const Stats fitted = Measure(after);
        std::printf(
            "[ snapping ] side %+d: %zu points, placed median %.2f worst %.2f px, "
            "after FIT median %.2f worst %.2f px\n",
            side, after.size(), placed.median, placed.worst, fitted.median, fitted.worst);
        // Measured: median 0.50 to 0.54 px, worst 1.9 to 2.8 px.
        EXPECT_LT(fitted.median, 0.8);
        // Catches a single point that went astray, which the median would hide.
        EXPECT_LT(fitted.worst, 3.5);
    }
}

}  // namespace
}  // namespace tavlo
