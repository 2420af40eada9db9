#include "unfold/cisomap.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <numeric>
#include <utility>

#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr double kTiny = 1.1754943508222875e-38;

bool AngleCounts(double angle) { return kTiny < angle && std::numbers::pi - angle > kTiny; }

double ClampedCotan(double angle, double minAngle) {
  const double clamped = std::min(std::numbers::pi - minAngle, std::max(minAngle, angle));
  return std::tan(std::numbers::pi / 2.0 - clamped);
}

// Whether triangle tri of the mesh takes part in the Laplacian and its
// right-hand side: one of the island's, and not fill-in unless asked.
bool TriTakesPart(const CSubMesh& island, const CTriUV& tri, bool fillHole) {
  if (island.GetTriSubID(tri.GetID()) == kNoID) return false;
  return fillHole || !tri.HasProperty(CTriUV::PROPERTY_FILLIN);
}

// The number of vertex v's edges to walk: a closed fan may list its first
// edge's vertex pair again at the end, which would count that edge twice.
std::uint32_t CountedEdges(const CVertexUV& v) {
  const std::uint32_t count = v.GetEdgesNB();
  if (count < 2) return count;
  const CEdgeUV& first = v.GetEdge(0);
  const CEdgeUV& last = v.GetEdge(count - 1);
  return last.Connects(first.GetVertID(0), first.GetVertID(1)) ? count - 1 : count;
}

// The other end of edge e, which touches vertex id.
std::uint32_t OtherEnd(const CEdgeUV& e, std::uint32_t id) {
  return e.GetVertID(0) == id ? e.GetVertID(1) : e.GetVertID(0);
}

// The island vertex sub-id of triangle corner k, or a CCodeEx for a corner
// that the island does not own (a damaged sub-mesh).
std::uint32_t OwnedCorner(const CSubMesh& island, const CTriUV& tri, std::uint32_t k,
                          std::uint32_t vertCount) {
  const std::uint32_t sub = island.GetVertSubID(tri.GetVertID(k));
  if (sub == kNoID || sub >= vertCount) NTZR_THROW_CODE_EX("Vertex not owned by subMesh");
  return sub;
}

CVector2 PointOf(const CFVector& coords, std::uint32_t sub) {
  return {coords[2 * sub], coords[2 * sub + 1]};
}

// Runs body(i) for i in [0, count) on the calling thread or, with parallel,
// as a static OpenMP loop. The first exception a body throws is rethrown on
// the calling thread after the loop (an exception may not leave an OpenMP
// region).
template <class Body>
void ForEachIndex(std::uint32_t count, bool parallel, Body body) {
  if (!parallel) {
    for (std::uint32_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::exception_ptr failure;
  const long long n = count;
#pragma omp parallel for schedule(static)
  for (long long i = 0; i < n; ++i) {
    try {
      body(static_cast<std::uint32_t>(i));
    } catch (...) {
#pragma omp critical(NTZR_IsomapFailure)
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// The map J from the reference triangle scaled by scale to the triangle at
// coords, and the gradient operator g (J = sum over corners k of P_k g_k^T);
// false for a degenerate reference.
bool TriangleJacobian(const CSubMesh& island, const CFVector& coords, const CIsomap::CGeoTri2& geo,
                      std::uint32_t t, double scale, std::uint32_t corners[3], CMatrix2& jacobian,
                      CVector2 gradient[3]) {
  const double d = scale * geo.p[1].x;
  const double e = scale * geo.p[2].y;
  if (std::abs(d) < kTiny || std::abs(e) < kTiny || std::abs(d * e) < kTiny) return false;
  const std::uint32_t n = island.GetVertsNB();
  const CTriUV& tri = island.GetTri(t);
  for (std::uint32_t k = 0; k < 3; ++k) corners[k] = OwnedCorner(island, tri, k, n);
  // Rows of the inverse of the scaled reference [(d, 0), (s x2, e)].
  gradient[1] = CVector2(1.0 / d, -(scale * geo.p[2].x) / (e * d));
  gradient[2] = CVector2(0.0, 1.0 / e);
  gradient[0] = CVector2(-gradient[1].x - gradient[2].x, -gradient[1].y - gradient[2].y);
  double j00 = 0.0, j01 = 0.0, j10 = 0.0, j11 = 0.0;
  for (std::uint32_t k = 0; k < 3; ++k) {
    const CVector2 p = PointOf(coords, corners[k]);
    j00 += p.x * gradient[k].x;
    j01 += p.x * gradient[k].y;
    j10 += p.y * gradient[k].x;
    j11 += p.y * gradient[k].y;
  }
  jacobian = CMatrix2(CVector2(j00, j10), CVector2(j01, j11));
  return true;
}

// Energy density of one map (see CIsomap::ComputeEnergy); +infinity for a
// map that is degenerate or reverses orientation.
double EnergyDensity(const CMatrix2& j, double mix) {
  const double det = j.Determinant();
  if (!(det > 0.0)) return std::numeric_limits<double>::infinity();
  const double frobenius = j.a * j.a + j.b * j.b + j.c * j.c + j.d * j.d;
  // s1^2 + s2^2 = |J|^2 and s1^-2 + s2^-2 = |J|^2 / det^2.
  const double isometric = frobenius * (1.0 + 1.0 / (det * det));
  const double conformal = 2.0 * frobenius / det;
  return mix * isometric + (1.0 - mix) * conformal;
}

}  // namespace

namespace {

// The weighted sum of the energy densities of the weighted triangles and
// the largest of those densities.
struct SEnergyReduction {
  double sum = 0.0;
  double largest = 0.0;
};

// The terms are worked out in parallel and summed in triangle order, so the
// energy is the same to the last bit whatever the thread count: the line
// search compares energies, and the layout it picks must not depend on it.
SEnergyReduction ReduceEnergyDensities(const CSubMesh& island, const CFVector& coords,
                                       const std::vector<CIsomap::CGeoTri2>& geoTris,
                                       const std::vector<double>& weights, double mix,
                                       double scale) {
  const std::uint32_t triCount = island.GetTrisNB();
  // 0 for a triangle outside the energy.
  std::vector<double> densities(triCount, 0.0);
  ForEachIndex(triCount, triCount >= CIsomap::kParallelTris, [&](std::uint32_t t) {
    if (!(weights[t] > 0.0)) return;
    std::uint32_t corners[3];
    CMatrix2 jacobian;
    CVector2 gradient[3];
    if (TriangleJacobian(island, coords, geoTris[t], t, scale, corners, jacobian, gradient)) {
      densities[t] = EnergyDensity(jacobian, mix);
    }
  });
  SEnergyReduction reduction;
  for (std::uint32_t t = 0; t < triCount; ++t) {
    if (densities[t] == 0.0) continue;
    reduction.sum += weights[t] * densities[t];
    reduction.largest = std::max(reduction.largest, densities[t]);
  }
  return reduction;
}

}  // namespace

double CIsomap::ComputeEnergy(const CSubMesh& island, const CFVector& coords,
                              const std::vector<CGeoTri2>& geoTris,
                              const std::vector<double>& weights, double mix, double scale) {
  return ReduceEnergyDensities(island, coords, geoTris, weights, mix, scale).sum;
}

double CIsomap::ComputeLargestEnergyDensity(const CSubMesh& island, const CFVector& coords,
                                            const std::vector<CGeoTri2>& geoTris,
                                            const std::vector<double>& weights, double mix,
                                            double scale) {
  return ReduceEnergyDensities(island, coords, geoTris, weights, mix, scale).largest;
}

double CIsomap::CotanWeight(double angle, double minAngle) {
  return AngleCounts(angle) ? ClampedCotan(angle, minAngle) : 0.0;
}

void CIsomap::ComputeGeoTris(const CSubMesh& island, std::vector<CGeoTri2>& out, bool in3D,
                             bool useDensity) {
  const std::vector<double>* density = nullptr;
  std::vector<double> densityValues;
  if (useDensity) {
    if (island.Exists("Density")) {
      const CVal* node = island.GetNode("Density");
      densityValues = node->GetDoubles();
      density = &densityValues;
    }
  }
  const std::uint32_t triCount = island.GetTrisNB();
  out.resize(triCount);
  ForEachIndex(triCount, triCount >= kParallelTris, [&](std::uint32_t t) {
    const CTriUV& tri = island.GetTri(t);
    double x1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    tri.GetPlanarCoords(x1, x2, y2, in3D);
    if (density) {
      // A polygon past the map's end (a map from before a topology change)
      // keeps its plain size rather than reading out of bounds.
      const std::uint32_t poly = island.GetPolySubID(tri.GetPolyID());
      if (poly < density->size()) {
        const double factor = (*density)[poly];
        x1 *= factor;
        x2 *= factor;
        y2 *= factor;
      }
    }
    out[t].p[0] = CVector2(0.0, 0.0);
    out[t].p[1] = CVector2(x1, 0.0);
    out[t].p[2] = CVector2(x2, y2);
  });
}

void CIsomap::ComputeCotanMatrix(const CSubMesh& island, CSMatrix& out, double minAngle,
                                 bool fillHole) {
  const std::uint32_t n = island.GetVertsNB();
  out.Init(2 * n, 2 * n, 7);
  for (std::uint32_t j = 0; j < n; ++j) {
    const std::uint32_t i = 2 * j;
    const CVertexUV& vert = island.GetVert(j);
    const std::uint32_t edgeCount = CountedEdges(vert);
    double diagonal = 0.0;
    bool anyAngle = false;
    for (std::uint32_t k = 0; k < edgeCount; ++k) {
      const CEdgeUV& edge = vert.GetEdge(k);
      const std::uint32_t h = island.GetVertSubID(OtherEnd(edge, vert.GetID()));
      if (h == kNoID || h >= n) continue;
      double w = 0.0;
      const std::uint32_t triCount = std::min<std::uint32_t>(edge.GetTrisNB(), 2);
      for (std::uint32_t t = 0; t < triCount; ++t) {
        const CTriUV& tri = edge.GetTri(t);
        if (!TriTakesPart(island, tri, fillHole)) continue;
        const int side = tri.FindEdge(edge.GetID());
        if (side < 0) continue;
        const double angle = tri.GetAngle(static_cast<std::uint32_t>((side + 2) % 3), true);
        if (!AngleCounts(angle)) continue;
        anyAngle = true;
        w += ClampedCotan(angle, minAngle);
      }
      diagonal += w;
      if (w != 0.0) {
        out.Append(i, 2 * h, -w);
        out.Append(i + 1, 2 * h + 1, -w);
      }
    }
    if (edgeCount == 0 || !anyAngle) diagonal = 1.0;
    out.Append(i, i, diagonal);
    out.Append(i + 1, i + 1, diagonal);
  }
}

void CIsomap::ComputeLs(const CSubMesh& island, const CFVector& coords, std::vector<CMatrix2>& out,
                        const std::vector<CGeoTri2>& geoTris, double mix, double scale) {
  const std::uint32_t triCount = island.GetTrisNB();
  const std::uint32_t n = island.GetVertsNB();
  out.resize(triCount);
  ForEachIndex(triCount, triCount >= kParallelTris, [&](std::uint32_t b) {
    const CGeoTri2& geo = geoTris[b];
    const double d = scale * geo.p[1].x;
    const double e = scale * geo.p[2].y;
    if (std::abs(d) < kTiny || std::abs(e) < kTiny || std::abs(d * e) < kTiny) {
      out[b] = CMatrix2();
      return;
    }
    // Inverse of the scaled reference [(d, 0), (s x2, e)] (columns).
    const CMatrix2 inverseReference(CVector2(1.0 / d, 0.0),
                                    CVector2(-(scale * geo.p[2].x) / (e * d), 1.0 / e));
    const CTriUV& tri = island.GetTri(b);
    const std::uint32_t c0 = OwnedCorner(island, tri, 0, n);
    const std::uint32_t c1 = OwnedCorner(island, tri, 1, n);
    const std::uint32_t c2 = OwnedCorner(island, tri, 2, n);
    const CVector2 p0 = PointOf(coords, c0);
    const CVector2 p1 = PointOf(coords, c1);
    const CVector2 p2 = PointOf(coords, c2);
    const CMatrix2 current(CVector2(p1.x - p0.x, p1.y - p0.y), CVector2(p2.x - p0.x, p2.y - p0.y));
    const CMatrix2 jacobian = current * inverseReference;
    out[b] =
        jacobian.ClosestSimilarity(false) * (1.0 - mix) + jacobian.ClosestSimilarity(true) * mix;
  });
}

void CIsomap::ComputeRhs(const CSubMesh& island, const std::vector<CMatrix2>& targets,
                         const std::vector<CGeoTri2>& geoTris, CFVector& out, double minAngle,
                         double scale, const CFVector& /*coords*/, bool fillHole) {
  const std::uint32_t n = island.GetVertsNB();
  out.Reset(2 * n);
  ForEachIndex(n, island.GetTrisNB() >= kParallelTris, [&](std::uint32_t a) {
    const CVertexUV& vert = island.GetVert(a);
    const std::uint32_t id = vert.GetID();
    const std::uint32_t edgeCount = CountedEdges(vert);
    double sumU = 0.0;
    double sumV = 0.0;
    for (std::uint32_t k = 0; k < edgeCount; ++k) {
      const CEdgeUV& edge = vert.GetEdge(k);
      const std::uint32_t other = OtherEnd(edge, id);
      const std::uint32_t h = island.GetVertSubID(other);
      if (h == kNoID || h >= n) continue;
      const std::uint32_t triCount = std::min<std::uint32_t>(edge.GetTrisNB(), 2);
      for (std::uint32_t t = 0; t < triCount; ++t) {
        const CTriUV& tri = edge.GetTri(t);
        if (!TriTakesPart(island, tri, fillHole)) continue;
        const int side = tri.FindEdge(edge.GetID());
        const int cornerA = tri.FindVert(id);
        const int cornerV = tri.FindVert(other);
        if (side < 0 || cornerA < 0 || cornerV < 0) continue;
        const double angle = tri.GetAngle(static_cast<std::uint32_t>((side + 2) % 3), true);
        if (!AngleCounts(angle)) continue;
        const double w = ClampedCotan(angle, minAngle);
        const std::uint32_t triSub = island.GetTriSubID(tri.GetID());
        const CGeoTri2& geo = geoTris[triSub];
        const CVector2 q(geo.p[cornerA].x - geo.p[cornerV].x, geo.p[cornerA].y - geo.p[cornerV].y);
        const CVector2 mapped = targets[triSub] * q;
        sumU += w * mapped.x;
        sumV += w * mapped.y;
      }
    }
    out[2 * a] = scale * sumU;
    out[2 * a + 1] = scale * sumV;
  });
}

double CIsomap::ComputeSurf(const CSubMesh& island, const CFVector& coords) {
  const std::uint32_t triCount = island.GetTrisNB();
  const std::uint32_t n = island.GetVertsNB();
  // Summed in triangle order, as the energy: the same whatever the thread
  // count.
  std::vector<double> areas(triCount);
  ForEachIndex(triCount, triCount >= kParallelTris, [&](std::uint32_t t) {
    const CTriUV& tri = island.GetTri(t);
    const CVector2 p0 = PointOf(coords, OwnedCorner(island, tri, 0, n));
    const CVector2 p1 = PointOf(coords, OwnedCorner(island, tri, 1, n));
    const CVector2 p2 = PointOf(coords, OwnedCorner(island, tri, 2, n));
    areas[t] = 0.5 * std::abs((p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x));
  });
  return std::accumulate(areas.begin(), areas.end(), 0.0);
}

CFVector CIsomap::ComputeSurfGrad(const CSubMesh& island, const CFVector& coords) {
  const std::uint32_t n = island.GetVertsNB();
  CFVector gradient(2 * n);
  ForEachIndex(n, island.GetTrisNB() >= kParallelTris, [&](std::uint32_t a) {
    const CVertexUV& vert = island.GetVert(a);
    double du = 0.0;
    double dv = 0.0;
    for (std::uint32_t k = 0; k < vert.GetTrisNB(); ++k) {
      const CTriUV& tri = vert.GetTri(k);
      if (island.GetTriSubID(tri.GetID()) == kNoID) continue;
      const int corner = tri.FindVert(vert.GetID());
      if (corner < 0) continue;
      CVector2 p[3];
      for (std::uint32_t c = 0; c < 3; ++c) p[c] = PointOf(coords, OwnedCorner(island, tri, c, n));
      const double cross =
          (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
      // d|A|/dP of a clockwise triangle is minus that of a counter-clockwise
      // one.
      const double sigma = cross < 0.0 ? 1.0 : -1.0;
      const CVector2& next = p[(corner + 1) % 3];
      const CVector2& after = p[(corner + 2) % 3];
      du += sigma * 0.5 * (after.y - next.y);
      dv += sigma * 0.5 * (next.x - after.x);
    }
    gradient[2 * a] = du;
    gradient[2 * a + 1] = dv;
  });
  return gradient;
}

}  // namespace NTZR
