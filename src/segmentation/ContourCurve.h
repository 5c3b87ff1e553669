#pragma once

#include <vector>

#include "segmentation/SegRecords.h"

namespace tavlo {

// The smooth open curve drawn through a contour's dialog positions, from the first to the last:
// a natural cubic spline with chord-length parametrisation whose tangents come from exactly 10
// Jacobi iterations, sampled per segment in Hermite form with `step` dialog pixels between
// samples. Every segment emits its start and, for a positive step, max(1, trunc(m / step))
// further samples, m being the larger of its |dx| and |dy|.
//
// Two consecutive equal positions make a chord of length 0, for which the spline's ratios are
// undefined. The curve is then computed separately for the runs of points between such chords
// (each run has free ends, so the curve may turn sharply at a doubled point), and the zero chord
// emits its position twice (once for a step <= 0), so the number of samples stays the one given
// above. A segment whose tangents still come out non-finite (extreme chord ratios make the
// iteration overflow) is sampled with zero tangents, as a straight segment. No sample is ever
// NaN or infinite; samples beyond the int range saturate.
//
// Two limits keep a tiny Smooth value or a point far outside the image from demanding millions
// of samples: a positive step below 1/16 pixel is taken as 1/16 (finer samples draw the same
// polyline), and a segment emits at most 65536 samples after its start. NaN counts as step 0.
std::vector<ImagePoint> ContourCurve(const std::vector<ImagePoint>& positions, float step);

// The spline's working arrays. A caller that draws curves on every repaint keeps one so that,
// once the arrays have grown to the longest contour, a curve allocates nothing.
struct CurveWorkspace {
    std::vector<float> x, y, dx, dy, length, q, b, c, rx, ry, tx, ty, nx, ny;
    std::vector<int> steps;
};

// The same curve, written into `out` (its previous contents replaced) with the working arrays of
// `workspace`.
void ContourCurve(const std::vector<ImagePoint>& positions, float step, CurveWorkspace& workspace,
                  std::vector<ImagePoint>& out);

}  // namespace tavlo
