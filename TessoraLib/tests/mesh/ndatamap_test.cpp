/*
 * Tests the moving, converting and copying of values attached to a mesh's vertices, polygons or
 * polygon corners. A map rests in one of two places: as a "Data" array in its entry under "Maps",
 * ordered by global id, or as pieces in the islands under the map's name. The presence of "Data"
 * tells the two apart, and moves refuse a map that is already where they would put it. To survive
 * a cut or weld, maps go to the mesh, vertex maps become per-corner maps, the topology changes,
 * and the steps are then undone in reverse. The fixture's helpers wrap these sequences for the
 * tests.
 */
#include "mesh/ndatamap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/cdatamap.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace {

using NTZR::CDataMap;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CVal;
using NTZR::CVector3;
namespace NDataMap = NTZR::NDataMap;

// Used where corner values are averaged; values that are merely moved or copied are compared
// exactly.
constexpr double kTol = 1e-12;

// A flat grid of 3 x 2 quads and, apart, one quad on vertices 12..15: two
// islands (ids as GridAndLoneQuad gives them).
class DataMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const NTZRTest::SObjSoup soup = NTZRTest::GridAndLoneQuad([](int) { return 0.0; });
    NTZR::CProgress progress;
    Mesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
    // The tests index by these numbers: 12 grid vertices plus 4, and 6 grid quads plus 1. A fatal
    // failure in SetUp keeps the test body from running on a mesh of another shape.
    ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
    ASSERT_EQ(Mesh().GetVertsNB(), 16u);
    ASSERT_EQ(Mesh().GetPolysNB(), 7u);
  }

  // The cast is unchecked. It holds because m_mesh is set by its initialiser alone, which creates
  // a CMultiMeshUV.
  CMultiMeshUV& Mesh() { return static_cast<CMultiMeshUV&>(*m_mesh); }
  CVal& Map(const std::string& name) { return *Mesh().GetNodeForWrite("Maps." + name); }
  // A new map in "Maps" of the given kind and size, island based.
  void AddMap(const std::string& name, const std::string& kind, int size) {
    // The new map has no "Data" entry and so counts as resting in the islands. SetValues can take
    // it from there, while a direct MoveToIslands needs "Data" added first.
    CRef map(new CDataMap(CVal::FLAG_ADD_DEFAULT));
    map->GetStringRefByPath("PrimType") = kind;
    map->GetIntRefByPath("Size") = size;
    Mesh().GetNodeForWrite("Maps")->Add(name, map);
  }
  // Puts values in a map as mesh data, then rests it in the islands.
  void SetValues(const std::string& name, const std::vector<double>& values) {
    // This move has to come first: it creates the "Data" array that the next line fills. It throws
    // for a map already in the mesh, so SetValues expects one that rests in the islands.
    NDataMap::MoveToMesh(Mesh(), name);
    Map(name).GetDoublesRefByPath("Data") = values;
    NDataMap::MoveToIslands(Mesh(), name);
  }
  std::vector<double> Values(const std::string& name) {
    // Gathers the values in global order without changing where the map rests, so a test can read
    // them and still move the map afterwards.
    return NDataMap::GetMeshBased(Mesh(), name)->GetDoublesByPath("Data");
  }
  // Cut (or weld) the listed edges the way topology changes keep maps valid.
  void CutOrWeldKeepingMaps(const std::vector<std::uint32_t>& edges, bool cut) {
    // The rebuild of islands after a topology change makes new ones, so values left in the old
    // islands would be lost.
    NDataMap::MoveAllToMesh(Mesh());
    // Cutting and welding change the vertices, while each polygon keeps its corners. Values held
    // per corner can therefore be carried across and gathered again on the new vertices.
    const CRef corners = NDataMap::ConvertVertexMapsToPolyNodeMaps(Mesh());
    NTZR::CProgress progress;
    Mesh().CutOrWeld(progress, edges, cut, true);
    NDataMap::ConvertPolyNodeMapsToVertexMaps(Mesh(), corners);
    NDataMap::MoveAllToIslands(Mesh());
  }
  std::vector<std::uint32_t> VertsAt(const CVector3& p) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
      // Exact comparison is enough here, as the tests use whole-number coordinates. A cut vertex
      // gives several ids for one point.
      if (Mesh().GetVert(v).GetXYZ() == p) out.push_back(v);
    }
    return out;
  }

  CRef m_mesh{new CMultiMeshUV(nullptr)};
};

TEST_F(DataMapTest, IslandsAndBackIsTheIdentity) {
  std::vector<double> pins(16);
  for (std::size_t v = 0; v < pins.size(); ++v) pins[v] = 0.5 * static_cast<double>(v);
  SetValues("Pin", pins);
  EXPECT_FALSE(Map("Pin").Exists("Data"));
  // Both islands hold values that differ from the default.
  EXPECT_TRUE(Mesh().GetIsland(0).Exists("Pin"));
  // The lone quad's vertices 12 to 15 carry 6.0 to 7.5, so the second island has values to store
  // as well.
  EXPECT_TRUE(Mesh().GetIsland(1).Exists("Pin"));
  EXPECT_EQ(Values("Pin"), pins);
  NDataMap::MoveToMesh(Mesh(), "Pin");
  EXPECT_EQ(Map("Pin").GetDoublesByPath("Data"), pins);
  EXPECT_FALSE(Mesh().GetIsland(0).Exists("Pin"));

  // One value per polygon; the last belongs to the lone quad.
  const std::vector<double> density = {1, 2, 3, 4, 5, 6, 1};
  SetValues("Density", density);
  // The lone quad has the default density 1: its island holds no entry.
  EXPECT_TRUE(Mesh().GetIsland(0).Exists("Density"));
  EXPECT_FALSE(Mesh().GetIsland(1).Exists("Density"));
  // The missing entry is read back as the default, so the 1 of polygon 6 returns although no
  // island stores it.
  EXPECT_EQ(Values("Density"), density);
}

TEST_F(DataMapTest, DefaultValuesLeaveNoIslandEntry) {
  SetValues("Protect", std::vector<double>(16, 0.0));
  EXPECT_FALSE(Mesh().GetIsland(0).Exists("Protect"));
  EXPECT_FALSE(Mesh().GetIsland(1).Exists("Protect"));
  EXPECT_EQ(Values("Protect"), std::vector<double>(16, 0.0));
}

TEST_F(DataMapTest, MovesRefuseTheWrongModeAndChangeNothing) {
  std::vector<double> pins(16, 0.25);
  SetValues("Pin", pins);
  try {
    NDataMap::MoveToIslands(Mesh(), "Pin");
    FAIL() << "no exception";
  } catch (const NTZR::CEx& ex) {
    EXPECT_STREQ(ex.what(),
                 "Cannot move the map to islands since map data is not present in mesh.");
  }
  // The refused move must leave the values readable from the islands, and the second one below
  // must leave them in the mesh.
  EXPECT_EQ(Values("Pin"), pins);
  NDataMap::MoveToMesh(Mesh(), "Pin");
  try {
    NDataMap::MoveToMesh(Mesh(), "Pin");
    FAIL() << "no exception";
  } catch (const NTZR::CEx& ex) {
    EXPECT_STREQ(ex.what(), "Cannot move the map to mesh: The map is already inside the mesh");
  }
  EXPECT_EQ(Map("Pin").GetDoublesByPath("Data"), pins);
  // An unknown name is reported by an exception type of its own, not by one of the messages about
  // the map's place.
  EXPECT_THROW(NDataMap::MoveToMesh(Mesh(), "NoSuchMap"), CVal::CExNotFound);
}

TEST_F(DataMapTest, AnEdgeMapIsRefusedByEveryMove) {
  AddMap("Edges", "Edge", 1);
  const std::string expected = "The PrimType is not handled: Edge";
  // A generic parameter, since each lambda passed in has a different type.
  auto expectRefused = [&](auto&& operation) {
    try {
      operation();
      ADD_FAILURE() << "no exception";
    } catch (const NTZR::CCodeEx& ex) {
      EXPECT_EQ(ex.GetMessage(), expected);
    }
  };
  expectRefused([&] { NDataMap::MoveToMesh(Mesh(), "Edges"); });
  expectRefused([&] { NDataMap::GetMeshBased(Mesh(), "Edges"); });
  CMultiMeshUV destination(nullptr);
  expectRefused([&] { NDataMap::Copy(Mesh(), destination, {0}, "Edges"); });
  // Without a "Data" entry this move could be refused for the missing data instead of for the kind
  // of map.
  CVal::AddFormatted(Map("Edges"), "#Data doubles");
  expectRefused([&] { NDataMap::MoveToIslands(Mesh(), "Edges"); });
  CRef edgeMap = Mesh().Get("Maps.Edges");
  expectRefused([&] { NDataMap::CopyDataToIsland(Mesh().GetIsland(0), edgeMap, "Edges"); });
  EXPECT_TRUE(Map("Edges").Exists("Data"));
}

TEST_F(DataMapTest, WeldingAveragesTheCornersAndCuttingCopiesThem) {
  std::vector<double> pins(16, 0.0);
  pins[1] = 7.0;  // (1, 0): on the rim, split by cutting edge (1, 0)-(1, 1)
  pins[5] = 4.0;
  SetValues("Pin", pins);
  // Vertex (i, j) of the grid has id 4 j + i, so 1 and 5 are (1, 0) and (1, 1).
  const std::uint32_t edge = Mesh().FindEdge(1, 5);
  ASSERT_NE(edge, NTZR::kNoID);
  CutOrWeldKeepingMaps({edge}, true);

  const std::vector<std::uint32_t> copies = VertsAt(CVector3(1, 0, 0));
  // The cut runs from the rim to an inner vertex. It separates the rim end into two copies, while
  // the faces around (1, 1) stay joined through its other edges.
  ASSERT_EQ(copies.size(), 2u);
  std::vector<double> values = Values("Pin");
  for (const std::uint32_t v : copies) EXPECT_NEAR(values[v], 7.0, kTol);

  // The copy in polygon 0 gets 1, the one in polygon 1 gets 3: welded, 2.
  const std::uint32_t inFirst = Mesh().GetPoly(0).FindVert(copies[0]) != NTZR::kNoID ? 0 : 1;
  values[copies[inFirst]] = 1.0;
  values[copies[1 - inFirst]] = 3.0;
  SetValues("Pin", values);
  std::uint32_t border = NTZR::kNoID;
  for (std::uint32_t e = 0; e < Mesh().GetEdgesNB(); ++e) {
    const auto& record = Mesh().GetEdge(e);
    const CVector3 a = record.GetVert(0).GetXYZ(), b = record.GetVert(1).GetXYZ();
    // After the cut the segment from (1, 0) to (1, 1) exists once per side, each with a single
    // triangle. Either one will do for the weld, and the loop keeps the last.
    if (a.x == 1 && b.x == 1 && a.y + b.y == 1 && record.GetTrisNB() == 1) border = e;
  }
  ASSERT_NE(border, NTZR::kNoID);
  CutOrWeldKeepingMaps({border}, false);
  const std::vector<std::uint32_t> welded = VertsAt(CVector3(1, 0, 0));
  ASSERT_EQ(welded.size(), 1u);
  EXPECT_NEAR(Values("Pin")[welded[0]], 2.0, kTol);
  // Each corner at (1, 1) carried 4, so averaging them leaves the value as it was.
  EXPECT_NEAR(Values("Pin")[VertsAt(CVector3(1, 1, 0))[0]], 4.0, kTol);
}

// Fault mended: the moves used to read one value per element whatever Size
// said, so a map of Size 2 came back scrambled after any cut, weld or load.
TEST_F(DataMapTest, SizeTwoSurvivesTheIslandsAndACut) {
  AddMap("UVPairs", "Vertex", 2);
  std::vector<double> pairs(32);
  // Vertex v holds 2 v + 1 and 2 v + 2, so a swapped or shifted component shows up.
  for (std::size_t k = 0; k < pairs.size(); ++k) pairs[k] = static_cast<double>(k) + 1.0;
  SetValues("UVPairs", pairs);
  // Four vertices with two values each.
  EXPECT_EQ(Mesh().GetIsland(1).GetDoublesByPath("UVPairs").size(), 8u);
  EXPECT_EQ(Values("UVPairs"), pairs);

  // Per-corner form: two values per corner, in corner order.
  NDataMap::MoveToMesh(Mesh(), "UVPairs");
  const CRef corners = NDataMap::ConvertVertexMapToPolyNodeMap(Mesh(), Mesh().Get("Maps.UVPairs"));
  EXPECT_EQ(corners->GetStringByPath("PrimType"), "PolygonNode");
  const std::vector<double> cornerData = corners->GetDoublesByPath("Data");
  const NTZR::CPolyUV& first = Mesh().GetPoly(0);
  for (std::uint32_t c = 0; c < first.GetEdgesNB(); ++c) {
    // The plain offset 2 c is right for polygon 0 alone, whose corners open the array.
    EXPECT_EQ(cornerData[2 * c], pairs[2 * first.GetVertID(c)]);
    EXPECT_EQ(cornerData[2 * c + 1], pairs[2 * first.GetVertID(c) + 1]);
  }
  const CRef back = NDataMap::ConvertPolyNodeMapToVertexMap(Mesh(), corners);
  // The corners of a vertex all hold the same small whole numbers, so their average is exact and
  // no tolerance is needed.
  EXPECT_EQ(back->GetDoublesByPath("Data"), pairs);
  NDataMap::MoveToIslands(Mesh(), "UVPairs");

  CutOrWeldKeepingMaps({Mesh().FindEdge(1, 5)}, true);
  const std::vector<double> after = Values("UVPairs");
  for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
    const CVector3 p = Mesh().GetVert(v).GetXYZ();
    // The cut may renumber vertices, so the old id is worked out from the position. In the grid
    // (2, 1) gives 4 + 2 = 6. The lone quad runs round its corners: (11, 0) gives 12 + 1 = 13,
    // (11, 1) gives 12 + 2 = 14 and (10, 1) gives 15.
    const std::size_t original =
        p.x < 10 ? static_cast<std::size_t>(4 * p.y + p.x)
                 : static_cast<std::size_t>(12 + (p.y == 0 ? p.x - 10 : 13 - p.x));
    EXPECT_EQ(after[2 * v], pairs[2 * original]) << v;
    EXPECT_EQ(after[2 * v + 1], pairs[2 * original + 1]) << v;
  }
}

TEST_F(DataMapTest, ConversionsNeedTheirKindAndMeshData) {
  const std::string notInMesh = "The Data map must be stored inside the mesh for being extracted.";
  try {
    NDataMap::ConvertVertexMapsToPolyNodeMaps(Mesh());  // "Pin" rests in the islands
    FAIL() << "no exception";
  } catch (const NTZR::CEx& ex) {
    EXPECT_EQ(ex.GetMessage(), notInMesh);
  }
  AddMap("Corners", "PolygonNode", 1);
  try {
    NDataMap::ConvertPolyNodeMapToVertexMap(Mesh(), Mesh().Get("Maps.Corners"));
    FAIL() << "no exception";
  } catch (const NTZR::CEx& ex) {
    EXPECT_EQ(ex.GetMessage(), notInMesh);
  }
  // With the data in the mesh, the two refusals below must come from the kind: density is held per
  // polygon, neither per vertex nor per corner.
  NDataMap::MoveToMesh(Mesh(), "Density");
  EXPECT_THROW(NDataMap::ConvertVertexMapToPolyNodeMap(Mesh(), Mesh().Get("Maps.Density")),
               NTZR::CCodeEx);
  EXPECT_THROW(NDataMap::ConvertPolyNodeMapToVertexMap(Mesh(), Mesh().Get("Maps.Density")),
               NTZR::CCodeEx);
  // A per-corner map too short for the mesh is refused, not read past.
  CVal::AddFormatted(Map("Corners"), "#Data doubles");
  // Seven quads have 28 corners, so three values cannot cover them.
  Map("Corners").GetDoublesRefByPath("Data") = {1, 2, 3};
  EXPECT_THROW(NDataMap::ConvertPolyNodeMapToVertexMap(Mesh(), Mesh().Get("Maps.Corners")),
               NTZR::CEx);
}

TEST_F(DataMapTest, CopyFollowsTheSourcePolygons) {
  SetValues("Density", {1, 2, 3, 4, 5, 6, 7});
  CMultiMeshUV destination(nullptr);
  // Most of these points do not match the source quads they are paired with, so the copy has to go
  // by the polygon list and not by position.
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
  NTZR::CProgress progress;
  destination.BuildFromPolygons(progress, positions,
                                NTZRTest::MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}}));
  // Entry i names the source polygon for destination polygon i. Source polygons 5 and 2 have
  // densities 6 and 3.
  NDataMap::Copy(Mesh(), destination, {5, 2}, "Density");
  // The source map rests in the islands, and so does the copy.
  EXPECT_FALSE(destination.Get("Maps.Density")->Exists("Data"));
  EXPECT_EQ(NDataMap::GetMeshBased(destination, "Density")->GetDoublesByPath("Data"),
            (std::vector<double>{6, 3}));

  // Vertex maps go corner by corner: destination quad 0 is source quad 5.
  std::vector<double> pins(16);
  for (std::size_t v = 0; v < pins.size(); ++v) pins[v] = static_cast<double>(v);
  // Written in place and not through SetValues, which would return the map to the islands. The
  // copy is expected to rest where its source does, here in the mesh.
  NDataMap::MoveToMesh(Mesh(), "Pin");
  Map("Pin").GetDoublesRefByPath("Data") = pins;
  NDataMap::Copy(Mesh(), destination, {5, 2}, "Pin");
  ASSERT_TRUE(destination.Get("Maps.Pin")->Exists("Data"));
  const std::vector<double> copied = destination.Get("Maps.Pin")->GetDoublesByPath("Data");
  for (std::uint32_t i = 0; i < 2; ++i) {
    const NTZR::CPolyUV& to = destination.GetPoly(i);
    const NTZR::CPolyUV& from = Mesh().GetPoly(i == 0 ? 5 : 2);
    for (std::uint32_t c = 0; c < 4; ++c)
      EXPECT_EQ(copied[to.GetVertID(c)], pins[from.GetVertID(c)]);
  }
}

}  // namespace
