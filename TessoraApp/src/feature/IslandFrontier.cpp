#include "feature/IslandFrontier.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "value/cvector3.h"

namespace {

// How many records ahead a walk asks for: the records of a large document
// lie scattered, and each read would otherwise wait for memory.
constexpr std::uint32_t kLookAhead = 8;

float* WritePoint(const NTZR::CVector3& uvw, float* out) {
  out[0] = static_cast<float>(uvw.x);
  out[1] = static_cast<float>(uvw.y);
  out[2] = static_cast<float>(uvw.z);
  return out + 3;
}

void AddPoint(const NTZR::CVector3& uvw, std::vector<float>& points) {
  const std::size_t end = points.size();
  points.resize(end + 3);
  WritePoint(uvw, points.data() + end);
}

// An island whose frontier is one loop (the common case) keeps that loop's
// vertices in walking order: joining them in turn reads no edge at all.
void AddLoopLines(const NTZR::CSubMesh& island, std::span<const std::uint32_t> loop,
                  std::vector<float>& points) {
  const auto count = static_cast<std::uint32_t>(loop.size());
  const auto uvwOf = [&](std::uint32_t k) -> const NTZR::CVector3& {
    return island.GetVert(loop[k]).GetUVW();
  };
  // The position sits past the record's first cache line: that is the one
  // to ask for.
  for (std::uint32_t k = 0; k < std::min(count, kLookAhead); ++k) __builtin_prefetch(&uvwOf(k));
  const std::size_t start = points.size();
  points.resize(start + 6 * static_cast<std::size_t>(count));
  float* out = points.data() + start;
  const NTZR::CVector3* previous = &uvwOf(count - 1);
  for (std::uint32_t k = 0; k < count; ++k) {
    if (k + kLookAhead < count) __builtin_prefetch(&uvwOf(k + kLookAhead));
    const NTZR::CVector3& uvw = uvwOf(k);
    out = WritePoint(uvw, WritePoint(*previous, out));
    previous = &uvw;
  }
}

// Islands with holes, or whose loops were never found, have their edges
// scanned.
void AddScannedLines(const NTZR::CSubMesh& island, std::vector<float>& points) {
  const std::uint32_t edges = island.GetEdgesNB();
  for (std::uint32_t sub = 0; sub < edges; ++sub) {
    if (sub + kLookAhead < edges) __builtin_prefetch(&island.GetEdge(sub + kLookAhead));
    const NTZR::CEdgeUV& edge = island.GetEdge(sub);
    if ((edge.GetProperties() & NTZR::CEdgeUV::FRONTIER_MASK) == 0) continue;
    AddPoint(edge.GetVert(0).GetUVW(), points);
    AddPoint(edge.GetVert(1).GetUVW(), points);
  }
}

}  // namespace

void AddFrontierLines(const NTZR::CSubMesh& island, std::vector<float>& points) {
  const std::span<const std::uint32_t> loop = island.GetVertsOnOpening();
  if (island.GetOpeningEdgeSubIDs().size() == 1 && loop.size() >= 3) {
    AddLoopLines(island, loop, points);
  } else {
    AddScannedLines(island, points);
  }
}
