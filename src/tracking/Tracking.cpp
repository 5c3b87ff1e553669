#include "tracking/Tracking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "segmentation/Truncate.h"
#include "tracking/BoxOutline.h"

namespace tavlo {

struct TrackImage::Impl {
    DecodedImagePtr image;
};

TrackImage::TrackImage(DecodedImagePtr image) : impl_(std::make_unique<Impl>()) {
    Prepare(std::move(image));
}

void TrackImage::Prepare(DecodedImagePtr image) {
    impl_->image = std::move(image);
}

TrackImage::~TrackImage() = default;
TrackImage::TrackImage(TrackImage&&) noexcept = default;
TrackImage& TrackImage::operator=(TrackImage&&) noexcept = default;

int TrackImage::Width() const {
    return impl_->image ? impl_->image->Width() : 0;
}
int TrackImage::Height() const {
    return impl_->image ? impl_->image->Height() : 0;
}
const DecodedImagePtr& TrackImage::Picture() const {
    return impl_->image;
}

SnapPixels TrackImage::Pixels() const {
    const DecodedImage* picture = impl_->image.get();
    if (picture == nullptr || picture->Bits() == nullptr) {
        return {};
    }
    return {picture->Bits(), picture->Width(), picture->Height(), std::size_t(picture->Stride())};
}

namespace {

// A 2 x 3 transform [a -b tx; b a ty] or a general affine one; identity by default.
struct Motion {
    double m[6] = {1, 0, 0, 0, 1, 0};
    cv::Point2d Apply(cv::Point2d p) const {
        return {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]};
    }
};

int RoundToInt(double value, int fallback) {
    if (!std::isfinite(value)) {
        return fallback;
    }
    return TruncToInt(std::floor(value + 0.5));
}

// The motion of a set of tracks: a similarity fitted with RANSAC when there are enough tracks,
// the median shift for one or two, none otherwise.
std::optional<Motion> FitMotion(const std::vector<cv::Point2f>& from,
                                const std::vector<cv::Point2f>& to, double threshold) {
    if (from.empty()) {
        return std::nullopt;
    }
    if (from.size() >= 3) {
        cv::Mat inliers;
        const cv::Mat fitted =
            cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, threshold, 2000, 0.99, 10);
        if (!fitted.empty()) {
            Motion motion;
            for (int i = 0; i < 6; ++i) {
                motion.m[i] = fitted.at<double>(i / 3, i % 3);
            }
            return motion;
        }
    }
    std::vector<double> dx, dy;
    for (std::size_t i = 0; i < from.size(); ++i) {
        dx.push_back(double(to[i].x) - from[i].x);
        dy.push_back(double(to[i].y) - from[i].y);
    }
    std::nth_element(dx.begin(), dx.begin() + long(dx.size() / 2), dx.end());
    std::nth_element(dy.begin(), dy.begin() + long(dy.size() / 2), dy.end());
    Motion motion;
    motion.m[2] = dx[dx.size() / 2];
    motion.m[5] = dy[dy.size() / 2];
    return motion;
}

// A header over a decoded bitmap's own memory, padding and all: no copy of the colours. Rows
// stay in memory order, bottom row first, so a Mat row index is the record's y and points need
// no flipping on their way in or out.
cv::Mat Wrap(const DecodedImage& picture) {
    return cv::Mat(picture.Height(), picture.Width(), CV_8UC3,
                   const_cast<std::uint8_t*>(picture.Bits()), std::size_t(picture.Stride()));
}

// The grey pyramid of one region of one picture. A run of steps lands on an image and then
// starts from it: the pyramid made of the image a step lands on is mostly the one the next step
// needs of the image it starts from, so it is kept (RoundRegion).
struct Pyramid {
    std::weak_ptr<const DecodedImage> image;  // weak: a dropped image drops no memory of ours
    cv::Rect region;
    int window = 0;
    int levels = 0;
    int built = 0;  // levels actually made above the full-size one
    std::uint64_t used = 0;
    cv::Mat grey;
    std::vector<cv::Mat> levelsMade;
};

// The region grown outwards to a grid of 64-pixel cells (within the image). A contour moving a
// few pixels per image mostly stays within the same cells, so the next step, which starts from
// the image this one lands on, finds that image's pyramid already made; and since the region
// depends only on where the points are, a step gives the same result whether or not it was
// found made. The grid also keeps every pyramid level of two regions of one image on the same
// pixels.
cv::Rect RoundRegion(int left, int bottom, int right, int top, const cv::Rect& image) {
    constexpr int kCell = 64;
    const int x0 = std::max(left, 0) / kCell * kCell, y0 = std::max(bottom, 0) / kCell * kCell;
    const int x1 =
        std::min((std::min(right, image.width) + kCell - 1) / kCell * kCell, image.width);
    const int y1 =
        std::min((std::min(top, image.height) + kCell - 1) / kCell * kCell, image.height);
    return cv::Rect(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
}

// The pyramids kept for the next step, one set per thread: steps may run on several threads
// at once. A step of an object of a few contours reads two pyramids per contour; the ones of
// the image it lands on are the next step's.
struct PyramidCache {
    static constexpr std::size_t kKept = 12;
    std::vector<Pyramid> kept;
    std::uint64_t clock = 0;      // counts the pyramids asked for
    std::uint64_t stepStart = 0;  // the clock when the running step began
    PyramidCache() {
        // Never reallocated: a step holds pointers to two of them at once.
        kept.reserve(kKept);
    }
};

PyramidCache& Cache() {
    thread_local PyramidCache cache;
    return cache;
}

// The pyramid of `region` of `picture`: a kept one when there is one, otherwise one made in the
// place of one that the running step has not used (never in the place of `keep`). Null when
// OpenCV fails.
const Pyramid* PyramidFor(const DecodedImagePtr& picture, const cv::Rect& region, int window,
                          int levels, const Pyramid* keep) {
    PyramidCache& cache = Cache();
    const std::uint64_t now = ++cache.clock;
    for (Pyramid& pyramid : cache.kept) {
        if (pyramid.window == window && pyramid.levels == levels && pyramid.region == region &&
            !pyramid.image.expired() && pyramid.image.lock() == picture) {
            pyramid.used = now;
            return &pyramid;
        }
    }
    // Fresh memory costs far more than filling it (every page is touched for the first time):
    // among the pyramids of earlier steps, one of the same size gives its memory first, then
    // the one unused longest.
    Pyramid* slot = nullptr;
    if (cache.kept.size() < PyramidCache::kKept) {
        slot = &cache.kept.emplace_back();
    } else {
        const auto better = [&](const Pyramid& a, const Pyramid* b) {
            if (b == nullptr) {
                return true;
            }
            const bool aOld = a.used <= cache.stepStart, bOld = b->used <= cache.stepStart;
            if (aOld != bOld) {
                return aOld;
            }
            const bool aSize = a.region.size() == region.size();
            const bool bSize = b->region.size() == region.size();
            if (aOld && aSize != bSize) {
                return aSize;
            }
            return a.used < b->used;
        };
        for (Pyramid& pyramid : cache.kept) {
            if (&pyramid != keep && better(pyramid, slot)) {
                slot = &pyramid;
            }
        }
    }
    slot->image = picture;
    slot->region = region;
    slot->window = window;
    slot->levels = levels;
    slot->used = now;
    try {
        cv::cvtColor(Wrap(*picture)(region), slot->grey, cv::COLOR_BGR2GRAY);
        slot->built = cv::buildOpticalFlowPyramid(slot->grey, slot->levelsMade,
                                                  cv::Size(window, window), levels);
    } catch (const cv::Exception&) {
        slot->image.reset();
        return nullptr;
    }
    return slot;
}

// Lucas-Kanade from `from` to `to` and back again for points [first, last); a track counts
// only when both directions found it, it ends inside the image and the round trip returns
// close to where it began. The grey images and pyramids are made only for the points' region
// and what the flow may reach from it, so a step costs in proportion to the object, not to
// the picture.
void FollowPoints(const DecodedImagePtr& from, const DecodedImagePtr& to,
                  const std::vector<cv::Point2f>& points, std::size_t first, std::size_t last,
                  const TrackOptions& options, std::vector<cv::Point2f>& moved,
                  std::vector<bool>& found, std::vector<double>& roundTrip) {
    if (first >= last || !from || !to || from->Bits() == nullptr || to->Bits() == nullptr ||
        from->Width() != to->Width() || from->Height() != to->Height() || from->Width() <= 0 ||
        from->Height() <= 0) {
        return;
    }
    const int window = std::clamp(options.window, 3, 101);
    const int levels = std::clamp(options.levels, 0, 6);
    float left = points[first].x, right = left, bottom = points[first].y, top = bottom;
    for (std::size_t i = first; i < last; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        bottom = std::min(bottom, points[i].y);
        top = std::max(top, points[i].y);
    }
    // How far the flow may reach: the coarsest level's half window, scaled to full size, plus
    // the window itself at full size.
    const float margin = float((window / 2 + 1) * (1 << levels) + window);
    const cv::Rect image(0, 0, from->Width(), from->Height());
    const double x0 = std::floor(double(left) - margin), y0 = std::floor(double(bottom) - margin);
    const double x1 = std::ceil(double(right) + margin), y1 = std::ceil(double(top) + margin);
    if (x1 <= 0 || y1 <= 0 || x0 >= image.width || y0 >= image.height) {
        return;
    }
    const int rx = int(std::max(x0, 0.0)), ry = int(std::max(y0, 0.0));
    const cv::Rect region = RoundRegion(rx, ry, int(std::min(x1, double(image.width))),
                                        int(std::min(y1, double(image.height))), image);
    if (region.width < 2 || region.height < 2) {
        return;
    }
    const Pyramid* before = PyramidFor(from, region, window, levels, nullptr);
    const Pyramid* after =
        before == nullptr ? nullptr : PyramidFor(to, region, window, levels, before);
    if (before == nullptr || after == nullptr) {
        return;
    }
    const cv::Point2f offset(float(region.x), float(region.y));
    std::vector<cv::Point2f> start, ahead, back;
    for (std::size_t i = first; i < last; ++i) {
        start.push_back(points[i] - offset);
    }
    std::vector<unsigned char> forwardStatus, backStatus;
    try {
        const cv::Size size(window, window);
        const int built = std::min(before->built, after->built);
        // Ten iterations per level, or a step under 0.03 px: the points end on whole pixels and
        // are snapped, so finer convergence buys nothing but time.
        const cv::TermCriteria criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.03);
        cv::calcOpticalFlowPyrLK(before->levelsMade, after->levelsMade, start, ahead, forwardStatus,
                                 cv::noArray(), size, built, criteria);
        cv::calcOpticalFlowPyrLK(after->levelsMade, before->levelsMade, ahead, back, backStatus,
                                 cv::noArray(), size, built, criteria);
    } catch (const cv::Exception&) {
        return;
    }
    for (std::size_t k = 0; k < start.size(); ++k) {
        const cv::Point2f p = ahead[k] + offset;
        const bool inside =
            p.x >= 0 && p.y >= 0 && p.x <= float(image.width - 1) && p.y <= float(image.height - 1);
        const double bx = double(back[k].x) - start[k].x, by = double(back[k].y) - start[k].y;
        if (forwardStatus[k] != 0 && backStatus[k] != 0 && inside) {
            roundTrip[first + k] = std::hypot(bx, by);
        }
        if (forwardStatus[k] != 0 && backStatus[k] != 0 && inside &&
            bx * bx + by * by <= options.maxRoundTrip * options.maxRoundTrip) {
            moved[first + k] = p;
            found[first + k] = true;
        }
    }
}

// Even-odd test of a position against the object's contours taken as closed polygons: close
// enough to the mask's rule to tell the object's side of an edge from the other.
bool InsidePolygons(const SegObject& object, double x, double y) {
    bool inside = false;
    for (const Contour& contour : object.contours) {
        const auto& pts = contour.points;
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const double xi = pts[i].x, yi = pts[i].y, xj = pts[j].x, yj = pts[j].y;
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
                inside = !inside;
            }
        }
    }
    return inside;
}

// Direction of the contour at point i of a closed contour, from its two neighbours.
cv::Point2d Tangent(const std::vector<cv::Point2d>& ring, std::size_t i) {
    const std::size_t n = ring.size();
    const cv::Point2d d = ring[(i + 1) % n] - ring[(i + n - 1) % n];
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    return length > 0 ? d / length : cv::Point2d(0, 0);
}

// Where the flow of a contour point is measured: a few pixels inside the object, so that the
// window sees what moves with the object rather than the background behind its edge. Points
// where the object's side cannot be told (a contour of two points, a sliver) are measured on
// the edge itself.
std::vector<cv::Point2d> ProbePoints(const SegObject& object, const Contour& contour,
                                     double depth) {
    std::vector<cv::Point2d> ring;
    for (const ContourPoint& p : contour.points) {
        ring.emplace_back(p.x, p.y);
    }
    std::vector<cv::Point2d> probes = ring;
    if (ring.size() < 3) {
        return probes;
    }
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const cv::Point2d t = Tangent(ring, i);
        const cv::Point2d normal(-t.y, t.x);
        const cv::Point2d p = ring[i];
        const bool left = InsidePolygons(object, p.x + 2 * normal.x, p.y + 2 * normal.y);
        const bool right = InsidePolygons(object, p.x - 2 * normal.x, p.y - 2 * normal.y);
        if (left == right) {
            continue;
        }
        const cv::Point2d inward = left ? normal : -normal;
        for (double d = depth; d >= 2; d -= 2) {
            if (InsidePolygons(object, p.x + d * inward.x, p.y + d * inward.y)) {
                probes[i] = p + d * inward;
                break;
            }
        }
    }
    return probes;
}

// The points of a closed contour whose displacement lies farther than `limit` from the median
// displacement of their `reach` neighbours on either side, with that median; none when the
// contour is too short to have such neighbours.
struct Unlike {
    std::size_t index;
    cv::Point2d median;
};
std::vector<Unlike> UnlikeTheirNeighbours(const std::vector<cv::Point2d>& moves, std::size_t reach,
                                          double limit) {
    std::vector<Unlike> unlike;
    const std::size_t n = moves.size();
    if (n < 2 * reach + 1) {
        return unlike;
    }
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < n; ++i) {
        xs.clear();
        ys.clear();
        for (std::size_t k = 1; k <= reach; ++k) {
            for (const std::size_t j : {(i + k) % n, (i + n - k) % n}) {
                xs.push_back(moves[j].x);
                ys.push_back(moves[j].y);
            }
        }
        std::sort(xs.begin(), xs.end());
        std::sort(ys.begin(), ys.end());
        const cv::Point2d median((xs[reach - 1] + xs[reach]) / 2, (ys[reach - 1] + ys[reach]) / 2);
        const cv::Point2d off = moves[i] - median;
        if (off.x * off.x + off.y * off.y > limit * limit) {
            unlike.push_back({i, median});
        }
    }
    return unlike;
}

// A track that disagrees with its neighbours along the contour, typically a window that caught
// the background behind the edge, takes their median motion instead: neighbours 10 pixels apart
// move alike even on a bending finger, and a point left behind on the background would never
// come back (it is then too far from the edge for snapping to find it).
void RejectStrayTracks(const std::vector<cv::Point2d>& before, std::vector<cv::Point2d>& after,
                       double maxDeviation, TrackResult& result) {
    std::vector<cv::Point2d> shift(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        shift[i] = after[i] - before[i];
    }
    // All medians come from the shifts as tracked, before any point is corrected.
    for (const Unlike& stray : UnlikeTheirNeighbours(shift, 3, maxDeviation)) {
        after[stray.index] = before[stray.index] + stray.median;
        ++result.strayPoints;
    }
}

// A snap that moved its point far unlike its neighbours' snaps, by more than a quarter of the
// search line, found another edge than theirs: most often the next finger's across a narrow
// gap, or a line of the texture. The flow carried that neighbourhood alike, so the point
// keeps the place the flow gave it; otherwise it would follow the other finger from then on.
void UndoStraySnaps(const std::vector<ContourPoint>& placed, Contour& contour,
                    const SnapParameters& snap, TrackResult& result) {
    std::vector<cv::Point2d> moves(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        moves[i] = cv::Point2d(double(contour.points[i].x) - placed[i].x,
                               double(contour.points[i].y) - placed[i].y);
    }
    for (const Unlike& stray : UnlikeTheirNeighbours(moves, 2, snap.length / 4.0)) {
        contour.points[stray.index].x = placed[stray.index].x;
        contour.points[stray.index].y = placed[stray.index].y;
        ++result.unsnappedPoints;
    }
}

// Twice the signed area of a closed polygon: its sign tells the direction it runs round.
double SignedArea(const std::vector<ContourPoint>& ring) {
    double area = 0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        area += double(ring[j].x) * ring[i].y - double(ring[i].x) * ring[j].y;
    }
    return area;
}

// Mask IoU of two closed polygons, on the pixels of their joint bounding box.
double PolygonIoU(const std::vector<ContourPoint>& a, const std::vector<ContourPoint>& b) {
    int x0 = a[0].x, x1 = x0, y0 = a[0].y, y1 = y0;
    for (const auto* ring : {&a, &b}) {
        for (const ContourPoint& p : *ring) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    const auto fill = [&](const std::vector<ContourPoint>& ring) {
        cv::Mat mask = cv::Mat::zeros(y1 - y0 + 1, x1 - x0 + 1, CV_8UC1);
        std::vector<cv::Point> poly;
        for (const ContourPoint& p : ring) {
            poly.emplace_back(p.x - x0, p.y - y0);
        }
        cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(255));
        return mask;
    };
    const cv::Mat ma = fill(a), mb = fill(b);
    const double either = cv::countNonZero(ma | mb);
    return either > 0 ? cv::countNonZero(ma & mb) / either : 0.0;
}

// How far the object's colour lies from its surroundings' along a closed contour: the mean
// chroma (red - green, blue - green) a few pixels inside against a few pixels outside, as the
// length of their difference in 8-bit levels. Zero on a grey picture.
double ColourContrast(const std::vector<ContourPoint>& ring, const DecodedImage& picture) {
    const std::size_t n = ring.size();
    const bool counterClockwise = SignedArea(ring) > 0;
    const cv::Mat bgr = Wrap(picture);
    double inside[2] = {0, 0}, outside[2] = {0, 0};
    int count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ContourPoint& a = ring[(i + n - 1) % n];
        const ContourPoint& b = ring[(i + 1) % n];
        const double tx = b.x - a.x, ty = b.y - a.y, length = std::hypot(tx, ty);
        if (length == 0) {
            continue;
        }
        // The left of the direction of travel is inside a counter-clockwise ring.
        const double sign = counterClockwise ? 1.0 : -1.0;
        const double nx = -ty / length * sign, ny = tx / length * sign;
        const int xi = int(std::lround(ring[i].x + 4 * nx)), yi = int(std::lround(ring[i].y + 4 * ny));
        const int xo = int(std::lround(ring[i].x - 4 * nx)), yo = int(std::lround(ring[i].y - 4 * ny));
        if (std::min({xi, xo, yi, yo}) < 0 || std::max(xi, xo) >= bgr.cols ||
            std::max(yi, yo) >= bgr.rows) {
            continue;
        }
        const cv::Vec3b in = bgr.at<cv::Vec3b>(yi, xi), out = bgr.at<cv::Vec3b>(yo, xo);
        inside[0] += double(in[2]) - in[1];
        inside[1] += double(in[0]) - in[1];
        outside[0] += double(out[2]) - out[1];
        outside[1] += double(out[0]) - out[1];
        ++count;
    }
    if (count == 0) {
        return 0;
    }
    return std::hypot((inside[0] - outside[0]) / count, (inside[1] - outside[1]) / count);
}

// Indexes into a sequence of the longest run that never decreases (the first element always in).
std::vector<bool> NonDecreasing(const std::vector<std::size_t>& values) {
    const std::size_t n = values.size();
    std::vector<std::size_t> tails;  // index of the smallest tail of each run length
    std::vector<long> previous(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = std::upper_bound(tails.begin(), tails.end(), values[i],
                                         [&](std::size_t v, std::size_t t) { return v < values[t]; });
        if (at != tails.begin()) {
            previous[i] = long(*(at - 1));
        }
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<bool> kept(n, false);
    for (long i = tails.empty() ? -1 : long(tails.back()); i >= 0; i = previous[std::size_t(i)]) {
        kept[std::size_t(i)] = true;
    }
    return kept;
}

// The contour's points, as the flow carried them, moved onto the outline found by segmenting
// the new image from the box around them. Flow alone lets points slide along the outline and
// lose the fingertips, and on textured ground its windows catch the background; the segmented
// outline holds the shape, and the points keep their order and their spacing along it: each goes
// to the nearest place on the outline, a point out of order goes between its neighbours, a gap
// the outline opened (a finger stretched) gets points at the contour's own spacing and points
// the outline crowded together (a finger bent in) are thinned, main points always kept.
// Only where the object's colour differs from its surroundings' (ColourContrast at least
// `minContrast`): grabCut tells them apart by colour, and on a grey picture of textured skin on
// textured ground it cuts fingers off that the flow follows well.
// False, with the contour untouched, when the outline found disagrees with where the flow put
// the contour (nothing found, or a mask IoU under `minAgreement`).
bool PlaceOnSegmentedOutline(Contour& contour, double spacing, const DecodedImage& picture,
                             const TrackOptions& options) {
    std::vector<ContourPoint>& points = contour.points;
    const std::size_t n = points.size();
    if (n < 3) {
        return false;
    }
    if (ColourContrast(points, picture) < options.minColourContrast) {
        return false;
    }
    int x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const ContourPoint& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // A large object needs no full-size segmentation: its fine cut is reduced to at most 384
    // pixels on its longer side, which keeps a step's cost bounded on large pictures (the
    // sample's hand, about 300 pixels, stays full size). A fine cut of 520 x 520 pixels took
    // 180 ms, nine times one of 274 x 307, although both had about 13,000 pixels to decide.
    constexpr std::int64_t kFullSize = 384;
    const std::int64_t longer = std::max(std::int64_t(x1) - x0, std::int64_t(y1) - y0);
    const int fine = int(std::clamp<std::int64_t>((longer + kFullSize - 1) / kFullSize, 1, 16));
    std::vector<ContourPoint> outline =
        SegmentAround(picture, points, int(std::lround(options.boxMargin)), options.segmentBand,
                      fine, options.segmentReduce);
    const std::size_t m = outline.size();
    if (m < 3 * n / 2 || PolygonIoU(points, outline) < options.minAgreement) {
        return false;
    }
    if ((SignedArea(outline) > 0) != (SignedArea(points) > 0)) {
        std::reverse(outline.begin(), outline.end());
    }
    std::vector<double> along(m + 1, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        const ContourPoint& a = outline[i];
        const ContourPoint& b = outline[(i + 1) % m];
        along[i + 1] = along[i] + std::hypot(double(b.x - a.x), double(b.y - a.y));
    }
    const double length = along[m];
    // The nearest outline pixel of each point; the surest one (the nearest of all) is where
    // the order along the outline starts.
    std::vector<std::size_t> nearest(n);
    std::size_t origin = 0;
    double originDistance = 1e300;
    for (std::size_t i = 0; i < n; ++i) {
        double best = 1e300;
        for (std::size_t j = 0; j < m; ++j) {
            const double dx = outline[j].x - points[i].x, dy = outline[j].y - points[i].y;
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                nearest[i] = j;
            }
        }
        if (best < originDistance) {
            originDistance = best;
            origin = i;
        }
    }
    // Arc positions from the origin, in the contour's order starting there.
    std::vector<std::size_t> index(n);
    std::vector<double> at(n);
    for (std::size_t k = 0; k < n; ++k) {
        index[k] = (nearest[(origin + k) % n] + m - nearest[origin]) % m;
    }
    const std::vector<bool> kept = NonDecreasing(index);
    for (std::size_t k = 0; k < n; ++k) {
        if (kept[k]) {
            at[k] = along[index[k]];
        }
    }
    for (std::size_t k = 0; k < n;) {
        if (kept[k]) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < n && !kept[end]) {
            ++end;
        }
        const double from = at[k - 1];  // k > 0: the origin is always kept
        const double to = end < n ? at[end] : length;
        for (std::size_t i = k; i < end; ++i) {
            at[i] = from + (to - from) * double(i - k + 1) / double(end - k + 1);
        }
        k = end;
    }
    const auto pointAt = [&](double position) {
        position = std::fmod(position, length);
        const auto it = std::upper_bound(along.begin(), along.end(), position);
        const std::size_t j = std::size_t(std::max<long>(long(it - along.begin()) - 1, 0)) % m;
        return outline[j];
    };
    std::vector<ContourPoint> placed;
    placed.reserve(n + n / 2);
    std::size_t first = 0;  // where the contour's own first point lands: it stays first
    for (std::size_t k = 0; k < n; ++k) {
        if ((origin + k) % n == 0) {
            first = placed.size();
        }
        const ContourPoint& original = points[(origin + k) % n];
        const double here = at[k];
        const double next = k + 1 < n ? at[k + 1] : length + at[0];
        ContourPoint p = pointAt(here);
        p.mainMark = original.mainMark;
        placed.push_back(p);
        const double gap = next - here;
        if (gap > 1.8 * spacing) {
            const int extra = int(std::lround(gap / spacing)) - 1;
            for (int e = 1; e <= extra; ++e) {
                ContourPoint q = pointAt(here + gap * e / (extra + 1));
                q.mainMark = 0;
                placed.push_back(q);
            }
        }
    }
    std::rotate(placed.begin(), placed.begin() + long(first), placed.end());
    // Thinning: a point closer than half the spacing to the one kept before it goes,
    // unless it is a main point.
    std::vector<ContourPoint> thinned;
    thinned.reserve(placed.size());
    for (const ContourPoint& p : placed) {
        if (!thinned.empty() && p.mainMark == 0 &&
            std::hypot(double(p.x - thinned.back().x), double(p.y - thinned.back().y)) <
                spacing / 2) {
            continue;
        }
        thinned.push_back(p);
    }
    if (thinned.size() < 3) {
        return false;
    }
    points = std::move(thinned);
    return true;
}

// The median distance between neighbouring points of a closed contour: the spacing its author
// placed them at.
double MedianSpacing(const Contour& contour) {
    const auto& p = contour.points;
    std::vector<double> gaps;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const ContourPoint& a = p[i];
        const ContourPoint& b = p[(i + 1) % p.size()];
        gaps.push_back(std::hypot(double(b.x - a.x), double(b.y - a.y)));
    }
    if (gaps.empty()) {
        return 10.0;
    }
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

}  // namespace

bool TrackWatch::Lost(const TrackResult& step) {
    // The run's own figure; a run's first step has none yet and meets the floor alone.
    double limit = kFloor;
    if (!roundTrips_.empty()) {
        std::vector<double> earlier = roundTrips_;
        std::nth_element(earlier.begin(), earlier.begin() + long(earlier.size() / 2), earlier.end());
        limit = std::max(limit, kFactor * earlier[earlier.size() / 2]);
    }
    if (step.lost || !(step.roundTrip <= limit)) {
        return true;
    }
    roundTrips_.push_back(step.roundTrip);
    return false;
}

std::string TrackStoppedMessage(const std::string& imageName) {
    return "Track stopped at " + imageName + ": the outline could not be followed.";
}

TrackResult TrackObject(const SegObject& object, const FingerSet* fingers, const TrackImage& from,
                        const TrackImage& to, int toIndex, const TrackOptions& options) {
    TrackResult result;
    result.object.imageIndex = toIndex;
    Cache().stepStart = Cache().clock;
    result.object.contours = object.contours;

    // The probe of every contour point in contour order, then every set tip.
    std::vector<std::vector<cv::Point2d>> probes;
    std::vector<cv::Point2f> points;
    for (const Contour& contour : object.contours) {
        probes.push_back(ProbePoints(object, contour, options.probeDepth));
        for (const cv::Point2d& p : probes.back()) {
            points.emplace_back(float(p.x), float(p.y));
        }
    }
    const std::size_t contourPoints = points.size();
    if (fingers != nullptr) {
        for (const FingerTip& tip : fingers->tips) {
            if (tip.IsSet()) {
                points.emplace_back(float(tip.x), float(tip.y));
            }
        }
    }
    // Each contour in its own region, and the tips in theirs: parts of an object far apart
    // need no grey image of what lies between them.
    std::vector<cv::Point2f> moved = points;
    std::vector<bool> found(points.size(), false);
    // A point the flow could not follow either way counts as an endless round trip.
    std::vector<double> roundTrip(points.size(), std::numeric_limits<double>::infinity());
    {
        std::size_t begin = 0;
        for (const auto& ring : probes) {
            FollowPoints(from.Picture(), to.Picture(), points, begin, begin + ring.size(), options,
                         moved, found, roundTrip);
            begin += ring.size();
        }
        FollowPoints(from.Picture(), to.Picture(), points, begin, points.size(), options, moved,
                     found, roundTrip);
    }
    {
        // Over the points the flow went both ways for: where it could not (a flat patch, the
        // picture's edge) the flow found nothing to judge by, and a square of four points with
        // two off a video frame's edge is not lost. Too few of them and the step has nothing
        // to show for itself.
        std::vector<double> errors;
        for (std::size_t i = 0; i < contourPoints; ++i) {
            if (std::isfinite(roundTrip[i])) {
                errors.push_back(roundTrip[i]);
            }
        }
        if (contourPoints > 0 && 4 * errors.size() < contourPoints) {
            result.roundTrip = std::numeric_limits<double>::infinity();
        } else if (!errors.empty()) {
            std::nth_element(errors.begin(), errors.begin() + long(errors.size() / 2),
                             errors.end());
            result.roundTrip = errors[errors.size() / 2];
        }
    }
    for (bool f : found) {
        ++(f ? result.trackedPoints : result.lostPoints);
    }

    // The whole object's motion: for tips and for contours with too few tracks of their own.
    std::vector<cv::Point2f> objectFrom, objectTo;
    for (std::size_t i = 0; i < contourPoints; ++i) {
        if (found[i]) {
            objectFrom.push_back(points[i]);
            objectTo.push_back(moved[i]);
        }
    }
    const Motion objectMotion =
        FitMotion(objectFrom, objectTo, options.ransacThreshold).value_or(Motion{});

    std::size_t next = 0;
    for (std::size_t c = 0; c < result.object.contours.size(); ++c) {
        Contour& contour = result.object.contours[c];
        const std::size_t first = next;
        const std::size_t n = contour.points.size();
        next += n;
        std::vector<cv::Point2f> contourFrom, contourTo;
        for (std::size_t i = first; i < next; ++i) {
            if (found[i]) {
                contourFrom.push_back(points[i]);
                contourTo.push_back(moved[i]);
            }
        }
        const Motion motion =
            contourFrom.size() >= 3
                ? FitMotion(contourFrom, contourTo, options.ransacThreshold).value_or(objectMotion)
                : objectMotion;
        // The probes' new places: followed, or carried by the contour's motion when lost.
        const std::vector<cv::Point2d>& before = probes[c];
        std::vector<cv::Point2d> after(n);
        for (std::size_t i = 0; i < n; ++i) {
            after[i] = found[first + i] ? cv::Point2d(moved[first + i]) : motion.Apply(before[i]);
        }
        RejectStrayTracks(before, after, options.maxDeviation, result);
        // Each point keeps its offset from its probe, turned as the contour turned there.
        for (std::size_t i = 0; i < n; ++i) {
            ContourPoint& p = contour.points[i];
            cv::Point2d offset(p.x - before[i].x, p.y - before[i].y);
            if (n >= 3) {
                const cv::Point2d t0 = Tangent(before, i);
                const cv::Point2d t1 = Tangent(after, i);
                const double cosine = t0.x * t1.x + t0.y * t1.y;
                const double sine = t0.x * t1.y - t0.y * t1.x;
                offset = {cosine * offset.x - sine * offset.y, sine * offset.x + cosine * offset.y};
            }
            p.x = RoundToInt(after[i].x + offset.x, p.x);
            p.y = RoundToInt(after[i].y + offset.y, p.y);
        }
        if (options.resegment && !contour.inner && n >= 3 && to.Picture() &&
            PlaceOnSegmentedOutline(contour,
                                    std::clamp(MedianSpacing(object.contours[c]), 3.0, 60.0),
                                    *to.Picture(), options)) {
            ++result.resegmentedContours;
        } else {
            // One pass in order, each point's tangent seeing its predecessor already moved: FIT.
            const std::vector<ContourPoint> placed = contour.points;
            for (std::size_t i = 0; i < n; ++i) {
                SnapPointToEdge(contour, int(i), to.Pixels(), options.snap);
            }
            UndoStraySnaps(placed, contour, options.snap, result);
        }
        // A contour that crosses itself has lost the outline: whatever follows from it is a
        // tangle.
        if (SelfCrossing(contour)) {
            result.lost = true;
        }
    }

    // Most points lost by the flow (their round trips did not come back) and no segmented
    // outline to hold the contours: what is left is a guess.
    if (result.resegmentedContours == 0 && result.lostPoints > result.trackedPoints) {
        result.lost = true;
    }

    if (fingers != nullptr) {
        FingerSet carried = *fingers;
        carried.imageIndex = toIndex;
        for (FingerTip& tip : carried.tips) {
            if (tip.IsSet()) {
                const std::size_t i = next++;
                const cv::Point2d p = found[i] ? cv::Point2d(moved[i])
                                               : objectMotion.Apply(cv::Point2d(tip.x, tip.y));
                tip.x = RoundToInt(p.x, tip.x);
                tip.y = RoundToInt(p.y, tip.y);
                // A tip carried to x = -1 would read as unset; it is off the image either way.
                if (tip.x == -1) {
                    tip.x = -2;
                }
            }
        }
        result.fingers = carried;
    }
    return result;
}

}  // namespace tavlo
