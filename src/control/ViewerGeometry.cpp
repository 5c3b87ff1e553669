/*
 * Works out the viewer's picture, button and title values from plain numbers, without touching a
 * window. FitPicture's result goes into PictureOrigin, which needs the same W and H.
 */
#include "control/ViewerGeometry.h"

#include <charconv>

namespace tavlo {

FittedSize FitPicture(int pw, int ph, int W, int H) {
    const int Hr = H - kViewerButtonRowHeight;
    if (pw <= 0 || ph <= 0 || W <= 0 || Hr <= 0) {
        return {};
    }
    const double aspect = static_cast<double>(pw) / ph;
    // A 200 x 100 picture in a 300 x 150 window has Hr 100 and aspect 2; 300 / 100 = 3 is larger,
    // so the height limits and the result is 200 x 100.
    if (static_cast<double>(W) / Hr > aspect) {
        return {static_cast<int>(aspect * Hr), Hr};
    }
    return {W, static_cast<int>(W / aspect)};
}

ViewerPoint PictureOrigin(int W, int H, const FittedSize& fitted) {
    return {W / 2 - fitted.cx / 2, H / 2 - fitted.cy / 2 - kViewerPictureLift};
}

ViewerBox ViewerButtonBox(int k, int W, int H) {
    return {(W - kViewerButtonRowWidth) / 2 + k * kViewerButtonWidth, H - kViewerButtonBottomGap,
            kViewerButtonWidth, kViewerButtonHeight};
}

std::string ViewerTitle(const PlaybackState& state) {
    char rate[64];
    // to_chars writes no terminating zero, so the title takes the characters up to end.ptr.
    const auto end = std::to_chars(rate, rate + sizeof rate, PlaybackRate(state.playDelay),
                                   std::chars_format::fixed, 2);
    std::string title = "Video Viewer - FPS: " + std::string(rate, end.ptr);
    if (state.playing) {
        title += " - Playback " + std::to_string(state.playStep) + ":1";
    } else {
        title += " - Stopped";
    }
    return title;
}

}  // namespace tavlo
