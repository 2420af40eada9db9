#include "geometry/ngeomtools_fitting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/ngeomtools_hull.h"

namespace NTZR::NGeomTools {

namespace {

// Below this a principal-axis cross moment counts as zero.
constexpr double kSlopeCrossTiny = 100.0 * kGeometryTiny;
// The residual given to a regression whose free variable has no spread.
constexpr double kDegenerateResidual = 1e30;

CVector2 Mean(const std::vector<CVector2>& points) {
  double x = 0.0;
  double y = 0.0;
  for (const CVector2& p : points) {
    x += p.x;
    y += p.y;
  }
  const double n = static_cast<double>(points.size());
  return {x / n, y / n};
}

// Centred second moments about mean.
struct SMoments {
  double xx = 0.0;
  double yy = 0.0;
  double xy = 0.0;
};

SMoments ComputeMoments(const std::vector<CVector2>& points, const CVector2& mean) {
  SMoments m;
  for (const CVector2& p : points) {
    const double dx = p.x - mean.x;
    const double dy = p.y - mean.y;
    m.xx += dx * dx;
    m.yy += dy * dy;
    m.xy += dx * dy;
  }
  return m;
}

CVector2 FootOnLine(const CVector2& p, const CVector2& origin, const CVector2& unit) {
  const double t = (p.x - origin.x) * unit.x + (p.y - origin.y) * unit.y;
  return {origin.x + t * unit.x, origin.y + t * unit.y};
}

}  // namespace

void FitPrincipalSlope(const std::vector<CVector2>& points, double& slope, double& intercept,
                       bool swapAxes) {
  slope = 0.0;
  intercept = 0.0;
  if (points.size() < 2) return;
  const CVector2 mean = Mean(points);
  const SMoments m = ComputeMoments(points, mean);
  const double sxx = swapAxes ? m.yy : m.xx;
  const double syy = swapAxes ? m.xx : m.yy;
  const double c = -m.xy;
  if (std::fabs(2.0 * c) > kSlopeCrossTiny) {
    // The principal axes' slopes are the roots of s^2 + 2ks - 1 = 0.
    const double k = (syy - sxx) / (2.0 * c);
    slope = std::sqrt(k * k + 1.0) - k;
  }
  const double meanX = swapAxes ? mean.y : mean.x;
  const double meanY = swapAxes ? mean.x : mean.y;
  intercept = meanY - slope * meanX;
}

void ComputePrincipalAxes(std::vector<CVector2> points, double& angle, CVector2& sizes,
                          CVector2& centre, bool oriented) {
  angle = 0.0;
  sizes = CVector2();
  centre = CVector2();
  if (points.empty()) return;

  if (!oriented) {
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const CVector2& p : points) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    sizes = {maxX - minX, maxY - minY};
    centre = {(minX + maxX) / 2.0, (minY + maxY) / 2.0};
    return;
  }

  const CVector2 mean = Mean(points);
  centre = mean;
  if (points.size() == 1) return;
  for (CVector2& p : points) p = {p.x - mean.x, p.y - mean.y};

  double m = 0.0;
  double unusedIntercept = 0.0;
  FitPrincipalSlope(points, m, unusedIntercept, false);
  angle = std::atan2(m, 1.0);
  const double norm = std::sqrt(m * m + 1.0);
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double x = (points[i].x + m * points[i].y) / norm;
    const double y = (-m * points[i].x + points[i].y) / norm;
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  double width = maxX - minX;
  double height = maxY - minY;
  const double boxX = (minX + maxX) / 2.0;
  const double boxY = (minY + maxY) / 2.0;
  centre = {mean.x + (boxX - m * boxY) / norm, mean.y + (m * boxX + boxY) / norm};
  if (height > width) {
    angle += std::numbers::pi / 2.0;
    std::swap(width, height);
  }
  sizes = {width, height};
  const CVector2& first = points[0];
  if (std::sin(angle) * first.y + std::cos(angle) * first.x > 0.0) angle += std::numbers::pi;
  if (angle > std::numbers::pi) angle -= 2.0 * std::numbers::pi;
}

bool FitLine2D(const std::vector<CVector2>& points, CVector2& point, CVector2& direction) {
  point = CVector2();
  direction = CVector2(1.0, 0.0);
  if (points.size() < 2) return true;

  const bool coincident = std::all_of(points.begin(), points.end(), [&](const CVector2& p) {
    return p.x == points[0].x && p.y == points[0].y;
  });
  if (coincident) {
    // Every point at one place: any line through it keeps them there, where
    // the regressions' formulas would pass beside them.
    point = points[0];
    return true;
  }
  const CVector2 mean = Mean(points);
  const SMoments m = ComputeMoments(points, mean);

  double a = 0.0, q = 0.0, residualYonX = kDegenerateResidual;
  if (m.xx != 0.0) {
    a = m.xy / m.xx;
    q = mean.y - a * mean.x;
    residualYonX = 0.0;
    for (const CVector2& p : points) residualYonX += (a * p.x + q - p.y) * (a * p.x + q - p.y);
  }
  double b = 0.0, r = 0.0, residualXonY = kDegenerateResidual;
  if (m.yy != 0.0) {
    b = m.xy / m.yy;
    r = mean.x - b * mean.y;
    residualXonY = 0.0;
    for (const CVector2& p : points) residualXonY += (b * p.y + r - p.x) * (b * p.y + r - p.x);
  }
  if (residualYonX < residualXonY) {
    direction = {1.0, a};
    point = {0.0, q};
  } else {
    direction = {b, 1.0};
    point = {r, 0.0};
  }
  direction.Normalize();
  const CVector2& start = points.front();
  const CVector2& end = points.back();
  if ((end.x - start.x) * direction.x + (end.y - start.y) * direction.y < 0.0) {
    direction = {-direction.x, -direction.y};
  }
  return true;
}

void ProjectOnFittedLine(const std::vector<CVector2>& points, std::vector<CVector2>& out) {
  if (points.empty()) return;
  if (points.size() == 1) {
    out = points;
    return;
  }
  CVector2 origin;
  CVector2 unit;
  FitLine2D(points, origin, unit);
  out.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) out[i] = FootOnLine(points[i], origin, unit);
}

void ProjectOnLineThroughCentroid(const CVector2& direction, const std::vector<CVector2>& points,
                                  std::vector<CVector2>& out) {
  if (points.empty()) return;
  if (points.size() == 1) {
    out = points;
    return;
  }
  const CVector2 mean = Mean(points);
  CVector2 unit = direction;
  unit.Normalize();
  out.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) out[i] = FootOnLine(points[i], mean, unit);
}

CTransform2 FitSimilarity2D(const std::vector<CVector2>& source,
                            const std::vector<CVector2>& target) {
  if (source.empty() || target.size() < source.size()) return CTransform2();
  const std::vector<CVector2> matched(target.begin(), target.begin() + source.size());
  const SSimilarity2D fit = ComputeSimilarity2D(source, matched);
  return CTransl2(fit.Translation)
      .Compose(CRot2(fit.Angle, CVector2()).Compose(CScale2(fit.Scale, CVector2())));
}

std::unordered_map<int, CVector3> SampleFarthestPoints(const std::vector<CVector3>& points, int k) {
  std::unordered_map<int, CVector3> samples;
  if (points.empty() || k <= 0) return samples;

  CVector3 low = points[0];
  CVector3 high = points[0];
  for (const CVector3& p : points) {
    for (unsigned axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], p[axis]);
      high[axis] = std::max(high[axis], p[axis]);
    }
  }
  unsigned longest = 0;
  for (unsigned axis = 1; axis < 3; ++axis) {
    if (high[axis] - low[axis] > high[longest] - low[longest]) longest = axis;
  }
  std::size_t first = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i][longest] > points[first][longest]) first = i;
  }
  std::vector<char> taken(points.size(), 0);
  taken[first] = 1;
  samples.emplace(static_cast<int>(first), points[first]);
  CVector3 sum = points[first];

  for (int step = 1; step < k; ++step) {
    const CVector3 mean = sum / static_cast<double>(samples.size());
    double bestDistance = 0.0;
    std::size_t best = points.size();
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (taken[i]) continue;
      const CVector3 d = points[i] - mean;
      const double distance = d.x * d.x + d.y * d.y + d.z * d.z;
      if (distance > bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    // Nothing left, or only points sitting on the mean: this step adds none.
    if (best == points.size()) continue;
    taken[best] = 1;
    samples.emplace(static_cast<int>(best), points[best]);
    sum += points[best];
  }
  return samples;
}

}  // namespace NTZR::NGeomTools
