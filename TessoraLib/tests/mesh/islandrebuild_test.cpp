/*
 * Tests the splitting of a mesh's triangles into connected islands and the tables that map a
 * global element id to an island and a sub-id within it. The tests build small meshes from polygon
 * lists, or lay triangles down one by one where a shape is needed that a builder would not make,
 * and then read the triangle groups, the islands and the tables against each other. The
 * consistency report is checked by spoiling one table entry at a time through a derived document
 * that hands out the tables by reference. Where a rebuild throws, the tests also pin down what the
 * mesh holds afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshpropset.h"
#include "mesh/ctopoerror.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"
#include "value/cprogress.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CSubMesh;
using NTZR::CTopoErrors;
using NTZR::CVector3;
using NTZR::kNoID;
using NTZR::SDoubleSubID;
using NTZRTest::MakePolygons;

using SGroups = std::vector<CMultiMeshUV::CTriGroup>;

// A document whose id tables the tests may spoil, and which can be laid out
// through the mesh primitives where no builder would go.
class CIslandDocument : public CMultiMeshUV {
 public:
  CIslandDocument() : CMultiMeshUV(nullptr) {}

  // These accessors return the mesh's own tables, not copies, so a change made through them is
  // what the next CheckConsistency reads.
  std::vector<SDoubleSubID>& VertPairs() { return VertGlobIDToDoubleSubID; }
  std::vector<SDoubleSubID>& TriPairs() { return TriGlobIDToDoubleSubID; }
  std::vector<SDoubleSubID>& EdgePairs() { return EdgeGlobIDToDoubleSubID; }
  std::vector<SDoubleSubID>& PolyPairs() { return PolyGlobIDToDoubleSubID; }
  SGroups& Groups() { return TriGroupIDs; }

  // Looks the edge up before adding it, so that triangles naming the same two vertices share one
  // edge record. With a new edge for each triangle, no two triangles would be neighbours and each
  // would form its own group.
  std::uint32_t EdgeBetween(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t found = FindEdge(a, b);
    return found != kNoID ? found : AddEdge(a, b, 0);
  }
  // The three edge lookups are function arguments, whose order of evaluation C++ leaves open.
  // Tests should therefore find new edges by their vertices and not count on their ids.
  std::uint32_t AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return AddTri(EdgeBetween(a, b), EdgeBetween(b, c), EdgeBetween(c, a), kNoID, 0, false);
  }
};

// (island, sub-id) in a form the test macros compare and print.
using SPair = std::pair<int, int>;
SPair P(const SDoubleSubID& pair) { return {pair.IslandID, pair.SubID}; }

// The pair of an element that no island holds, as the unused vertex gets in
// ElementsOutsideTrianglesKeepNoPairOrGetTheLastIsland.
const SDoubleSubID kNone{-1, -1};

// Builds from the caller's triangulation: each n-gon fanned from corner 0.
void BuildFanned(CMultiMeshUV& mesh, const std::vector<CVector3>& positions,
                 const std::vector<std::vector<std::uint32_t>>& polygons, bool fillHoles) {
  std::vector<std::uint32_t> corners;
  for (const auto& polygon : polygons) {
    // An n-gon gives n - 2 triangles: {0, 1, 2, 3} becomes 0, 1, 2 and 0, 2, 3. Writing the bound
    // as i + 1 < size avoids an unsigned size - 1, so a polygon without corners adds nothing
    // instead of wrapping round.
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
      corners.insert(corners.end(), {polygon[0], polygon[i], polygon[i + 1]});
    }
  }
  CProgress progress;
  mesh.BuildFromTriangulatedPolygons(progress, positions, MakePolygons(polygons), corners,
                                     fillHoles);
}

// Two unit quads apart from each other: triangles 0, 1 and 2, 3.
const std::vector<CVector3> kTwoQuadPositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                 {3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}};

TEST(IslandRebuild, TwoSeparateQuadsAreIslandsZeroAndOne) {
  CIslandDocument mesh;
  CProgress progress;
  mesh.BuildFromPolygons(progress, kTwoQuadPositions, MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}}));

  // Each quad is cut into two triangles joined by its diagonal, and the quads share no edge, so
  // the triangles fall into {0, 1} and {2, 3}.
  EXPECT_EQ(mesh.GetTriGroupIDs(), (SGroups{{0, 1}, {2, 3}}));
  ASSERT_EQ(mesh.GetIslandsNB(), 2u);
  EXPECT_EQ(mesh.GetIslandEntry(0).key, "0");
  EXPECT_EQ(mesh.GetIslandEntry(1).key, "1");
  for (std::uint32_t i = 0; i < 2; ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    EXPECT_EQ(island.GetIslandID(), static_cast<std::int32_t>(i));
    EXPECT_EQ(island.GetTrisNB(), 2u);
    EXPECT_EQ(island.GetVertsNB(), 4u);
    EXPECT_EQ(island.GetEdgesNB(), 5u);  // four sides and the diagonal
    EXPECT_EQ(island.GetPolysNB(), 1u);
    // A freshly built island starts visible and unselected.
    EXPECT_TRUE(island.HasProperty(CSubMesh::PROPERTY_VISIBLE));
    EXPECT_FALSE(island.HasProperty(CSubMesh::PROPERTY_SELECTED));
  }
  // Numbering follows the group's triangles: the corners of triangle 0 are
  // vertices 0, 1, 2 of island 0, in corner order; the fourth vertex comes
  // with triangle 1.
  const NTZR::CTriUV& first = mesh.GetTri(0);
  for (std::uint32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(P(mesh.VertPairs()[first.GetVertID(c)]), SPair(0, static_cast<int>(c)));
    EXPECT_EQ(P(mesh.EdgePairs()[first.GetEdgeID(c)]), SPair(0, static_cast<int>(c)));
  }
  // Triangle 3 is the second entry of group {2, 3}, which gives island 1, sub-id 1. Polygon 1 is
  // the sole polygon of that island and so has sub-id 0.
  EXPECT_EQ(P(mesh.TriPairs()[3]), SPair(1, 1));
  EXPECT_EQ(P(mesh.PolyPairs()[1]), SPair(1, 0));
}

TEST(IslandRebuild, GroupsFollowTheirSmallestTriangleAndTheStackOrder) {
  // A closed fan of four triangles around vertex 0: triangle 0 meets two
  // neighbours; the one across its later edge is pushed last and taken
  // first.
  CIslandDocument fan;
  // Triangle 0 shares edge 0-1 with triangle 3 and edge 0-2 with triangle 1, while its edge 1-2
  // lies on the rim.
  BuildFanned(fan, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
              {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}, false);
  const NTZR::CTriUV& first = fan.GetTri(0);
  std::uint32_t acrossLast = kNoID;
  // Each shared edge overwrites the result, so the neighbour across the last one remains. Reading
  // it from the mesh keeps the test free of assumptions about how the triangle's edges are
  // ordered.
  for (std::uint32_t e = 0; e < 3; ++e) {
    const CEdgeUV& edge = first.GetEdge(e);
    if (edge.GetTrisNB() == 2)
      acrossLast = edge.GetTriID(0) == 0 ? edge.GetTriID(1) : edge.GetTriID(0);
  }
  ASSERT_EQ(fan.GetTriGroupIDs().size(), 1u);
  const CMultiMeshUV::CTriGroup& group = fan.GetTriGroupIDs()[0];
  ASSERT_EQ(group.size(), 4u);
  EXPECT_EQ(group[0], 0u);
  EXPECT_EQ(group[1], acrossLast);

  // Listed second, the far quad still becomes island 0 when its triangles
  // come first.
  CIslandDocument swapped;
  BuildFanned(swapped, kTwoQuadPositions, {{4, 5, 6, 7}, {0, 1, 2, 3}}, false);
  // The far quad's first corner is global vertex 4 at (3, 0, 0). It becomes vertex 0 of island 0
  // because sub-ids follow the corners of the group's first triangle.
  EXPECT_EQ(swapped.GetIsland(0).GetVert(0).GetXYZ().x, 3.0);
}

TEST(IslandRebuild, AnEdgeWithThreeTrianglesConnectsNone) {
  CIslandDocument mesh;
  // Using i as the x coordinate keeps the five points distinct.
  for (int i = 0; i < 5; ++i) mesh.AddVert(CVector3(i, i % 3, i % 2));
  mesh.AddTriangle(0, 1, 2);
  // Edge 0-1 now has a second triangle, and the next call adds a third. The shared edge is the one
  // link between the three, so leaving it out of the grouping separates them.
  mesh.AddTriangle(1, 0, 3);
  mesh.AddTriangle(1, 0, 4);
  // The grouping is run by itself first, because the full rebuild below throws on this mesh.
  mesh.ComputeTriGroups();
  EXPECT_EQ(mesh.GetTriGroupIDs(), (SGroups{{0}, {1}, {2}}));
  // Such an edge is no frontier edge either: finding the islands' loops
  // stops on it.
  try {
    mesh.RebuildIslands(true);
    // ADD_FAILURE, unlike FAIL, does not leave the test, so the island count after the catch is
    // checked in either case.
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CCodeEx& error) {
    EXPECT_EQ(error.GetCodeMessage(), "The current edge is not on a frontier");
  }
  // The failed rebuild leaves no empty entry behind.
  EXPECT_EQ(mesh.GetIslandsNB(), 0u);
}

// A 3 x 3 grid of quads, vertex (i, j) with id 4 j + i.
void BuildGrid3x3(CMultiMeshUV& mesh) {
  // Nine flat quads on 16 vertices, which triangulate into 18 triangles.
  CProgress progress;
  mesh.BuildFromPolygons(
      progress, NTZRTest::GridPositions(3, [](std::uint32_t, std::uint32_t) { return 0.0; }),
      MakePolygons(NTZRTest::GridQuads(3)));
}

TEST(IslandRebuild, AFatalOrUnrepairedErrorMakesTheRebuildThrowACopyOfTheErrors) {
  // Each case adds one defect to a sound grid. In the first, vertex 6 is (2, 1) and vertex 9 is
  // (1, 2), so the added edge touches no border vertex and cannot disturb the search for the outer
  // loop.
  const std::vector<std::pair<const char*, std::function<void(CIslandDocument&)>>> cases = {
      // Between the two inner vertices 6 and 9, away from every loop.
      {"a dangling edge", [](CIslandDocument& m) { m.AddEdge(6, 9, 0); }},
      {"an unrepaired polygon from before",
       [](CIslandDocument& m) {
         // This error is already in the mesh's list before the rebuild starts. The rebuild has to
         // take it into account although its own work adds nothing of the kind.
         m.GetTopoErrorsForWrite().AddError(NTZR::CTopoError(
             9, "The polygon couldn't be triangulated for one reason, no solution found.",
             NTZR::PRIMTYPE_POLYGON, false));
       }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    CIslandDocument mesh;
    BuildGrid3x3(mesh);
    spoil(mesh);
    try {
      mesh.RebuildIslands(true);
      ADD_FAILURE() << "no exception";
    } catch (const CTopoErrors& errors) {
      // One assertion serves both cases: the list must hold a fatal error or one with code 9.
      EXPECT_TRUE(errors.HasFatal() || errors.HasCode(9));
      // A copy of the mesh's list, not the list itself.
      EXPECT_NE(&errors, &mesh.GetTopoErrors());
      EXPECT_EQ(errors.GetMsg(), mesh.GetTopoErrors().GetMsg());
    }
    // The islands were rebuilt before the check threw.
    EXPECT_EQ(mesh.GetIslandsNB(), 1u);
    EXPECT_EQ(mesh.GetTriGroupIDs()[0].size(), 18u);
  }
}

TEST(IslandRebuild, ElementsOutsideTrianglesKeepNoPairOrGetTheLastIsland) {
  // Vertex 4 is used by no polygon; polygon 1 has no corner and so no edge.
  CIslandDocument mesh;
  // The empty polygon yields no corners in the fan, so it reaches the mesh without a triangle that
  // could place it in an island.
  BuildFanned(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2, 3}, {}},
              true);
  EXPECT_EQ(P(mesh.VertPairs()[4]), SPair(-1, -1));
  ASSERT_EQ(mesh.GetIslandsNB(), 2u);
  // The extra island has an empty group of its own, which keeps group index and island index in
  // step.
  EXPECT_EQ(mesh.GetTriGroupIDs(), (SGroups{{0, 1}, {}}));
  EXPECT_EQ(P(mesh.PolyPairs()[1]), SPair(1, 0));
  const CSubMesh& last = mesh.GetIsland(1);
  EXPECT_EQ(mesh.GetIslandEntry(1).key, "1");
  EXPECT_EQ(last.GetVertsNB(), 0u);
  EXPECT_EQ(last.GetEdgesNB(), 0u);
  EXPECT_EQ(last.GetTrisNB(), 0u);
  EXPECT_EQ(last.GetPolysNB(), 1u);
  // Comparing addresses shows that the island refers to the mesh's polygon record and holds no
  // copy of it.
  EXPECT_EQ(&last.GetPoly(0), &mesh.GetPoly(1));

  // The records' report shows the lone vertex; the tables' part finds them
  // complete and does not stumble on the vertex that no island holds.
  const std::string report = mesh.CheckConsistency();
  // The qualified call bypasses the override and runs the base class's report alone. Equal texts
  // mean that the checks of the island tables added nothing.
  EXPECT_EQ(report, mesh.CMeshUV::CheckConsistency());
  EXPECT_NE(report.find("vertex is alone"), std::string::npos);
}

TEST(IslandRebuild, AnEmptyMeshHasNoIslandAndEmptyTables) {
  CIslandDocument mesh;
  BuildFanned(mesh, {}, {}, true);
  // With no triangle and no polygon there is no group either, not even an empty one like that of
  // the polygon without corners.
  EXPECT_EQ(mesh.GetIslandsNB(), 0u);
  EXPECT_TRUE(mesh.GetTriGroupIDs().empty());
  EXPECT_TRUE(mesh.VertPairs().empty() && mesh.TriPairs().empty() && mesh.EdgePairs().empty() &&
              mesh.PolyPairs().empty());
  EXPECT_EQ(mesh.CheckConsistency(), "");
}

TEST(IslandRebuild, EveryRebuildMakesNewIslands) {
  CIslandDocument mesh;
  CProgress progress;
  mesh.BuildFromPolygons(progress, kTwoQuadPositions, MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}}));
  mesh.GetIsland(1).SetProperty(CSubMesh::PROPERTY_SELECTED);
  mesh.GetIsland(1).GetNodeForWrite("TopoStable")->Add("Locked", NTZR::NewVal(true));
  // Kept for its address alone. The rebuild replaces this island, so the pointer must not be
  // followed afterwards.
  const CSubMesh* before = &mesh.GetIsland(1);
  mesh.RebuildIslands(true);
  const CSubMesh& after = mesh.GetIsland(1);
  EXPECT_NE(&after, before);
  // Flags and table entries set on an island do not carry over to the one that takes its index.
  EXPECT_FALSE(after.HasProperty(CSubMesh::PROPERTY_SELECTED));
  EXPECT_TRUE(after.GetTableByPath("TopoStable").IsEmpty());
  EXPECT_EQ(&after.GetMultiMesh(), &mesh);
}

// A spoilt table entry and the block the report writes for it.
struct SSpoilCase {
  const char* name;
  // Applied to a freshly built mesh whose report is still empty.
  std::function<void(CIslandDocument&)> spoil;
  // The first line of the expected report, without its line break, which the check appends.
  std::string opening;
};

TEST(IslandRebuild, ConsistencyReportFindsEverySpoiltTable) {
  // In the unspoilt mesh triangles 0 and 1 are (0, 0) and (0, 1), and polygons 0 and 1 are (0, 0)
  // and (1, 0). Setting the sub-id of triangle 0 to 1 thus names triangle 1's place, and setting
  // the island of polygon 0 to 1 names polygon 1. Sub-id 99 lies beyond an island's five edges and
  // has to be reported, not used as an index.
  const std::vector<SSpoilCase> cases = {
      {"a triangle left out of its group",
       [](CIslandDocument& m) { m.Groups()[1].Resize(m.Groups()[1].size() - 1); },
       "<ERROR> CMultiMeshUV::TriGroupIDs total tri num != GetTrisNB()"},
      {"a short triangle table", [](CIslandDocument& m) { m.TriPairs().pop_back(); },
       "<ERROR> CMultiMeshUV::TriGlobIDToDoubleSubID.size() != GetTrisNB()"},
      {"a short edge table", [](CIslandDocument& m) { m.EdgePairs().pop_back(); },
       "<ERROR> CMultiMeshUV::EdgeGlobIDToDoubleSubID.size() != GetEdgesNB()"},
      {"a short vertex table", [](CIslandDocument& m) { m.VertPairs().pop_back(); },
       "<ERROR> CMultiMeshUV::VertGlobIDToDoubleSubID.size() != GetVertsNB()"},
      {"a short polygon table", [](CIslandDocument& m) { m.PolyPairs().pop_back(); },
       "<ERROR> CMultiMeshUV::PolyGlobIDToDoubleSubID.size() != GetPolysNB()"},
      {"a triangle pair with the wrong sub-id",
       [](CIslandDocument& m) { m.TriPairs()[0].SubID = 1; },
       "<ERROR> CMultiMeshUV::TriGlobIDToDoubleSubID !<=> CMultiMeshUV::TriGroupIDs"},
      {"a triangle pair naming no island", [](CIslandDocument& m) { m.TriPairs()[2] = kNone; },
       "<ERROR> CMultiMeshUV::TriGlobIDToDoubleSubID !<=> CMultiMeshUV::TriGroupIDs"},
      {"a vertex pair naming the other island",
       [](CIslandDocument& m) { m.VertPairs()[0].IslandID = 1; },
       "<ERROR> CMultiMeshUV::VertGlobIDToDoubleSubID !<=> CSubMeshUV::VertSubIDToGlobID"},
      {"an edge pair past the island's edges",
       [](CIslandDocument& m) { m.EdgePairs()[0].SubID = 99; },
       "<ERROR> CMultiMeshUV::EdgeGlobIDToDoubleSubID !<=> CSubMeshUV::EdgeSubIDToGlobID"},
      {"a polygon pair naming the other polygon",
       [](CIslandDocument& m) { m.PolyPairs()[0].IslandID = 1; },
       "<ERROR> CMultiMeshUV::PolyGlobIDToDoubleSubID !<=> CSubMeshUV::PolySubIDToGlobID"},
      {"a polygon without island", [](CIslandDocument& m) { m.PolyPairs()[1] = kNone; },
       "<WARNING> Polygon triangulation not found"},
  };
  for (const SSpoilCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A new mesh for each case keeps one spoilt table from showing up in the next report.
    CIslandDocument mesh;
    CProgress progress;
    mesh.BuildFromPolygons(progress, kTwoQuadPositions, MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}}));
    // An empty report here ties whatever is found below to the spoiling step.
    ASSERT_EQ(mesh.CheckConsistency(), "");
    test.spoil(mesh);
    const std::string report = mesh.CheckConsistency();
    // Searching backwards from position 0 can match at the very start or not at all, which makes
    // this a prefix test. Further blocks may follow the first, and the line break stops a longer
    // first line from passing.
    EXPECT_EQ(report.rfind(test.opening + "\n", 0), 0u) << report;
  }
}

TEST(IslandRebuild, PropertySetsAreTheConnectedPatchesOfTheTriangles) {
  CIslandDocument mesh;
  CProgress progress;
  mesh.BuildFromPolygons(progress, kTwoQuadPositions, MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}}));
  {
    // The inner block ends the life of both references, so that the check after it sees the mesh
    // once the sets are released.
    NTZR::CRef sets;
    // The ids are given out of order and with the two quads mixed, so the patches have to come
    // from shared edges and not from runs in the list.
    mesh.CreateSubMeshPropSets(sets, {3, 0, 2, 1});
    ASSERT_EQ(sets->GetTable().Size(), 2u);
    EXPECT_EQ(mesh.GetRegisteredSubMeshes().size(), 2u);
    std::vector<std::vector<std::uint32_t>> patches;
    for (std::size_t p = 0; p < 2; ++p) {
      EXPECT_EQ(sets->GetTable().GetEntry(p).key, std::to_string(p));
      // A cast to a reference throws std::bad_cast if the entry is of another type, so a wrong
      // entry fails the test.
      const auto& set = dynamic_cast<const NTZR::CSubMeshPropSet&>(*sets->GetTable().At(p));
      EXPECT_EQ(set.GetVertsNB(), 4u);
      EXPECT_EQ(set.GetEdgesNB(), 5u);
      EXPECT_EQ(set.GetPolysNB(), 1u);
      std::vector<std::uint32_t> tris;
      for (std::uint32_t t = 0; t < set.GetTrisNB(); ++t) tris.push_back(set.GetTri(t).GetID());
      std::sort(tris.begin(), tris.end());
      patches.push_back(tris);
    }
    // Which patch comes first is left open: the triangles are sorted within each patch, then the
    // patches among themselves.
    std::sort(patches.begin(), patches.end());
    EXPECT_EQ(patches, (std::vector<std::vector<std::uint32_t>>{{0, 1}, {2, 3}}));

    NTZR::CRef none;
    // An empty triangle list still yields an object with a table to read, not a null reference.
    mesh.CreateSubMeshPropSets(none, {});
    EXPECT_TRUE(none->GetTable().IsEmpty());
  }
  // The sets go with their table.
  EXPECT_TRUE(mesh.GetRegisteredSubMeshes().empty());
}

}  // namespace
