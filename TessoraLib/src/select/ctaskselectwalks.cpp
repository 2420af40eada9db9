/*
 * Grows lists of global ids from one or two picked elements by following mesh connectivity. Loops,
 * arcs and rings step from edge to neighbouring edge and record ids in a visited set, which
 * becomes or fills the result and also makes closed shapes terminate. The loop and the ring each
 * run one walk per direction over the same set, so the second walk stops where the first has been.
 * The shortest path instead translates its two ends into one island's local ids, leaves the search
 * to NGeomTools and translates the answer back.
 */
#include "select/ctaskselectwalks.h"

#include <cmath>
#include <numbers>

#include "mesh/cedgeuv.h"
#include "mesh/cmeshuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/ngeomtools_paths.h"
#include "value/ctaskparams.h"
#include "value/cval.h"
#include "value/paramschema.h"
#include "value/primtypes.h"

namespace NTZR {

namespace {

namespace NSelect = NParamSchema::NSelect;

// The path costs of the selection: loops through the ends halve, creases
// help a little, the symmetry line halves.
constexpr double kPathLoopFactor = 0.5;
constexpr double kPathSharpFactor = 0.1;
constexpr double kPathSymFactor = 0.5;
constexpr char kProtectMapName[] = "Protect";

// The range test must come first, because the record is only read once the index is known to
// exist.
bool IsLiveEdge(const CMeshUV& mesh, std::uint32_t e) {
  return e < mesh.GetEdgesNB() && mesh.GetEdge(e).GetID() != kNoID;
}

// The sign follows the edge's stored vertex order, not the direction of a walk, so a caller
// comparing two edges has to correct for it.
CVector3 Direction(const CEdgeUV& edge, bool xyz) {
  CVector3 direction = edge.GetVector(xyz);
  // A zero-length edge has no direction: it bends by a right angle.
  direction.Normalize(true);
  return direction;
}

// The side across from e in the quad of polygon id p; -1 for none.
std::uint32_t OppositeInPoly(const CMeshUV& mesh, std::uint32_t p, std::uint32_t e) {
  if (p >= mesh.GetPolysNB()) return kNoID;
  return mesh.GetPoly(p).GetOppositeEdgeID(e);
}

// One direction of a ring, from polygon p across its side opposite start.
void WalkRing(const CMeshUV& mesh, std::uint32_t p, std::uint32_t start,
              std::unordered_set<std::uint32_t>& visited) {
  // The start edge is deliberately not inserted here; only a ring that comes round to it adds it.
  std::uint32_t c = OppositeInPoly(mesh, p, start);
  while (c != kNoID) {
    // In a closed ring s, a, b, c the first walk inserts a, b, c, s and stops on meeting a again;
    // the second walk starts at c and returns at once.
    if (!visited.insert(c).second) return;
    const CEdgeUV& edge = mesh.GetEdge(c);
    std::uint32_t next = kNoID;
    // The edge lists polygons per triangle, so the walk looks for the first one that is not the
    // polygon it came from. On a border there is none and the ring ends.
    for (std::uint32_t t = 0; t < edge.GetTrisNB(); ++t) {
      const std::uint32_t q = edge.GetPolyID(t);
      if (q != p) {
        next = q;
        break;
      }
    }
    if (next == kNoID) return;
    p = next;
    c = OppositeInPoly(mesh, p, c);
  }
}

// The island holding element id of the pair table, or -1.
std::int32_t IslandOf(const std::vector<SDoubleSubID>& table, std::int32_t id) {
  // There is no bounds check: the caller must have shown that id is non-negative and below the
  // table size.
  return table[static_cast<std::size_t>(id)].IslandID;
}

}  // namespace

std::vector<std::uint32_t> CTaskSelectWalks::GetEdgeLoop(const CMeshUV& mesh, const CVal& params,
                                                         std::uint32_t startEdge) {
  if (!IsLiveEdge(mesh, startEdge)) return {};
  const std::int32_t maxNum =
      params.Exists(NSelect::kLoop_MaxNum) ? params.GetIntByPath(NSelect::kLoop_MaxNum) : -1;
  const double maxAngleDegrees = params.Exists(NSelect::kLoop_MaxAngle)
                                     ? params.GetDoubleByPath(NSelect::kLoop_MaxAngle)
                                     : 180.0;
  const double maxAngle = maxAngleDegrees * std::numbers::pi / 180.0;
  const bool geometryBased = params.IsEnabled(NSelect::kLoop_GeometryBased);
  const bool xyz = params.IsEnabled(NSelect::kXYZSpace);

  // Sharing the set lets the second walk stop at its first step when the first has gone all the
  // way round. With a limit of 3 on a long open loop, the two walks give up to 7 edges: 3 each way
  // plus the start.
  std::unordered_set<std::uint32_t> visited;
  const CEdgeUV& edge = mesh.GetEdge(startEdge);
  for (const std::uint32_t end : {0u, 1u}) {
    WalkEdgeLoop(mesh, visited, startEdge, edge.GetVertID(end), maxNum, maxAngle, geometryBased,
                 xyz);
  }
  return {visited.begin(), visited.end()};
}

void CTaskSelectWalks::WalkEdgeLoop(const CMeshUV& mesh, std::unordered_set<std::uint32_t>& visited,
                                    std::uint32_t startEdge, std::uint32_t throughVertex,
                                    std::int32_t maxNum, double maxAngle, bool geometryBased,
                                    bool xyz) {
  if (!IsLiveEdge(mesh, startEdge) || throughVertex >= mesh.GetVertsNB()) return;
  visited.insert(startEdge);
  if (maxNum == 0) return;
  // A negative limit wraps to the largest count: no limit.
  const std::uint32_t limit = static_cast<std::uint32_t>(maxNum);
  // The cosine falls as the angle grows from 0 to pi, so a dot product below this value means a
  // bend sharper than maxAngle.
  const double minCosine = std::cos(maxAngle);
  // Needed because the cosine rises again past pi: 270 degrees would otherwise limit like 90. At
  // pi itself, rounding could push a dot product just below -1 and stop the walk.
  const bool anyBend = maxAngle >= std::numbers::pi;

  std::uint32_t h = startEdge;
  std::uint32_t a = throughVertex;
  // Counts the start edge, which is why the loop condition uses <=. With maxNum 2 the count goes
  // 1, 2, 3 and exactly two edges are added.
  std::uint32_t count = 1;
  do {
    const CEdgeUV& current = mesh.GetEdge(h);
    const CVertexUV& vertex = mesh.GetVert(a);
    const std::uint32_t l =
        geometryBased ? vertex.GetStraightestEdgeID(h, xyz) : vertex.GetOppositeEdgeID(h);
    if (l == kNoID) return;
    const CEdgeUV& next = mesh.GetEdge(l);
    // The walk keeps its orientation: head to tail the two directions agree,
    // otherwise one of them runs backwards.
    const bool chained =
        next.GetVertID(0) == current.GetVertID(1) || current.GetVertID(0) == next.GetVertID(1);
    const double dot = Direction(current, xyz).Dot(Direction(next, xyz));
    // For a straight run, edges (5,7) and (7,9) give 1 as they stand, while (5,7) and (9,7) give
    // -1, which is flipped to 1.
    const double x = chained ? dot : -dot;
    if (!anyBend && x < minCosine) return;
    // Inserting only after the bend test keeps a rejected edge out of the result.
    if (!visited.insert(l).second) return;
    a = next.GetVertID(0) == a ? next.GetVertID(1) : next.GetVertID(0);
    ++count;
    h = l;
  } while (count <= limit);
}

std::vector<std::uint32_t> CTaskSelectWalks::GetEdgeArc(const CMeshUV& mesh, const CVal& /*params*/,
                                                        std::uint32_t startEdge,
                                                        std::uint32_t mask) {
  if (!IsLiveEdge(mesh, startEdge)) return {};
  std::unordered_set<std::uint32_t> visited;
  std::vector<std::uint32_t> stack = {startEdge};
  while (!stack.empty()) {
    const std::uint32_t e = stack.back();
    stack.pop_back();
    // Matters for startEdge alone; the others were marked when they were pushed.
    visited.insert(e);
    const CEdgeUV& edge = mesh.GetEdge(e);
    for (const std::uint32_t end : {0u, 1u}) {
      const CVertexUV& vertex = edge.GetVert(end);
      if (vertex.GetEdgesNB() == 0) continue;
      std::uint32_t flagged = 0;
      for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
        // startEdge counts even without the mask bits, so at a vertex with two flagged edges
        // besides an unflagged startEdge the total is 3 and the arc stops there.
        if (vertex.GetEdgeID(i) == startEdge || vertex.GetEdge(i).HasProperty(mask)) ++flagged;
      }
      // The arc branches here.
      if (flagged > 2) continue;
      for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
        const std::uint32_t f = vertex.GetEdgeID(i);
        if (visited.contains(f) || !vertex.GetEdge(i).HasProperty(mask)) continue;
        // Marking at push time keeps an edge reachable from both of its ends from being stacked
        // twice.
        visited.insert(f);
        stack.push_back(f);
      }
    }
  }
  return {visited.begin(), visited.end()};
}

void CTaskSelectWalks::GetEdgeRing(const CMeshUV& mesh, std::uint32_t startEdge,
                                   std::unordered_set<std::uint32_t>& visited) {
  if (!IsLiveEdge(mesh, startEdge)) return;
  const CEdgeUV& edge = mesh.GetEdge(startEdge);
  if (edge.GetTrisNB() == 0) return;
  WalkRing(mesh, edge.GetPolyID(0), startEdge, visited);
  if (edge.GetTrisNB() == 1) return;
  WalkRing(mesh, edge.GetPolyID(1), startEdge, visited);
}

std::vector<std::uint32_t> CTaskSelectWalks::GetShortestPath(const CMultiMeshUV& mesh,
                                                             const CVal& params, std::int32_t endID,
                                                             std::int32_t startID) {
  const bool xyz = params.IsEnabled(NSelect::kXYZSpace);
  const PRIMTYPES kind = NTaskParams::GetPrimType(params);
  // Stays 0 for kinds other than vertex and edge, which puts both ids out of range and returns
  // nothing below. The signed 64-bit type lets negative ids compare correctly.
  std::int64_t count = 0;
  if (kind == PRIMTYPE_VERTEX) count = mesh.GetVertsNB();
  if (kind == PRIMTYPE_EDGE) count = mesh.GetEdgesNB();
  // The edge anchor is -1 until an edge is picked: negative ids are out of
  // range like ids past the end.
  const bool endInRange = endID >= 0 && endID < count;
  const bool startInRange = startID >= 0 && startID < count;

  if (!endInRange && !startInRange) return {};
  // At least one end is in range here, so equal ids are both valid, and an invalid start implies a
  // valid end. The cast therefore never sees a negative id.
  if (endID == startID || !startInRange) return {static_cast<std::uint32_t>(endID)};
  if (!endInRange) return {static_cast<std::uint32_t>(startID)};

  const std::vector<SDoubleSubID>& table = kind == PRIMTYPE_VERTEX
                                               ? mesh.GetVertGlobIDToDoubleSubID()
                                               : mesh.GetEdgeGlobIDToDoubleSubID();
  // An id table shorter than the records belongs to no island build yet.
  if (static_cast<std::int64_t>(table.size()) < count) return {};
  const std::int32_t islandID = IslandOf(table, endID);
  // Checking for a negative island first also rules out two ends that share -1, meaning no island,
  // and makes the cast that follows valid.
  if (islandID < 0 || islandID != IslandOf(table, startID) ||
      static_cast<std::uint32_t>(islandID) >= mesh.GetIslandsNB()) {
    return {};
  }
  const CSubMesh& island =
      static_cast<const CSubMesh&>(*mesh.GetIslandRef(static_cast<std::uint32_t>(islandID)));

  std::vector<std::uint32_t> path;
  if (kind == PRIMTYPE_VERTEX) {
    // The search runs on the island's own numbering, so the global ids are mapped in here and the
    // result is mapped back in place afterwards.
    const std::uint32_t end = island.GetVertSubID(static_cast<std::uint32_t>(endID));
    const std::uint32_t start = island.GetVertSubID(static_cast<std::uint32_t>(startID));
    NGeomTools::GetVertPath(island, end, start, path, kPathLoopFactor, kProtectMapName,
                            kPathSharpFactor, kPathSymFactor, xyz, false, true);
    for (std::uint32_t& v : path) v = island.GetVert(v).GetID();
  } else {
    const std::uint32_t end = island.GetEdgeSubID(static_cast<std::uint32_t>(endID));
    const std::uint32_t start = island.GetEdgeSubID(static_cast<std::uint32_t>(startID));
    // Both ends must lie on the frontier before the search is asked to keep to the border.
    const bool onBorder = mesh.GetEdge(static_cast<std::uint32_t>(endID)).IsFrontier() &&
                          mesh.GetEdge(static_cast<std::uint32_t>(startID)).IsFrontier();
    NGeomTools::GetEdgePath(island, end, start, path, kPathLoopFactor, kProtectMapName,
                            kPathSharpFactor, kPathSymFactor, xyz, onBorder, true);
    // A border-only search can come back empty, for instance when the ends lie on different
    // borders, so it is repeated without that restriction.
    if (path.empty() && onBorder) {
      NGeomTools::GetEdgePath(island, end, start, path, kPathLoopFactor, kProtectMapName,
                              kPathSharpFactor, kPathSymFactor, xyz, false, true);
    }
    for (std::uint32_t& e : path) e = island.GetEdge(e).GetID();
  }
  // The ends are already global ids, so they are added only after the conversion above. When the
  // search finds nothing, the result is still these two.
  path.push_back(static_cast<std::uint32_t>(endID));
  path.push_back(static_cast<std::uint32_t>(startID));
  return path;
}

}  // namespace NTZR
