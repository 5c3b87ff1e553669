#include <gtest/gtest.h>

#include "control/ViewerGeometry.h"

namespace tavlo {
namespace {

struct FitCase {
    const char* name;
    int pw, ph, W, H;
    FittedSize fitted;
    ViewerPoint origin;
};

class Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Fit, SizesAndPlacesThePicture) {
    const FitCase& c = GetParam();
    const FittedSize fitted = FitPicture(c.pw, c.ph, c.W, c.H);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_EQ(PictureOrigin(c.W, c.H, fitted), c.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, Fit,
    testing::Values(
        // Hr = 430, 640 / 430 > 4/3: the height limits; 4/3 * 430 = 573.3 cuts to 573.
        FitCase{"HeightLimits", 320, 240, 640, 480, {573, 430}, {34, 0}},
        // Hr = 550, 400 / 550 < 4/3: the width limits; 400 * 3/4 = 300.
        FitCase{"WidthLimits", 640, 480, 400, 600, {400, 300}, {0, 125}},
        // The default viewer size with the sample's 640 x 480: Hr = 300, 450 / 300 > 4/3.
        FitCase{"DefaultViewer", 640, 480, 450, 350, {400, 300}, {25, 0}},
        // A tall picture: 480 x 640 rotated sample in the default viewer.
        FitCase{"Rotated", 480, 640, 450, 350, {225, 300}, {113, 0}},
        // Exactly the aspect: not greater, so the width limits.
        FitCase{"EqualAspect", 400, 300, 400, 350, {400, 300}, {0, 0}},
        // Cut toward zero, not rounded: 100 / (7 / 3) = 42.86 gives 42.
        FitCase{"CutTowardZero", 700, 300, 100, 150, {100, 42}, {0, 29}},
        FitCase{"NoRoomForThePicture", 320, 240, 640, 50, {0, 0}, {320, 0}},
        FitCase{"WindowSmallerThanButtonRow", 320, 240, 640, 20, {0, 0}, {320, -15}},
        FitCase{"EmptyPicture", 0, 240, 640, 480, {0, 0}, {320, 215}}),
    [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

TEST(ViewerButtons, SevenOf45By18CentredAbove48) {
    for (int k = 0; k < kViewerButtonCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ViewerButtonBox(k, 640, 480), (ViewerBox{162 + k * 45, 432, 45, 18}));
    }
    // (450 - 315) / 2 = 67 with the default viewer; an odd difference drops the half pixel.
    EXPECT_EQ(ViewerButtonBox(0, 450, 350), (ViewerBox{67, 302, 45, 18}));
    EXPECT_EQ(ViewerButtonBox(6, 450, 350), (ViewerBox{337, 302, 45, 18}));
    // A window narrower than the row: the row starts left of the window's edge.
    EXPECT_EQ(ViewerButtonBox(0, 215, 100).x, -50);
}

TEST(ViewerTitle, ShowsRateAndSpeed) {
    struct Row {
        PlaybackState state;
        const char* title;
    };
    for (const Row& row : {
             Row{{40, 6, true}, "Video Viewer - FPS: 25.00 - Playback 6:1"},
             Row{{40, 1, true}, "Video Viewer - FPS: 25.00 - Playback 1:1"},
             Row{{40, -3, true}, "Video Viewer - FPS: 25.00 - Playback -3:1"},
             Row{{33, 1, false}, "Video Viewer - FPS: 30.30 - Stopped"},
             Row{{3, 20, true}, "Video Viewer - FPS: 333.33 - Playback 20:1"},
             Row{{9999, 1, false}, "Video Viewer - FPS: 0.10 - Stopped"},
             // No period, no rate of its own: 0.00, never "inf".
             Row{{0, 1, true}, "Video Viewer - FPS: 0.00 - Playback 1:1"},
         }) {
        EXPECT_EQ(ViewerTitle(row.state), row.title);
    }
}

}  // namespace
}  // namespace tavlo
