// The mask as first defined: every pixel tested on its own against every piece of the outline.
// Slow on purpose; the fast rasteriser must give exactly its pixels.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "segmentation/SegRecords.h"

namespace tavlo::test {

// One outline node. With `on` set the curve passes through it; otherwise it is the control point
// of a quadratic curve.
struct RefNode {
    double x, y;
    bool on;
};

// Even-odd rule: counts the crossings left of X on the horizontal line at Y, and an odd count is
// inside. Each j takes three nodes in turn, wrapping round to close the ring; between two off
// nodes the curve passes through their midpoint.
inline bool RefInside(const std::vector<std::vector<RefNode>>& rings, double X, double Y) {
    int count = 0;
    for (const auto& ring : rings) {
        const std::size_t n = ring.size();
        for (std::size_t j = 0; j < n; ++j) {
            const RefNode& a = ring[j];
            const RefNode& b = ring[(j + 1) % n];
            const RefNode& c = ring[(j + 2) % n];
            if (a.on && b.on) {
                const double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
                // Half-open, so a shared node counts once: for y going 0, 5, 9 at Y = 5 only the
                // first piece matches. Level pieces never match, which keeps the division below
                // from zero.
                if ((y1 < Y && Y <= y2) || (y2 < Y && Y <= y1)) {
                    const double xc = (Y - y1) / (y2 - y1) * (x2 - x1) + x1;
                    if (xc < X) {
                        ++count;
                    }
                }
                continue;
            }
            // A curve ending at b was counted in the step where its control point stood in the
            // middle.
            if (b.on) {
                continue;
            }
            const double Sx = a.on ? a.x : (a.x + b.x) / 2, Sy = a.on ? a.y : (a.y + b.y) / 2;
            const double Cx = b.x;
            double Cy = b.y;
            const double Ex = c.on ? c.x : (b.x + c.x) / 2, Ey = c.on ? c.y : (b.y + c.y) / 2;
            double A = 2 * (Sy + Ey - 2 * Cy);
            // Here y is linear in t and the formula would divide by zero. Raising Cy by 0.0001
            // changes A by 2 * -2 * 0.0001 = -0.0004.
            if (A == 0) {
                Cy = Cy + 0.0001;
                A = A - 0.0004;
            }
            const double D = (2 * (Cy - Sy)) * (2 * (Cy - Sy)) - (Sy - Y) * 2 * A;
            if (D < 0) {
                continue;
            }
            // The curve can cross the line twice, so both roots are tried and each one within the
            // piece counts.
            for (int sign : {1, -1}) {
                const double t = (2 * (Sy - Cy) + sign * std::sqrt(D)) / A;
                if (0 <= t && t <= 1) {
                    const double P = Sx + t * (Cx - Sx);
                    const double Q = Cx + t * (Ex - Cx);
                    if (P + t * (Q - P) < X) {
                        ++count;
                    }
                }
            }
        }
    }
    return count % 2 == 1;
}

// width x height bytes, bottom row first.
inline std::vector<std::uint8_t> ReferenceMask(const SegObject& object, int width, int height) {
    std::vector<std::vector<RefNode>> rings;
    for (std::size_t c = 0; c < object.contours.size(); ++c) {
        std::vector<RefNode> ring;
        const auto& points = object.contours[c].points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The first contour has only control points; each later one starts on its first point.
            ring.push_back({double(points[i].x), double(points[i].y), c >= 1 && i == 0});
        }
        rings.push_back(ring);
    }
    std::vector<std::uint8_t> mask(std::size_t(width) * std::size_t(height), 0);
    for (int u = 0; u < height; ++u) {
        for (int x = 0; x < width; ++x) {
            // The small offset keeps the line off nodes with whole y.
            if (RefInside(rings, x, u + 0.000001)) {
                mask[std::size_t(u) * std::size_t(width) + std::size_t(x)] = 255;
            }
        }
    }
    return mask;
}

}  // namespace tavlo::test
