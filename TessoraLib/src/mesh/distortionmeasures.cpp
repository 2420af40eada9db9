/*
 * Reduces the angles of an island's triangles and lists of stretch values to a few summary
 * numbers. Angles are first scored corner by corner, then folded into extremes and a mean in one
 * pass. Stretch takes two passes, since values can be split around their mean only once that mean
 * is known. The functions share no state and write nothing back to the island.
 */
#include "mesh/distortionmeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"

namespace NTZR::NGeomTools {

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

// The negated test also sends a NaN 3D angle to the first branch. Halving an angle gives a ratio
// of 0.5 and so 0.5; doubling it gives a ratio of -1 and so 1 - exp(-1), about 0.63. The min
// matters when a UV angle is negative, which would push the ratio above 1.
double CornerDistortion(double angle3D, double angleUV) {
  if (!(angle3D > 0.0)) return angleUV / (2.0 * std::numbers::pi);
  const double ratio = (angle3D - angleUV) / angle3D;
  if (ratio > 0.0) return std::min(1.0, ratio);
  return 1.0 - std::exp(ratio);
}

}  // namespace

std::vector<double> ComputeAngleDistortion(const CSubMesh& island) {
  double smallest = kMax;
  double largest = 0.0;
  double sum = 0.0;
  std::uint64_t corners = 0;
  const std::uint32_t triCount = island.GetTrisNB();
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const CTriUV& tri = island.GetTri(t);
    // The third angle from the other two keeps each triangle's angles summing
    // to pi in both spaces.
    const double a0 = tri.GetAngle(0, true);
    const double a1 = tri.GetAngle(1, true);
    const double b0 = tri.GetAngle(0, false);
    const double b1 = tri.GetAngle(1, false);
    const double d[3] = {CornerDistortion(a0, b0), CornerDistortion(a1, b1),
                         CornerDistortion(std::numbers::pi - a0 - a1, std::numbers::pi - b0 - b1)};
    largest = std::max({largest, d[0], d[1], d[2]});
    smallest = std::min({smallest, d[0], d[1], d[2]});
    sum += d[0] + d[1] + d[2];
    corners += 3;
  }
  const double mean = corners > 0 ? sum / static_cast<double>(corners) : 0.0;
  return {smallest, largest, 1.0 - largest, 1.0 - mean};
}

double SignedSqrtRatio(double a, double b) {
  if (b == 0.0) return kMax;
  // The sign is taken off before the root, as a negative quotient would give NaN: areas -4 and 1
  // give -2.
  if (a >= 0.0) return std::sqrt(a / b);
  return -std::sqrt(-(a / b));
}

std::vector<double> ComputeStretchStats(const std::vector<double>& values, double cap) {
  double smallest = kMax;
  double largest = 0.0;
  double cappedSum = 0.0;
  for (const double s : values) {
    const double magnitude = std::abs(s);
    smallest = std::min(smallest, magnitude);
    largest = std::max(largest, magnitude);
    cappedSum += std::min(cap, magnitude);
  }
  const double mean = values.empty() ? 0.0 : cappedSum / static_cast<double>(values.size());

  // Triangles that all have zero UV area leave no stretch to normalise by:
  // their ratios read as the worst quality (0) rather than NaN, which would
  // make every later comparison of the island fail.
  const bool allZero = !values.empty() && largest == 0.0;
  const double inverseMean = allZero ? 0.0 : 1.0 / mean;
  double belowSum = 0.0;
  double aboveSum = 0.0;
  std::size_t belowCount = 0;
  std::size_t aboveCount = 0;
  for (const double s : values) {
    // With a large cap, values 1, 2 and 3 have mean 2 and normalise to 0.5, 1 and 1.5. The 1
    // counts as above, so the two means are 0.5 and 1.25 and the last ratio is sqrt(0.4), about
    // 0.63.
    const double normalised = inverseMean * std::abs(s);
    if (normalised < 1.0) {
      belowSum += normalised;
      ++belowCount;
    } else {
      aboveSum += normalised;
      ++aboveCount;
    }
  }
  const double meanBelow = belowCount > 0 ? belowSum / static_cast<double>(belowCount) : 0.0;
  const double meanAbove = aboveCount > 0 ? aboveSum / static_cast<double>(aboveCount) : 0.0;
  return {smallest,
          largest,
          meanBelow,
          meanAbove,
          mean,
          allZero ? 0.0 : std::sqrt(smallest / largest),
          allZero ? 0.0 : std::sqrt(meanBelow / meanAbove)};
}

}  // namespace NTZR::NGeomTools
