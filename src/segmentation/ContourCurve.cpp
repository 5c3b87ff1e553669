#include "segmentation/ContourCurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "segmentation/Truncate.h"

namespace tavlo {

namespace {

constexpr float kMinStep = 1.0f / 16.0f;
constexpr int kMaxStepsPerSegment = 65536;

// Samples of one segment for the step: trunc(m / step), at least 1; -1 when the segment emits
// only its start (step <= 0).
int SegmentSteps(float dx, float dy, float step) {
    if (!(step > 0.0f)) {
        return -1;
    }
    const long long m = std::max(std::llabs(TruncToInt(dx)), std::llabs(TruncToInt(dy)));
    const float quotient = float(m) / std::max(step, kMinStep);
    int steps = quotient >= float(kMaxStepsPerSegment) ? kMaxStepsPerSegment : int(quotient);
    return steps == 0 ? 1 : steps;
}

// The spline through points[first..last] (at least two, no zero chord), appended to `out`.
void CurveOfRun(const std::vector<ImagePoint>& points, std::size_t first, std::size_t last,
                float step, std::vector<ImagePoint>& out) {
    const std::size_t n = last - first + 1;
    std::vector<float> x(n), y(n), dx(n - 1), dy(n - 1), q(n - 1), a(n), b(n), c(n), rx(n), ry(n),
        tx(n), ty(n), nx(n), ny(n), ex(n - 1), ey(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = float(points[first + i].x);
        y[i] = float(points[first + i].y);
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        dx[i] = x[i + 1] - x[i];
        dy[i] = y[i + 1] - y[i];
    }
    for (std::size_t i = 0; i + 2 < n; ++i) {
        const float li = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
        const float lnext = std::sqrt(dx[i + 1] * dx[i + 1] + dy[i + 1] * dy[i + 1]);
        q[i] = li / lnext;
    }
    q[n - 2] = 1.0f;

    // Continuous second derivative across every inner point, zero second derivative at the ends.
    b[0] = 2.0f;
    c[0] = q[0];
    rx[0] = 3.0f * dx[0];
    ry[0] = 3.0f * dy[0];
    for (std::size_t j = 1; j + 1 < n; ++j) {
        const float qp = q[j - 1];
        a[j] = 1.0f;
        b[j] = 2.0f * qp * (qp + 1.0f);
        c[j] = qp * qp * q[j];
        rx[j] = 3.0f * (qp * qp * dx[j] + dx[j - 1]);
        ry[j] = 3.0f * (qp * qp * dy[j] + dy[j - 1]);
    }
    a[n - 1] = 1.0f;
    b[n - 1] = 2.0f * q[n - 2];
    rx[n - 1] = 3.0f * dx[n - 2];
    ry[n - 1] = 3.0f * dy[n - 2];

    for (std::size_t j = 0; j < n; ++j) {
        tx[j] = rx[j] / b[j];
        ty[j] = ry[j] / b[j];
    }
    // A fixed number of sweeps rather than an exact solve: the drawn curve depends on it.
    for (int iteration = 0; iteration < 10; ++iteration) {
        nx[0] = (rx[0] - c[0] * tx[1]) / b[0];
        ny[0] = (ry[0] - c[0] * ty[1]) / b[0];
        for (std::size_t j = 1; j + 1 < n; ++j) {
            nx[j] = (rx[j] - a[j] * tx[j - 1] - c[j] * tx[j + 1]) / b[j];
            ny[j] = (ry[j] - a[j] * ty[j - 1] - c[j] * ty[j + 1]) / b[j];
        }
        nx[n - 1] = (rx[n - 1] - a[n - 1] * tx[n - 2]) / b[n - 1];
        ny[n - 1] = (ry[n - 1] - a[n - 1] * ty[n - 2]) / b[n - 1];
        tx.swap(nx);
        ty.swap(ny);
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        ex[i] = tx[i + 1] * q[i];
        ey[i] = ty[i + 1] * q[i];
    }

    for (std::size_t i = 0; i + 1 < n; ++i) {
        const int steps = SegmentSteps(dx[i], dy[i], step);
        out.push_back({TruncToInt(x[i]), TruncToInt(y[i])});
        if (steps < 1) {
            continue;
        }
        float t0x = tx[i], t0y = ty[i], t1x = ex[i], t1y = ey[i];
        if (!std::isfinite(t0x) || !std::isfinite(t0y) || !std::isfinite(t1x) ||
            !std::isfinite(t1y)) {
            t0x = t0y = t1x = t1y = 0.0f;
        }
        for (int k = 1; k <= steps; ++k) {
            const double t = (1.0 / steps) * k;
            const double h1 = t * t * (3.0 - 2.0 * t);
            const double h2 = t * (t - 1.0) * (t - 1.0);
            const double h3 = t * t * (t - 1.0);
            // Rounded to single precision before the cut, so that the sample at t = 1 lands
            // exactly on the segment's end even when 1 / steps * steps falls short of 1.
            const float px = ToFloat(x[i] + h1 * dx[i] + h2 * t0x + h3 * t1x);
            const float py = ToFloat(y[i] + h1 * dy[i] + h2 * t0y + h3 * t1y);
            out.push_back({TruncToInt(px), TruncToInt(py)});
        }
    }
}

}  // namespace

std::vector<ImagePoint> ContourCurve(const std::vector<ImagePoint>& positions, float step) {
    std::vector<ImagePoint> out;
    if (positions.size() < 2) {
        return out;
    }
    if (std::isnan(step)) {
        step = 0.0f;
    }
    const std::size_t n = positions.size();
    std::size_t runStart = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (positions[i] == positions[i + 1]) {
            if (i > runStart) {
                CurveOfRun(positions, runStart, i, step, out);
            }
            // The zero chord: its start and, for a positive step, its end, the same position.
            out.push_back(positions[i]);
            if (step > 0.0f) {
                out.push_back(positions[i]);
            }
            runStart = i + 1;
        }
    }
    if (n - 1 > runStart) {
        CurveOfRun(positions, runStart, n - 1, step, out);
    }
    return out;
}

}  // namespace tavlo
