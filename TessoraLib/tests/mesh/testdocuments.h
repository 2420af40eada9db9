#pragma once

// Documents built in code for the mesh tests: from polygon lists, from the
// shared OBJ meshes, or with islands laid out by hand.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "value/cprogress.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/objtestreader.h"
#include "value/cval.h"

namespace NTZRTest {

inline NTZR::CMultiMeshUV& MeshOf(const NTZR::CRef& ref) {
  return static_cast<NTZR::CMultiMeshUV&>(*ref);
}

// A document from polygons given as vertex lists, each triangulated as a fan
// from its first corner; UVW starts equal to XYZ.
inline NTZR::CRef BuildDocument(const std::vector<NTZR::CVector3>& positions,
                                const std::vector<std::vector<std::uint32_t>>& polygons,
                                bool fillHoles) {
  std::vector<std::uint32_t> fans;
  for (const auto& polygon : polygons) {
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
      fans.insert(fans.end(), {polygon[0], polygon[i], polygon[i + 1]});
    }
  }
  NTZR::CRef ref(new NTZR::CMultiMeshUV(nullptr));
  NTZR::CProgress progress;
  MeshOf(ref).BuildFromTriangulatedPolygons(progress, positions, MakePolygons(polygons), fans,
                                            fillHoles);
  return ref;
}

// The quads of an n x n grid whose vertex (i, j) has id j (n + 1) + i, quad
// (i, j) being number j n + i; the listed quads are left out.
inline std::vector<std::vector<std::uint32_t>> GridQuads(
    std::uint32_t n, const std::vector<std::uint32_t>& holes = {}) {
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (std::find(holes.begin(), holes.end(), j * n + i) != holes.end()) continue;
      const std::uint32_t corner = j * (n + 1) + i;
      quads.push_back({corner, corner + 1, corner + n + 2, corner + n + 1});
    }
  }
  return quads;
}

// The vertices (i, j, height(i, j)) of that grid, i and j from 0 to n.
template <class Height>
std::vector<NTZR::CVector3> GridPositions(std::uint32_t n, Height&& height) {
  std::vector<NTZR::CVector3> positions;
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) positions.emplace_back(i, j, height(i, j));
  }
  return positions;
}

// A grid of 3 x 2 quads, vertex (row r, column c) at (c, r, height(c)) with id
// 4 r + c, polygon (r, c) with id 3 r + c, and apart from it one flat quad on
// vertices 12 to 15: two islands.
template <class Height>
SObjSoup GridAndLoneQuad(Height&& height) {
  SObjSoup soup;
  for (int r = 0; r <= 2; ++r) {
    for (int c = 0; c <= 3; ++c) soup.positions.emplace_back(c, r, height(c));
  }
  soup.positions.insert(soup.positions.end(), {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}});
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t r = 0; r < 2; ++r) {
    for (std::uint32_t c = 0; c < 3; ++c) {
      quads.push_back({4 * r + c, 4 * r + c + 1, 4 * (r + 1) + c + 1, 4 * (r + 1) + c});
    }
  }
  quads.push_back({12, 13, 14, 15});
  soup.polygons = MakePolygons(quads);
  return soup;
}

// A flat n x n grid of unit quads in the plane z = 0, numbered as GridQuads
// numbers them.
inline NTZR::CRef BuildGrid(std::uint32_t n) {
  return BuildDocument(GridPositions(n, [](std::uint32_t, std::uint32_t) { return 0.0; }),
                       GridQuads(n), false);
}

// Four quads around a square hole of side 2 inside a square of side 4, the
// hole filled or not.
inline NTZR::CRef BuildRing(bool fillHoles) {
  return BuildDocument({{-2, -2, 0},
                        {2, -2, 0},
                        {2, 2, 0},
                        {-2, 2, 0},
                        {-1, -1, 0},
                        {1, -1, 0},
                        {1, 1, 0},
                        {-1, 1, 0}},
                       {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}, fillHoles);
}

// Builds mesh from an OBJ soup as the document build takes it.
inline void BuildSoup(NTZR::CMultiMeshUV& mesh, const SObjSoup& soup) {
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
}

// A document built from an OBJ soup.
inline NTZR::CRef BuildSoupDocument(const SObjSoup& soup) {
  NTZR::CRef ref(new NTZR::CMultiMeshUV(nullptr));
  BuildSoup(MeshOf(ref), soup);
  return ref;
}

// A document built from a shared OBJ mesh as the document build takes it.
inline NTZR::CRef BuildObjDocument(const std::string& fileName) {
  return BuildSoupDocument(ReadObjSoup(fileName));
}

// A document whose records are built from fan-triangulated polygons and whose
// islands are laid out from given triangle groups, numbered the way the
// island rebuild numbers them: each element on its first meeting, in the
// group's triangle order.
class CHandBuiltDocument : public NTZR::CMultiMeshUV {
 public:
  CHandBuiltDocument() : NTZR::CMultiMeshUV(nullptr) {}

  void BuildPolygons(const std::vector<NTZR::CVector3>& positions,
                     const std::vector<std::vector<std::uint32_t>>& polygons) {
    std::vector<NTZR::CMVector<4, std::uint32_t>> loops;
    std::vector<std::uint32_t> corners;
    for (const auto& polygon : polygons) {
      NTZR::CMVector<4, std::uint32_t> loop;
      loop.Resize(static_cast<std::uint32_t>(polygon.size()));
      for (std::size_t i = 0; i < polygon.size(); ++i) loop[i] = polygon[i];
      loops.push_back(loop);
      for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
        corners.insert(corners.end(), {polygon[0], polygon[i], polygon[i + 1]});
      }
    }
    NTZR::CProgress progress;
    BuildTriangulated(progress, positions, loops, corners);
    RefreshVertAdjacency();
  }

  void LayOutIslands(const std::vector<std::vector<std::uint32_t>>& groups) {
    TriGroupIDs = groups;
    VertGlobIDToDoubleSubID.assign(GetVertsNB(), NTZR::SDoubleSubID{});
    TriGlobIDToDoubleSubID.assign(GetTrisNB(), NTZR::SDoubleSubID{});
    EdgeGlobIDToDoubleSubID.assign(GetEdgesNB(), NTZR::SDoubleSubID{});
    PolyGlobIDToDoubleSubID.assign(GetPolysNB(), NTZR::SDoubleSubID{});
    NTZR::CVal& islands = *GetNodeForWrite("Islands");
    islands.GetTableRef().Clear();
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const auto island = static_cast<std::int32_t>(g);
      std::vector<std::uint32_t> verts, edges, polys;
      const auto meet = [island](std::vector<NTZR::SDoubleSubID>& pairs,
                                 std::vector<std::uint32_t>& ids, std::uint32_t id) {
        if (pairs[id].IslandID >= 0) return;
        pairs[id] = {island, static_cast<std::int32_t>(ids.size())};
        ids.push_back(id);
      };
      for (std::size_t i = 0; i < groups[g].size(); ++i) {
        const NTZR::CTriUV& tri = GetTri(groups[g][i]);
        TriGlobIDToDoubleSubID[groups[g][i]] = {island, static_cast<std::int32_t>(i)};
        for (std::uint32_t k = 0; k < 3; ++k) {
          meet(VertGlobIDToDoubleSubID, verts, tri.GetVertID(k));
          meet(EdgeGlobIDToDoubleSubID, edges, tri.GetEdgeID(k));
        }
        meet(PolyGlobIDToDoubleSubID, polys, tri.GetPolyID());
      }
      auto* subMesh = new NTZR::CSubMesh(&islands);
      subMesh->SetSubIDTables(island, verts, edges, polys);
      islands.Add(std::to_string(g), NTZR::CRef(subMesh));
    }
  }
};

}  // namespace NTZRTest
