/*
 * Maps positions between the dialog and the picture, and owns the pixel copy that the dialog
 * shows. Zoom and pan feed both mapping directions; zoom steps and right-button drags work by
 * adjusting the pan so that a chosen picture position stays put. The display rectangle is stored,
 * not derived on demand, so ComputeDisplay has to run again after the window or the picture size
 * changes.
 */
#include "segmentation/SegView.h"

#include <cmath>
#include <cstring>

#include "segmentation/Truncate.h"

namespace tavlo {

// Dialog y grows downwards and image y upwards, hence the subtraction from the height. With height
// 480, zoom 2, no pan and origin (0, 0), dialog (100, 100) becomes image (50, 430).
ImagePoint SegView::DialogToImage(int px, int py, int ox, int oy) const {
    const double x = (double(px) - double(ox)) / zoom + double(panX);
    const double y = (double(py) - double(oy)) / zoom + double(panY);
    return {TruncToInt(x), SaturateToInt(std::int64_t(working_.height) - TruncToInt(y))};
}

// The reverse mapping: under the same settings image (50, 430) gives x = 50 * 2 = 100 and y = 960
// - 860 = 100.
DialogPoint SegView::ImageToDialog(int x, int y, int ox, int oy) const {
    const std::int64_t px = std::int64_t(TruncToInt((double(x) - double(panX)) * zoom)) + ox;
    const double py = double(working_.height) * zoom -
                      double(TruncToInt((double(panY) + double(y)) * zoom)) + double(oy);
    return {SaturateToInt(px), TruncToInt(py)};
}

// A 1000 x 500 picture in a 1300 x 780 window gets height 600 and width 1200, so left is 50 and
// top is 390 - 300 - 43 = 47. Without a picture the width is 0.
void SegView::ComputeDisplay(int windowWidth, int windowHeight) {
    const int height = windowHeight - 180;
    const int width = working_.height > 0
                          ? TruncToInt(double(working_.width) / double(working_.height) * height)
                          : 0;
    display_.left = windowWidth / 2 - width / 2;
    display_.top = windowHeight / 2 - height / 2 - 43;
    display_.right = display_.left + width;
    display_.bottom = display_.top + height;
}

SourceRect SegView::ImageSource() const {
    const ImagePoint a = DialogToImage(0, 0, 0, 0);
    const ImagePoint b = DialogToImage(display_.Width() - 1, display_.Height() - 1, 0, 0);
    // The lower dialog corner has the smaller image y, so `b` supplies the bottom. A 640 x 480
    // picture displayed at that size with zoom 2 and no pan gives x 0, y 241, width 319, height
    // 239.
    return {a.x, b.y, SaturateToInt(std::int64_t(b.x) - a.x),
            SaturateToInt(std::int64_t(a.y) - b.y)};
}

bool SegView::IsVisible(DialogPoint p) const {
    return display_.left <= p.x && p.x < display_.right && display_.top <= p.y &&
           p.y < display_.bottom;
}

bool SegView::IsInsideImageArea(int px, int py) const {
    return display_.left <= px && px <= display_.right && display_.top <= py &&
           py <= display_.bottom;
}

bool SegView::ZoomStep(bool in, int fx, int fy) {
    // The pan correction keeps the image position under the fixed dialog point in place.
    const ImagePoint a = DisplayToImage(fx, fy);
    if (in) {
        zoom *= 1.1;
    } else {
        zoom /= 1.1;
    }
    const ImagePoint b = DisplayToImage(fx, fy);
    // At 100 pixels from the left edge, going from zoom 1 to 1.1 changes the image x from 100 to
    // 90, so the pan grows by 10. The y difference is reversed because image y falls as panY
    // rises.
    panX = SaturateToInt(std::int64_t(panX) + a.x - b.x);
    panY = SaturateToInt(std::int64_t(panY) + b.y - a.y);
    return true;
}

bool SegView::ZoomIn() {
    // The buttons' fixed position is half the display size taken as a dialog position, not the
    // display's centre.
    return zoom < kMaxZoom && ZoomStep(true, display_.Width() / 2, display_.Height() / 2);
}

bool SegView::ZoomOut() {
    return zoom > kMinZoom && ZoomStep(false, display_.Width() / 2, display_.Height() / 2);
}

bool SegView::ZoomAt(bool in, int px, int py) {
    // The limit is tested before the step, not on its result: a zoom of 9.85 may still step to
    // about 10.83.
    const bool allowed = in ? zoom < kMaxZoom : zoom > kMinZoom;
    return allowed && ZoomStep(in, px, py);
}

void SegView::RightPress(int px, int py) {
    rightPressX_ = px;
    rightPressY_ = py;
    panAtPressX_ = panX;
    panAtPressY_ = panY;
}

void SegView::RightMove(int px, int py) {
    // Dialog pixels become image pixels at the current zoom, so the picture moves with the
    // mouse however far it is zoomed; rounded to the nearest image pixel.
    const auto shift = [this](int from, int to) {
        return std::int64_t(std::llround(double(std::int64_t(from) - to) / zoom));
    };
    // The pan is computed from the values saved at the press, so rounding does not build up over a
    // drag. At zoom 2, moving 10 pixels right lowers panX by 5.
    panX = SaturateToInt(std::int64_t(panAtPressX_) + shift(rightPressX_, px));
    panY = SaturateToInt(std::int64_t(panAtPressY_) + shift(rightPressY_, py));
}

void SegView::RightRelease(int px, int py) {
    RightMove(px, py);
}

bool SegView::UpdateImage(const DecodedImagePtr& image) {
    // Passing the image seen last time leaves the working copy alone, so pixels set through
    // ReplaceWorking survive repeated calls.
    if (image == nullptr || image == lastImage_) {
        return false;
    }
    lastImage_ = image;
    WorkingImage copy;
    copy.width = image->Width();
    copy.height = image->Height();
    const std::size_t rowBytes = std::size_t(copy.width) * 3;
    copy.bgr.resize(rowBytes * std::size_t(copy.height));
    // Row by row: the picture's rows may carry padding, the working copy's never do.
    for (int row = 0; row < copy.height; ++row) {
        std::memcpy(copy.bgr.data() + std::size_t(row) * rowBytes,
                    image->Bits() + std::size_t(row) * std::size_t(image->Stride()), rowBytes);
    }
    ReplaceWorking(std::move(copy));
    return true;
}

void SegView::ReplaceWorking(WorkingImage image) {
    working_ = std::move(image);
    ++generation_;
}

}  // namespace tavlo
