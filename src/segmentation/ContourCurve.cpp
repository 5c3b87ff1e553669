#include "segmentation/ContourCurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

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

// One Jacobi sweep of the tridiagonal system whose sub-diagonal is 1 throughout (so it takes no
// array, and no multiplication: x * 1.0f is exactly x): `next` from `t`, n >= 2. The arrays must
// not overlap `next`; saying so lets the compiler divide several tangents per instruction.
void JacobiSweep(std::size_t n, const float* r, const float* b, const float* c, const float* t,
                 float* __restrict next) {
    next[0] = (r[0] - c[0] * t[1]) / b[0];
    for (std::size_t j = 1; j + 1 < n; ++j) {
        next[j] = (r[j] - t[j - 1] - c[j] * t[j + 1]) / b[j];
    }
    next[n - 1] = (r[n - 1] - t[n - 2]) / b[n - 1];
}

// The spline through points[first..last] (at least two, no zero chord), appended to `out`. The
// workspace's arrays hold at least last - first + 1 values.
void CurveOfRun(const std::vector<ImagePoint>& points, std::size_t first, std::size_t last,
                float step, CurveWorkspace& w, std::vector<ImagePoint>& out) {
    const std::size_t n = last - first + 1;
    float* const x = w.x.data();
    float* const y = w.y.data();
    float* const dx = w.dx.data();
    float* const dy = w.dy.data();
    float* const length = w.length.data();
    float* const q = w.q.data();
    float* const b = w.b.data();
    float* const c = w.c.data();
    float* const rx = w.rx.data();
    float* const ry = w.ry.data();
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = float(points[first + i].x);
        y[i] = float(points[first + i].y);
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        dx[i] = x[i + 1] - x[i];
        dy[i] = y[i + 1] - y[i];
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        length[i] = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
    }
    for (std::size_t i = 0; i + 2 < n; ++i) {
        q[i] = length[i] / length[i + 1];
    }
    q[n - 2] = 1.0f;

    // Continuous second derivative across every inner point, zero second derivative at the ends;
    // the sub-diagonal is 1 throughout.
    b[0] = 2.0f;
    c[0] = q[0];
    rx[0] = 3.0f * dx[0];
    ry[0] = 3.0f * dy[0];
    for (std::size_t j = 1; j + 1 < n; ++j) {
        const float qp = q[j - 1];
        b[j] = 2.0f * qp * (qp + 1.0f);
        c[j] = qp * qp * q[j];
        rx[j] = 3.0f * (qp * qp * dx[j] + dx[j - 1]);
        ry[j] = 3.0f * (qp * qp * dy[j] + dy[j - 1]);
    }
    b[n - 1] = 2.0f * q[n - 2];
    rx[n - 1] = 3.0f * dx[n - 2];
    ry[n - 1] = 3.0f * dy[n - 2];

    float* tx = w.tx.data();
    float* ty = w.ty.data();
    float* nx = w.nx.data();
    float* ny = w.ny.data();
    for (std::size_t j = 0; j < n; ++j) {
        tx[j] = rx[j] / b[j];
        ty[j] = ry[j] / b[j];
    }
    // A fixed number of sweeps rather than an exact solve: the drawn curve depends on it.
    for (int iteration = 0; iteration < 10; ++iteration) {
        JacobiSweep(n, rx, b, c, tx, nx);
        JacobiSweep(n, ry, b, c, ty, ny);
        std::swap(tx, nx);
        std::swap(ty, ny);
    }

    // Every sample is written in place: the segments' step counts come first, then the list
    // grows once to its final size.
    int* const steps = w.steps.data();
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        steps[i] = SegmentSteps(dx[i], dy[i], step);
        count += 1 + std::size_t(std::max(steps[i], 0));
    }
    const std::size_t start = out.size();
    out.resize(start + count);
    ImagePoint* sample = out.data() + start;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        *sample++ = {TruncToInt(x[i]), TruncToInt(y[i])};
        if (steps[i] < 1) {
            continue;
        }
        float t0x = tx[i], t0y = ty[i], t1x = tx[i + 1] * q[i], t1y = ty[i + 1] * q[i];
        if (!std::isfinite(t0x) || !std::isfinite(t0y) || !std::isfinite(t1x) ||
            !std::isfinite(t1y)) {
            t0x = t0y = t1x = t1y = 0.0f;
        }
        const int segmentSteps = steps[i];
        for (int k = 1; k <= segmentSteps; ++k) {
            const double t = (1.0 / segmentSteps) * k;
            const double h1 = t * t * (3.0 - 2.0 * t);
            const double h2 = t * (t - 1.0) * (t - 1.0);
            const double h3 = t * t * (t - 1.0);
            // Rounded to single precision before the cut, so that the sample at t = 1 lands
            // exactly on the segment's end even when 1 / steps * steps falls short of 1.
            const float px = ToFloat(x[i] + h1 * dx[i] + h2 * t0x + h3 * t1x);
            const float py = ToFloat(y[i] + h1 * dy[i] + h2 * t0y + h3 * t1y);
            *sample++ = {TruncToInt(px), TruncToInt(py)};
        }
    }
}

}  // namespace

std::vector<ImagePoint> ContourCurve(const std::vector<ImagePoint>& positions, float step) {
    CurveWorkspace workspace;
    std::vector<ImagePoint> out;
    ContourCurve(positions, step, workspace, out);
    return out;
}

void ContourCurve(const std::vector<ImagePoint>& positions, float step, CurveWorkspace& workspace,
                  std::vector<ImagePoint>& out) {
    out.clear();
    if (positions.size() < 2) {
        return;
    }
    if (std::isnan(step)) {
        step = 0.0f;
    }
    const std::size_t n = positions.size();
    // Sized once for the longest possible run: a contour that doubles many points has many runs.
    for (std::vector<float>* array :
         {&workspace.x, &workspace.y, &workspace.dx, &workspace.dy, &workspace.length, &workspace.q,
          &workspace.b, &workspace.c, &workspace.rx, &workspace.ry, &workspace.tx, &workspace.ty,
          &workspace.nx, &workspace.ny}) {
        if (array->size() < n) {
            array->resize(n);
        }
    }
    if (workspace.steps.size() < n) {
        workspace.steps.resize(n);
    }
    std::size_t runStart = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (positions[i] == positions[i + 1]) {
            if (i > runStart) {
                CurveOfRun(positions, runStart, i, step, workspace, out);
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
        CurveOfRun(positions, runStart, n - 1, step, workspace, out);
    }
}

}  // namespace tavlo
