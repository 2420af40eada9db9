#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace NTZR {

class CMeshUV;
class CMultiMeshUV;
class CVal;

// The walks that the edge and vertex selections take their candidates from:
// the edge loop through an edge, the arc of flagged edges through an edge, the
// edge ring across quads, and the shortest vertex or edge path between two
// elements. Each gives ids of the document mesh (global ids) for the caller
// to append to its candidates; loops, arcs and rings come in no defined
// order and without duplicates.
//
// The select task derives from this class, so these are its own statics
// (CTaskSelect::GetEdgeLoop and so on).
//
// Ids that are not below the count of their kind, negative ids included, and
// ids of removed records are out of range: loops, arcs and rings from them
// are empty; path ends are handled as GetShortestPath says.
//
// Threads: the library worker, inside the select task; reads the mesh only.
class CTaskSelectWalks {
 public:
  // The edge loop through startEdge: one walk through its origin, then one
  // through its destination, sharing one visited set. Reads from params
  // "Loop.MaxNum" (edges added per direction; no limit when absent),
  // "Loop.MaxAngle" (degrees; 180 when absent), "Loop.GeometryBased" and
  // "XYZSpace".
  static std::vector<std::uint32_t> GetEdgeLoop(const CMeshUV& mesh, const CVal& params,
                                                std::uint32_t startEdge);

  // One direction of a loop: inserts startEdge into visited, then follows
  // the continuation across throughVertex (the straightest edge with
  // geometryBased, else the opposite edge of a regular quad vertex) and on
  // from the far end of each edge taken, inserting each, until there is
  // none, the loop bends by more than maxAngle (radians; pi and above never
  // stops it), it comes back to an edge already visited, or maxNum edges
  // were added beyond the start (negative: no limit; 0 adds none). Directions
  // are measured in XYZ with xyz, else in UVW.
  static void WalkEdgeLoop(const CMeshUV& mesh, std::unordered_set<std::uint32_t>& visited,
                           std::uint32_t startEdge, std::uint32_t throughVertex,
                           std::int32_t maxNum, double maxAngle, bool geometryBased, bool xyz);

  // The chain of edges whose flags hold every bit of mask (the selection
  // passes 2, selected) connected to startEdge through vertices where at most
  // two such edges meet (startEdge counting as one). startEdge is always in
  // it. params is not read.
  static std::vector<std::uint32_t> GetEdgeArc(const CMeshUV& mesh, const CVal& params,
                                               std::uint32_t startEdge, std::uint32_t mask);

  // Fills visited (emptied by the caller) with the ring through startEdge:
  // from quad to quad across opposite sides, in both directions. startEdge is
  // in it only when the ring closes onto it. An edge without triangles gives
  // nothing.
  static void GetEdgeRing(const CMeshUV& mesh, std::uint32_t startEdge,
                          std::unordered_set<std::uint32_t>& visited);

  // The shortest path between the elements endID and startID of the kind
  // "PrimType" of params (vertex ids for Vertex, edge ids for Edge; any other
  // kind has no element in range), inside the island that holds both, under
  // the seam costs with the "Protect" map (in XYZ with "XYZSpace"); then
  // endID and startID. An end out of range leaves the other alone; both out
  // of range, or the ends on different islands or on none, give nothing;
  // endID equal to startID gives that element. An edge path along the border
  // stays on the border when it can.
  static std::vector<std::uint32_t> GetShortestPath(const CMultiMeshUV& mesh, const CVal& params,
                                                    std::int32_t endID, std::int32_t startID);
};

}  // namespace NTZR
