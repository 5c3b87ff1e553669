#include <gtest/gtest.h>

#include <functional>

#include "platform/Prompter.h"
#include "segmentation/EdgeSnap.h"

namespace tavlo {
namespace {

// A grey image whose level at (x, y) (y from the bottom) is given by `level`.
WorkingImage Grey(int width, int height, const std::function<int(int, int)>& level) {
    WorkingImage image;
    image.width = width;
    image.height = height;
    image.bgr.resize(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto v = std::uint8_t(level(x, y));
            std::uint8_t* p = image.bgr.data() + (std::size_t(y) * width + x) * 3;
            p[0] = p[1] = p[2] = v;
        }
    }
    return image;
}

// Three points on a horizontal line; the middle one's search line is vertical, running from
// y - 10 upwards (for Length 20).
Contour Horizontal(int x, int y) {
    Contour contour;
    contour.points = {{x - 20, y, 0}, {x, y, 0}, {x + 20, y, 0}};
    return contour;
}

TEST(EdgeSnap, BoxesAreReadAndCorrected) {
    struct Case {
        std::string length, gradient;
        int usedLength, usedGradient;
        std::string lengthAfter, gradientAfter;
        bool message;
    };
    const Case cases[] = {
        {"20", "7", 20, 7, "20", "7", false},
        {"2", "1", 3, 1, "3", "1", false},
        {"", "1", 3, 1, "3", "1", false},
        {"20", "11", 20, 1, "20", "1", true},
        {"20", "10", 20, 10, "20", "10", false},
        {"20", "0", 20, 1, "20", "1", true},
        {"  25xyz", "-3", 25, 1, "  25xyz", "1", true},
        {"2", "2", 3, 1, "3", "1", true},  // Gradient checked against the corrected Length
        {"99999999999", "7", kMaxSnapLength, 7, "1000000", "7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length + " / " + c.gradient);
        RecordingPrompter prompter;
        std::string length = c.length;
        std::string gradient = c.gradient;
        const SnapParameters p = ReadSnapParameters(length, gradient, prompter);
        EXPECT_EQ(p.length, c.usedLength);
        EXPECT_EQ(p.gradient, c.usedGradient);
        EXPECT_EQ(length, c.lengthAfter);
        EXPECT_EQ(gradient, c.gradientAfter);
        EXPECT_EQ(prompter.messages, c.message ? std::vector<std::string>{kGradientMessage}
                                               : std::vector<std::string>{});
    }
}

TEST(EdgeSnap, LeadingNumbersAreReadLikeTheCLibraryDoes) {
    EXPECT_EQ(ReadLeadingInt(" +12abc"), 12);
    EXPECT_EQ(ReadLeadingInt("-7"), -7);
    EXPECT_EQ(ReadLeadingInt("x1"), 0);
    EXPECT_EQ(ReadLeadingInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(ReadLeadingDouble("4.0"), 4.0);
    EXPECT_EQ(ReadLeadingDouble(" 2.5px"), 2.5);
    EXPECT_EQ(ReadLeadingDouble("-.5"), -0.5);
    EXPECT_EQ(ReadLeadingDouble("abc"), 0.0);
    EXPECT_EQ(ReadLeadingDouble(""), 0.0);
}

TEST(EdgeSnap, GradientOneLeavesThePointWhereItWas) {
    // All windows empty: every centre ties, index 10 of 21 is the point itself.
    const WorkingImage image = Grey(100, 100, [](int, int y) { return y < 50 ? 200 : 10; });
    Contour contour = Horizontal(50, 45);
    SnapPointToEdge(contour, 1, image, {20, 1});
    EXPECT_EQ(contour.points[1], (ContourPoint{50, 45, 0}));
}

TEST(EdgeSnap, AStepEdgeTakesThePointToTheLastSampleBeforeIt) {
    // Samples run from y = 35 to 55; the level drops between y = 42 and y = 43 (sample 7 / 8).
    const WorkingImage image = Grey(100, 100, [](int, int y) { return y <= 42 ? 200 : 10; });
    for (int gradient : {2, 7}) {
        SCOPED_TRACE(gradient);
        Contour contour = Horizontal(50, 45);
        SnapPointToEdge(contour, 1, image, {20, gradient});
        EXPECT_EQ(contour.points[1], (ContourPoint{50, 42, 0}));
    }
}

TEST(EdgeSnap, EqualMaximaThreeCentresApartMeetOneCentreAfterTheFirst) {
    // Two equal drops, after samples 6 and 9: with Gradient 2 the energies peak at centres 6
    // and 9, so ties is 2 and the point lands on sample 7.
    const WorkingImage image = Grey(100, 100, [](int, int y) {
        return y <= 41 ? 200 : y <= 44 ? 150 : 100;
    });
    Contour contour = Horizontal(50, 45);
    SnapPointToEdge(contour, 1, image, {20, 2});
    EXPECT_EQ(contour.points[1], (ContourPoint{50, 42, 0}));
}

TEST(EdgeSnap, PointsThatCannotMoveStay) {
    const WorkingImage image = Grey(100, 100, [](int, int y) { return y <= 42 ? 200 : 10; });
    Contour one;
    one.points = {{50, 45, 2}};
    SnapPointToEdge(one, 0, image, {20, 2});
    EXPECT_EQ(one.points[0], (ContourPoint{50, 45, 2}));

    // Its neighbours coincide: no tangent.
    Contour flat;
    flat.points = {{40, 45, 0}, {50, 45, 0}, {40, 45, 0}};
    SnapPointToEdge(flat, 1, image, {20, 2});
    EXPECT_EQ(flat.points[1], (ContourPoint{50, 45, 0}));

    // The search line crosses the image in at most one sample (the bottom row is never used).
    Contour low = Horizontal(50, -9);
    SnapPointToEdge(low, 1, image, {20, 2});
    EXPECT_EQ(low.points[1], (ContourPoint{50, -9, 0}));
}

TEST(EdgeSnap, EndPointsUseOneSidedTangents) {
    // A vertical contour: the search lines are horizontal, starting 10 to the right (the normal
    // points towards -x for an upward tangent).
    const WorkingImage image = Grey(100, 100, [](int x, int) { return x >= 47 ? 200 : 10; });
    Contour contour;
    contour.points = {{50, 20, 0}, {50, 40, 0}, {52, 60, 0}};
    SnapPointToEdge(contour, 0, image, {20, 2});
    EXPECT_EQ(contour.points[0], (ContourPoint{47, 20, 0}));
}

TEST(EdgeSnap, FewSamplesMoveThePointToTheStartOfTheLineAsTheRotationGivesIt) {
    // Tangent (3, 4): the normal is (-0.8, 0.6) only to within rounding, and the rotation's
    // rounding makes trunc(10 * ux) -7, not -8, so the line starts at (107, 94). Only ten
    // samples lie inside the 100-pixel-wide image, too few for a centre with Gradient 10.
    const WorkingImage image = Grey(100, 200, [](int x, int) { return x * 2; });
    Contour contour;
    contour.points = {{99, 98, 0}, {100, 100, 0}, {102, 102, 0}};
    SnapPointToEdge(contour, 1, image, {20, 10});
    EXPECT_EQ(contour.points[1], (ContourPoint{107, 94, 0}));
}

TEST(EdgeSnap, MedianTakesTheSixthSmallestOfNine) {
    const int levels[9] = {9, 1, 8, 2, 7, 3, 6, 4, 5};  // rows bottom first
    WorkingImage image = Grey(3, 3, [&](int x, int y) { return levels[y * 3 + x]; });
    image.bgr[(1 * 3 + 1) * 3 + 2] = 100;  // the centre's red byte
    const WorkingImage filtered = MedianFiltered(image);
    // Only the centre is interior. Blue: 1..9 -> 6. Red: the nine values with 7 replaced by
    // 100 -> 1 2 3 4 5 6 8 9 100 -> 6.
    for (int i = 0; i < 9; ++i) {
        if (i == 4) {
            continue;
        }
        EXPECT_EQ(filtered.bgr[std::size_t(i) * 3], levels[i]);
    }
    EXPECT_EQ(filtered.bgr[4 * 3 + 0], 6);
    EXPECT_EQ(filtered.bgr[4 * 3 + 2], 6);

    // A 4 x 3 image: a single bright pixel among dark ones vanishes, a dark one among
    // bright ones too.
    const WorkingImage spot = Grey(4, 3, [](int x, int y) { return x == 1 && y == 1 ? 255 : 0; });
    EXPECT_EQ(MedianFiltered(spot).Pixel(1, 1)[1], 0);
    const WorkingImage hole = Grey(4, 3, [](int x, int y) { return x == 2 && y == 1 ? 0 : 90; });
    EXPECT_EQ(MedianFiltered(hole).Pixel(2, 1)[1], 90);
}

}  // namespace
}  // namespace tavlo
