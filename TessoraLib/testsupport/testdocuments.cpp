/*
 * Makes mesh documents for tests by several routes that end in the mesh's own build calls. Polygon
 * lists, grids and OBJ soups go either through BuildFromPolygons, which triangulates by itself, or
 * through BuildTriangulatedPolygons with fans made here. Two functions fill the document inside a
 * library object instead, one building it directly and one running the import task.
 * CHandBuiltDocument goes below both: BuildPolygons makes the records first, then LayOutIslands
 * divides their triangles into islands by writing the id tables itself.
 */
#include "testsupport/testdocuments.h"

#include <algorithm>
#include <stdexcept>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "value/cprogress.h"

namespace NTZRTest {

NTZR::CRef BuildDocument(const std::vector<NTZR::CVector3>& positions,
                         const std::vector<std::vector<std::uint32_t>>& polygons, bool fillHoles) {
  std::vector<std::uint32_t> fans;
  for (const auto& polygon : polygons) {
    // A polygon of n corners gives n - 2 triangles around its first corner: (0, 1, 5, 4) becomes
    // (0, 1, 5) and (0, 5, 4). Fewer than three corners give none.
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

std::unique_ptr<NTZR::CMultiMeshUV> BuildDocument(
    const std::vector<NTZR::CVector3>& positions,
    const std::vector<std::vector<std::uint32_t>>& polygons) {
  auto mesh = std::make_unique<NTZR::CMultiMeshUV>(nullptr);
  NTZR::CProgress progress;
  mesh->BuildFromPolygons(progress, positions, MakePolygons(polygons));
  return mesh;
}

std::unique_ptr<NTZR::CMultiMeshUV> LoadDocument(const std::string& fileName) {
  const SObjSoup soup = ReadObjSoup(fileName);
  auto mesh = std::make_unique<NTZR::CMultiMeshUV>(nullptr);
  BuildSoup(*mesh, soup);
  return mesh;
}

std::vector<std::vector<std::uint32_t>> GridQuads(std::uint32_t n,
                                                  const std::vector<std::uint32_t>& holes) {
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      // A hole leaves no gap in the polygon ids, so later quads move down: with n = 3 and hole 4,
      // quad 5 is polygon 4. The vertex ids don't change.
      if (std::find(holes.begin(), holes.end(), j * n + i) != holes.end()) continue;
      const std::uint32_t corner = j * (n + 1) + i;
      // Counter-clockwise seen from +z. For n = 2, quad (1, 0) has corner 1 and the vertices 1, 2,
      // 5, 4.
      quads.push_back({corner, corner + 1, corner + n + 2, corner + n + 1});
    }
  }
  return quads;
}

std::vector<NTZR::CVector3> GridPositions(
    std::uint32_t n, const std::function<double(std::uint32_t, std::uint32_t)>& height) {
  std::vector<NTZR::CVector3> positions;
  // Both bounds are inclusive, giving (n + 1) * (n + 1) vertices with i running fastest; GridQuads
  // counts on this order for its ids.
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) positions.emplace_back(i, j, height(i, j));
  }
  return positions;
}

SObjSoup GridAndLoneQuad(const std::function<double(int)>& height) {
  SObjSoup soup;
  for (int r = 0; r <= 2; ++r) {
    for (int c = 0; c <= 3; ++c) soup.positions.emplace_back(c, r, height(c));
  }
  // The grid has taken ids 0 to 11, so these four become 12 to 15. They share no vertex with it,
  // which keeps the quad a separate island.
  soup.positions.insert(soup.positions.end(), {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}});
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t r = 0; r < 2; ++r) {
    for (std::uint32_t c = 0; c < 3; ++c) {
      // Row 1, column 2 gives 6, 7, 11, 10, the last grid polygon (5); the lone quad after it is
      // polygon 6.
      quads.push_back({4 * r + c, 4 * r + c + 1, 4 * (r + 1) + c + 1, 4 * (r + 1) + c});
    }
  }
  quads.push_back({12, 13, 14, 15});
  soup.polygons = MakePolygons(quads);
  return soup;
}

namespace {

double Flat(std::uint32_t, std::uint32_t) { return 0.0; }

}  // namespace

NTZR::CRef BuildGrid(std::uint32_t n) {
  // The third argument picks the overload that passes its own fans; the two-argument call in
  // BuildQuadGrid leaves the triangulation to the mesh.
  return BuildDocument(GridPositions(n, Flat), GridQuads(n), false);
}

std::unique_ptr<NTZR::CMultiMeshUV> BuildQuadGrid(std::uint32_t n) {
  return BuildDocument(GridPositions(n, Flat), GridQuads(n));
}

NTZR::CRef BuildRing(bool fillHoles) {
  // Vertices 0 to 3 are the outer square and 4 to 7 the inner one, in the same turning order, so
  // each quad shares its two slanted edges with its neighbours. No polygon covers 4, 5, 6, 7: that
  // is the hole.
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

void BuildSoup(NTZR::CMultiMeshUV& mesh, const SObjSoup& soup) {
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
}

NTZR::CRef BuildSoupDocument(const SObjSoup& soup) {
  NTZR::CRef ref(new NTZR::CMultiMeshUV(nullptr));
  BuildSoup(MeshOf(ref), soup);
  return ref;
}

NTZR::CRef BuildObjDocument(const std::string& fileName) {
  return BuildSoupDocument(ReadObjSoup(fileName));
}

void BuildDocument(NTZR::CTessora& lib, const std::string& fileName) {
  BuildSoup(lib.GetMesh(), ReadObjSoup(fileName));
}

void ImportDocument(NTZR::CTessora& lib, const std::string& fileName) {
  NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NTZR::NewVal(MeshPath(fileName)));
  params->Add("File.XYZUVW", NTZR::NewVal(true));
  NTZR::CDataRepport report;
  const NTZR::CRef result = lib.Do(NTZR::CRef(new NTZR::CTaskImport(params)), report);
  // The task reports failure in its result, which is turned into an exception here so that a test
  // can't go on with a failed import.
  if (NTZR::NTaskResult::HasError(result)) {
    const std::string message = result->GetStringByPath("Error.Msg");
    // Without a line break find gives npos, and substr then keeps the whole message.
    throw std::runtime_error(message.substr(0, message.find('\n')));
  }
}

void MakeDocumentMeshTheCurrentUVSet(NTZR::CTessora& lib) {
  lib.GetNodeForWrite("UVSets")->Add("map1", lib.Get("Mesh"), false);
  // Must be the key the mesh was just filed under, since the current set is chosen by name.
  lib.GetStringRefByPath("CurrentUVSetName") = "map1";
}

void CHandBuiltDocument::BuildPolygons(const std::vector<NTZR::CVector3>& positions,
                                       const std::vector<std::vector<std::uint32_t>>& polygons) {
  std::vector<NTZR::CMVector<4, std::uint32_t>> loops;
  std::vector<std::uint32_t> corners;
  for (const auto& polygon : polygons) {
    NTZR::CMVector<4, std::uint32_t> loop;
    loop.Resize(static_cast<std::uint32_t>(polygon.size()));
    for (std::size_t i = 0; i < polygon.size(); ++i) loop[i] = polygon[i];
    loops.push_back(loop);
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
      // The polygon loops and their fan triangles are built side by side in the same polygon
      // order, as both describe the same faces to BuildTriangulated.
      corners.insert(corners.end(), {polygon[0], polygon[i], polygon[i + 1]});
    }
  }
  NTZR::CProgress progress;
  BuildTriangulated(progress, positions, loops, corners);
  RefreshVertAdjacency();
}

std::uint32_t CountIslandsWithDeferredChildren(const NTZR::CMultiMeshUV& mesh) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    if (mesh.GetIsland(i).HasDeferredChildren()) ++count;
  }
  return count;
}

// Needs the records of BuildPolygons, as it reads triangles and their vertex, edge and polygon
// ids. The groups hold global triangle ids, and a group's index becomes its island id. The tables
// are reset and the old islands cleared first, so it can be called again with another grouping. A
// triangle in no group keeps the default pair; groups shouldn't share triangles, because the later
// group would overwrite the pair of the earlier.
void CHandBuiltDocument::LayOutIslands(const std::vector<std::vector<std::uint32_t>>& groups) {
  TriGroupIDs.assign(groups.size(), CTriGroup());
  for (std::size_t g = 0; g < groups.size(); ++g) TriGroupIDs[g].Assign(groups[g]);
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
      // A pair with an island id of 0 or more has been met already; this relies on the default
      // pair holding a negative one. An element shared by two groups stays with the first and is
      // absent from the lists of the second.
      if (pairs[id].IslandID >= 0) return;
      // The position is taken before the push, so it is the index the id gets in the list. If the
      // first triangle has vertices 4, 9, 2 they become 0, 1, 2, and a next triangle 9, 2, 5 adds
      // only 5, as 3.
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
    // The lists are the reverse of the pair tables: entry s of island g holds the global id whose
    // pair is {g, s}. Both sides must agree for lookups to work in either direction.
    subMesh->SetSubIDTables(island, verts, edges, polys);
    // The table key is the group number in decimal, so islands are named "0", "1" and on, matching
    // the island ids in the pairs.
    islands.Add(std::to_string(g), NTZR::CRef(subMesh));
  }
}

}  // namespace NTZRTest
