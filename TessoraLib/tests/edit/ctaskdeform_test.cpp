/*
 * Tests the deform task, which moves UVs either by brush samples or by one transform matrix. The
 * helpers build the parameter tables and start the task with Do; a test can then go on with Update
 * on the running task, as an interactive drag would, and close it with EndDo before undoing.
 * Vertices are found by their XYZ position, which the deformation leaves alone, while the checks
 * look at UVW. Small patches give results that can be worked out by hand, an imported mesh covers
 * the optimisation, and a table of bad inputs checks that a refused task changes nothing.
 */
#include "edit/ctaskdeform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/editdocuments.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"
#include "value/cmatrix3.h"
#include "value/cval.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CMatrix3;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskDeform;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZR::NewVal;
using NTZRTest::BuildPatches;
using NTZRTest::ReadUVWs;
using NTZRTest::VertAt;

// Needed for the rotations: the sine of pi in doubles is about 1.2e-16 and not 0, so turned points
// miss their exact targets by a rounding error.
constexpr double kTolerance = 1e-12;

// The plane map x -> R(angle) x + (tx, ty) as a matrix3d.
CMatrix3 Matrix(double angle, double tx, double ty) {
  // The translation sits in the third column, so a point is taken as (x, y, 1). Matrix(0, 0.5, 0)
  // sends (1, 1) to (1.5, 1), and Matrix(0, 0, 0) is the identity.
  CMatrix3 m;
  m(0, 0) = std::cos(angle);
  m(0, 1) = -std::sin(angle);
  m(1, 0) = std::sin(angle);
  m(1, 1) = std::cos(angle);
  m(0, 2) = tx;
  m(1, 2) = ty;
  m(2, 2) = 1.0;
  return m;
}

CRef Table() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

// One brush sample. The same table serves as an entry of the initial stroke and as the "Brush"
// input of a later Update.
CRef Brush(const CVector3& centre, double radius, double pressure, const CMatrix3& value,
           int profile = 0) {
  CRef brush = Table();
  brush->Add("Center", NewVal(centre));
  brush->Add("Radius", NewVal(radius));
  brush->Add("Pressure", NewVal(pressure));
  brush->Add("Value", NewVal(value));
  brush->Add("ProfileType", NewVal(profile));
  return brush;
}

CRef BrushParams(const std::vector<CRef>& brushes) {
  CRef params = Table();
  CRef stroke = Table();
  // The samples are stored under the keys B0, B1 and so on, in the order given.
  for (std::size_t i = 0; i < brushes.size(); ++i) stroke->Add("B" + std::to_string(i), brushes[i]);
  params->Add("BrushStroke", stroke);
  return params;
}

// Starts the task but does not call EndDo, so a test can continue the same deformation with
// lib.Update.
CRef Deform(CTessora& lib, CRef params) {
  CDataRepport report;
  return lib.Do(CRef(new CTaskDeform(std::move(params))), report);
}

void Select(CMultiMeshUV& mesh, const std::vector<CVector3>& points) {
  for (const CVector3& p : points) {
    CVertexUV& vertex = mesh.GetVert(VertAt(mesh, p));
    // The flag is added to those already set, so the vertex keeps its other properties and
    // repeated calls add to the selection.
    vertex.SetProperties(vertex.GetProperties() | CVertexUV::PROPERTY_SELECTED);
  }
}

void ExpectUV(const CMultiMeshUV& mesh, const CVector3& xyz, const CVector3& uvw) {
  // Looks the vertex up by its XYZ, which stays valid after its UVs have moved. Only U and V are
  // compared.
  const CVector3 actual = mesh.GetVert(VertAt(mesh, xyz)).GetUVW();
  EXPECT_NEAR(actual.x, uvw.x, kTolerance) << xyz.x << "," << xyz.y;
  EXPECT_NEAR(actual.y, uvw.y, kTolerance) << xyz.x << "," << xyz.y;
}

// ---- Brush mode ---------------------------------------------------------------------------

TEST(CTaskDeform, ABrushWithPressureZeroMovesNothing) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  BuildPatches(lib, {{3, 3, {0, 0, 0}}});
  const auto before = ReadUVWs(lib.GetMesh());
  // The brush reaches the inner vertices, which lie about 0.71 from its centre, so only the zero
  // pressure keeps them in place. The comparison is exact, with no rounding allowed.
  Deform(lib, BrushParams({Brush({1.5, 1.5, 0}, 2.0, 0.0, Matrix(0.0, 0.5, 0.0))}));
  EXPECT_EQ(ReadUVWs(lib.GetMesh()), before);
  // The same brush with pressure 1 moves what it covers by the translation.
  Deform(lib, BrushParams({Brush({1.5, 1.5, 0}, 0.8, 1.0, Matrix(0.0, 0.5, 0.0))}));
  // The radius of 0.8 covers the four inner vertices at about 0.71 and nothing else, the next ones
  // being about 1.58 away. With the default profile the covered vertex takes the whole shift of
  // 0.5, although it lies near the rim.
  ExpectUV(lib.GetMesh(), {1, 1, 0}, {1.5, 1, 0});
  ExpectUV(lib.GetMesh(), {0, 0, 0}, {0, 0, 0});
}

TEST(CTaskDeform, BrushUpdatesKeepToTheSelectionAsDoDoes) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  BuildPatches(lib, {{3, 1, {0, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  Select(mesh, {{1, 0, 0}});
  // The radius of 0.5 is half the vertex spacing, so each sample in this test covers a single
  // vertex.
  CRef params = BrushParams({Brush({1, 0, 0}, 0.5, 1.0, Matrix(0.0, 0.0, 0.25))});
  params->Add("PrimType", NewVal(std::string("Vertex")));
  params->Add("ProcessSelection", NewVal(true));
  Deform(lib, params);
  ExpectUV(mesh, {1, 0, 0}, {1, 0.25, 0});

  // A later sample over an unselected vertex leaves it where it is.
  CRef input = Table();
  // The vertex lies exactly at the brush centre, so only the missing selection can hold it back.
  input->Add("Brush", Brush({2, 0, 0}, 0.5, 1.0, Matrix(0.0, 0.0, 0.25)));
  CDataRepport report;
  lib.Update(report, input);
  ExpectUV(mesh, {2, 0, 0}, {2, 0, 0});
  input = Table();
  // The centre follows the vertex to its current UV position. Brush samples add up: 0.25 from the
  // first and 0.25 from this one give the 0.5 expected below.
  input->Add("Brush", Brush({1, 0.25, 0}, 0.5, 1.0, Matrix(0.0, 0.0, 0.25)));
  lib.Update(report, input);
  // Closes the drag before the undo. One undo then takes back the whole stroke, from 0.5 to 0 and
  // not to 0.25.
  lib.EndDo(report, CRef());
  ExpectUV(mesh, {1, 0, 0}, {1, 0.5, 0});
  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  ExpectUV(mesh, {1, 0, 0}, {1, 0, 0});
}

// ---- Transform mode -----------------------------------------------------------------------

TEST(CTaskDeform, MultiCOGTurnsEachSelectedGroupAboutItsOwnCentroid) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  BuildPatches(lib, {{5, 1, {0, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  // Two separate groups, the first and the last quad of the strip, with the columns at x = 2 and x
  // = 3 left unselected between them.
  Select(mesh,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {4, 0, 0}, {5, 0, 0}, {4, 1, 0}, {5, 1, 0}});
  CRef params = Table();
  params->Add("PrimType", NewVal(std::string("Vertex")));
  params->Add("ProcessSelection", NewVal(true));
  // With one centre for the whole selection, (2.5, 0.5), the half turn would send (0, 0) to (5,
  // 1). Turning about its own group's centre sends it to (1, 1).
  params->Add("CenterMode", NewVal(std::string("MultiCOG")));
  params->Add("Transform", NewVal(Matrix(std::numbers::pi, 0.0, 0.0)));
  Deform(lib, params);
  // A half turn about (0.5, 0.5) and about (4.5, 0.5).
  ExpectUV(mesh, {0, 0, 0}, {1, 1, 0});
  ExpectUV(mesh, {1, 1, 0}, {0, 0, 0});
  ExpectUV(mesh, {4, 0, 0}, {5, 1, 0});
  ExpectUV(mesh, {5, 1, 0}, {4, 0, 0});
  ExpectUV(mesh, {2, 0, 0}, {2, 0, 0});
}

TEST(CTaskDeform, TransformUpdatesReplaceEachOtherAndAnIdentityReportsTheIslandsChanged) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  BuildPatches(lib, {{2, 2, {0, 0, 0}}, {1, 1, {5, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  const auto start = ReadUVWs(mesh);
  CRef params = Table();
  params->Add("Transform", NewVal(Matrix(0.0, 1.0, 0.0)));
  Deform(lib, params);
  ExpectUV(mesh, {0, 0, 0}, {1, 0, 0});

  CDataRepport report;
  // In transform mode Update takes the bare matrix, not a table as the brush does. Each matrix is
  // applied to the UVs from before the task and replaces the previous one: after (1, 0) and twice
  // (0, 2) the corner is at (0, 2), not at (1, 4).
  lib.Update(report, NewVal(Matrix(0.0, 0.0, 2.0)));
  lib.Update(report, NewVal(Matrix(0.0, 0.0, 2.0)));
  ExpectUV(mesh, {0, 0, 0}, {0, 2, 0});
  ExpectUV(mesh, {5, 0, 0}, {5, 2, 0});

  // A new report, so that the entries checked below can only come from the identity update. The
  // identity still has to report both islands, because their UVs go from the shifted position back
  // to the start.
  CDataRepport identity;
  lib.Update(identity, NewVal(Matrix(0.0, 0.0, 0.0)));
  EXPECT_EQ(ReadUVWs(mesh), start);
  for (const std::uint32_t island : {0u, 1u}) {
    ASSERT_NE(identity.FindIsland(island), nullptr) << island;
    EXPECT_TRUE(identity.FindIsland(island)->UVsChanged) << island;
  }
}

TEST(CTaskDeform, IslandIDsMoveWholeIslandsAndFallOffWidensASet) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  BuildPatches(lib, {{2, 1, {0, 0, 0}}, {1, 1, {5, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  CRef params = Table();
  // No "PrimType" is given, and the id is then taken as an island id: the patch at x = 5 moves as
  // a whole and the other one stays.
  params->Add("IDs", NewVal(std::vector<int>{1}));
  params->Add("Transform", NewVal(Matrix(0.0, 0.0, 1.0)));
  Deform(lib, params);
  ExpectUV(mesh, {5, 0, 0}, {5, 1, 0});
  ExpectUV(mesh, {0, 0, 0}, {0, 0, 0});

  // The selected vertex moves fully, its neighbours 1 away by the linear
  // profile's 1 - 1/2, the far column not at all.
  Select(mesh, {{0, 0, 0}});
  params = Table();
  params->Add("PrimType", NewVal(std::string("Vertex")));
  params->Add("ProcessSelection", NewVal(true));
  // With a distance of 2 the weight at distance d is 1 - d/2, so the vertices of the bottom row
  // get 1, 0.5 and 0, as checked below.
  params->Add("Proportional.FallOffDistance", NewVal(2.0));
  params->Add("Proportional.FallOffProfileType", NewVal(1));
  params->Add("Transform", NewVal(Matrix(0.0, 0.0, 1.0)));
  Deform(lib, params);
  ExpectUV(mesh, {0, 0, 0}, {0, 1, 0});
  ExpectUV(mesh, {1, 0, 0}, {1, 0.5, 0});
  ExpectUV(mesh, {2, 0, 0}, {2, 0, 0});
}

// ---- Optimisation on a real mesh --------------------------------------------------------

double SignedAreaUV(const CMultiMeshUV& mesh, std::uint32_t t) {
  const NTZR::CTriUV& tri = mesh.GetTri(t);
  const CVector3 a = mesh.GetVert(tri.GetVertID(0)).GetUVW();
  const CVector3 b = mesh.GetVert(tri.GetVertID(1)).GetUVW();
  const CVector3 c = mesh.GetVert(tri.GetVertID(2)).GetUVW();
  // Half the cross product of two sides: positive for corners that run counterclockwise in UV,
  // negative for clockwise. The corners (0, 0), (1, 0), (0, 1) give 0.5, and swapping the last two
  // gives -0.5. A flip is therefore a change of sign.
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

TEST(CTaskDeform, AnOptimisedBrushDragOnSuzanneFlipsNoTriangleAndKeepsTheArea) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(4);
  CRef import = Table();
  import->Add("File.Path", NewVal(NTZRTest::MeshPath("suzanne_uv.obj")));
  import->Add("File.XYZUVW", NewVal(true));
  CDataRepport report;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(lib.Do(CRef(new NTZR::CTaskImport(import)), report)));
  CMultiMeshUV& mesh = lib.GetMesh();
  std::uint32_t largest = 0;
  for (std::uint32_t i = 1; i < mesh.GetIslandsNB(); ++i) {
    // The largest island is the one with the most vertices; on a tie the lower index stays.
    if (mesh.GetIsland(i).GetVertsNB() > mesh.GetIsland(largest).GetVertsNB()) largest = i;
  }
  NTZR::CSubMesh& island = mesh.GetIsland(largest);
  const double areaBefore = island.GetDoubleByPath("AreaUV");
  std::vector<double> signsBefore;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    // The island numbers its triangles from 0, while SignedAreaUV needs the id in the whole mesh,
    // hence GetID. The signs are stored by the island's index, which the loop after the drag uses
    // again.
    signsBefore.push_back(SignedAreaUV(mesh, island.GetTri(t).GetID()));
  }
  // A smooth brush over a vertex in the middle of the island, dragged by a
  // third of its radius.
  CVector3 centre = island.GetVert(island.GetVertsNB() / 2).GetUVW();
  double low = 1e300, high = -1e300;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    low = std::min(low, island.GetVert(v).GetU());
    high = std::max(high, island.GetVert(v).GetU());
  }
  // The size follows the island's extent in U, so the test does not depend on the scale of the
  // file. For a width of 1 the radius is 0.15 and the drag 0.05.
  const double radius = 0.15 * (high - low);
  CRef params = BrushParams({Brush(centre, radius, 1.0, Matrix(0.0, radius / 3, 0.0), 2)});
  // An empty table is enough to ask for the optimisation; no setting has to be given.
  params->Add("Optimize", Table());
  const CRef result = Deform(lib, params);
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result));

  std::uint32_t flipped = 0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const double after = SignedAreaUV(mesh, island.GetTri(t).GetID());
    // Triangles that had no area at the start have no orientation to lose and are left out.
    if (signsBefore[t] != 0.0 && (after > 0.0) != (signsBefore[t] > 0.0)) ++flipped;
  }
  EXPECT_EQ(flipped, 0u);
  EXPECT_NEAR(island.GetDoubleByPath("AreaUV"), areaBefore, 0.01 * areaBefore);
  // The temporary pin map must be gone from the island once the task has run.
  EXPECT_FALSE(island.Exists("PinMapTmp"));
  // Proves that the drag did move something. Without this check a task that did nothing would pass
  // the flip and area tests. centre is a copy taken before the drag, so it still holds the old
  // position.
  EXPECT_NE(ReadUVWs(mesh)[island.GetVert(island.GetVertsNB() / 2).GetID()], centre);
}

// ---- Faults and bad input -------------------------------------------------------------------

TEST(CTaskDeform, BadInputIsAClearErrorThatMovesNothingAndFilesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SCase {
    const char* Name;
    // A function instead of a ready table, so that the parameters are built anew when the case
    // runs.
    std::function<CRef()> Params;
    std::string Message;  // empty: any message
  };
  const SCase cases[] = {
      {"NonFiniteTransform",
       [&] {
         CRef p = Table();
         p->Add("Transform", NewVal(Matrix(0.0, nan, 0.0)));
         return p;
       },
       "The deform \"Transform\" holds a value that is not finite."},
      {"IDsNamingNoIsland",
       [&] {
         CRef p = Table();
         // Island 0 exists and comes first, so the task must refuse the list before it moves
         // anything.
         p->Add("IDs", NewVal(std::vector<int>{0, 7}));
         p->Add("Transform", NewVal(Matrix(0.0, 1.0, 0.0)));
         return p;
       },
       ""},
      {"NegativeFallOff",
       [&] {
         CRef p = Table();
         p->Add("Proportional.FallOffDistance", NewVal(-1.0));
         p->Add("Transform", NewVal(Matrix(0.0, 1.0, 0.0)));
         return p;
       },
       "FallOffDistance must be a finite number not below 0"},
      {"UnknownProfile",
       [&] {
         return BrushParams({Brush({1, 1, 0}, 1.0, 1.0, Matrix(0.0, 1.0, 0.0), 11)});
       },
       "Brush Profile not implemented"},
      {"NonFiniteBrush",
       [&] {
         return BrushParams({Brush({nan, 1, 0}, 1.0, 1.0, Matrix(0.0, 1.0, 0.0))});
       },
       "The brush \"Center\", \"Radius\" and \"Pressure\" must be finite."},
      {"ShortPinMapOfTheOptimisation",
       [&] {
         CRef p = BrushParams({Brush({1, 1, 0}, 1.0, 1.0, Matrix(0.0, 0.1, 0.0))});
         CRef optimize = Table();
         // Names the map that the loop below puts on island 0 with 3 values, while the 2 x 2 patch
         // has 9 vertices.
         optimize->Add("PinMapName", NewVal(std::string("Held")));
         p->Add("Optimize", optimize);
         return p;
       },
       "The pin-weight map Held must hold one value per vertex of island 0"},
      {"GridMoveWithoutGrid",
       [&] {
         // Asks for a snap to the grid without giving a grid size.
         CRef p = Table();
         p->Add("PrimType", NewVal(std::string("Island")));
         p->Add("Geometrical", NewVal(std::string("SnapToGrid")));
         return p;
       },
       "The grid size must be positive and finite"},
  };
  for (const SCase& c : cases) {
    // A new engine for each case, so that no state carries over from one to the next.
    CTessora lib;
    lib.SetTaskQueueSize(4);
    BuildPatches(lib, {{2, 2, {0, 0, 0}}});
    // The short map is added in every case, though only the pin map case names it.
    lib.GetMesh().GetIsland(0).Add("Held", NewVal(std::vector<double>(3, 0.5)));
    const auto before = ReadUVWs(lib.GetMesh());
    const std::string message = NTZRTest::ThrownMessage([&] { Deform(lib, c.Params()); });
    if (c.Message.empty()) {
      // kNoException stands for a call that returned normally, so this demands some error without
      // fixing its text.
      EXPECT_NE(message, NTZRTest::kNoException) << c.Name;
    } else {
      // Only the start of the message is compared, so a message may go on with more detail.
      EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << c.Name;
    }
    EXPECT_EQ(ReadUVWs(lib.GetMesh()), before) << c.Name;
    EXPECT_FALSE(NTZRTest::UndoLast(lib)) << c.Name;
  }
}

TEST(CTaskDeform, TheUndoEstimateCountsTheSetsAndShapes) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  BuildPatches(lib, {{10, 10, {0, 0, 0}}});
  CRef params = Table();
  // The identity moves nothing, yet the task must still build and keep its vertex set, whose size
  // is what the test measures.
  params->Add("Transform", NewVal(Matrix(0.0, 0.0, 0.0)));
  auto* task = new CTaskDeform(params);
  // The handle keeps the task alive until the end of the test, so the plain pointer can still be
  // read after Do has returned.
  const CRef handle(task);
  CDataRepport report;
  lib.Do(handle, report);
  // 121 records of the one set, besides the base's UV records.
  EXPECT_GE(task->GetSizeInMem(), task->CTask::GetSizeInMem() + 121 * sizeof(NTZR::CVertexIO));
}

}  // namespace
