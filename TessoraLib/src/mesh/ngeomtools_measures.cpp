/*
 * Computes angles, areas, smoothed shapes, extreme vertices and enclosed volume from an island's
 * records, changing none of them; results go to return values or output parameters. Smoothing
 * takes a snapshot of the positions, flattens the vertex rings once and then iterates on plain
 * arrays, and the smoothed polygon normals are built on its result. The extreme-vertex search
 * projects positions onto a direction taken from the mean absolute edge vector. The volume sums
 * signed tetrahedra over the triangles and relies on the edge chains of the group tools to close
 * openings.
 */
#include "mesh/ngeomtools_measures.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "mesh/cedgeuv.h"
#include "mesh/cmeshuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/ngeomtools_groups.h"
#include "value/cmatrix3.h"

namespace NTZR::NGeomTools {

namespace {

// Loops over mesh elements go parallel from this many elements on: below it
// the threads cost more than they save.
constexpr std::int64_t kParallelThreshold = 4096;

CVector3 AbsComponents(const CVector3& v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// Each vertex's ring as flat arrays: the neighbours' sub-ids and the weights
// of the connecting edges, vertex j owning the slots [offsets[j],
// offsets[j + 1]). Built once so that the smoothing rounds only stream
// through memory instead of walking records.
struct SWeightedRings {
  // Holds one entry more than there are vertices, so the last vertex's range also ends at a valid
  // offset.
  std::vector<std::size_t> offsets;
  std::vector<std::uint32_t> neighbours;
  std::vector<double> weights;
};

// Works in two passes: the offsets need a sequential running sum, after which the fill can run in
// parallel because vertices own disjoint slots.
SWeightedRings BuildWeightedRings(const CSubMesh& island) {
  const std::int64_t vertCount = island.GetVertsNB();
  SWeightedRings rings;
  rings.offsets.assign(static_cast<std::size_t>(vertCount) + 1, 0);
  for (std::int64_t j = 0; j < vertCount; ++j) {
    const auto sub = static_cast<std::uint32_t>(j);
    // Running sum of ring sizes: vertices with 3, 2 and 4 edges give offsets 0, 3, 5, 9, so vertex
    // 1 owns slots 3 and 4.
    rings.offsets[sub + 1] = rings.offsets[sub] + island.GetVert(sub).GetEdgesNB();
  }
  rings.neighbours.assign(rings.offsets.back(), kNoID);
  rings.weights.assign(rings.offsets.back(), 0.0);

#pragma omp parallel for schedule(static) if (vertCount >= kParallelThreshold)
  for (std::int64_t j = 0; j < vertCount; ++j) {
    const CVertexUV& vertex = island.GetVert(static_cast<std::uint32_t>(j));
    const std::size_t base = rings.offsets[static_cast<std::size_t>(j)];
    for (std::uint32_t k = 0; k < vertex.GetEdgesNB(); ++k) {
      const CEdgeUV& edge = vertex.GetEdge(k);
      // The weight is the 3D area on both sides of the edge: triangles of area 2 and 3 give 5,
      // while a border edge counts its single triangle.
      double weight = 0.0;
      for (std::uint32_t t = 0; t < edge.GetTrisNB(); ++t)
        weight += edge.GetTri(t).GetArea(true, false);
      // Index k must mean the same ring position for the edge and for the neighbour, otherwise a
      // weight would be paired with the wrong vertex.
      rings.neighbours[base + k] = island.GetVertSubID(vertex.GetVertID(k));
      rings.weights[base + k] = weight;
    }
  }
  return rings;
}

// Corner c of triangle `tri` as a vertex sub-id of the island.
std::uint32_t CornerSubID(const CSubMesh& island, const CTriUV& tri, std::uint32_t c) {
  return island.GetVertSubID(tri.GetVertID(c));
}

}  // namespace

// Flat surroundings give 0. At a cube corner three right angles sum to 3 pi / 2, leaving a defect
// of pi / 2; a saddle, whose angles exceed 2 pi, comes out negative.
double ComputeAngleDefect(const CVertexUV& vertex, bool perArea, bool xyz) {
  if (!vertex.IsInterior()) return 0.0;
  const CVector3& p = vertex.GetCoord(xyz);
  const std::uint32_t count = vertex.GetEdgesNB();
  double total = 0.0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const CVector3 a = vertex.GetVert(k).GetCoord(xyz) - p;
    // The modulo closes the ring: with four neighbours the last angle lies between neighbours 3
    // and 0.
    const CVector3 b = vertex.GetVert((k + 1) % count).GetCoord(xyz) - p;
    total += a.Angle(b);
  }
  const double defect = 2.0 * std::numbers::pi - total;
  if (!perArea) return defect;
  double area = 0.0;
  for (std::uint32_t k = 0; k < count && k < vertex.GetTrisNB(); ++k) {
    area += vertex.GetTri(k).GetArea(xyz, false);
  }
  return defect / area;
}

void GetEdgesAboveAngle(const CSubMesh& island, std::vector<std::uint32_t>& edgeSubIDs,
                        double threshold, bool xyz) {
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    // A border edge's angle is 0 and never above a threshold of 0 or more;
    // the explicit test keeps borders out for a negative threshold too.
    if (edge.GetTrisNB() >= 2 && edge.GetNormalAngle(xyz) > threshold) edgeSubIDs.push_back(e);
  }
}

std::vector<CVector3> ComputeSmoothedPositions(const CSubMesh& island, double mix, int iterations) {
  const std::int64_t vertCount = island.GetVertsNB();
  std::vector<CVector3> positions(static_cast<std::size_t>(vertCount));
  for (std::int64_t j = 0; j < vertCount; ++j) {
    positions[static_cast<std::size_t>(j)] = island.GetVert(static_cast<std::uint32_t>(j)).GetXYZ();
  }
  // Written as a negated comparison so that a NaN mix also returns the unsmoothed positions.
  // Leaving here also avoids building the rings for nothing.
  if (!(mix > 0.0) || iterations <= 0) return positions;

  const SWeightedRings rings = BuildWeightedRings(island);
  // Must have the full size because the first swap turns it into the output buffer. Its stale
  // contents don't matter, since a round writes every vertex.
  std::vector<CVector3> previous(positions.size());
  for (int round = 0; round < iterations; ++round) {
    // After the swap the last round's result is read-only input. An iteration writes only its own
    // vertex, so the outcome doesn't depend on vertex order or thread count.
    previous.swap(positions);
#pragma omp parallel for schedule(static) if (vertCount >= kParallelThreshold)
    for (std::int64_t j = 0; j < vertCount; ++j) {
      const auto sub = static_cast<std::size_t>(j);
      CVector3 sum;
      double weightSum = 0.0;
      for (std::size_t slot = rings.offsets[sub]; slot < rings.offsets[sub + 1]; ++slot) {
        const std::uint32_t n = rings.neighbours[slot];
        if (n == kNoID) continue;  // a patch's neighbour outside the patch
        sum += previous[n] * rings.weights[slot];
        weightSum += rings.weights[slot];
      }
      const CVector3& q = previous[sub];
      // Neighbours at x = 0 with weight 1 and x = 4 with weight 3 have the mean 12 / 4 = 3; a
      // vertex at x = 1 with mix 0.5 then moves to 2.
      positions[sub] = weightSum > 0.0 ? (sum / weightSum) * mix + q * (1.0 - mix) : q;
    }
  }
  return positions;
}

std::vector<CVector3> ComputeSmoothedPolyNormals(const CSubMesh& island, double mix,
                                                 int iterations) {
  const std::vector<CVector3> positions = ComputeSmoothedPositions(island, mix, iterations);
  const std::int64_t polyCount = island.GetPolysNB();
  std::vector<CVector3> normals(static_cast<std::size_t>(polyCount));
  // Polygons list their triangles by global id, so these are looked up in the whole mesh, and
  // their corners are then mapped back to island sub-ids to index the positions.
  const CMeshUV& mesh = island.GetMultiMesh();
#pragma omp parallel for schedule(static) if (polyCount >= kParallelThreshold)
  for (std::int64_t p = 0; p < polyCount; ++p) {
    const CPolyUV& poly = island.GetPoly(static_cast<std::uint32_t>(p));
    CVector3 sum;
    const CMVector<4, std::uint32_t> tris = poly.GetTriIDs();
    for (std::uint32_t k = 0; k < tris.size(); ++k) {
      const std::uint32_t t = tris[k];
      if (t == kNoID) continue;
      const CTriUV& tri = mesh.GetTri(t);
      const CVector3& p0 = positions[CornerSubID(island, tri, 0)];
      // The cross product is left unnormalised: its length is twice the triangle's area, so larger
      // triangles pull the polygon's normal more strongly.
      sum += (positions[CornerSubID(island, tri, 1)] - p0)
                 .Cross(positions[CornerSubID(island, tri, 2)] - p0);
    }
    sum.Normalize(true);
    normals[static_cast<std::size_t>(p)] = sum;
  }
  return normals;
}

CVector3 GetPolyCentroid(const CPolyUV& poly, bool xyz) {
  const std::uint32_t count = poly.GetEdgesNB();
  CVector3 sum;
  for (std::uint32_t i = 0; i < count; ++i) sum += poly.GetVert(i).GetCoord(xyz);
  return count == 0 ? CVector3() : sum / static_cast<double>(count);
}

double GetPolyArea(const CPolyUV& poly, bool xyz) {
  double area = 0.0;
  for (const CTriUV* tri : poly.GetTris()) {
    // Entries of the triangle list can be null and are passed over.
    if (tri != nullptr) area += tri->GetArea(xyz, false);
  }
  return area;
}

double ComputeTriArea(const CSubMesh& island, std::uint32_t v0, std::uint32_t v1, std::uint32_t v2,
                      bool xyz) {
  const CVector3& p0 = island.GetVert(v0).GetCoord(xyz);
  return 0.5 * (island.GetVert(v1).GetCoord(xyz) - p0)
                   .Cross(island.GetVert(v2).GetCoord(xyz) - p0)
                   .Length();
}

// The three vertices must belong to the island, because the translated sub-ids are used as indices
// without a test.
double ComputeTriAreaOfGlobalIDs(const CSubMesh& island, std::uint32_t v0, std::uint32_t v1,
                                 std::uint32_t v2, bool xyz) {
  return ComputeTriArea(island, island.GetVertSubID(v0), island.GetVertSubID(v1),
                        island.GetVertSubID(v2), xyz);
}

CVector3 ComputeMeanAbsEdgeVector(const CSubMesh& island,
                                  const std::vector<std::uint32_t>& edgeSubIDs, bool xyz) {
  if (edgeSubIDs.empty()) return {};
  CVector3 sum;
  // Taking absolute values keeps opposite edges from cancelling: (1, 0, 0) and (-1, 0, 0) average
  // to (1, 0, 0) instead of zero.
  for (const std::uint32_t e : edgeSubIDs) sum += AbsComponents(island.GetEdge(e).GetVector(xyz));
  return sum / static_cast<double>(edgeSubIDs.size());
}

void GetExtremeVerts(const CSubMesh& island, const std::vector<std::uint32_t>& edgeSubIDs,
                     std::uint32_t& minIndex, std::uint32_t& maxIndex, bool xyz) {
  const std::uint32_t vertCount = island.GetVertsNB();
  if (vertCount == 0) return;
  // The direction isn't normalised, as its length scales all projections alike and leaves their
  // order unchanged. An empty edge list gives a zero direction, so all projections tie and both
  // outputs become 0.
  const CVector3 direction = ComputeMeanAbsEdgeVector(island, edgeSubIDs, xyz);
  double lowest = island.GetVert(0).GetCoord(xyz).Dot(direction);
  double highest = lowest;
  minIndex = 0;
  maxIndex = 0;
  for (std::uint32_t j = 1; j < vertCount; ++j) {
    const double d = island.GetVert(j).GetCoord(xyz).Dot(direction);
    if (d < lowest) {
      lowest = d;
      minIndex = j;
    }
    if (d > highest) {
      highest = d;
      maxIndex = j;
    }
  }
}

void GetIslandExtremeVerts(const CSubMesh& island, std::uint32_t& minIndex, std::uint32_t& maxIndex,
                           bool xyz) {
  // Identity list naming each edge sub-id once.
  std::vector<std::uint32_t> all(island.GetEdgesNB());
  for (std::uint32_t e = 0; e < all.size(); ++e) all[e] = e;
  GetExtremeVerts(island, all, minIndex, maxIndex, xyz);
}

double ComputeVolume(const CSubMesh& island, const std::vector<CVector3>& positions) {
  const std::uint32_t vertCount = island.GetVertsNB();
  std::vector<CVector3> own;
  // Any size mismatch, such as an empty vector, selects the recorded positions instead of failing.
  if (positions.size() != vertCount) {
    own.resize(vertCount);
    for (std::uint32_t j = 0; j < vertCount; ++j) own[j] = island.GetVert(j).GetXYZ();
  }
  // Binds to one of the two vectors without copying, so both must outlive the lambda below.
  const std::vector<CVector3>& p = positions.size() == vertCount ? positions : own;
  const auto det = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return CMatrix3(p[a], p[b], p[c]).Determinant();
  };

  double sum = 0.0;
  std::vector<std::uint32_t> frontier;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    // Each determinant is six times the signed volume of the tetrahedron between the origin and
    // the triangle. Once the surface is closed, the parts outside it cancel, wherever the origin
    // lies.
    sum +=
        det(CornerSubID(island, tri, 0), CornerSubID(island, tri, 1), CornerSubID(island, tri, 2));
  }
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    if (island.IsEdgeOnFrontier(e)) frontier.push_back(e);
  }

  // Each opening is closed by a fan from its first vertex. The fan triangles
  // are taken against the direction the border runs in its own triangles
  // (origin and destination in frontier orientation), not in the stored
  // direction of the chain's edges: a cap facing the wrong way would subtract
  // its volume instead of adding it. Summed edge by edge, a simple loop gives
  // exactly the fan (L0, L_j, L_(j-1)), and loops that touch at a vertex still
  // close correctly.
  IdGroups chains;
  // An island without frontier edges yields no chains, so its triangle sum stands alone.
  GetEdgeChains(island, frontier, chains);
  for (const auto& chain : chains) {
    const std::uint32_t apex = island.GetVertSubID(island.GetEdge(chain.front()).GetOrigID());
    for (const std::uint32_t e : chain) {
      const CEdgeUV& edge = island.GetEdge(e);
      // Edges touching the apex repeat a point and add zero. For a square loop L0 to L3, only
      // L1-L2 and L2-L3 contribute, as (L0, L2, L1) and (L0, L3, L2), which together cover the
      // opening.
      sum +=
          det(apex, island.GetVertSubID(edge.GetDestID()), island.GetVertSubID(edge.GetOrigID()));
    }
  }
  return sum / 6.0;
}

}  // namespace NTZR::NGeomTools
