#include "tracking/BoxOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace tavlo {

namespace {

// A header over the decoded bitmap's own memory; rows stay bottom-up, so a row index is the
// record's y and points need no flipping.
cv::Mat WrapPicture(const DecodedImage& picture) {
    return cv::Mat(picture.Height(), picture.Width(), CV_8UC3,
                   const_cast<std::uint8_t*>(picture.Bits()), std::size_t(picture.Stride()));
}

// The object grabCut finds in `small` from the rectangle `inside` (in `small`'s pixels), as a
// mask (255 in the object), with its colour models left in `background` and `foreground`;
// empty when the rectangle is too small to cut from.
cv::Mat CutFromRect(const cv::Mat& small, const cv::Rect& inside, cv::Mat& background,
                    cv::Mat& foreground) {
    // grabCut takes everything outside the rectangle for background; a rectangle touching the
    // edge on every side would leave it none.
    const cv::Rect rect = inside & cv::Rect(1, 1, small.cols - 2, small.rows - 2);
    if (rect.width < 4 || rect.height < 4) {
        return {};
    }
    cv::Mat mask;
    // grabCut starts its colour models by k-means seeded from the thread's random generator:
    // seeded here, the same box on the same picture gives the same outline whatever ran
    // before.
    cv::theRNG() = cv::RNG(0x7461766c6fULL);
    cv::grabCut(small, mask, rect, background, foreground, 2, cv::GC_INIT_WITH_RECT);
    return (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
}

// The outline of the object marked non-zero in `object`, a mask of the crop `crop` of the
// picture, perhaps at a reduced size: every boundary pixel in picture coordinates. `object`
// is consumed.
std::vector<ContourPoint> OutlineOfMask(cv::Mat object, const cv::Rect& crop) {
    cv::Mat full = object;
    if (object.size() != crop.size()) {
        // Back to full resolution through a smooth edge, so that the outline does not step
        // in pairs of pixels.
        cv::resize(object, full, crop.size(), 0, 0, cv::INTER_LINEAR);
        full = full > 127;
    }
    // Without spurs and necks one pixel wide: the boundary would run out along them and back
    // over the same pixels, and points placed on both sides would touch.
    cv::morphologyEx(full, full, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    std::vector<ContourPoint> dense = LargestOutline(full.data, full.cols, full.rows);
    for (ContourPoint& p : dense) {
        p.x += crop.x;
        p.y += crop.y;
    }
    return dense;
}

}  // namespace

std::vector<ContourPoint> SegmentBox(const DecodedImage& picture, const PixelBox& box, int reduce) {
    const int f = std::clamp(reduce, 1, 4);
    if (picture.Bits() == nullptr || picture.Width() < 16 || picture.Height() < 16) {
        return {};
    }
    const cv::Rect image(0, 0, picture.Width(), picture.Height());
    // In 64 bits: a box from the command line may lie anywhere, up to the largest int.
    const auto clampTo = [](std::int64_t v, int limit) {
        return int(std::clamp<std::int64_t>(v, 0, limit));
    };
    const int left = clampTo(std::min(box.x0, box.x1), image.width);
    const int right = clampTo(std::int64_t(std::max(box.x0, box.x1)) + 1, image.width);
    const int bottom = clampTo(std::min(box.y0, box.y1), image.height);
    const int top = clampTo(std::int64_t(std::max(box.y0, box.y1)) + 1, image.height);
    const cv::Rect inner(left, bottom, right - left, top - bottom);
    if (inner.width < 8 || inner.height < 8) {
        return {};
    }
    // The colour models need background around the box: a margin of it, within the picture.
    const int margin = std::max(16, std::max(inner.width, inner.height) / 8);
    const cv::Rect crop = cv::Rect(inner.x - margin, inner.y - margin, inner.width + 2 * margin,
                                   inner.height + 2 * margin) &
                          image;
    try {
        cv::Mat small;
        cv::resize(WrapPicture(picture)(crop), small,
                   cv::Size((crop.width + f - 1) / f, (crop.height + f - 1) / f), 0, 0,
                   cv::INTER_AREA);
        cv::Mat background, foreground;
        cv::Mat object = CutFromRect(small,
                                     cv::Rect((inner.x - crop.x) / f, (inner.y - crop.y) / f,
                                              inner.width / f, inner.height / f),
                                     background, foreground);
        if (object.empty()) {
            return {};
        }
        return OutlineOfMask(std::move(object), crop);
    } catch (const cv::Exception&) {
        return {};
    }
}

std::vector<ContourPoint> SegmentAround(const DecodedImage& picture,
                                        const std::vector<ContourPoint>& ring, int margin, int band,
                                        int fine, int coarse) {
    const int g = std::clamp(fine, 1, 16);
    const int f = std::clamp(coarse, 1, 8);
    band = std::clamp(band, 1, 64);
    margin = std::clamp(margin, 0, 1 << 16);
    if (picture.Bits() == nullptr || picture.Width() < 16 || picture.Height() < 16 ||
        ring.size() < 3) {
        return {};
    }
    std::int64_t left = ring[0].x, right = left, bottom = ring[0].y, top = bottom;
    for (const ContourPoint& p : ring) {
        left = std::min<std::int64_t>(left, p.x);
        right = std::max<std::int64_t>(right, p.x);
        bottom = std::min<std::int64_t>(bottom, p.y);
        top = std::max<std::int64_t>(top, p.y);
    }
    const cv::Rect image(0, 0, picture.Width(), picture.Height());
    const auto clampTo = [](std::int64_t v, int limit) {
        return int(std::clamp<std::int64_t>(v, 0, limit));
    };
    const cv::Rect inner(clampTo(left - margin, image.width),
                         clampTo(bottom - margin, image.height), 0, 0);
    const cv::Rect box(inner.x, inner.y, clampTo(right + margin + 1, image.width) - inner.x,
                       clampTo(top + margin + 1, image.height) - inner.y);
    if (box.width < 8 * g * f || box.height < 8 * g * f) {
        return {};
    }
    // Background round the box for the colour models, as SegmentBox keeps.
    const int rim = std::max(16, std::max(box.width, box.height) / 8);
    const cv::Rect crop =
        cv::Rect(box.x - rim, box.y - rim, box.width + 2 * rim, box.height + 2 * rim) & image;
    try {
        // The picture as the fine cut sees it: full size unless the object is large.
        cv::Mat colours = WrapPicture(picture)(crop);
        if (g != 1) {
            cv::resize(colours, colours,
                       cv::Size((crop.width + g - 1) / g, (crop.height + g - 1) / g), 0, 0,
                       cv::INTER_AREA);
        }
        // The coarse cut, from the box: it finds the object wherever the flow left the ring.
        cv::Mat small;
        cv::resize(colours, small, cv::Size((colours.cols + f - 1) / f, (colours.rows + f - 1) / f),
                   0, 0, cv::INTER_AREA);
        const int scale = g * f;
        cv::Mat background, foreground;
        const cv::Mat object =
            CutFromRect(small,
                        cv::Rect((box.x - crop.x) / scale, (box.y - crop.y) / scale,
                                 box.width / scale, box.height / scale),
                        background, foreground);
        if (object.empty()) {
            return {};
        }
        cv::Mat found;
        cv::resize(object, found, colours.size(), 0, 0, cv::INTER_LINEAR);
        found = found > 127;
        // The fine cut, in a band round the coarse outline. The carried ring kept the gaps
        // between fingers that the coarse cut closes, so only what lies deep inside both is
        // sure to be the object; the coarse cut's colour models serve again (no new k-means),
        // and one pass settles a band this narrow.
        cv::Mat carried = cv::Mat::zeros(colours.size(), CV_8UC1);
        std::vector<cv::Point> polygon;
        polygon.reserve(ring.size());
        // In 1/16 pixels, so that a reduced ring keeps its shape.
        for (const ContourPoint& p : ring) {
            polygon.emplace_back(int((std::int64_t(p.x - crop.x) * 16 + 8) / g) - 8,
                                 int((std::int64_t(p.y - crop.y) * 16 + 8) / g) - 8);
        }
        cv::fillPoly(carried, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255),
                     cv::LINE_8, 4);
        const cv::Mat disc =
            cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * band + 1, 2 * band + 1));
        cv::Mat sure, near;
        cv::erode(found & carried, sure, disc);
        cv::dilate(found, near, disc);
        if (cv::countNonZero(near) == 0) {
            return {};
        }
        // The band and a rim of sure background round it are all the fine cut needs.
        const cv::Rect reach = cv::Rect(cv::boundingRect(near).tl() - cv::Point(2, 2),
                                        cv::boundingRect(near).br() + cv::Point(2, 2)) &
                               cv::Rect(cv::Point(), colours.size());
        cv::Mat labels(reach.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
        labels.setTo(cv::GC_PR_BGD, near(reach));
        labels.setTo(cv::GC_PR_FGD, found(reach));
        labels.setTo(cv::GC_FGD, sure(reach));
        cv::grabCut(colours(reach), labels, cv::Rect(), background, foreground, 1, cv::GC_EVAL);
        found.setTo(0);
        found(reach).setTo(255, (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD));
        return OutlineOfMask(found, crop);
    } catch (const cv::Exception&) {
        return {};
    }
}

std::vector<ContourPoint> LargestOutline(const std::uint8_t* mask, int width, int height) {
    if (mask == nullptr || width <= 0 || height <= 0) {
        return {};
    }
    std::vector<std::vector<cv::Point>> found;
    try {
        const cv::Mat full(height, width, CV_8UC1, const_cast<std::uint8_t*>(mask));
        // The outer boundaries of the parts are the contours at the top of a two-level
        // hierarchy (a part inside another's hole is at the top as well). Most masks hold a
        // single part, whose outer boundary is then the outline: labelling the parts to find
        // the largest took a tenth of a Track step at 2048 x 2048.
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(full, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        std::vector<std::size_t> tops;
        for (std::size_t i = 0; i < hierarchy.size(); ++i) {
            if (hierarchy[i][3] < 0) {
                tops.push_back(i);
            }
        }
        if (tops.size() == 1) {
            found.push_back(std::move(contours[tops[0]]));
        } else if (tops.size() > 1) {
            // The largest part by its pixels, holes not counted.
            cv::Mat labels, stats, centroids;
            const int parts =
                cv::connectedComponentsWithStats(full != 0, labels, stats, centroids, 8);
            int largest = 0;
            for (int label = 1; label < parts; ++label) {
                if (largest == 0 || stats.at<int>(label, cv::CC_STAT_AREA) >
                                        stats.at<int>(largest, cv::CC_STAT_AREA)) {
                    largest = label;
                }
            }
            if (largest != 0) {
                const cv::Mat part = labels == largest;
                cv::findContours(part, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
            }
        }
    } catch (const cv::Exception&) {
        return {};
    }
    const std::vector<cv::Point>* outline = nullptr;
    for (const auto& candidate : found) {
        if (outline == nullptr || candidate.size() > outline->size()) {
            outline = &candidate;
        }
    }
    std::vector<ContourPoint> dense;
    if (outline == nullptr || outline->size() < 3) {
        return dense;
    }
    dense.reserve(outline->size());
    for (const cv::Point& p : *outline) {
        dense.push_back({p.x, p.y, 0});
    }
    return dense;
}

Contour SpaceOutline(const std::vector<ContourPoint>& dense, double spacing) {
    Contour contour;
    contour.inner = false;
    const std::size_t n = dense.size();
    if (n < 3 || !(spacing > 0)) {
        return contour;
    }
    std::vector<double> along(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const ContourPoint& a = dense[i];
        const ContourPoint& b = dense[(i + 1) % n];
        along[i + 1] = along[i] + std::hypot(double(b.x - a.x), double(b.y - a.y));
    }
    const double length = along[n];
    const auto count = std::size_t(std::lround(length / spacing));
    if (count < 3) {
        return contour;
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double at = length * double(i) / double(count);
        while (k + 1 < n && along[k + 1] <= at) {
            ++k;
        }
        contour.points.push_back({dense[k].x, dense[k].y, 0});
    }
    return contour;
}

void SnapNear(Contour& contour, const SnapPixels& pixels, const SnapParameters& snap,
              double limit) {
    if (pixels.bgr == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < contour.points.size(); ++i) {
        const ContourPoint before = contour.points[i];
        SnapPointToEdge(contour, int(i), pixels, snap);
        const ContourPoint& after = contour.points[i];
        if (std::hypot(double(after.x - before.x), double(after.y - before.y)) >= limit) {
            contour.points[i] = before;
        }
    }
}

bool SelfCrossing(const Contour& contour) {
    const auto& p = contour.points;
    const std::size_t n = p.size();
    if (n < 4) {
        return false;
    }
    const auto cross = [](const ContourPoint& o, const ContourPoint& a, const ContourPoint& b) {
        return std::int64_t(a.x - o.x) * (b.y - o.y) - std::int64_t(a.y - o.y) * (b.x - o.x);
    };
    const auto sign = [](std::int64_t v) { return (v > 0) - (v < 0); };
    const auto onSegment = [](const ContourPoint& a, const ContourPoint& b, const ContourPoint& q) {
        return std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) &&
               std::min(a.y, b.y) <= q.y && q.y <= std::max(a.y, b.y);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const ContourPoint& a = p[i];
        const ContourPoint& b = p[(i + 1) % n];
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) {
                continue;  // the closing edge shares point 0
            }
            const ContourPoint& c = p[j];
            const ContourPoint& d = p[(j + 1) % n];
            const int d1 = sign(cross(c, d, a)), d2 = sign(cross(c, d, b));
            const int d3 = sign(cross(a, b, c)), d4 = sign(cross(a, b, d));
            if (d1 * d2 < 0 && d3 * d4 < 0) {
                return true;
            }
            if ((d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) ||
                (d3 == 0 && onSegment(a, b, c)) || (d4 == 0 && onSegment(a, b, d))) {
                return true;
            }
        }
    }
    return false;
}

namespace {

// The point of the closed polyline `ring` nearest to `p`.
cv::Point2d NearestOnRing(const std::vector<ContourPoint>& ring, cv::Point2d p) {
    cv::Point2d best(ring[0].x, ring[0].y);
    double bestDistance = 1e300;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const cv::Point2d a(ring[i].x, ring[i].y);
        const cv::Point2d b(ring[(i + 1) % ring.size()].x, ring[(i + 1) % ring.size()].y);
        const cv::Point2d ab = b - a;
        const double span = ab.dot(ab);
        const double t = span > 0 ? std::clamp((p - a).dot(ab) / span, 0.0, 1.0) : 0.0;
        const cv::Point2d q = a + t * ab;
        const double d = (q - p).dot(q - p);
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    }
    return best;
}

}  // namespace

SegObject BlendTracked(const SegObject& forward, const SegObject& backward, double weight) {
    weight = std::clamp(weight, 0.0, 1.0);
    const SegObject& nearer = weight < 0.5 ? forward : backward;
    const SegObject& farther = weight < 0.5 ? backward : forward;
    const double share = std::min(weight, 1 - weight);  // the farther run's part
    SegObject blended = nearer;
    if (forward.contours.size() != backward.contours.size()) {
        return blended;
    }
    for (std::size_t c = 0; c < nearer.contours.size(); ++c) {
        const std::vector<ContourPoint>& other = farther.contours[c].points;
        if (nearer.contours[c].points.size() < 3 || other.size() < 3) {
            continue;
        }
        Contour contour = nearer.contours[c];
        for (ContourPoint& p : contour.points) {
            const cv::Point2d here(p.x, p.y);
            const cv::Point2d there = here + share * (NearestOnRing(other, here) - here);
            p.x = int(std::lround(there.x));
            p.y = int(std::lround(there.y));
        }
        if (!SelfCrossing(contour)) {
            blended.contours[c] = std::move(contour);
        }
    }
    return blended;
}

std::optional<SegObject> ObjectFromBox(const DecodedImagePtr& picture, const PixelBox& box,
                                       int imageIndex, const SnapParameters& snap, double spacing) {
    if (!picture) {
        return std::nullopt;
    }
    Contour contour = SpaceOutline(SegmentBox(*picture, box), spacing);
    if (contour.points.empty()) {
        return std::nullopt;
    }
    const SnapPixels pixels{picture->Bits(), picture->Width(), picture->Height(),
                            std::size_t(picture->Stride())};
    Contour snapped = contour;
    SnapNear(snapped, pixels, snap, 2.0);
    SegObject object;
    object.imageIndex = imageIndex;
    object.contours.push_back(SelfCrossing(snapped) ? std::move(contour) : std::move(snapped));
    return object;
}

}  // namespace tavlo
