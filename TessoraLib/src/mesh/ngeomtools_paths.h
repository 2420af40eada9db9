#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "mesh/ngeomtools_groups.h"

// Seam costs on the edges of one island and the shortest-path searches over
// them, shared by the selection tools (the shortest-path selection) and the
// automatic seam tools (seam networks, pipe cuts, extremities).
//
// Everything here speaks sub-ids of the island (vertex and edge sub-ids, each
// below the island's count of its kind). A property set (a patch of an island)
// may stand for the island: edges outside the patch are not crossed.
//
// The searches are Dijkstra's algorithm (E. W. Dijkstra, "A note on two
// problems in connexion with graphs", Numerische Mathematik 1, 1959) with a
// 4-ary heap and lazy deletion: a vertex is pushed again on every improvement
// of its distance and a stale entry is skipped when it comes out, so each
// settled distance is the least one. O((V + E) log E) per search. An edge is
// never crossed when it is a polygon diagonal (CEdgeUV::PROPERTY_POLY_INTERIOR)
// or its cost is kBlockedCost; with borderOnly only frontier edges
// (CEdgeUV::FRONTIER_MASK) are crossed. Costs are expected non-negative.
//
// Threads: runs on the calling thread; reads the island and its mesh, writes
// nothing but the outputs. Several searches may run at once on one island.
namespace NTZR {

class CSubMesh;

namespace NGeomTools {

// The cost of an edge that no search crosses.
inline constexpr double kBlockedCost = std::numeric_limits<double>::max();

// Gives every edge of island a seam cost in costs (resized to the island's
// edge count): long, flat, unmapped edges are dear; loops, creases, the
// symmetry line and preferred edges are cheap. In this order:
//   - every cost is 1, or with lengthWeighting the edge's length (in XYZ with
//     xyz, else in UVW);
//   - loops: every edge loop through a vertex of loopSeeds (vertex sub-ids)
//     is followed (GetOppositeEdgeID with oppositeLoops, else the straightest
//     edge in UVW) and each edge on it is multiplied by (1 - loopFactor), once
//     per visit;
//   - creases: an edge between two triangles is multiplied by
//     (1 - t sharpFactor / pi), t the angle between their XYZ normals;
//   - symmetry: with the mesh's "SymPlane.Enabled", every edge with both ends
//     on the plane (CEdgeUV::PROPERTY_SYM_ON_PLANE) by (1 - symFactor);
//   - extraEdges (edge sub-ids; others are ignored) by (1 - extraFactor);
//   - map: when mapName is not empty and the island holds doubles of that
//     name with one value per vertex, m = the mean of the edge's two ends
//     blocks the edge above 0.9 (kBlockedCost), divides the cost by
//     (1 - 0.99 m) above 0 (up to about a hundredfold dearer) and multiplies
//     it by 2 - 1 / (0.5 max(m, -0.9) + 1) otherwise (down to about a fifth).
// The factors are expected in [0, 1], which keeps every cost non-negative.
void ComputeEdgeCosts(const CSubMesh& island, std::vector<double>& costs, double loopFactor,
                      double sharpFactor, double symFactor, const std::string& mapName,
                      bool lengthWeighting, const std::vector<std::uint32_t>& loopSeeds, bool xyz,
                      bool oppositeLoops, const std::vector<std::uint32_t>& extraEdges,
                      double extraFactor);

// The cheapest path from vertex source to vertex target under costs (one per
// edge sub-id), appended to path: with edgeOutput its edge sub-ids from the
// source side to the target, otherwise its vertex sub-ids from the target back
// to the source. Source equal to target gives that vertex alone (nothing with
// edgeOutput). Appends nothing when the target cannot be reached, when an end
// is not below the vertex count or when costs has not one entry per edge. The
// search stops once the target is settled.
void ComputeShortestPath(const CSubMesh& island, std::uint32_t source, std::uint32_t target,
                         const std::vector<double>& costs, std::vector<std::uint32_t>& path,
                         bool edgeOutput, bool borderOnly);

// From all vertices of groups[sourceGroup] at once (distance 0) to every other
// group (lists of vertex sub-ids; a vertex belongs to the last group listing
// it). paths gets one list per group: for each group reached, the cheapest
// path to it, from its first settled vertex back to a vertex of the source
// group (vertex sub-ids), or with edgeOutput the edge sub-ids from the source
// side to that vertex. The source group's list and those of unreached groups
// are empty. With junctionRule, at a vertex with more than two crossable
// edges of which at least two are blocked, only its first edge is followed.
// The search stops when every group is reached or nothing is left to settle.
// A sourceGroup past the groups, or costs of the wrong size, leaves every
// list empty; vertex ids not below the vertex count are ignored.
void ComputeGroupDistances(const CSubMesh& island, std::uint32_t sourceGroup,
                           const IdGroups& groups, const std::vector<double>& costs,
                           IdGroups& paths, bool edgeOutput, bool borderOnly, bool junctionRule);

// The selection's vertex path: costs weighted by length, with the loops
// through source and target made cheaper (loopFactor), creases (sharpFactor),
// the symmetry line (symFactor) and the map mapName, then ComputeShortestPath
// (borderOnly false) appended to path.
void GetVertPath(const CSubMesh& island, std::uint32_t source, std::uint32_t target,
                 std::vector<std::uint32_t>& path, double loopFactor, const std::string& mapName,
                 double sharpFactor, double symFactor, bool xyz, bool edgeOutput,
                 bool oppositeLoops);

// The selection's edge path: costs as GetVertPath with the loops through the
// four ends of both edges, both edges free (cost 0), then the edge path from
// the source edge's origin to the target edge's origin appended to path.
// Appends nothing when an edge is not below the edge count.
void GetEdgePath(const CSubMesh& island, std::uint32_t sourceEdge, std::uint32_t targetEdge,
                 std::vector<std::uint32_t>& path, double loopFactor, const std::string& mapName,
                 double sharpFactor, double symFactor, bool xyz, bool borderOnly,
                 bool oppositeLoops);

// ComputeGroupDistances (edge output, every edge crossable, no junction rule)
// for groups given as edge sub-ids: each group stands for the distinct ends
// of its edges, in order of appearance. Edge ids not below the edge count are
// ignored.
void GetEdgeGroupPaths(const CSubMesh& island, std::uint32_t sourceGroup,
                       const IdGroups& edgeGroups, const std::vector<double>& costs,
                       IdGroups& paths);

}  // namespace NGeomTools
}  // namespace NTZR
