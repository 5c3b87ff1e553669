#include <gtest/gtest.h>

#include <cmath>

#include "segmentation/ContourCurve.h"

namespace tavlo {
namespace {

TEST(ContourCurve, TwoPointsGiveAStraightSegment) {
    // Ten Jacobi sweeps leave both tangents at 40.0195 rather than the chord's 40, so past the
    // middle the samples fall a hair short of the straight line and truncate one lower.
    const auto curve = ContourCurve({{10, 7}, {50, 7}}, 4.0f);
    const std::vector<ImagePoint> expected = {{10, 7}, {14, 7}, {18, 7}, {22, 7}, {26, 7}, {30, 7},
                                              {33, 7}, {37, 7}, {41, 7}, {45, 7}, {50, 7}};
    EXPECT_EQ(curve, expected);
}

TEST(ContourCurve, SampleCountsFollowTheStep) {
    struct Case {
        float step;
        std::size_t positions;
    };
    // Three points, chords (40, 0) and (0, 3).
    const std::vector<ImagePoint> points = {{0, 0}, {40, 0}, {40, 3}};
    for (const Case& c : {Case{4.0f, 11 + 2}, Case{0.0f, 2}, Case{-1.0f, 2}, Case{NAN, 2},
                          Case{8.0f, 6 + 2}, Case{100.0f, 2 + 2}}) {
        SCOPED_TRACE(c.step);
        const auto curve = ContourCurve(points, c.step);
        EXPECT_EQ(curve.size(), c.positions);
        EXPECT_EQ(curve.front(), (ImagePoint{0, 0}));
        // A segment shorter than the step still ends on its end point.
        if (c.step > 0) {
            EXPECT_EQ(curve.back(), (ImagePoint{40, 3}));
        }
    }
    // Step 0: one position per segment, the segment's start; the curve stops short.
    EXPECT_EQ(ContourCurve(points, 0.0f), (std::vector<ImagePoint>{{0, 0}, {40, 0}}));
    EXPECT_TRUE(ContourCurve({{3, 3}}, 4.0f).empty());
}

TEST(ContourCurve, TheCurvePassesThroughEveryPointAndBendsSmoothly) {
    const std::vector<ImagePoint> points = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    const auto curve = ContourCurve(points, 4.0f);
    ASSERT_EQ(curve.size(), 33u);
    EXPECT_EQ(curve[10], (ImagePoint{40, 0}));
    EXPECT_EQ(curve[11], (ImagePoint{40, 0}));
    EXPECT_EQ(curve[22], (ImagePoint{40, 40}));
    // A natural spline overshoots the corner: the middle segment bulges beyond x = 40.
    int maxX = 0;
    for (std::size_t i = 11; i <= 22; ++i) {
        maxX = std::max(maxX, curve[i].x);
    }
    EXPECT_GT(maxX, 40);
    EXPECT_LT(maxX, 50);
}

TEST(ContourCurve, DoublingTheZoomRoughlyDoublesTheSamples) {
    const auto small = ContourCurve({{0, 0}, {37, 11}, {60, 50}}, 4.0f);
    const auto large = ContourCurve({{0, 0}, {74, 22}, {120, 100}}, 4.0f);
    EXPECT_EQ(small.size(), 9u + 1 + 9 + 1);
    EXPECT_EQ(large.size(), 18u + 1 + 19 + 1);
}

TEST(ContourCurve, ADoubledPointSplitsTheCurveInsteadOfPoisoningIt) {
    const std::vector<ImagePoint> points = {{0, 0}, {40, 0}, {40, 0}, {40, 40}, {0, 40}};
    const auto curve = ContourCurve(points, 4.0f);
    // Same count as for any segment: 11 + 2 (the zero chord emits its point twice) + 11 + 11.
    ASSERT_EQ(curve.size(), 35u);
    // The runs on either side are exactly the curves of those runs alone.
    const auto before = ContourCurve({{0, 0}, {40, 0}}, 4.0f);
    const auto after = ContourCurve({{40, 0}, {40, 40}, {0, 40}}, 4.0f);
    std::vector<ImagePoint> expected = before;
    expected.push_back({40, 0});
    expected.push_back({40, 0});
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(curve, expected);
    // Only repeated points: every position is the point itself.
    EXPECT_EQ(ContourCurve({{5, 5}, {5, 5}, {5, 5}}, 4.0f),
              (std::vector<ImagePoint>{{5, 5}, {5, 5}, {5, 5}, {5, 5}}));
    EXPECT_EQ(ContourCurve({{5, 5}, {5, 5}}, 0.0f), (std::vector<ImagePoint>{{5, 5}}));
}

TEST(ContourCurve, ExtremeInputsStayBounded) {
    // A tiny chord beside a huge one: the iteration overflows, the segments are drawn straight.
    const std::vector<ImagePoint> points = {
        {0, 0}, {1, 0}, {2000000000, 1}, {2000000000, 2000000000}, {-2000000000, 5}};
    const auto curve = ContourCurve(points, 4.0f);
    // Every segment emits at most 65536 samples after its start.
    EXPECT_LE(curve.size(), 4u * 65537u);
    EXPECT_EQ(curve.front(), (ImagePoint{0, 0}));
    // A tiny step is taken as 1/16 pixel.
    EXPECT_EQ(ContourCurve({{0, 0}, {10, 0}}, 1e-9f).size(), 161u);
}

}  // namespace
}  // namespace tavlo
