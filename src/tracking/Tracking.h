#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "segmentation/EdgeSnap.h"
#include "segmentation/SegRecords.h"
#include "sequence/DecodedImage.h"

namespace tavlo {

// How a Track step follows the points from one image to the next.
struct TrackOptions {
    SnapParameters snap;           // the layer's Length and Gradient, as FIT uses them
    int window = 11;               // side of the optical-flow window, in pixels
    double probeDepth = 5.0;       // how far inside the object a point's motion is measured
    int levels = 2;                // pyramid levels above the full-size image
    double maxRoundTrip = 1.0;     // a point tracked forward and back must land this close
    double ransacThreshold = 2.0;  // pixels a track may stray from its contour's motion
    double maxDeviation = 1.5;     // pixels a track may move unlike its neighbours
    // Outer contours are then placed on the outline found by segmenting the new image around
    // where the flow put them (SegmentAround: a coarse cut from their box grown by `boxMargin`,
    // reduced `segmentReduce` times, then a full-size cut in a band `segmentBand` pixels either
    // side of its outline), when that outline and the flow agree (mask IoU >= minAgreement)
    // and the object's colour stands out from its surroundings' by `minColourContrast` levels
    // of chroma. Those contours are not snapped: FIT's snap moved the outline's points off the
    // true edge on both measured hands (see TrackObject).
    bool resegment = true;
    double minColourContrast = 20.0;
    // Measured on the sample and the generated hand: a coarse cut at a third with a band of 4
    // holds both hands' figures (one full-size cut cost three times as much); at a quarter the
    // generated hand's mask fell 0.016 below the sampled truth.
    int segmentReduce = 3;
    int segmentBand = 4;
    double boxMargin = 10.0;
    double minAgreement = 0.6;
};

// One decoded picture as a Track step reads it: the flow and the snapping read its pixels in
// place, without a copy.
class TrackImage {
  public:
    explicit TrackImage(DecodedImagePtr image);
    void Prepare(DecodedImagePtr image);
    ~TrackImage();
    TrackImage(TrackImage&&) noexcept;
    TrackImage& operator=(TrackImage&&) noexcept;

    int Width() const;
    int Height() const;
    const DecodedImagePtr& Picture() const;
    // Empty (no pixels) when there is no picture.
    SnapPixels Pixels() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct TrackResult {
    SegObject object;                  // the contours placed on the new image and snapped
    std::optional<FingerSet> fingers;  // the tips carried along, when a set was given
    int trackedPoints = 0;             // points (and set tips) that the flow followed
    int lostPoints = 0;                // points placed by their contour's or object's motion
    int strayPoints = 0;               // tracks replaced by their neighbours' motion
    int unsnappedPoints = 0;           // snaps undone: another edge than their neighbours'
    int resegmentedContours = 0;       // contours placed on the segmented outline
    // The median over the contour points the flow followed both ways of the distance between
    // where a point began and where the flow, run forward to the new image and back again,
    // returned it; infinite when the flow followed fewer than a quarter of the points. Small
    // wherever the new image shows what the old one did.
    double roundTrip = 0;
    // The outline could not be followed: a contour crosses itself, or the flow lost most
    // points and no contour was placed on a segmented outline.
    bool lost = false;
};

// Watches a run of Track steps for the image where it loses the outline although each step
// looks sound on its own (a picture of another scene, the object gone): that step's round trip
// (TrackResult::roundTrip) lies far above the run's own, more than kFactor times the median of
// its earlier steps and more than kFloor pixels (a run's first step meets the floor alone).
// Measured: on the sample the steps' round trips run 0.27-1.53 px (median 0.73), on the
// generated hand 0.06-0.10 px; a sample image replaced by one 25 images later gave 41 px, and a
// flat image none to follow (infinite).
class TrackWatch {
  public:
    static constexpr double kFactor = 5.0;
    static constexpr double kFloor = 2.0;
    // True when `step` lost the outline (TrackResult::lost, or a round trip far above the
    // run's); otherwise the step joins the run's figures.
    bool Lost(const TrackResult& step);

  private:
    std::vector<double> roundTrips_;
};

// What Track says when it stops on an image where it lost the outline (TrackResult::lost).
std::string TrackStoppedMessage(const std::string& imageName);

// One Track step: carries `object` (and its fingertips, when given) from image `from` to image
// `to`. Every contour point and set fingertip is followed by pyramidal Lucas-Kanade flow; a
// similarity fitted robustly (RANSAC) to each contour's tracks places the points the flow
// loses, so they follow their contour. An outer contour is then, when `options.resegment` and
// the object's colour stands out, placed on the outline grabCut finds in the box around where
// the flow put it (PlaceOnSegmentedOutline in the source: the points keep their order and
// spacing along it): on textured ground the flow alone slides and tangles. Such a contour is
// not snapped: on the generated hand a snap limited to moves under 2 px left the masks up to
// 0.016 below the sampled truth with a median of 0.68 px, against 0.009 and 0.42 px unsnapped.
// Every other contour is snapped to the edges of `to` point by point in order, as FIT does,
// except that a snap moving its point more than a quarter of Length unlike its neighbours'
// snaps is undone. Tips are not snapped; lost tips follow the whole object's motion. The
// result's image indexes are `toIndex`.
TrackResult TrackObject(const SegObject& object, const FingerSet* fingers, const TrackImage& from,
                        const TrackImage& to, int toIndex, const TrackOptions& options);

}  // namespace tavlo
