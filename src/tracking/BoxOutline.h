#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "segmentation/EdgeSnap.h"
#include "segmentation/SegRecords.h"
#include "sequence/DecodedImage.h"

namespace tavlo {

// A rectangle given by two opposite corners in the coordinates of contour points (x to the
// right, y counting rows from the bottom), in either order.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The outline of what stands out from its surroundings inside `box`: OpenCV's grabCut,
// initialised from the box, on a crop around it reduced `reduce` times (two iterations), its
// largest part's outer boundary at full resolution, every boundary pixel in order. Empty when
// the box is too small, lies outside the picture or nothing is found. At half resolution it
// costs a quarter; it then merges the narrow gaps between fingers near their knuckles.
std::vector<ContourPoint> SegmentBox(const DecodedImage& picture, const PixelBox& box,
                                     int reduce = 2);

// The outline of an object carried onto `picture` as the closed polygon `ring` (contour
// coordinates), found again there in two cuts. First grabCut from the ring's bounding box grown
// by `margin`, on the crop reduced `coarse` times more than the fine cut's: it finds the object
// wherever the flow left the ring, cheaply, but misses the edge by a reduced pixel and closes
// narrow gaps between fingers. Then grabCut once more at the fine cut's scale (full size when
// `fine` is 1), with the coarse cut's colour models, on a band `band` pixels either side of the
// coarse outline only; what lies deeper inside both the coarse outline and the ring is fixed as
// the object, so gaps the ring kept open can open again. Every boundary pixel of the largest
// part at full size, in order; empty when the ring is too small, leaves the picture or nothing
// is found. On the sample and the generated hand this holds the precision of one full-size cut
// from the box at about a third of its processor time.
std::vector<ContourPoint> SegmentAround(const DecodedImage& picture,
                                        const std::vector<ContourPoint>& ring, int margin,
                                        int band, int fine = 1, int coarse = 3);

// The outer boundary of the largest 8-connected part of a mask (`width` x `height` bytes, row
// 0 first, non-zero inside), every boundary pixel in order; empty when the mask is empty.
std::vector<ContourPoint> LargestOutline(const std::uint8_t* mask, int width, int height);

// Points about every `spacing` pixels along a closed dense outline (as SegmentBox gives), an
// outer contour; empty when the outline is shorter than three such steps.
Contour SpaceOutline(const std::vector<ContourPoint>& dense, double spacing);

// An outline from a box: the new object of image `imageIndex` whose one outer contour is
// SegmentBox's outline, with a point about every `spacing` pixels, snapped as FIT snaps (a snap
// that would take a point more than 2 pixels off the found outline is not made: FIT's search
// line is longer than the outline's error, and the line may reach a texture edge). None when
// nothing is found.
std::optional<SegObject> ObjectFromBox(const DecodedImagePtr& picture, const PixelBox& box,
                                       int imageIndex, const SnapParameters& snap,
                                       double spacing = 10.0);

// Snaps every point of `contour` as FIT does, in order, but keeps a point where the snap moves
// it `limit` pixels or more: where it helps, a snap moves a point already on the outline onto
// the edge's strongest gradient; a longer move has found another edge.
void SnapNear(Contour& contour, const SnapPixels& pixels, const SnapParameters& snap,
              double limit);

// The object between two tracked ones of the same image: `forward` carried from a keyframe
// before, `backward` from one after, blended by `weight` (0 gives forward, 1 backward; the
// image's place between the keyframes). The nearer keyframe's run keeps its points, their
// order and main marks; each moves towards the nearest place on the other run's contour by the
// other run's share. Nearest places, not equal steps of arc length round both: where one run
// opened a gap between fingers that the other closed, arc length paired points of different
// fingers and the blend cut across the hand (image 31 of the sample between keyframes 24 and
// 36 fell to 0.935, from 0.972 and 0.982 for the two runs). A contour whose blend would cross
// itself, or objects of different contour counts, give the nearer keyframe's run.
SegObject BlendTracked(const SegObject& forward, const SegObject& backward, double weight);

// True when two edges of the closed contour cross (edges sharing an end point do not count).
bool SelfCrossing(const Contour& contour);

}  // namespace tavlo
