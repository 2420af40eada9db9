#include "mesh/cmultimeshuv.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "value/cprogress.h"

// Filling a document from positions and polygons: the records (healed or
// taken from the caller's triangulation), the islands, and a last pass that
// moves degenerate triangles apart so that no later angle or area
// computation divides by a zero-length side.

namespace NTZR {

namespace {

// Fewer elements than this are looked at on the calling thread: waking the
// OpenMP threads would cost more than the loop.
constexpr std::int64_t kParallelElements = 4096;

// Below this corner angle (radians) a triangle counts as degenerate.
constexpr double kSmallestAngle = 1e-5;
// The first nudge amplitude; each pass that leaves the triangle degenerate
// tries ten times more, up to 0.1.
constexpr double kFirstAmplitude = 1e-15;
constexpr int kNudgePasses = 15;

bool IsDegenerate(const CTriUV& tri) {
  return tri.GetAngle(0, true) < kSmallestAngle || tri.GetAngle(1, true) < kSmallestAngle ||
         tri.GetAngle(2, true) < kSmallestAngle;
}

// Moves the corners of every degenerate triangle, in id order, by growing
// amplitudes until its angles are large enough. The direction of corner k of
// triangle t depends on t + k only, so successive passes push a vertex further
// the same way. A vertex moved here may be moved again by a later triangle;
// earlier triangles are not looked at again.
void NudgeDegenerateTris(CMultiMeshUV& mesh) {
  const std::uint32_t triCount = mesh.GetTrisNB();
  // Which triangles are degenerate as built is read on all threads; in the
  // pass below a triangle is looked at again only when it was, or when a
  // nudge has moved one of its corners since.
  std::vector<std::uint8_t> degenerate(triCount, 0);
  const CMultiMeshUV& built = mesh;
  const auto signedCount = static_cast<std::int64_t>(triCount);
#pragma omp parallel for schedule(static) if (signedCount >= kParallelElements)
  for (std::int64_t k = 0; k < signedCount; ++k) {
    degenerate[static_cast<std::size_t>(k)] =
        IsDegenerate(built.GetTri(static_cast<std::uint32_t>(k))) ? 1 : 0;
  }
  std::vector<std::uint8_t> moved(mesh.GetVertsNB(), 0);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    if (!degenerate[t] && !moved[tri.GetVertID(0)] && !moved[tri.GetVertID(1)] &&
        !moved[tri.GetVertID(2)]) {
      continue;
    }
    double amplitude = kFirstAmplitude;
    for (int pass = 0; pass < kNudgePasses && IsDegenerate(tri); ++pass) {
      for (std::uint32_t k = 0; k < 3; ++k) {
        CVertexUV& vertex = tri.GetVert(k);
        // Through the setter, so that the island hears of the move.
        vertex.SetXYZ(vertex.GetXYZ().Perturbed(amplitude, static_cast<int>(t + k)));
        vertex.SetProperties(vertex.GetProperties() | CVertexUV::PROPERTY_XYZ_NUDGED);
        moved[tri.GetVertID(k)] = 1;
      }
      amplitude *= 10.0;
    }
  }
}

// The part of a build after the records: islands with holes filled, then
// the degenerate triangles nudged.
void MakeIslandsOfBuild(CMultiMeshUV& mesh, CProgress& progress) {
  mesh.RebuildIslands(true);
  NudgeDegenerateTris(mesh);
  progress.SetValue(1.0);
}

}  // namespace

int CMultiMeshUV::BuildTopologyFromPolygons(
    CProgress& progress, const std::vector<CVector3>& positions,
    const std::vector<CMVector<4, std::uint32_t>>& polygons) {
  progress.SetValue(0.0);
  Build(progress.SubProgress(0.9), positions, polygons);
  // Whatever healing left non-manifold or flipped is cut apart, edge by edge.
  std::vector<std::uint32_t> allEdges(GetEdgesNB());
  std::iota(allEdges.begin(), allEdges.end(), 0u);
  CheckEdges(allEdges, true);
  progress.SetValue(0.9);
  return 0;
}

int CMultiMeshUV::BuildFromPolygons(CProgress& progress, const std::vector<CVector3>& positions,
                                    const std::vector<CMVector<4, std::uint32_t>>& polygons) {
  BuildTopologyFromPolygons(progress, positions, polygons);
  MakeIslandsOfBuild(*this, progress);
  return 0;
}

int CMultiMeshUV::BuildFromPolygons(CProgress& progress, std::vector<CVector3>&& positions,
                                    const std::vector<CMVector<4, std::uint32_t>>& polygons) {
  BuildTopologyFromPolygons(progress, positions, polygons);
  std::vector<CVector3>().swap(positions);
  MakeIslandsOfBuild(*this, progress);
  return 0;
}

int CMultiMeshUV::BuildFromTriangulatedPolygons(
    CProgress& progress, const std::vector<CVector3>& positions,
    const std::vector<CMVector<4, std::uint32_t>>& polygons,
    const std::vector<std::uint32_t>& triangulation, bool fillHoles) {
  progress.SetValue(0.0);
  BuildTriangulated(progress.SubProgress(0.9), positions, polygons, triangulation);
  RebuildIslands(fillHoles);
  NudgeDegenerateTris(*this);
  progress.SetValue(1.0);
  return 0;
}

}  // namespace NTZR
