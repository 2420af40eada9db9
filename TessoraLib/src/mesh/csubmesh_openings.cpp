#include "mesh/csubmesh.h"

#include <cstdint>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "value/cbox3d.h"
#include "value/cex.h"

// The frontier loops of an island: finding them, choosing the outer one as
// the island's outline, closing the others with hole-filling polygons, and
// the queries built on them.

namespace NTZR {

namespace {

// How far ahead the scan over the island's edges asks for the next record.
constexpr std::uint32_t kLookAhead = 8;

// Follows a frontier loop of island from edgeSub to the next edge sub-id.
// The walk stays inside the island: an edge of another island (two islands
// meeting at a vertex that the mesh did not split) would otherwise be read
// through a sub-id that means something else here, and the walk could circle
// for ever.
std::uint32_t NextLoopEdge(const CSubMesh& island, std::uint32_t edgeSub) {
  const std::uint32_t nextGlob = island.GetEdge(edgeSub).GetNextID();
  const std::uint32_t nextSub = island.GetEdgeSubID(nextGlob);
  if (nextSub >= island.GetEdgesNB() || island.GetEdge(nextSub).GetID() != nextGlob) {
    NTZR_THROW_CODE_EX("The frontier loop leaves the island");
  }
  return nextSub;
}

// Calls visit(edgeSub) for each edge of the frontier loop through start, in
// walking order, start first. A loop that does not come back to start within
// the island's edge count never will (it runs into a cycle that misses
// start): that is an error, not an endless walk.
template <class Visit>
void WalkLoop(const CSubMesh& island, std::uint32_t start, Visit visit) {
  const std::uint32_t limit = island.GetEdgesNB();
  std::uint32_t edge = start;
  for (std::uint32_t steps = 0;; ++steps) {
    if (steps >= limit) NTZR_THROW_CODE_EX("The frontier loop does not close");
    visit(edge);
    edge = NextLoopEdge(island, edge);
    if (edge == start) return;
  }
}

}  // namespace

bool CSubMesh::HasOpening() const { return m_outlineLength >= 3; }

void CSubMesh::BuildOpenings(bool fillHoles) {
  std::vector<std::uint32_t> loops;

  // Edges with two triangles are done from the start; frontier edges (and
  // edges with more than two triangles, which then fail the walk) are not.
  const std::uint32_t edgeCount = GetEdgesNB();
  std::vector<std::uint8_t> done(edgeCount, 0);
  for (std::uint32_t e = 0; e < edgeCount; ++e) {
    // Sub-ids follow the island's triangles, not the edge array: the record
    // a few steps ahead is asked for early.
    if (e + kLookAhead < edgeCount) __builtin_prefetch(&GetEdge(e + kLookAhead));
    done[e] = GetEdge(e).GetTrisNB() == 2 ? 1 : 0;
  }
  for (std::uint32_t s = 0; s < edgeCount; ++s) {
    if (done[s]) continue;
    loops.push_back(s);
    WalkLoop(*this, s, [&done](std::uint32_t e) { done[e] = 1; });
  }
  // An island without loops keeps the outline it had.
  SetOpenings(OwnOutline(), loops);
  if (loops.empty()) return;

  const std::uint32_t outer = FindOpeningEdgeSubID(loops);
  CMultiMeshUV& mesh = GetMultiMesh();
  std::vector<std::uint32_t> loopVerts;
  CMVector<4, std::uint32_t> holeCorners;
  CMVector<2, std::uint32_t> newTris;
  CMVector<6, std::uint32_t> newEdges;
  for (const std::uint32_t entry : loops) {
    loopVerts.clear();
    WalkLoop(*this, entry, [&](std::uint32_t e) { loopVerts.push_back(GetEdge(e).GetOrigID()); });

    if (entry == outer) {
      for (std::uint32_t& v : loopVerts) v = GetVertSubID(v);
      SetOpenings(loopVerts, loops);
      continue;
    }
    if (!fillHoles || loopVerts.size() < 3) continue;

    // Sized once: the small-buffer vector reallocates its heap part on every
    // growth, which a long loop would pay for at each vertex.
    holeCorners.Resize(static_cast<std::uint32_t>(loopVerts.size()));
    for (std::size_t i = 0; i < loopVerts.size(); ++i) {
      holeCorners[static_cast<std::uint32_t>(i)] = loopVerts[i];
    }
    const std::uint32_t polygon =
        mesh.AddAndTriangulatePolygon(holeCorners, true, true, newTris, newEdges);
    if (polygon == kNoID) continue;

    // The new elements join this island at the ends of its tables, and the
    // mesh's pair tables learn where they went, so both stay complete.
    const auto pairOf = [this](std::size_t sub) {
      return SDoubleSubID{IslandID, static_cast<std::int32_t>(sub)};
    };
    const auto setPair = [](std::vector<SDoubleSubID>& table, std::uint32_t glob,
                            SDoubleSubID pair) {
      if (table.size() <= glob) table.resize(static_cast<std::size_t>(glob) + 1);
      table[glob] = pair;
    };
    setPair(mesh.PolyGlobIDToDoubleSubID, polygon, pairOf(PolySubIDToGlobID.size()));
    PolySubIDToGlobID.Append(polygon);
    CMultiMeshUV::CTriGroup& triangles = mesh.TriGroupIDs[static_cast<std::size_t>(IslandID)];
    for (std::uint32_t i = 0; i < newTris.size(); ++i) {
      setPair(mesh.TriGlobIDToDoubleSubID, newTris[i], pairOf(triangles.size()));
      triangles.Append(newTris[i]);
    }
    for (std::uint32_t i = 0; i < newEdges.size(); ++i) {
      setPair(mesh.EdgeGlobIDToDoubleSubID, newEdges[i], pairOf(EdgeSubIDToGlobID.size()));
      EdgeSubIDToGlobID.Append(newEdges[i]);
    }
  }
}

std::uint32_t CSubMesh::FindOpeningEdgeSubID(const std::vector<std::uint32_t>& loopEdges) {
  std::uint32_t best = kNoID;
  double bestLength = 0.0;
  for (const std::uint32_t entry : loopEdges) {
    const double length = Integrate(entry, 0);
    // Strictly longer only: on a tie the earlier loop stays.
    if (best == kNoID || length > bestLength) {
      best = entry;
      bestLength = length;
    }
  }
  return best;
}

double CSubMesh::Integrate(std::uint32_t edgeSub, std::uint32_t uv) const {
  const bool xyz = uv == 0;
  double length = 0.0;
  WalkLoop(*this, edgeSub, [&](std::uint32_t e) { length += GetEdge(e).GetLength(xyz); });
  return length;
}

void CSubMesh::GetOpeningEdgeSubIDs(std::uint32_t startEdgeSub,
                                    std::vector<std::uint32_t>& out) const {
  out.clear();
  WalkLoop(*this, startEdgeSub, [&out](std::uint32_t e) { out.push_back(e); });
}

void CSubMesh::SetOpenings(std::span<const std::uint32_t> outline,
                           std::span<const std::uint32_t> loops) {
  // Built aside: the spans may point into the list being replaced.
  CMVector<5, std::uint32_t> openings;
  openings.Resize(static_cast<std::uint32_t>(outline.size() + loops.size()));
  std::copy(outline.begin(), outline.end(), openings.begin());
  std::copy(loops.begin(), loops.end(), openings.begin() + outline.size());
  Openings = std::move(openings);
  m_outlineLength = static_cast<std::uint32_t>(outline.size());
}

std::vector<CVector2> CSubMesh::GetOutline() const {
  std::vector<CVector2> outline;
  if (IsFlatW() && HasOpening()) {
    outline.reserve(m_outlineLength);
    for (const std::uint32_t v : OwnOutline()) {
      const CVector3& uvw = GetVert(v).GetUVW();
      outline.emplace_back(uvw.x, uvw.y);
    }
    return outline;
  }
  const CBox3D box = GetBox3dByPath("BBoxUV");
  outline = {CVector2(box.GetXMin(), box.GetYMin()), CVector2(box.GetXMax(), box.GetYMin()),
             CVector2(box.GetXMax(), box.GetYMax()), CVector2(box.GetXMin(), box.GetYMax())};
  return outline;
}

bool CSubMesh::IsEdgeOnFrontier(std::uint32_t edgeSub) const {
  return GetEdge(edgeSub).GetTrisNB() == 1;
}

bool CSubMesh::IsEdgeOnOpening(std::uint32_t edgeSub) const {
  const CEdgeUV& edge = GetEdge(edgeSub);
  if (edge.GetTrisNB() != 2) return false;
  return edge.GetTri(0).HasProperty(CTriUV::PROPERTY_FILLIN) ||
         edge.GetTri(1).HasProperty(CTriUV::PROPERTY_FILLIN);
}

}  // namespace NTZR
