#pragma once

#include <cstdint>

#include "segmentation/SegRecords.h"
#include "segmentation/WorkingImage.h"
#include "sequence/DecodedImage.h"

namespace tavlo {

// A position in the dialog's client area, in screen pixels, y growing downwards.
struct DialogPoint {
    int x = 0;
    int y = 0;
    bool operator==(const DialogPoint&) const = default;
};

struct DisplayRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const DisplayRect&) const = default;
};

// Part of the working copy shown in the display rectangle, with y measured from the bottom row
// as in the bottom-up bitmap. `TopDownY` gives the same rectangle's top for a top-down copy.
struct SourceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int TopDownY(int imageHeight) const { return imageHeight - (y + height); }
    bool operator==(const SourceRect&) const = default;
};

// The segmentation dialog's view of the current image: the working copy, zoom and pan, the
// display rectangle, and the mapping between image and dialog positions. Mouse positions and
// drawing use the display rectangle's top-left corner as origin; the source rectangle and drag
// steps use (0, 0).
class SegView {
  public:
    static constexpr double kMaxZoom = 10.0;
    static constexpr double kMinZoom = 0.1;

    double zoom = 1.0;  // screen pixels per image pixel
    int panX = 0;       // image offset of the view, in image pixels
    int panY = 0;

    // All arithmetic in double precision, cut toward zero (saturating at the int range).
    ImagePoint DialogToImage(int px, int py, int ox, int oy) const;
    DialogPoint ImageToDialog(int x, int y, int ox, int oy) const;
    ImagePoint DisplayToImage(int px, int py) const {
        return DialogToImage(px, py, display_.left, display_.top);
    }
    DialogPoint ImageToDisplay(int x, int y) const {
        return ImageToDialog(x, y, display_.left, display_.top);
    }

    // The display rectangle for a dialog whose outer rectangle (frame included) measures
    // windowWidth x windowHeight, showing the working copy: 180 pixels less than the window in
    // height, the picture's aspect ratio, centred and lifted by 43 pixels.
    void ComputeDisplay(int windowWidth, int windowHeight);
    const DisplayRect& Display() const { return display_; }
    // The part of the working copy that the display rectangle shows.
    SourceRect ImageSource() const;

    // Drawn positions must satisfy left <= x < right and top <= y < bottom; a left click acts
    // when left <= x <= right and top <= y <= bottom.
    bool IsVisible(DialogPoint p) const;
    bool IsInsideImageArea(int px, int py) const;

    // One step of the zoom buttons, keeping the image position under the dialog point
    // (display width / 2, display height / 2) fixed. False when the limit stops it.
    bool ZoomIn();
    bool ZoomOut();
    // One zoom step that keeps the image position under the dialog point (px, py) in place:
    // Ctrl + wheel zooms around the mouse pointer.
    bool ZoomAt(bool in, int px, int py);
    // Right-button pan: the image follows the mouse while the button is held, by the dialog
    // pixels moved divided by the zoom, so the picture point under the pointer stays under it.
    void RightPress(int px, int py);
    void RightMove(int px, int py);
    void RightRelease(int px, int py);

    // Replaces the working copy by a copy of `image` when it is not the image seen last time;
    // returns whether it changed. A null image changes nothing.
    bool UpdateImage(const DecodedImagePtr& image);
    // The median filter's result, or any other replacement of the pixels.
    void ReplaceWorking(WorkingImage image);
    const WorkingImage& Working() const { return working_; }
    int ImageWidth() const { return working_.width; }
    int ImageHeight() const { return working_.height; }
    // Grows whenever the working copy's pixels are replaced, so a painter may cache its
    // converted copy of them.
    std::uint64_t WorkingGeneration() const { return generation_; }

  private:
    bool ZoomStep(bool in, int fx, int fy);

    DisplayRect display_;
    WorkingImage working_;
    std::uint64_t generation_ = 0;
    DecodedImagePtr lastImage_;
    int rightPressX_ = 0;
    int rightPressY_ = 0;
    int panAtPressX_ = 0;
    int panAtPressY_ = 0;
};

}  // namespace tavlo
