/*
 * Checks a mesh record whose polygons are lists of ids into Positions and whose UV sets carry
 * points and polygons of their own, matched to the mesh polygon by polygon. The tests fill a small
 * record by hand or through SetFromArrays, edit a set through GetUVSetForWrite, then read back
 * ids, name maps and exported arrays. Bad input shows up as a thrown error, a non-zero return code
 * or an empty result, depending on the call. A UV set equal to the positions may hold no lists of
 * its own, so reading its lists and reading the set itself are tested apart.
 */
#include "engine/cmeshio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/scenefile.h"
#include "testsupport/thrownmessage.h"
#include "value/cex.h"
#include "value/cval.h"

namespace {

using NTZR::CMeshIO;
using NTZR::CVector3;
using NTZRTest::ThrownMessage;
using ::testing::ElementsAre;
using Polygon = CMeshIO::CPolygon;

// Marks a corner that has no vertex. FinishImport replaces it in a UV polygon only where the
// matching mesh corner has a position.
constexpr std::uint32_t kAbsent = CMeshIO::kAbsentID;

// Corner i of the result is the i-th id of the list; repeated ids and kAbsent go in as they are.
Polygon MakePolygon(std::initializer_list<std::uint32_t> ids) {
  Polygon polygon;
  for (const std::uint32_t id : ids) polygon.Append(id);
  return polygon;
}

// Copies the corners into a vector for ElementsAre; a kAbsent corner keeps its place, so corner
// numbers still match.
std::vector<std::uint32_t> IdsOf(const Polygon& polygon) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < polygon.size(); ++i) ids.push_back(polygon[i]);
  return ids;
}

// A record of count triangles on vertices 0, 1, 2 (enough for the maps).
CMeshIO MakeTriangles(std::size_t count) {
  CMeshIO record;
  record.Positions = {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0)};
  // The triangles are all alike, because the name and group maps depend only on a polygon's place
  // in the list.
  record.Polygons.assign(count, MakePolygon({0, 1, 2}));
  return record;
}

TEST(CMeshIO, AddUVSetRefusesDotsAndRepeatedNames) {
  CMeshIO record;
  EXPECT_EQ(ThrownMessage([&] { record.AddUVSet("a.b"); }),
            "Trying to create an UV Set with a name that contains special characters like '.' .");
  // The refused name must leave no half-made set behind, so the next set still gets index 0.
  EXPECT_TRUE(record.UVSets.empty());
  EXPECT_EQ(record.AddUVSet("Default"), 0u);
  EXPECT_EQ(record.AddUVSet("Second"), 1u);
  EXPECT_EQ(ThrownMessage([&] { record.AddUVSet("Default"); }),
            "Trying to create an UV Set that has a name that already exists");
  // The repeated name is refused without touching the two sets already there.
  EXPECT_EQ(record.UVSets.size(), 2u);
  // A new set has a properties object from the start, but one of type NONE, so Properties can be
  // followed without a null check here.
  EXPECT_EQ(record.GetUVSet(1).Properties->GetType(), NTZR::CVal::TYPE_NONE);
  EXPECT_EQ(record.FindUVSet("Second"), 1);
  // The lookup is case-sensitive and answers -1 for a miss, which is why its result is signed,
  // unlike the index from AddUVSet.
  EXPECT_EQ(record.FindUVSet("second"), -1);
}

TEST(CMeshIO, GetUVSetPastTheEndThrowsTheCodedError) {
  CMeshIO record;
  record.AddUVSet("Default");
  EXPECT_NO_THROW(record.GetUVSet(0));
  try {
    // With one set, index 1 equals the list size: the smallest index that must be refused.
    record.GetUVSet(1);
    FAIL() << "no exception";
  } catch (const NTZR::CCodeEx& e) {
    EXPECT_EQ(e.GetMessage(), "UV Channel exceed the size of the UVSets list.");
  }
  EXPECT_THROW(record.GetUVSetForWrite(1), NTZR::CCodeEx);
}

TEST(CMeshIO, CopiesShareSetPropertiesAndCloneTheKeptScene) {
  // The live count is shared by all records, so the test compares against its starting value and
  // not against zero.
  const int before = CMeshIO::GetLiveCount();
  CMeshIO record = MakeTriangles(1);
  record.AddUVSet("Default");
  record.Materials[0] = "red";
  record.KeptScene = std::make_unique<NTZR::CSceneFile>("scene");
  {
    // The inner block ends the copy's life, so the count must fall back by exactly one after it.
    CMeshIO copy(record);
    EXPECT_EQ(CMeshIO::GetLiveCount(), before + 2);
    EXPECT_EQ(copy.Polygons.size(), 1u);
    EXPECT_EQ(copy.Materials.at(0), "red");
    // Both records point at one properties object, so a change made through either set would show
    // in the other.
    EXPECT_EQ(copy.UVSets[0].Properties.Get(), record.UVSets[0].Properties.Get());
    ASSERT_TRUE(copy.KeptScene);
    // The scene is held by a single owner, so the copy needs a scene object of its own with the
    // same content.
    EXPECT_NE(copy.KeptScene.get(), record.KeptScene.get());
    EXPECT_EQ(copy.KeptScene->Name, "scene");
  }
  EXPECT_EQ(CMeshIO::GetLiveCount(), before + 1);

  // Self-assignment must not empty the lists before copying them from itself.
  record = record;
  EXPECT_EQ(record.Polygons.size(), 1u);
  record.ClearUVSets();
  EXPECT_TRUE(record.UVSets.empty());
  EXPECT_EQ(record.Polygons.size(), 1u);
  record.Clear();
  EXPECT_TRUE(record.Polygons.empty());
  EXPECT_TRUE(record.Materials.empty());
  EXPECT_FALSE(record.KeptScene);
}

TEST(CMeshIO, FinishImportSharesOneNewUVVertexPerPositionInOrder) {
  CMeshIO record;
  // Only positions 2 and 5 get coordinates of their own, so the x of a new UV point tells which
  // position it came from.
  record.Positions.assign(6, CVector3(0, 0, 0));
  record.Positions[2] = CVector3(2, 0, 0);
  record.Positions[5] = CVector3(5, 0, 0);
  record.Polygons = {MakePolygon({5, 2, 5}), MakePolygon({0, 2, 5})};
  record.AddUVSet("Default");
  auto& set = record.GetUVSetForWrite(0);
  set.UVW = {CVector3(0.5, 0.5, 0)};
  // The first UV polygon lacks every corner, the second only its middle one; the corners that
  // already have id 0 must keep it.
  set.UVPolygons = {MakePolygon({kAbsent, kAbsent, kAbsent}), MakePolygon({0, kAbsent, 0})};

  record.FinishImport(0);
  // UV point 0 exists, so new ones start at 1. Position 5 comes first and gets 1, position 2 gets
  // 2, and the third corner, position 5 again, reuses 1.
  EXPECT_THAT(IdsOf(set.UVPolygons[0]), ElementsAre(1u, 2u, 1u));
  // The middle corner is position 2, which already received UV point 2 in the first polygon, so
  // nothing new is made.
  EXPECT_THAT(IdsOf(set.UVPolygons[1]), ElementsAre(0u, 2u, 0u));
  ASSERT_EQ(set.UVW.size(), 3u);
  EXPECT_EQ(set.UVW[1].x, 5.0);
  EXPECT_EQ(set.UVW[2].x, 2.0);
}

// A set equal to the positions bit for bit holds no copy until it is read;
// one that differs anywhere, even by the sign of a zero, keeps its own.
TEST(CMeshIO, SetsThatAreThePositionsShareThemUntilRead) {
  CMeshIO record = MakeTriangles(2);
  for (const char* name : {"Same", "SignedZero", "OtherPolygons"}) {
    // AddUVSet returns the index that CopyXYZToUVSet takes, so each set starts as an exact copy of
    // the positions and polygons.
    record.CopyXYZToUVSet(record.AddUVSet(name));
  }
  // -0.0 compares equal to 0.0, so a comparison with == would wrongly let this set share; only the
  // bits differ.
  record.GetUVSetForWrite(1).UVW[0].x = -0.0;
  // The points stay equal here and only the corner order of the last polygon changes, so the
  // polygons must be compared too, to the end.
  record.GetUVSetForWrite(2).UVPolygons[1] = MakePolygon({2, 1, 0});
  record.ShareUVSetsWithPositions();

  EXPECT_TRUE(record.UVSets[0].SharesPositions);
  EXPECT_TRUE(record.UVSets[0].UVW.empty());
  EXPECT_TRUE(record.UVSets[0].UVPolygons.empty());
  EXPECT_FALSE(record.UVSets[1].SharesPositions);
  EXPECT_FALSE(record.UVSets[2].SharesPositions);
  // Equal addresses show that the getters hand out the mesh's own lists and make no copy.
  EXPECT_EQ(&record.GetUVWs(0), &record.Positions);
  EXPECT_EQ(&record.GetUVPolygons(0), &record.Polygons);
  EXPECT_EQ(&record.GetUVWs(1), &record.UVSets[1].UVW);
  EXPECT_EQ(record.GetXYZPerUVVertex(0).size(), 3u);
  EXPECT_TRUE(record.AreUVVerticesThePositions(0));
  EXPECT_FALSE(record.AreUVVerticesThePositions(1));
  // Three sets exist, so 3 is the first index out of range; sharing must not weaken the bounds
  // check.
  EXPECT_THROW(record.GetUVWs(3), NTZR::CCodeEx);

  // A position no polygon uses has the origin as its UV vertex's position.
  CMeshIO withLoose = MakeTriangles(1);
  withLoose.Positions.emplace_back(7, 7, 7);
  withLoose.CopyXYZToUVSet(withLoose.AddUVSet("Default"));
  withLoose.ShareUVSetsWithPositions();
  EXPECT_TRUE(withLoose.UVSets[0].SharesPositions);
  // Position 3 is (7, 7, 7), but no corner leads to it, so its entry stays at the origin. The set
  // can share the positions while its per-vertex XYZ list still differs from them.
  EXPECT_FALSE(withLoose.AreUVVerticesThePositions(0));
  EXPECT_EQ(withLoose.GetXYZPerUVVertex(0)[3].x, 0.0);

  const CMeshIO copy(record);
  EXPECT_TRUE(copy.UVSets[0].SharesPositions);
  // Read as a set, it is the positions again, and its own.
  const CMeshIO::CUVSet& set = copy.GetUVSet(0);
  EXPECT_FALSE(set.SharesPositions);
  ASSERT_EQ(set.UVW.size(), 3u);
  EXPECT_EQ(set.UVW[1].x, 1.0);
  EXPECT_EQ(set.UVPolygons, copy.Polygons);
  // Once filled, the set's own list is what GetUVWs returns, and no longer Positions.
  EXPECT_EQ(&copy.GetUVWs(0), &set.UVW);
}

TEST(CMeshIO, FinishImportLeavesCornersWithoutAPositionAbsent) {
  CMeshIO record = MakeTriangles(1);
  // The mesh corner itself has no vertex, so there is no position to make a UV point from.
  record.Polygons[0][1] = kAbsent;
  record.AddUVSet("Default");
  record.GetUVSetForWrite(0).UVPolygons = {MakePolygon({kAbsent, kAbsent, kAbsent})};
  record.FinishImport(0);
  // Corners 0 and 2 get the new UV points 0 and 1; corner 1 stays absent and uses up no id.
  EXPECT_THAT(IdsOf(record.GetUVSet(0).UVPolygons[0]), ElementsAre(0u, kAbsent, 1u));
  EXPECT_EQ(record.GetUVSet(0).UVW.size(), 2u);
}

TEST(CMeshIO, SetFromArraysFillsPolygonsPositionsAndTheDefaultSet) {
  CMeshIO record;
  // An old material must be gone after the call: SetFromArrays replaces the record's content and
  // does not add to it.
  record.Materials[0] = "stale";
  const std::vector<double> coords = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // The arguments are polygon sizes, XYZ ids, XYZ numbers, UVW ids, UVW numbers and the unmapped
  // polygons; 0 means success.
  ASSERT_EQ(record.SetFromArrays({3}, {0, 1, 2}, coords, {0, 1, 2}, coords, {}), 0);
  ASSERT_EQ(record.Polygons.size(), 1u);
  EXPECT_THAT(IdsOf(record.Polygons[0]), ElementsAre(0u, 1u, 2u));
  EXPECT_EQ(record.Positions.size(), 3u);
  EXPECT_EQ(record.Positions[1].x, 1.0);
  EXPECT_TRUE(record.Materials.empty());
  ASSERT_EQ(record.UVSets.size(), 1u);
  EXPECT_EQ(record.UVSets[0].Name, "Default");
  EXPECT_THAT(IdsOf(record.UVSets[0].UVPolygons[0]), ElementsAre(0u, 1u, 2u));
  EXPECT_EQ(record.UVSets[0].UVW.size(), 3u);
}

TEST(CMeshIO, SetFromArraysSkipsUVIDsOfUnmappedPolygons) {
  CMeshIO record;
  // Coordinates are flat triples: 12 numbers make 4 points for XYZ ids 0 to 3, and 15 make 5 for
  // UVW ids 0 to 4.
  const std::vector<double> xyz(12, 0.0);
  const std::vector<double> uvw(15, 0.0);
  // Polygon 1 is unmapped: polygon 2's UVW ids follow polygon 0's directly.
  ASSERT_EQ(record.SetFromArrays({3, 3, 3}, {0, 1, 2, 1, 2, 3, 0, 2, 3}, xyz, {0, 1, 2, 2, 3, 4},
                                 uvw, {1}),
            0);
  const auto& uvPolygons = record.UVSets[0].UVPolygons;
  ASSERT_EQ(uvPolygons.size(), 3u);
  EXPECT_THAT(IdsOf(uvPolygons[0]), ElementsAre(0u, 1u, 2u));
  // The unmapped polygon keeps an empty entry, so index i still means the same polygon in both
  // lists.
  EXPECT_EQ(uvPolygons[1].size(), 0u);
  EXPECT_THAT(IdsOf(uvPolygons[2]), ElementsAre(2u, 3u, 4u));
}

TEST(CMeshIO, SetFromArraysRejectsBadAndMissingIds) {
  const std::vector<double> coords = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5};  // one left over
  struct Case {
    const char* what;
    std::vector<int> sizes, xyzIDs, uvwIDs;
    // The expected return code: 2 for bad sizes or XYZ ids, 3 for bad UVW ids. Each case breaks
    // one of the two sides only.
    int code;
  };
  const Case cases[] = {
      {"xyz id past the points", {3}, {0, 1, 3}, {0, 1, 2}, 2},
      {"negative xyz id", {3}, {0, -1, 2}, {0, 1, 2}, 2},
      {"xyz list ends early", {3, 3}, {0, 1, 2, 0}, {0, 1, 2, 0, 1, 2}, 2},
      {"negative size", {-1}, {}, {}, 2},
      {"uvw id past the points", {3}, {0, 1, 2}, {0, 1, 3}, 3},
      {"negative uvw id", {3}, {0, 1, 2}, {-5, 1, 2}, 3},
      {"uvw list ends early", {3}, {0, 1, 2}, {0, 1}, 3},
  };
  for (const Case& c : cases) {
    // A fresh record for each case keeps a failed call from affecting the next one.
    CMeshIO record;
    EXPECT_EQ(record.SetFromArrays(c.sizes, c.xyzIDs, coords, c.uvwIDs, coords, {}), c.code)
        << c.what;
  }
}

TEST(CMeshIO, CheckTriangulationMapsTriangleCornersToUVWIds) {
  // The quad's corners 10 to 13 carry UVW ids 0 to 3, so its second triangle 10, 12, 13 becomes 0,
  // 2, 3.
  EXPECT_THAT(CMeshIO::CheckTriangulation({4}, {10, 11, 12, 13}, {0, 1, 2, 3},
                                          {10, 11, 12, 10, 12, 13}, {}),
              ElementsAre(0, 1, 2, 0, 2, 3));
  // A two-corner polygon has no triangle but its corners still count.
  EXPECT_THAT(CMeshIO::CheckTriangulation({2, 3}, {7, 8, 7, 8, 9}, {0, 1, 2, 3, 4}, {9, 8, 7}, {}),
              ElementsAre(4, 3, 2));
  // An unmapped polygon consumes its XYZ ids and triangles but no UVW ids.
  EXPECT_THAT(
      CMeshIO::CheckTriangulation({3, 3}, {0, 1, 2, 2, 1, 3}, {5, 6, 7}, {0, 1, 2, 2, 1, 3}, {0}),
      ElementsAre(5, 6, 7));

  const std::string message =
      "Bad formed PolyXYZIDs and TriangleXYZIDs lists. A vertex ID present in triangleXYZIDs is "
      "not "
      "found again into the corresponding polygon of PolyXYZIDs.";
  // Vertex 14 is in the triangle list but not in the quad.
  EXPECT_EQ(ThrownMessage([] {
              CMeshIO::CheckTriangulation({4}, {10, 11, 12, 13}, {0, 1, 2, 3},
                                          {10, 11, 12, 10, 12, 14}, {});
            }),
            message);
  // A quad needs two triangles, or six ids; here the list ends after three.
  EXPECT_EQ(ThrownMessage([] {
              CMeshIO::CheckTriangulation({4}, {10, 11, 12, 13}, {0, 1, 2, 3}, {10, 11, 12}, {});
            }),
            message);
  // Three corners have only two UVW ids. This mismatch is reported with the same text as the
  // others.
  EXPECT_EQ(ThrownMessage([] {
              CMeshIO::CheckTriangulation({3}, {10, 11, 12}, {0, 1}, {10, 11, 12}, {});
            }),
            message);
}

TEST(CMeshIO, MaterialsAndObjectsIndexTheirSortedNames) {
  CMeshIO record = MakeTriangles(5);
  // A key is the first polygon of a range that runs up to the next key or to the end of the mesh.
  record.Materials = {{2, "red"}, {4, "blue"}};
  EXPECT_THAT(record.GetMaterialNames(), ElementsAre("DefaultMat", "blue", "red"));
  // Polygons 0 and 1 lie before the first key and get the default, index 0; 2 and 3 are red, index
  // 2; 4 is blue, index 1.
  EXPECT_THAT(record.GetPolygonMaterials(), ElementsAre(0, 0, 2, 2, 1));

  // An entry past the last polygon covers nothing; a repeated name collects
  // both of its ranges.
  record.Objects = {{0, "body"}, {1, "arm"}, {3, "body"}, {5, "tail"}};
  EXPECT_THAT(record.GetObjectNames(), ElementsAre("DefaultObject", "arm", "body", "tail"));
  EXPECT_THAT(record.GetPolygonObjects(), ElementsAre(2, 1, 1, 2, 2));
  const auto objects = record.GetObjectPolygons();
  EXPECT_THAT(objects.at("body"), ElementsAre(0u, 3u, 4u));
  EXPECT_THAT(objects.at("arm"), ElementsAre(1u, 2u));
  // A name that covers no polygon is listed by GetObjectNames but has no entry here, so at() would
  // throw for it.
  EXPECT_EQ(objects.count("tail"), 0u);
}

TEST(CMeshIO, GroupsSplitAtBlanksAndSmoothingReadsLeadingNumbers) {
  CMeshIO record = MakeTriangles(3);
  // Polygons 0 and 1 belong to both a and b, since one entry may name several groups; polygon 2 is
  // in b alone.
  record.Groups = {{0, "a b"}, {2, "b"}};
  const auto groups = record.GetGroupPolygons();
  EXPECT_THAT(groups.at("a"), ElementsAre(0u, 1u));
  EXPECT_THAT(groups.at("b"), ElementsAre(0u, 1u, 2u));

  record.SmoothingGroups = {{0, "off"}, {1, "3"}};
  // Text without a leading number, such as off, counts as group 0.
  EXPECT_THAT(record.GetPolygonSmoothingGroups(), ElementsAre(0, 3, 3));
  record.SmoothingGroups = {{1, ""}, {2, "12x"}};
  // Polygon 0 precedes the first entry and polygon 1 has an empty one, so both give 0; 12x is read
  // up to the x.
  EXPECT_THAT(record.GetPolygonSmoothingGroups(), ElementsAre(0, 0, 12));
}

TEST(CMeshIO, UVVertexPolysAndXYZPerUVVertexFollowTheSet) {
  CMeshIO record;
  record.Positions = {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(1, 1, 0)};
  record.Polygons = {MakePolygon({0, 1, 2}), MakePolygon({2, 1, 3})};
  record.AddUVSet("Default");
  auto& set = record.GetUVSetForWrite(0);
  // UV seam along edge 1-2: the second triangle has UV vertices of its own.
  set.UVW.assign(6, CVector3(0, 0, 0));
  set.UVPolygons = {MakePolygon({0, 1, 2}), MakePolygon({3, 4, 5})};

  // Position 1 is used by both triangles, but UV vertex 1 only by the first, so the lookup must go
  // through the UV polygons.
  EXPECT_THAT(IdsOf(record.GetUVVertexPolys(1, 0)), ElementsAre(0u));
  EXPECT_THAT(IdsOf(record.GetUVVertexPolys(5, 0)), ElementsAre(1u));
  EXPECT_THROW(record.GetUVVertexPolys(6, 0), NTZR::CCodeEx);
  const auto xyz = record.GetXYZPerUVVertex(0);
  ASSERT_EQ(xyz.size(), 6u);
  // UV vertex 4 is corner 1 of the second triangle, which is position 1 at (1, 0, 0); UV vertex 5
  // is corner 2, position 3.
  EXPECT_EQ(xyz[4].x, 1.0);
  EXPECT_EQ(xyz[5].y, 1.0);

  // Replacing the lists rebuilds the UV-vertex polygons.
  record.CopyXYZToUVSet(0);
  // UV ids now equal position ids, so vertex 1 lies in both triangles; an answer kept from before
  // the copy would name only polygon 0.
  EXPECT_THAT(IdsOf(record.GetUVVertexPolys(1, 0)), ElementsAre(0u, 1u));
  EXPECT_EQ(set.UVW.size(), 4u);

  // Bad ids are skipped, never read; unequal counts give nothing.
  set.UVPolygons[1][2] = 99;
  // The result has one entry for each UV point, so the skipped corner does not change its size.
  EXPECT_EQ(record.GetXYZPerUVVertex(0).size(), 4u);
  // One UV polygon is left against two mesh polygons, so corners can no longer be paired.
  set.UVPolygons.pop_back();
  EXPECT_TRUE(record.GetXYZPerUVVertex(0).empty());
}

TEST(CMeshIO, ExportUVsOnImportedPolygonsChecksShapesAndIds) {
  CMeshIO record = MakeTriangles(1);
  record.AddUVSet("Default");
  auto& set = record.GetUVSetForWrite(0);
  set.UVW = {CVector3(0.1, 0.2, 0), CVector3(0.3, 0.4, 0), CVector3(0.5, 0.6, 0)};
  // The reversed order makes the output differ from the UVW list, so copying that list straight
  // through would fail.
  set.UVPolygons = {MakePolygon({2, 1, 0})};

  std::vector<double> output;
  ASSERT_EQ(record.ExportUVsOnImportedPolygons(output, {MakePolygon({0, 1, 2})}, 3, 0), 0);
  // Imported vertex 0 sits at the corner with UV id 2 and gets (0.5, 0.6, 0); vertex 2 gets UV
  // point 0.
  EXPECT_THAT(output, ElementsAre(0.5, 0.6, 0, 0.3, 0.4, 0, 0.1, 0.2, 0));

  // The shapes are checked corner by corner: 4 for a different corner count, 6 for an id not below
  // the given vertex count, 5 for a different number of polygons.
  EXPECT_EQ(record.ExportUVsOnImportedPolygons(output, {MakePolygon({0, 1, 2, 3})}, 4, 0), 4);
  EXPECT_EQ(record.ExportUVsOnImportedPolygons(output, {MakePolygon({0, 1, 3})}, 3, 0), 6);
  EXPECT_EQ(record.ExportUVsOnImportedPolygons(output, {}, 3, 0), 5);

  std::vector<int> sizes, ids;
  std::vector<double> coords;
  record.ExportUVArrays(sizes, ids, coords, 0);
  EXPECT_THAT(sizes, ElementsAre(3));
  EXPECT_THAT(ids, ElementsAre(2, 1, 0));
  EXPECT_EQ(coords.size(), 9u);
  // The points are exported in UVW order and not by corner, so index 3 is the x of UV point 1.
  EXPECT_EQ(coords[3], 0.3);
}

}  // namespace
