/*
 * Tests the paint task, which writes per-vertex or per-polygon values into named maps by brush
 * stroke, inversion, ray occlusion or clearing. Plain structs describe brushes and requests,
 * helpers turn them into parameter tables, and one call runs the task on a document. A map is
 * declared once on the mesh with its kind and default, while its values are arrays kept on the
 * islands, and an island that was not reached has no array. Many expectations rest on that
 * difference between a missing array and one filled with the default. Later tests cover mirroring,
 * undo, bad input and interactive strokes.
 */
#include "edit/ctaskpaint.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "mesh/cdatamap.h"
#include "mesh/cdataraytrace.h"
#include "mesh/cdatasym.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/editdocuments.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"
#include "value/cval.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskPaint;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZRTest::BuildPatches;

// Designated initialisers must follow the declaration order of these fields, so reordering them
// breaks the brushes written out in the tests. Apex and Height are optional because leaving them
// out is itself a case to test.
struct SBrush {
  CVector3 Center;
  double Radius = 1.0;
  double Pressure = 1.0;
  double Value = 1.0;
  int Profile = 0;
  std::optional<CVector3> Apex = std::nullopt;
  std::optional<double> Height = std::nullopt;
};

CRef BrushTable(const SBrush& brush) {
  CRef table = NTZR::NewValOfType(CVal::TYPE_TABLE);
  table->Add("Center", NewVal(brush.Center));
  table->Add("Radius", NewVal(brush.Radius));
  table->Add("Pressure", NewVal(brush.Pressure));
  table->Add("Value", NewVal(brush.Value));
  table->Add("ProfileType", NewVal(brush.Profile));
  // An unset option adds no key, so the task falls back to its own behaviour: an apex high above
  // the centre, and no depth limit.
  if (brush.Apex) table->Add("Apex", NewVal(*brush.Apex));
  if (brush.Height) table->Add("Height", NewVal(*brush.Height));
  return table;
}

// Builds the table used both as BrushStroke in the parameters and as the sample passed to Update
// during an interactive stroke.
CRef Stroke(const std::vector<SBrush>& brushes) {
  CRef stroke = NTZR::NewValOfType(CVal::TYPE_TABLE);
  for (std::size_t i = 0; i < brushes.size(); ++i) {
    stroke->Add("B" + std::to_string(i), BrushTable(brushes[i]));
  }
  return stroke;
}

// The modes used by the tests are 0 for clearing, 1 for a brush stroke, 2 for inverting and 3 for
// occlusion. The defaults describe a stroke without brushes on the Weight map.
struct SPaint {
  int Mode = 1;
  std::string Map = "Weight";
  std::vector<SBrush> Brushes = {};
  bool Use3D = false;
  bool UseNormal = false;
  bool UseRayCast = false;
  std::optional<int> RayNum = std::nullopt;
};

CRef Params(const SPaint& paint) {
  CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
  params->Add("PaintMode", NewVal(paint.Mode));
  params->Add("MapName", NewVal(paint.Map));
  params->Add("BrushStroke", Stroke(paint.Brushes));
  params->Add("Use3D", NewVal(paint.Use3D));
  params->Add("UseNormal", NewVal(paint.UseNormal));
  params->Add("UseRayCast", NewVal(paint.UseRayCast));
  if (paint.RayNum) params->Add("Occlusion.RayNum", NewVal(*paint.RayNum));
  return params;
}

CRef Paint(CTessora& lib, const SPaint& paint, CDataRepport& report) {
  return lib.Do(CRef(new CTaskPaint(Params(paint))), report);
}

// For tests that do not look at the report. The task runs in the same way.
CRef Paint(CTessora& lib, const SPaint& paint) {
  CDataRepport report;
  return Paint(lib, paint, report);
}

void DeclareMap(CMultiMeshUV& mesh, const std::string& name, const std::string& kind,
                double defaultValue, const std::string& scale = "Normalized") {
  CRef map(new NTZR::CDataMap(CVal::FLAG_ADD_DEFAULT));
  map->GetStringRefByPath("PrimType") = kind;
  map->GetDoubleRefByPath("DefaultValue") = defaultValue;
  map->GetStringRefByPath("ScaleType") = scale;
  // An existing declaration of that name is removed first, so a test can replace one from the
  // fixture, as the symmetry test does to give Weight the default 0. Value arrays on the islands
  // are not touched.
  if (mesh.Exists("Maps." + name)) mesh.Remove("Maps." + name);
  mesh.Add("Maps." + name, map);
}

// Two flat 2 x 2 grids in z = 0 (islands 0 and 1, UVW = XYZ), a vertex map
// "Weight" (default 0.5) and a polygon map "Cover" (default 0) declared.
void BuildTwoGrids(CTessora& lib) {
  lib.SetTaskQueueSize(8);
  // A 2 x 2 grid has 9 vertices and 4 polygons. Arrays written by hand in the tests must have
  // those lengths for a vertex or a polygon map.
  BuildPatches(lib, {{2, 2, {0, 0, 0}}, {2, 2, {5, 0, 0}}});
  DeclareMap(lib.GetMesh(), "Weight", "Vertex", 0.5);
  DeclareMap(lib.GetMesh(), "Cover", "Polygon", 0.0);
}

// Returns an empty vector when the island has no array of that name, which the tests read as an
// island that no brush reached.
std::vector<double> ValuesOf(const CMultiMeshUV& mesh, std::uint32_t island,
                             const std::string& name) {
  const CSubMesh& sub = mesh.GetIsland(island);
  return sub.Exists(name) ? sub.GetDoublesByPath(name) : std::vector<double>();
}

// Writes the array straight into the island, outside any task, so it becomes part of the starting
// state and adds nothing to the undo queue.
void SetValues(CMultiMeshUV& mesh, std::uint32_t island, const std::string& name,
               std::vector<double> values) {
  mesh.GetIsland(island).Remove(name);
  mesh.GetIsland(island).Add(name, NewVal(std::move(values)));
}

// Every island's array of the map, in island order (empty where none).
std::vector<std::vector<double>> AllValues(const CMultiMeshUV& mesh, const std::string& name) {
  std::vector<std::vector<double>> all;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) all.push_back(ValuesOf(mesh, i, name));
  return all;
}

// Reads a vertex map at a position by finding the island that owns the vertex there. The island
// must have an array, so callers check for that first where it may be missing.
double ValueAt(const CMultiMeshUV& mesh, const std::string& name, const CVector3& p) {
  const std::uint32_t v = NTZRTest::VertAt(mesh, p);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    const std::uint32_t sub = island.GetVertSubID(v);
    // The sub ID alone does not prove membership, so it is checked against the island's vertex
    // count and then mapped back to the mesh ID. An island that fails either test is skipped.
    if (sub >= island.GetVertsNB() || island.GetVert(sub).GetID() != v) continue;
    return island.GetDoublesByPath(name).at(sub);
  }
  // NaN compares unequal to everything, so a position that no island owns makes the calling
  // expectation fail.
  return std::numeric_limits<double>::quiet_NaN();
}

// The function must return void because it uses a gtest ASSERT macro, which returns from the
// function on failure. It ends this helper only, and the calling test goes on.
void ImportSpot(CTessora& lib) {
  lib.SetTaskQueueSize(4);
  CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
  params->Add("File.Path", NewVal(NTZRTest::MeshPath("spot_quadrangulated.obj")));
  params->Add("File.XYZUVW", NewVal(true));
  CDataRepport report;
  const CRef result = lib.Do(CRef(new NTZR::CTaskImport(params)), report);
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << result->GetStringByPath("Error.Msg");
}

// ---- Strokes --------------------------------------------------------------------------

TEST(CTaskPaint, AnEmptyStrokeReportsPaintAndMarksNoIsland) {
  CTessora lib;
  BuildTwoGrids(lib);
  CDataRepport report;
  Paint(lib, {.Map = "Pin"}, report);
  EXPECT_EQ(report.GetTaskFlags(), 0x80);
  EXPECT_TRUE(report.GetIslands().empty());
  EXPECT_TRUE(ValuesOf(lib.GetMesh(), 0, "Pin").empty());
}

TEST(CTaskPaint, AStrokeOnANewMapFillsTheDefaultAndChangesOnlyThePaintedVertices) {
  CTessora lib;
  BuildTwoGrids(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  // A constant brush of radius 0.5 around (1, 1): only the middle vertex of
  // island 0 is within reach.
  CDataRepport report;
  Paint(lib, {.Map = "Pin", .Brushes = {{.Center = {1, 1, 0}, .Radius = 0.5, .Value = 1.0}}},
        report);
  // The neighbours of the middle vertex are 1 away and the radius is 0.5. The map Pin is not
  // declared by the fixture, and its other eight values must be 0.
  std::vector<double> expected(9, 0.0);
  // Arrays are indexed by the vertex's position within the island, so the mesh-wide ID has to be
  // converted first.
  expected[mesh.GetIsland(0).GetVertSubID(NTZRTest::VertAt(mesh, {1, 1, 0}))] = 1.0;
  EXPECT_EQ(ValuesOf(mesh, 0, "Pin"), expected);
  EXPECT_TRUE(ValuesOf(mesh, 1, "Pin").empty());
  ASSERT_NE(report.FindIsland(0), nullptr);
  EXPECT_TRUE(report.FindIsland(0)->PinChanged);
  EXPECT_EQ(report.FindIsland(1), nullptr);

  // A declared map with another default: the fresh array holds it elsewhere.
  Paint(lib, {.Map = "Weight",
              .Brushes = {{.Center = {6, 1, 0}, .Radius = 0.5, .Pressure = 0.5, .Value = 1.0}}});
  const std::vector<double> weights = ValuesOf(mesh, 1, "Weight");
  ASSERT_EQ(weights.size(), 9u);
  for (std::uint32_t v = 0; v < 9; ++v) {
    const bool painted = mesh.GetIsland(1).GetVert(v).GetXYZ() == CVector3(6, 1, 0);
    // Pressure blends from the old value towards the brush value: 0.5 + 0.5 * (1.0 - 0.5) = 0.75.
    // Vertices out of reach hold the declared default 0.5.
    EXPECT_DOUBLE_EQ(weights[v], painted ? 0.75 : 0.5) << v;
  }
  EXPECT_TRUE(ValuesOf(mesh, 0, "Weight").empty());
}

TEST(CTaskPaint, TheConeTestAndProfilesDecideWhatIsPaintedAndHowMuch) {
  struct SCase {
    const char* Name;
    SBrush Brush;
    CVector3 Probe;
    // Expected values start from the default 0.5 and move towards 1.0 by the profile's weight.
    // Halfway along the linear profile the weight is 0.5, giving 0.5 + 0.5 * 0.5 = 0.75, and at
    // the radius it is 0. In the depth case the radius 0.6 doubles to 1.2, which takes in a vertex
    // at distance 1.
    double Expected;
  };
  // The default apex (c.x, c.y, 1000) looks straight down: in the plane of
  // the centre the scaled distance is the plain distance.
  const SCase cases[] = {
      {"InsideConstant", {.Center = {1, 1, 0}, .Radius = 1.0, .Value = 1.0}, {2, 1, 0}, 1.0},
      {"AtTheRadiusLinearGivesZero",
       {.Center = {1, 1, 0}, .Radius = 1.0, .Value = 1.0, .Profile = 1},
       {2, 1, 0},
       0.5},
      {"HalfwayLinear",
       {.Center = {0, 1, 0}, .Radius = 2.0, .Value = 1.0, .Profile = 1},
       {1, 1, 0},
       0.75},
      {"OutsideTheRadius", {.Center = {1, 1, 0}, .Radius = 0.9, .Value = 1.0}, {2, 1, 0}, 0.5},
      // The centre lies below the grid: every vertex is before it.
      {"BeforeTheCentre", {.Center = {1, 1, -1}, .Radius = 5.0, .Value = 1.0}, {1, 1, 0}, 0.5},
      // The grid lies 1 behind the centre, past a depth of 0.5.
      {"PastTheDepth",
       {.Center = {1, 1, 1}, .Radius = 5.0, .Value = 1.0, .Height = 0.5},
       {1, 1, 0},
       0.5},
      // Without "Height" the cone has no end behind the centre.
      {"NoHeightNoLimit",
       {.Center = {1, 1, 1000}, .Radius = 5.0, .Value = 1.0, .Apex = CVector3(1, 1, 2000)},
       {1, 1, 0},
       1.0},
      // Apex 1 above the centre, grid 1 below it: radii double there.
      {"ScaledByDepth",
       {.Center = {1, 1, 1}, .Radius = 0.6, .Value = 1.0, .Apex = CVector3(1, 1, 2)},
       {2, 1, 0},
       1.0},
  };
  for (const SCase& c : cases) {
    CTessora lib;
    BuildTwoGrids(lib);
    Paint(lib, {.Brushes = {c.Brush}});
    CMultiMeshUV& mesh = lib.GetMesh();
    // A brush that reaches nothing leaves the island without an array, and reading it would fail.
    // The declared default stands for the value in that case.
    const double value =
        mesh.GetIsland(0).Exists("Weight") ? ValueAt(mesh, "Weight", c.Probe) : 0.5;
    EXPECT_DOUBLE_EQ(value, c.Expected) << c.Name;
  }
}

TEST(CTaskPaint, UseNormalLeavesBackFacingVerticesUnchanged) {
  for (const bool facing : {true, false}) {
    CTessora lib;
    BuildTwoGrids(lib);
    CMultiMeshUV& mesh = lib.GetMesh();
    // Viewed from below (apex at z = -10, centre at z = -1), the grid's
    // normals (+z) point away from the viewer.
    const CVector3 apex = facing ? CVector3(1, 1, 10) : CVector3(1, 1, -10);
    // The centre lies between the apex and the grid in both runs, so the grid is behind the centre
    // either way. The farthest vertex is about 1.41 from the axis, well within the radius of 5,
    // which leaves the normals as the one difference.
    const CVector3 centre = facing ? CVector3(1, 1, 1) : CVector3(1, 1, -1);
    Paint(lib, {.Brushes = {{.Center = centre, .Radius = 5.0, .Value = 1.0, .Apex = apex}},
                .UseNormal = true});
    const std::vector<double> values = ValuesOf(mesh, 0, "Weight");
    if (facing) {
      EXPECT_EQ(values, std::vector<double>(9, 1.0));
    } else {
      // The brush reached the island (the array is there) but changed nothing.
      EXPECT_EQ(values, std::vector<double>(9, 0.5));
    }
  }
}

TEST(CTaskPaint, APolygonIsPaintedOnlyWhenOneOfItsTriangleCentroidsIsInside) {
  CTessora lib;
  BuildTwoGrids(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  // Around the shared corner (1, 1): every quad has a corner inside a radius
  // of 0.3, but no triangle centroid (each at least 1/3 away on an axis).
  Paint(lib, {.Map = "Cover", .Brushes = {{.Center = {1, 1, 0}, .Radius = 0.3, .Value = 1.0}}});
  EXPECT_TRUE(ValuesOf(mesh, 0, "Cover").empty());
  Paint(lib, {.Map = "Cover", .Brushes = {{.Center = {0.5, 0.5, 0}, .Radius = 0.3, .Value = 1.0}}});
  // The two triangle centroids of the unit quad lie 1/6 from its middle on both axes, a distance
  // of about 0.24, which is inside the radius of 0.3. The centroids of the other three quads are
  // farther away, so one value is 1 and three keep the default 0.
  const std::vector<double> cover = ValuesOf(mesh, 0, "Cover");
  ASSERT_EQ(cover.size(), 4u);
  EXPECT_EQ(std::count(cover.begin(), cover.end(), 1.0), 1);
  EXPECT_EQ(std::count(cover.begin(), cover.end(), 0.0), 3);
}

TEST(CTaskPaint, PinPaintedOnTheSourceHalfReachesTheMirrorAtTheEndOfTheStroke) {
  CTessora lib;
  lib.SetTaskQueueSize(8);
  // The patch runs from x = -2 to 2, so the plane x = 0 falls on a grid line and the vertices pair
  // up exactly.
  BuildPatches(lib, {{4, 2, {-2, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  mesh.GetBoolRefByPath("SymPlane.Enabled") = true;
  mesh.GetVector3dRefByPath("SymPlane.Point") = CVector3(0, 0, 0);
  mesh.GetVector3dRefByPath("SymPlane.Normal") = CVector3(1, 0, 0);
  // The symmetry flags depend on the plane, so they are computed after its point and normal have
  // been set. The checks below read them.
  dynamic_cast<NTZR::CDataSym&>(*mesh.GetNodeForWrite("DataSym")).UpdateSymFlags();
  const std::uint32_t plus = NTZRTest::VertAt(mesh, {1, 1, 0});
  // The side that counts as the source is read from the vertex flags instead of being assumed, so
  // the test holds for either choice.
  const bool plusIsSource = (mesh.GetVert(plus).GetProperties() & 0x80) != 0;
  const CVector3 source = plusIsSource ? CVector3(1, 1, 0) : CVector3(-1, 1, 0);
  const CVector3 mirror = plusIsSource ? CVector3(-1, 1, 0) : CVector3(1, 1, 0);
  ASSERT_NE(mesh.GetVert(NTZRTest::VertAt(mesh, mirror)).GetProperties() & 0x100, 0u);

  // A brush on the mirrored half paints nothing there directly.
  Paint(lib, {.Map = "Pin", .Brushes = {{.Center = mirror, .Radius = 0.5, .Value = 1.0}}});
  EXPECT_TRUE(ValuesOf(mesh, 0, "Pin").empty());

  // "Pin" and a map the display does not colour (no island marks) alike.
  DeclareMap(mesh, "Weight", "Vertex", 0.0);
  for (const char* name : {"Pin", "Weight"}) {
    Paint(lib, {.Map = name, .Brushes = {{.Center = source, .Radius = 0.5, .Value = 1.0}}});
    EXPECT_EQ(ValueAt(mesh, name, source), 1.0) << name;
    EXPECT_EQ(ValueAt(mesh, name, mirror), 1.0) << name;
    const std::vector<double> values = ValuesOf(mesh, 0, name);
    // Exactly two values of 1 means the source vertex and its mirror, with no other vertex painted
    // on either half.
    EXPECT_EQ(std::count(values.begin(), values.end(), 1.0), 2) << name;
  }
}

// ---- Invert, occlusion, clear -----------------------------------------------------------

TEST(CTaskPaint, InvertFollowsTheScaleType) {
  struct SCase {
    const char* Scale;
    std::vector<double> Before;
    std::vector<double> After;
  };
  // Normalized values turn into 1 - v, so 0.2 gives 0.8. Log values turn into 1 / v, so 4 gives
  // 0.25, and 0, which has no reciprocal, becomes 1.
  const SCase cases[] = {
      {"Normalized", {0.2, 1.0}, {0.8, 0.0}},
      {"Log", {4.0, 0.0}, {0.25, 1.0}},
  };
  for (const SCase& c : cases) {
    CTessora lib;
    BuildTwoGrids(lib);
    CMultiMeshUV& mesh = lib.GetMesh();
    DeclareMap(mesh, "Scaled", "Polygon", 0.0, c.Scale);
    std::vector<double> before = c.Before;
    // A polygon map needs one value for each of the grid's 4 quads. The last two repeat the first
    // value and are not checked.
    before.resize(4, c.Before[0]);
    SetValues(mesh, 0, "Scaled", before);
    Paint(lib, {.Mode = 2, .Map = "Scaled"});
    const std::vector<double> after = ValuesOf(mesh, 0, "Scaled");
    ASSERT_EQ(after.size(), 4u) << c.Scale;
    EXPECT_DOUBLE_EQ(after[0], c.After[0]) << c.Scale;
    EXPECT_DOUBLE_EQ(after[1], c.After[1]) << c.Scale;
  }
  CTessora lib;
  BuildTwoGrids(lib);
  DeclareMap(lib.GetMesh(), "Odd", "Vertex", 0.0, "Cubic");
  // The array must exist for there to be something to invert. After the unknown scale type is
  // refused, it must still hold 0.25 throughout.
  SetValues(lib.GetMesh(), 0, "Odd", std::vector<double>(9, 0.25));
  EXPECT_EQ(NTZRTest::ThrownMessage([&] { Paint(lib, {.Mode = 2, .Map = "Odd"}); }),
            "Unknown #ScaleType string \"Normalized\": Cubic");
  EXPECT_EQ(ValuesOf(lib.GetMesh(), 0, "Odd"), std::vector<double>(9, 0.25));
}

TEST(CTaskPaint, ClearRemovesTheListedIslandsArraysAndUndoRedoSwapThemExactly) {
  CTessora lib;
  BuildTwoGrids(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  // Nine different values reveal an undo that brings the array back in the wrong order, which a
  // constant array would hide.
  const std::vector<double> first = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
  SetValues(mesh, 0, "Weight", first);
  SetValues(mesh, 1, "Weight", std::vector<double>(9, 0.25));
  mesh.GetIsland(1).SetProperty(0x2);
  // Taken after both arrays are in place, so it is the state that undo must restore: the two
  // islands with their arrays, compared exactly.
  const auto before = AllValues(mesh, "Weight");

  // Island 1 is selected, so only it is listed.
  Paint(lib, {.Mode = 0, .Map = "Weight"});
  EXPECT_EQ(ValuesOf(mesh, 0, "Weight"), first);
  EXPECT_TRUE(ValuesOf(mesh, 1, "Weight").empty());
  const auto after = AllValues(mesh, "Weight");
  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  EXPECT_EQ(AllValues(mesh, "Weight"), before);
  ASSERT_TRUE(NTZRTest::RedoNext(lib));
  EXPECT_EQ(AllValues(mesh, "Weight"), after);
}

TEST(CTaskPaint, OcclusionIsAShareOfRaysTheSameOnEveryThreadCount) {
  TESSORA_REQUIRE_MESH_FOLDER();
  std::vector<std::vector<double>> runs;
  for (const int threads : {1, 4}) {
    CTessora lib;
    ImportSpot(lib);
    // The thread count is a process-wide setting, so it is saved and put back to keep later tests
    // unaffected.
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    Paint(lib, {.Mode = 3, .Map = "Protect", .Use3D = true, .RayNum = 16});
    omp_set_num_threads(saved);
    std::vector<double> all;
    // The islands' arrays are joined in island order, so the two runs can be compared element by
    // element.
    for (const auto& values : AllValues(lib.GetMesh(), "Protect")) {
      all.insert(all.end(), values.begin(), values.end());
    }
    runs.push_back(all);
  }
  ASSERT_GT(runs[0].size(), 2930u);  // seams split vertices
  // The comparison is exact, not within a tolerance: splitting the work over 4 threads may not
  // change even the last bit of a value.
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_TRUE(
      std::all_of(runs[0].begin(), runs[0].end(), [](double v) { return v >= 0.0 && v <= 1.0; }));
  // A closed surface: some vertices see part of the body, most see the sky.
  EXPECT_GT(std::count_if(runs[0].begin(), runs[0].end(), [](double v) { return v > 0.0; }), 0);
  EXPECT_GT(std::count(runs[0].begin(), runs[0].end(), 0.0), 0);
}

TEST(CTaskPaint, RayCastsLeaveTheFarSideOfSpotUnpainted) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  ImportSpot(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  // The limits start far outside any mesh coordinate, so the first vertex replaces them and the
  // loop ends with the tight bounding box.
  CVector3 low(1e300, 1e300, 1e300);
  CVector3 high(-1e300, -1e300, -1e300);
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3& p = mesh.GetVert(v).GetXYZ();
    for (unsigned k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
  const CVector3 middle = (low + high) * 0.5;
  const double width = high.x - low.x;
  // Viewed along -x from far out, the centre on the near face of the box:
  // the whole body lies behind the centre, inside a wide cone.
  const SBrush brush{.Center = {high.x, middle.y, middle.z},
                     .Radius = 10 * width,
                     .Value = 1.0,
                     .Apex = CVector3(high.x + 100 * width, middle.y, middle.z)};
  // The same brush runs without and with ray casts. The first run shows that the cone alone
  // reaches the far side, so a far side left unpainted in the second run is due to the rays.
  for (const bool rayCast : {false, true}) {
    Paint(lib, {.Map = "Protect", .Brushes = {brush}, .Use3D = true, .UseRayCast = rayCast});
    std::uint32_t farPainted = 0;
    std::uint32_t far = 0;
    std::uint32_t nearPainted = 0;
    std::uint32_t nearFacing = 0;
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
      CSubMesh& island = mesh.GetIsland(i);
      const std::vector<double> values = ValuesOf(mesh, i, "Protect");
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        // With the constant profile and full pressure, a painted vertex holds exactly 1.0. An
        // island without an array counts as unpainted.
        const bool painted = !values.empty() && values[v] == 1.0;
        const CVector3 p = island.GetVert(v).GetXYZ();
        // Far vertices are those in the last quarter of the width away from the viewer. Near ones
        // lie in the first quarter and must also face the viewer, since a vertex there that points
        // away may be hidden by the body itself.
        if (p.x < low.x + 0.25 * width) {
          ++far;
          farPainted += painted;
        } else if (p.x > high.x - 0.25 * width && island.GetVert(v).GetNormal(true).x > 0.5) {
          ++nearFacing;
          nearPainted += painted;
        }
      }
    }
    ASSERT_GT(far, 0u);
    ASSERT_GT(nearFacing, 0u);
    // Without ray casts every far vertex must be painted, and with them none. On the near side,
    // more than nearFacing - 1 means all of them, while the ray cast run needs more than two
    // thirds.
    EXPECT_EQ(farPainted, rayCast ? 0u : far);
    // Rays from the face towards the centre may cross the snout or the ears.
    EXPECT_GT(nearPainted, rayCast ? nearFacing * 2 / 3 : nearFacing - 1) << rayCast;
    // Undoing clears the paint before the next run. Otherwise the far side would still hold 1.0
    // from the first run and the ray cast check would fail.
    ASSERT_TRUE(NTZRTest::UndoLast(lib));
  }
}

// ---- Faults and bad input -----------------------------------------------------------------

TEST(CTaskPaint, ClearOfAnUndeclaredMapChangesNothingAndFilesNothing) {
  CTessora lib;
  BuildTwoGrids(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  SetValues(mesh, 0, "Weight", std::vector<double>(9, 0.3));
  // The settings are kept as text, or as an empty string if the island has none, so the later
  // comparison also notices a table that appears or vanishes.
  const std::string settings = mesh.GetIsland(0).Exists("TopoStable")
                                   ? mesh.GetIsland(0).Get("TopoStable")->ToString()
                                   : std::string();
  // TopoStable is an entry of an island but not a declared map. A clear that removed entries by
  // name without looking at the declarations would delete the island's settings.
  for (const char* name : {"TopoStable", ""}) {
    EXPECT_NE(NTZRTest::ThrownMessage([&] { Paint(lib, {.Mode = 0, .Map = name}); }),
              NTZRTest::kNoException)
        << name;
  }
  EXPECT_EQ(mesh.GetIsland(0).Exists("TopoStable") ? mesh.GetIsland(0).Get("TopoStable")->ToString()
                                                   : std::string(),
            settings);
  EXPECT_EQ(ValuesOf(mesh, 0, "Weight"), std::vector<double>(9, 0.3));
  // There is nothing to undo, so the refused clear was not filed.
  EXPECT_FALSE(NTZRTest::UndoLast(lib));
}

TEST(CTaskPaint, BadInputIsAClearErrorAndLeavesTheMapsAsTheyWere) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct SCase {
    const char* Name;
    SPaint Paint;
    std::string Message;  // empty: any message
  };
  // This brush is valid and reaches both grids: the farthest vertices of island 0 are about 1.41
  // away, and the near edge of island 1 is about 4. Placed before the faulty brush, it would leave
  // visible paint if the task worked brush by brush before checking the whole stroke.
  const SBrush good{.Center = {1, 1, 0}, .Radius = 5.0, .Value = 1.0};
  const SCase cases[] = {
      {"RayNumZero",
       {.Mode = 3, .Map = "Weight", .RayNum = 0},
       "\"RayNum\" must be at least 1, not 0."},
      {"NonFiniteCentre",
       {.Brushes = {good, {.Center = {nan, 1, 0}, .Radius = 1.0, .Value = 1.0}}},
       "The brush value \"Center\" is not finite."},
      {"InfiniteRadius",
       {.Brushes = {good, {.Center = {1, 1, 0}, .Radius = inf, .Value = 1.0}}},
       "The brush value \"Radius\" is not finite."},
      {"NonFiniteValue",
       {.Brushes = {good, {.Center = {1, 1, 0}, .Radius = 1.0, .Value = nan}}},
       "The brush value \"Value\" is not finite."},
      {"UnknownProfile",
       {.Brushes = {good, {.Center = {1, 1, 0}, .Radius = 1.0, .Value = 1.0, .Profile = 9}}},
       "Brush Profile not implemented"},
      {"WrongLengthArray", {.Brushes = {good}}, ""},
      {"OtherMapKind",
       {.Map = "Corners", .Brushes = {good}},
       "Paint on other map type than Vertex and Polygon is not implemented."},
  };
  for (const SCase& c : cases) {
    CTessora lib;
    BuildTwoGrids(lib);
    CMultiMeshUV& mesh = lib.GetMesh();
    DeclareMap(mesh, "Corners", "PolygonNode", 0.0);
    // Island 1 starts with an array of the right length and island 0 without one, so the
    // comparison covers both changed values and newly created arrays.
    SetValues(mesh, 1, "Weight", std::vector<double>(9, 0.3));
    if (std::string(c.Name) == "WrongLengthArray") {
      // Four values on an island with 9 vertices do not fit a vertex map.
      SetValues(mesh, 0, "Weight", std::vector<double>(4, 0.3));
    }
    const auto before = AllValues(mesh, "Weight");
    const std::string message = NTZRTest::ThrownMessage([&] { Paint(lib, c.Paint); });
    if (c.Message.empty()) {
      // The wording is left open for this case, but the error must name the map, so that a user
      // can tell which one is damaged.
      EXPECT_NE(message.find("Weight"), std::string::npos) << c.Name << ": " << message;
    } else {
      EXPECT_EQ(message, c.Message) << c.Name;
    }
    EXPECT_EQ(AllValues(mesh, "Weight"), before) << c.Name;
    EXPECT_FALSE(NTZRTest::UndoLast(lib)) << c.Name;
  }
}

TEST(CTaskPaint, AFailingUpdateKeepsTheMapsOfTheStrokeSoFar) {
  CTessora lib;
  BuildTwoGrids(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  // This call starts the stroke. The Update calls below add samples to the same task until EndDo
  // closes it.
  Paint(lib, {.Brushes = {{.Center = {1, 1, 0}, .Radius = 0.5, .Value = 1.0}}});
  const auto painted = AllValues(mesh, "Weight");
  CDataRepport report;
  // The first brush is valid and the second has an unknown profile. The update must fail as a
  // whole, without painting the corner at (0,0,0).
  const CRef bad = Stroke({{.Center = {0, 0, 0}, .Radius = 0.5, .Value = 1.0},
                           {.Center = {2, 2, 0}, .Radius = 0.5, .Value = 1.0, .Profile = 7}});
  EXPECT_EQ(NTZRTest::ThrownMessage([&] { lib.Update(report, bad); }),
            "Brush Profile not implemented");
  EXPECT_EQ(AllValues(mesh, "Weight"), painted);
  // Interactive samples go on after the failed one.
  lib.Update(report, Stroke({{.Center = {0, 0, 0}, .Radius = 0.5, .Value = 0.0}}));
  lib.EndDo(report, CRef());
  // The last sample painted 0.0, which differs from the default 0.5, so it can be seen to have
  // taken effect. The value at (1,1,0) comes from the first call and must have survived the failed
  // update.
  EXPECT_EQ(ValueAt(mesh, "Weight", {0, 0, 0}), 0.0);
  EXPECT_EQ(ValueAt(mesh, "Weight", {1, 1, 0}), 1.0);
  // One undo takes back the whole stroke, the first call and the later sample together. The island
  // had no array before it, so none may remain.
  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  EXPECT_TRUE(ValuesOf(mesh, 0, "Weight").empty());
}

}  // namespace
