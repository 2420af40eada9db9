#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

// Splitting sets of mesh elements into connected groups, and an edge form that
// survives renumbering. The group users (selection growth, seam steps, the
// move task, the document mesh's patch builder) rely on each group being one
// connected component of the input under the stated adjacency and on every
// input element landing in exactly one group; the order of the groups and of
// the elements inside a group follows the sets' iteration order and is not to
// be relied on.
//
// Ids are global ids of the mesh's records unless said otherwise; they must be
// ids of live records (the functions check nothing and report no error of
// their own). Input sets are taken by value: each function consumes its copy.

namespace NTZR {

class CMeshUV;
class CSubMesh;

namespace NGeomTools {

using IdGroups = std::vector<std::vector<std::uint32_t>>;

// Polygons connected through shared edges that have exactly two triangles.
// `groups` is cleared first; a mesh without triangles gives no group.
void GetPolyGroups(const CMeshUV& mesh, std::unordered_set<std::uint32_t> polys, IdGroups& groups);

// The same, but an edge listed in `blockedEdges` (typically the cut edges)
// connects nothing, so the groups are the regions those edges separate.
void GetPolyGroupsWithin(const CMeshUV& mesh, std::unordered_set<std::uint32_t> polys,
                         const std::unordered_set<std::uint32_t>& blockedEdges, IdGroups& groups);

// Triangles connected through shared edges that have exactly two triangles.
// `groups` is cleared first; a mesh without triangles gives no group.
void GetTriGroups(const CMeshUV& mesh, std::unordered_set<std::uint32_t> tris, IdGroups& groups);

// Vertices connected through edges that are not polygon diagonals
// (CEdgeUV::PROPERTY_POLY_INTERIOR) and, with selectedEdgesOnly, are selected.
// `groups` is cleared first.
void GetVertGroupsInsideSeams(const CMeshUV& mesh, std::unordered_set<std::uint32_t> verts,
                              IdGroups& groups, bool selectedEdgesOnly);

// Edges connected through shared end vertices. `groups` is cleared first.
void GetEdgeGroups(const CMeshUV& mesh, std::unordered_set<std::uint32_t> edges, IdGroups& groups);

// Chains of the listed edges of one island (edge sub-ids, distinct, below the
// island's edge count), connected through shared end vertices. Appends one
// chain per connected component to `chains` (which is not cleared), in the
// order of their first listed edge. Each chain is in depth-first order from
// that edge: where no vertex has more than two listed edges, a closed loop
// starts with its seed and runs on from the seed's destination end around to
// the edge at its origin end, and an open path seeded at an end edge runs from
// that end to the other.
void GetEdgeChains(const CSubMesh& island, const std::vector<std::uint32_t>& edgeSubIDs,
                   IdGroups& chains);

// Each edge of the set (in its iteration order) as the pair (polygon of its
// first triangle, index of the edge among that polygon's sides; all bits set
// when it is not a side), flattened into one vector. Cuts and welds renumber
// edges but keep polygon ids and side order, so the pairs survive them.
// Every edge must have a triangle.
std::vector<std::uint32_t> EdgesToPolyCorners(const CMeshUV& mesh,
                                              const std::unordered_set<std::uint32_t>& edges);

// The edge ids of such pairs, in order. A side index out of range lets the
// polygon's CCodeEx "Bad edgeCtdID" through.
std::vector<std::uint32_t> PolyCornersToEdges(const CMeshUV& mesh,
                                              const std::vector<std::uint32_t>& pairs);

}  // namespace NGeomTools
}  // namespace NTZR
