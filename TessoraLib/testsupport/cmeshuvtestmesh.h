#pragma once

// A CMeshUV that lays out polygon fixtures through the mesh's own primitives
// (vertices, edges, triangles), so that the mesh tests do not depend on the
// polygon builder; keys that follow elements through renumbering; and a
// check of the mesh's invariants.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmeshuv.h"
#include "testsupport/objtestreader.h"

namespace NTZRTest {

class CMeshUVTestMesh : public NTZR::CMeshUV {
 public:
  // The edge joining a and b in either direction, made a -> b when missing.
  std::uint32_t EdgeBetween(std::uint32_t a, std::uint32_t b, std::uint32_t flags = 0);

  // A triangle with corners (a, b, c), reusing existing edges.
  std::uint32_t AddTriByVerts(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                              std::uint32_t triFlags = 0);

  // A polygon over the corner loop, split into the fan from corner 0; the
  // diagonals are new interior edges. polyFlags go to the polygon's own word.
  std::uint32_t AddFanPolygon(const std::vector<std::uint32_t>& corners, std::uint32_t triFlags = 0,
                              std::uint32_t polyFlags = 0);

  // Gives every vertex its index as U (V = W = 0): the original-index map
  // that follows each vertex through renumbering.
  void TagVertsWithIndex();
};

// The polygons of an OBJ file as fans over its positions; no ring sorting.
void BuildMeshFromObj(CMeshUVTestMesh& mesh, const SObjPolygons& obj);

// columns x rows unit quads in z = 0, counter-clockwise seen from +z; vertex
// (i, j) has id j * (columns + 1) + i, quad (i, j) is polygon j * columns + i,
// fanned from its corner (i, j).
void BuildMeshGrid(CMeshUVTestMesh& mesh, std::uint32_t columns, std::uint32_t rows);

// The original index of a vertex tagged by TagVertsWithIndex.
int Tag(const NTZR::CMeshUV& mesh, std::uint32_t v);

// A cycle of tags rotated to start at its smallest member, so that the same
// oriented loop gives the same key wherever it starts.
std::vector<int> CycleKey(std::vector<int> cycle);

std::vector<int> TriKey(const NTZR::CMeshUV& mesh, const NTZR::CTriUV& tri);
std::vector<int> PolyKey(const NTZR::CMeshUV& mesh, const NTZR::CPolyUV& polygon);
std::pair<int, int> EdgeKey(const NTZR::CMeshUV& mesh, const NTZR::CEdgeUV& edge);

// The first broken invariant of a dense mesh, or "" when it is sound: ids
// equal positions and link to the mesh, edges are listed by their ends and
// triangles by their edges, triangles close, frontier and opening bits match
// the triangle lists, sisters are mutual, and each polygon owns exactly the
// triangles that carry its id.
std::string CheckMesh(const NTZR::CMeshUV& mesh);

}  // namespace NTZRTest
