#pragma once

#include <string>

#include "control/Playback.h"

namespace tavlo {

// The Video Viewer keeps 50 pixels of its height for the button row; the picture is fitted
// into the rest and centred 25 pixels above the window's middle.
inline constexpr int kViewerButtonRowHeight = 50;
inline constexpr int kViewerPictureLift = 25;
inline constexpr int kViewerButtonWidth = 45;
inline constexpr int kViewerButtonHeight = 18;
inline constexpr int kViewerButtonRowWidth = kViewerButtonCount * kViewerButtonWidth;
inline constexpr int kViewerButtonBottomGap = 48;

struct FittedSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const FittedSize&, const FittedSize&) = default;
};

struct ViewerPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ViewerPoint&, const ViewerPoint&) = default;
};

struct ViewerBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ViewerBox&, const ViewerBox&) = default;
};

// The displayed size of a `pw` x `ph` picture in a window of `W` x `H`: with Hr = H - 50 and
// aspect = pw / ph, the height limits when W / Hr > aspect (cy = Hr, cx = aspect * Hr cut toward
// zero), otherwise the width (cx = W, cy = W / aspect cut toward zero). A window too small for
// any picture, or an empty picture, gives 0 x 0.
FittedSize FitPicture(int pw, int ph, int W, int H);

// Where the fitted picture goes: x = W / 2 - cx / 2, y = H / 2 - cy / 2 - 25 (integer halves).
ViewerPoint PictureOrigin(int W, int H, const FittedSize& fitted);

// Button `k` (0 = "|--" ... 6 = "S.F."): 45 x 18 at x = (W - 315) / 2 + k * 45, y = H - 48.
ViewerBox ViewerButtonBox(int k, int W, int H);

// "Video Viewer - FPS: %.2f - Playback %i:1" while playing, else
// "Video Viewer - FPS: %.2f - Stopped", with the rate 1000 / playDelay (0.00 for a period of 0,
// which has no rate of its own).
std::string ViewerTitle(const PlaybackState& state);

}  // namespace tavlo
