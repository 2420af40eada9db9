#pragma once

#include <vector>

// How much a flattened island distorts its 3D shape. The island's derived
// values "TrisS", "Stretch" and "ADMin_ADMax_AQS_AQP" are computed with these
// (the island stores and refreshes them); the seam pipeline's quality gates
// and the statistics read them.

namespace NTZR {

class CSubMesh;

namespace NGeomTools {

// Angle distortion of every triangle corner of `island`, visited through its
// virtual GetTrisNB and GetTri so that a property set is measured on its own
// triangles.
//
// A corner with 3D angle a and UV angle b (the third angle of a triangle is pi
// minus the other two, in both spaces) has the distortion
//   d = b / (2 pi)            when a <= 0,
//   d = min(1, (a - b) / a)   when the corner shrank (b < a),
//   d = 1 - exp((a - b) / a)  when it widened or kept its size;
// every d lies in [0, 1] and grows with the distortion.
//
// Returns {ADMin, ADMax, AQS, AQP}: the smallest and largest d, 1 - ADMax (the
// quality of the worst corner) and 1 - the mean d (the mean quality). A
// perfect flattening gives {0, 0, 1, 1}; an island without triangles gives
// {DBL_MAX, 0, 1, 1}.
std::vector<double> ComputeAngleDistortion(const CSubMesh& island);

// The signed linear stretch of a triangle from its UV area a (signed: negative
// when flipped) and its 3D area b >= 0: sqrt(a / b), negated for a < 0, and
// DBL_MAX when b is exactly 0 (a triangle without 3D area). 1 means no
// stretch.
double SignedSqrtRatio(double a, double b);

// Statistics of stretch values s (their magnitudes are used) with magnitudes
// capped at `cap` for the mean. Returns 7 values:
//   0 min |s| (DBL_MAX for no value)      1 max |s| (0 for no value)
//   2 mean of the normalised values below 1
//   3 mean of the normalised values at or above 1
//   4 mean of min(cap, |s|)                5 sqrt(value 0 / value 1)
//   6 sqrt(value 2 / value 3)
// where a value's normalised form is |s| / value 4. A mean over no value is 0,
// so an empty input makes the two ratios non-finite.
std::vector<double> ComputeStretchStats(const std::vector<double>& values, double cap);

}  // namespace NGeomTools
}  // namespace NTZR
