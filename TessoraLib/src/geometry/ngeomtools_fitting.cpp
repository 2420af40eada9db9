#include "geometry/ngeomtools_fitting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

#include "geometry/ngeomtools_hull.h"

namespace NTZR::NGeomTools {

namespace {

// Below this a principal-axis cross moment counts as zero.
constexpr double kSlopeCrossTiny = 100.0 * kGeometryTiny;
// The residual given to a regression whose free variable has no spread.
constexpr double kDegenerateResidual = 1e30;
// Large point sets are summarised in chunks of this many points, on all
// threads, and the chunks' summaries combined in chunk order. The chunk
// boundaries do not move with the thread count, so neither does any rounding.
constexpr std::size_t kChunkPoints = 4096;

using PointSpan = std::span<const CVector2>;

CVector2 Mean(PointSpan points) {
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

SMoments ComputeMoments(PointSpan points, const CVector2& mean) {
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

// combine(...combine(summarise(chunk 0), summarise(chunk 1))..., summarise(chunk
// last)) over the chunks of kChunkPoints points (the last one shorter). From
// two chunks on (more than 4096 points) the chunks are summarised on all
// threads, each into its own slot, and folded here in chunk order. points must
// not be empty.
template <class Summarise, class Combine>
auto ReduceInChunks(PointSpan points, const Summarise& summarise, const Combine& combine) {
  const std::size_t chunkCount = (points.size() + kChunkPoints - 1) / kChunkPoints;
  const auto chunk = [&](std::size_t c) {
    const std::size_t begin = c * kChunkPoints;
    return points.subspan(begin, std::min(kChunkPoints, points.size() - begin));
  };
  if (chunkCount == 1) return summarise(chunk(0));
  std::vector<decltype(summarise(points))> summaries(chunkCount);
  const auto count = static_cast<std::int64_t>(chunkCount);
  // Handed out one chunk at a time: a thread that the machine holds back
  // delays one chunk, not a fixed share of them.
#pragma omp parallel for schedule(dynamic, 1)
  for (std::int64_t c = 0; c < count; ++c) {
    summaries[static_cast<std::size_t>(c)] = summarise(chunk(static_cast<std::size_t>(c)));
  }
  auto total = summaries[0];
  for (std::size_t c = 1; c < chunkCount; ++c) total = combine(total, summaries[c]);
  return total;
}

// The count, mean and centred second moments of a point set.
struct SPointStatistics {
  double count = 0.0;
  CVector2 mean;
  SMoments moments;
};

SPointStatistics SummariseChunk(PointSpan chunk) {
  const CVector2 mean = Mean(chunk);
  return {static_cast<double>(chunk.size()), mean, ComputeMoments(chunk, mean)};
}

// The statistics of the union of two disjoint sets: Chan, Golub and LeVeque,
// "Updating formulae and a pairwise algorithm for computing sample variances"
// (1979), eq. 2.1, with the cross moment alike. Each chunk is centred on its
// own mean, so the merge keeps the accuracy of two passes over all points.
SPointStatistics MergeStatistics(const SPointStatistics& a, const SPointStatistics& b) {
  const double n = a.count + b.count;
  const double dx = b.mean.x - a.mean.x;
  const double dy = b.mean.y - a.mean.y;
  const double weight = a.count * b.count / n;
  SPointStatistics merged;
  merged.count = n;
  merged.mean = {a.mean.x + dx * (b.count / n), a.mean.y + dy * (b.count / n)};
  merged.moments = {a.moments.xx + b.moments.xx + dx * dx * weight,
                    a.moments.yy + b.moments.yy + dy * dy * weight,
                    a.moments.xy + b.moments.xy + dx * dy * weight};
  return merged;
}

// One pass over memory: each chunk is read twice while it sits in cache.
// Up to kChunkPoints points this is Mean followed by ComputeMoments.
SPointStatistics ComputeStatistics(PointSpan points) {
  return ReduceInChunks(points, SummariseChunk, MergeStatistics);
}

// The slope of one of the two principal axes of centred moments m (x and y
// exchanged when swapAxes is set), 0 when the cross moment is negligible.
double PrincipalSlope(const SMoments& m, bool swapAxes) {
  const double sxx = swapAxes ? m.yy : m.xx;
  const double syy = swapAxes ? m.xx : m.yy;
  const double c = -m.xy;
  if (std::fabs(2.0 * c) <= kSlopeCrossTiny) return 0.0;
  // The principal axes' slopes are the roots of s^2 + 2ks - 1 = 0.
  const double k = (syy - sxx) / (2.0 * c);
  return std::sqrt(k * k + 1.0) - k;
}

struct SExtents {
  double minX = 0.0;
  double maxX = 0.0;
  double minY = 0.0;
  double maxY = 0.0;
};

SExtents MergeExtents(const SExtents& a, const SExtents& b) {
  return {std::min(a.minX, b.minX), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY),
          std::max(a.maxY, b.maxY)};
}

// The axis-aligned extents of map(p) over points (not empty), where map
// returns a CVector2.
template <class Map>
SExtents ComputeExtents(PointSpan points, const Map& map) {
  const auto summarise = [&map](PointSpan chunk) {
    const CVector2 first = map(chunk[0]);
    SExtents e{first.x, first.x, first.y, first.y};
    for (const CVector2& p : chunk) {
      const CVector2 q = map(p);
      e.minX = std::min(e.minX, q.x);
      e.maxX = std::max(e.maxX, q.x);
      e.minY = std::min(e.minY, q.y);
      e.maxY = std::max(e.maxY, q.y);
    }
    return e;
  };
  return ReduceInChunks(points, summarise, MergeExtents);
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
  const SPointStatistics statistics = ComputeStatistics(points);
  slope = PrincipalSlope(statistics.moments, swapAxes);
  const CVector2& mean = statistics.mean;
  const double meanX = swapAxes ? mean.y : mean.x;
  const double meanY = swapAxes ? mean.x : mean.y;
  intercept = meanY - slope * meanX;
}

void ComputePrincipalAxes(const std::vector<CVector2>& points, double& angle, CVector2& sizes,
                          CVector2& centre, bool oriented) {
  angle = 0.0;
  sizes = CVector2();
  centre = CVector2();
  if (points.empty()) return;

  if (!oriented) {
    const SExtents box = ComputeExtents(points, [](const CVector2& p) { return p; });
    sizes = {box.maxX - box.minX, box.maxY - box.minY};
    centre = {(box.minX + box.maxX) / 2.0, (box.minY + box.maxY) / 2.0};
    return;
  }

  const SPointStatistics statistics = ComputeStatistics(points);
  const CVector2 mean = statistics.mean;
  centre = mean;
  if (points.size() == 1) return;

  const double m = PrincipalSlope(statistics.moments, false);
  angle = std::atan2(m, 1.0);
  const double norm = std::sqrt(m * m + 1.0);
  // The points relative to the mean, turned by -angle but not yet divided by
  // norm: a rounded division by a positive number keeps the order, so dividing
  // the extents once gives what dividing every point would.
  const auto unscaledTurn = [&mean, m](const CVector2& p) {
    const double x = p.x - mean.x;
    const double y = p.y - mean.y;
    return CVector2(x + m * y, -m * x + y);
  };
  const SExtents turned = ComputeExtents(points, unscaledTurn);
  const double minX = turned.minX / norm, maxX = turned.maxX / norm;
  const double minY = turned.minY / norm, maxY = turned.maxY / norm;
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
  const CVector2 first(points[0].x - mean.x, points[0].y - mean.y);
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
  const SPointStatistics statistics = ComputeStatistics(points);
  const CVector2& mean = statistics.mean;
  const SMoments& m = statistics.moments;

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
