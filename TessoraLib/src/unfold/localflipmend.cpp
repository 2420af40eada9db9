#include "unfold/localflipmend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_set>
#include <vector>

#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "platform/sparsedirectsolver.h"
#include "unfold/csmatrix.h"
#include "unfold/noptimize.h"

namespace NTZR {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr double kTinyLength = 1e-30;
// A half-angle tangent past this (a corner of almost pi, as hole fillers
// spanning a long hole have) would let one neighbour take all the weight.
constexpr double kLargestHalfTangent = 1e3;
constexpr std::uint32_t kLargestRings = 64;
// Past these shares the folds are no local accident but the layout's own
// shape (an island that is no disk, say), and no patch mends them: the mend
// gives up before a solve the size of the island.
constexpr double kLargestFlippedShare = 0.1;
constexpr double kLargestRegionShare = 0.25;

// The corners of every triangle by vertex sub-id, and the triangles at each
// vertex (compressed rows).
struct SIslandTopology {
  std::vector<std::uint32_t> corners;  // 3 per triangle, kNone when not the island's
  std::vector<std::uint32_t> firstTri;
  std::vector<std::uint32_t> tris;
};

SIslandTopology GatherTopology(const CSubMesh& island) {
  const std::uint32_t n = island.GetVertsNB();
  const std::uint32_t triCount = island.GetTrisNB();
  SIslandTopology topology;
  topology.corners.resize(3 * std::size_t(triCount));
  topology.firstTri.assign(n + 1, 0);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const CTriUV& tri = island.GetTri(t);
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t v = island.GetVertSubID(tri.GetVertID(k));
      topology.corners[3 * t + k] = v < n ? v : kNone;
      if (v < n) ++topology.firstTri[v + 1];
    }
  }
  for (std::uint32_t v = 0; v < n; ++v) topology.firstTri[v + 1] += topology.firstTri[v];
  topology.tris.resize(topology.firstTri[n]);
  std::vector<std::uint32_t> filled(topology.firstTri.begin(), topology.firstTri.end() - 1);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t v = topology.corners[3 * t + k];
      if (v != kNone) topology.tris[filled[v]++] = t;
    }
  }
  return topology;
}

// Whether the vertex may move: not on the outline, and closed all around by
// triangles (holes the island filled count as closed).
std::vector<char> FindMovableVerts(const CSubMesh& island) {
  const std::uint32_t n = island.GetVertsNB();
  std::vector<char> movable(n, 0);
  for (std::uint32_t v = 0; v < n; ++v) movable[v] = island.IsVertInterior(v) ? 1 : 0;
  for (const std::uint32_t v : island.GetVertsOnOpening()) {
    if (v < n) movable[v] = 0;
  }
  return movable;
}

// The vertices of the seed triangles and `rings` rings of triangles around
// them.
std::vector<char> GrowRegion(const SIslandTopology& topology,
                             const std::unordered_set<std::uint32_t>& seeds, std::uint32_t n,
                             std::uint32_t rings) {
  std::vector<char> inRegion(n, 0);
  std::vector<std::uint32_t> front;
  for (const std::uint32_t t : seeds) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t v = topology.corners[3 * t + k];
      if (v != kNone && !inRegion[v]) {
        inRegion[v] = 1;
        front.push_back(v);
      }
    }
  }
  for (std::uint32_t ring = 0; ring < rings && !front.empty(); ++ring) {
    std::vector<std::uint32_t> next;
    for (const std::uint32_t v : front) {
      for (std::uint32_t i = topology.firstTri[v]; i < topology.firstTri[v + 1]; ++i) {
        const std::uint32_t t = topology.tris[i];
        for (std::uint32_t k = 0; k < 3; ++k) {
          const std::uint32_t w = topology.corners[3 * t + k];
          if (w != kNone && !inRegion[w]) {
            inRegion[w] = 1;
            next.push_back(w);
          }
        }
      }
    }
    front = std::move(next);
  }
  return inRegion;
}

// tan(a / 2) of the 3D corner angle a, kept finite.
double HalfTangent(double angle) {
  if (!std::isfinite(angle)) return 1.0;
  return std::min(std::tan(0.5 * std::clamp(angle, 0.0, std::numbers::pi)), kLargestHalfTangent);
}

// Places every free vertex (freeIndex != kNone) at the mean value combination
// of its neighbours, the others held at positions. Returns false when the
// system cannot be solved.
bool PlaceFreeVerts(const CSubMesh& island, const SIslandTopology& topology,
                    const std::vector<std::uint32_t>& freeIndex,
                    const std::vector<std::uint32_t>& freeVerts, CFVector& positions) {
  const auto m = static_cast<std::uint32_t>(freeVerts.size());
  CSMatrix matrix;
  matrix.Init(m, m, 8);
  CFVector rhsU(m);
  CFVector rhsV(m);
  std::vector<double> diagonal(m, 0.0);
  const auto addWeight = [&](std::uint32_t row, std::uint32_t other, double w) {
    diagonal[row] += w;
    if (freeIndex[other] != kNone) {
      matrix.GetColumn(freeIndex[other]).Add(row, -w);
    } else {
      rhsU[row] += w * positions[2 * other];
      rhsV[row] += w * positions[2 * other + 1];
    }
  };
  for (std::uint32_t row = 0; row < m; ++row) {
    const std::uint32_t v = freeVerts[row];
    for (std::uint32_t i = topology.firstTri[v]; i < topology.firstTri[v + 1]; ++i) {
      const std::uint32_t t = topology.tris[i];
      const CTriUV& tri = island.GetTri(t);
      for (std::uint32_t k = 0; k < 3; ++k) {
        if (topology.corners[3 * t + k] != v) continue;
        const double half = HalfTangent(tri.GetAngle(k, true));
        for (const std::uint32_t step : {1u, 2u}) {
          const std::uint32_t other = topology.corners[3 * t + (k + step) % 3];
          if (other == kNone) continue;
          const double length = island.GetVert(v).GetXYZ().Distance(island.GetVert(other).GetXYZ());
          // A corner without angle still ties its vertex to its neighbours,
          // lightly, so that no row is left empty.
          addWeight(row, other, std::max(half, 1e-6) / std::max(length, kTinyLength));
        }
      }
    }
  }
  for (std::uint32_t row = 0; row < m; ++row) matrix.GetColumn(row).Add(row, diagonal[row]);

  CFVector u;
  CFVector v;
  if (matrix.Solve(u, rhsU, false) != kSolveSuccess) return false;
  if (matrix.Solve(v, rhsV, false) != kSolveSuccess) return false;
  if (u.HasNaN() || v.HasNaN()) return false;
  for (std::uint32_t row = 0; row < m; ++row) {
    positions[2 * freeVerts[row]] = u[row];
    positions[2 * freeVerts[row] + 1] = v[row];
  }
  return true;
}

}  // namespace

bool IsDiskWithHoles(const CSubMesh& island) {
  // V - E + F over the triangles (hole fillers included) plus the loops
  // still open is 2 for a disk; every handle takes 2 away.
  long characteristic =
      long(island.GetVertsNB()) - long(island.GetEdgesNB()) + long(island.GetTrisNB());
  for (const std::uint32_t entry : island.GetOpeningEdgeSubIDs()) {
    if (entry < island.GetEdgesNB() && island.IsEdgeOnFrontier(entry)) ++characteristic;
  }
  return characteristic == 2;
}

bool MendFlipsLocally(const CSubMesh& island, CFVector& positions) {
  std::unordered_set<std::uint32_t> flipped;
  const std::uint32_t flips = NOptimize::FindFlippedTris(island, positions, flipped);
  if (flips == 0) return true;
  if (flips > kLargestFlippedShare * island.GetTrisNB() || !IsDiskWithHoles(island)) return false;
  const std::uint32_t n = island.GetVertsNB();
  const SIslandTopology topology = GatherTopology(island);
  const std::vector<char> movable = FindMovableVerts(island);
  std::unordered_set<std::uint32_t> seeds = flipped;
  for (std::uint32_t rings = 1; rings <= kLargestRings; rings *= 2) {
    const std::vector<char> inRegion = GrowRegion(topology, seeds, n, rings);
    std::vector<std::uint32_t> freeIndex(n, kNone);
    std::vector<std::uint32_t> freeVerts;
    for (std::uint32_t v = 0; v < n; ++v) {
      if (inRegion[v] && movable[v]) {
        freeIndex[v] = static_cast<std::uint32_t>(freeVerts.size());
        freeVerts.push_back(v);
      }
    }
    if (freeVerts.size() > kLargestRegionShare * n) return false;
    if (freeVerts.empty()) continue;
    CFVector trial = positions;
    if (!PlaceFreeVerts(island, topology, freeIndex, freeVerts, trial)) return false;
    std::unordered_set<std::uint32_t> left;
    if (NOptimize::FindFlippedTris(island, trial, left) == 0) {
      positions = std::move(trial);
      return true;
    }
    // Folds the placement made elsewhere seed the next, wider region too.
    seeds.insert(left.begin(), left.end());
  }
  return false;
}

}  // namespace NTZR
