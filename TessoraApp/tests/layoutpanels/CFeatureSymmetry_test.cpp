/*
 * Tests the symmetry panel through the events its buttons and fields send, and reads the results
 * back from the issued commands, the document's SymPlane node and the mesh display. A press or
 * typed value makes the panel issue commands, the worker's result is collected, and only then are
 * the plane and the problem points compared. The first fixture needs no canvas, while the second
 * renders the plane in a 3D or UV canvas and counts coloured pixels. Pixel checks are relative to
 * a frame taken earlier in the same test with the widget absent, because the scene may hold green
 * of its own.
 */
#include "layoutpanels/CFeatureSymmetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <wx/spinctrl.h>
#include <wx/tglbtn.h>

#include "feature/FeatureIds.h"
#include "mesh/cvertexuv.h"
#include "shell/CApp.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "value/csymplane.h"
#include "viewport/CDisplayMesh.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/gesturetest.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using S = CFeatureSymmetry;

// Index given to GetPrimSet for every submesh; it has to stay the display's slot for the problem
// points, or CountProblemPoints would count other primitives.
constexpr int kSymmetryProblemSlot = 11;
// Side in pixels of the corner square that Count skips. In an image 300 rows high that is columns
// 0 to 69 of rows 231 to 299.
constexpr int kAxisCorner = 70;

// Presses one of the application's symmetry toggles as its button does.
void PressAppToggle(CApp& app, int id, bool on) {
  // The event goes straight to the feature, so no button window has to exist; its int carries the
  // new state of the toggle.
  wxCommandEvent event(wxEVT_TOGGLEBUTTON, id);
  event.SetInt(on ? 1 : 0);
  app.GetFeatureToSet(id)->OnCommandEvent(event);
}

// The number of symmetry-problem points the mesh display holds.
std::size_t CountProblemPoints(CApp& app) {
  const CDisplayMesh& display = GetDisplayMesh(app);
  // Each submesh keeps its own set, so the total is the sum over all of them, and a display
  // without submeshes gives 0.
  std::size_t count = 0;
  for (std::uint32_t i = 0; i < display.GetSubMeshCount(); ++i) {
    count += display.GetSubMesh(i).GetPrimSet(kSymmetryProblemSlot).GetCount();
  }
  return count;
}

class CFeatureSymmetryTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeatureSymmetryTest() : CPanelWorldTest("suzanne_uv.obj") {}

  CFeature& Panel() { return *world->App().GetFeatureToSet(S::FEATURE_ID); }
  // Looked up on each call, so a test reads the plane as the last command left it.
  const CVal& Plane() { return *world->Mesh().GetNode("SymPlane"); }
  void SetSymmetry(bool on) {
    PressAppToggle(world->App(), TZRID_SYMMETRY_ENABLED_UI, on);
    // The toggle only starts the request. Without collecting here, the plane and the display could
    // still be those from before it.
    world->World().CollectUntilReady();
  }
  void TypeTolerance(double value) {
    // Emptied first, so that afterwards the list holds only what this value caused.
    world->App().issued.clear();
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, TZRID_SYMMETRY_SET_TOLERANCE_UI, value);
    Panel().GetFeatureToSet(TZRID_SYMMETRY_SET_TOLERANCE_UI)->OnSpinDoubleEvent(event);
    world->World().CollectUntilReady();
  }
};

TEST_F(CFeatureSymmetryTest, OrientationsReplaceOnlyTheNormal) {
  // Starts from the document's plane and gives the other fields distinctive values, so an
  // orientation button that rebuilt the plane from defaults would fail the checks below.
  NTZR::CSymPlane plane(Plane());
  plane.GetVector3dRefByPath("Point") = CVector3(0.1, 0.2, 0.3);
  plane.GetDoubleRefByPath("Threshold") = 0.02;
  plane.GetDoubleRefByPath("UPos") = 0.7;
  plane.GetBoolRefByPath("Enabled") = true;
  plane.GetBoolRefByPath("LocalMode") = true;
  world->World().RunCommand(TZRID_CMD_SYMMETRY_SET, plane);
  struct SCase {
    int id;
    CVector3 normal;
  };
  // Each button names the plane of the mirror and the normal is the axis left over: XY gives Z, YZ
  // gives X, ZX gives Y.
  for (const SCase& c :
       {SCase{TZRID_SYMMETRY_SET_XY_UI, {0, 0, 1}}, SCase{TZRID_SYMMETRY_SET_YZ_UI, {1, 0, 0}},
        SCase{TZRID_SYMMETRY_SET_ZX_UI, {0, 1, 0}}}) {
    SCOPED_TRACE(c.id);
    world->Press(S::FEATURE_ID, c.id);
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SYMMETRY_SET});
    // The parameters show what the panel asked for; the document is checked separately, since the
    // detection could still have refused or altered it.
    const CVal& sent = *world->App().issued[0].parameters;
    EXPECT_EQ(sent.GetVector3dByPath("Normal"), c.normal);
    EXPECT_EQ(sent.GetVector3dByPath("Point"), CVector3(0.1, 0.2, 0.3));
    EXPECT_EQ(sent.GetDoubleByPath("Threshold"), 0.02);
    EXPECT_EQ(sent.GetDoubleByPath("UPos"), 0.7);
    EXPECT_TRUE(sent.GetBoolByPath("Enabled"));
    EXPECT_TRUE(sent.GetBoolByPath("LocalMode"));
    EXPECT_EQ(Plane().GetVector3dByPath("Normal"), c.normal) << "the document took it";
  }
  world->Press(S::FEATURE_ID, TZRID_SYMMETRY_SET_WORLDORIGIN_UI);
  // Only the point is reset to the origin by this button.
  EXPECT_EQ(Plane().GetVector3dByPath("Point"), CVector3(0, 0, 0));
}

// The display holds a problem point for each visible vertex without a
// partner while symmetry is on, and none while it is off, also when turning
// it on or off changes no vertex's pairing.
TEST_F(CFeatureSymmetryTest, ProblemPointsAreHeldOnlyWhileSymmetryIsOn) {
  // Counts from the vertex flags, independently of the display. Bit 0x1 has to be set for a vertex
  // to count as visible, and each comparison adds 0 or 1.
  const auto unpaired = [this] {
    std::size_t count = 0;
    const NTZR::CMultiMeshUV& mesh = world->Mesh();
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
      const std::uint32_t flags = mesh.GetVert(v).GetProperties();
      count += (flags & 0x1) != 0 && (flags & NTZR::CVertexUV::PROPERTY_SYM_PAIRED) == 0;
    }
    return count;
  };
  EXPECT_EQ(CountProblemPoints(world->App()), 0u);
  SetSymmetry(true);
  // Suzanne is no mirror of itself across z = 0.
  world->Press(S::FEATURE_ID, TZRID_SYMMETRY_SET_XY_UI);
  const std::size_t problems = CountProblemPoints(world->App());
  // Keeps the next comparison from passing with both counts at zero.
  EXPECT_GT(problems, 100u);
  EXPECT_EQ(problems, unpaired());
  // Neither the plane nor the mesh changes in these rounds, so each return to on has to give
  // exactly the earlier count.
  for (const bool on : {false, true, false, true}) {
    SCOPED_TRACE(on ? "on again" : "off");
    SetSymmetry(on);
    EXPECT_EQ(CountProblemPoints(world->App()), on ? problems : 0u);
  }
}

TEST_F(CFeatureSymmetryTest, AToleranceChangeIsStoredThenDetectedAgain) {
  SetSymmetry(true);
  TypeTolerance(0.005);
  // The order matters: the first command stores the threshold in the document, the second runs the
  // detection with it.
  EXPECT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_SET, TZRID_CMD_SYMMETRY_SET}));
  ASSERT_EQ(world->App().issued.size(), 2u);
  EXPECT_EQ(world->App().issued[0].parameters->GetStringByPath("Path"),
            "Lib.Mesh.SymPlane.Threshold");
  EXPECT_EQ(world->App().issued[1].parameters->GetDoubleByPath("Threshold"), 0.005);
  EXPECT_EQ(Plane().GetDoubleByPath("Threshold"), 0.005);
  // A negative tolerance is the symmetry task's to refuse.
  TypeTolerance(-1.0);
  // The refusal reaches the error list through a queued call, so the list is read only after the
  // queue has run.
  world->World().RunQueuedCalls();
  EXPECT_FALSE(world->Errors().empty());
}

TEST_F(CFeatureSymmetryTest, BoxCenterGoesToTheSelectionOrElseEverythingVisible) {
  SetSymmetry(true);
  world->SetElementMode(kPointMode);
  world->SelectVertices({3, 40, 200});
  // The expected point is the centre of the box around the three vertices, not their mean. With x
  // at 0, 0 and 3 the centre would be 1.5 and the mean 1.
  NTZR::CBox3D expected;
  for (const int v : {3, 40, 200}) expected.Extend(world->Mesh().GetVert(v).GetXYZ());
  world->Press(S::FEATURE_ID, TZRID_SYMMETRY_SET_BBOXCENTER_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SYMMETRY_SET});
  const CVector3 point = Plane().GetVector3dByPath("Point");
  EXPECT_NEAR(point.x, expected.GetCenterX(), 1e-12);
  EXPECT_NEAR(point.y, expected.GetCenterY(), 1e-12);
  EXPECT_NEAR(point.z, expected.GetCenterZ(), 1e-12);

  // With nothing selected, the button falls back to the box of everything visible.
  world->SelectVertices({});
  NTZR::CBox3D all;
  world->Mesh().GetIslandsBBox(all, true, false);
  world->Press(S::FEATURE_ID, TZRID_SYMMETRY_SET_BBOXCENTER_UI);
  EXPECT_NEAR(Plane().GetVector3dByPath("Point").y, all.GetCenterY(), 1e-12);
}

TEST_F(CFeatureSymmetryTest, ABoxThatCannotBeComputedKeepsThePlaneAndSendsNothing) {
  SetSymmetry(true);
  world->Press(S::FEATURE_ID, TZRID_SYMMETRY_SET_ZX_UI);
  const CVector3 point = Plane().GetVector3dByPath("Point");
  // Mode 7 is one for which no selection box can be computed, which is what the expected message
  // reports.
  world->SetVar("Vars.EditMode.ElementMode", NewVal(7));
  world->Press(S::FEATURE_ID, TZRID_SYMMETRY_SET_BBOXCENTER_UI);
  world->World().RunQueuedCalls();
  // The failure has to come before the command is issued; a command with an empty box would move
  // the plane.
  EXPECT_TRUE(world->IssuedIds().empty());
  ASSERT_FALSE(world->Errors().empty());
  EXPECT_NE(world->Errors().back().find("The selection mode is not available"), std::string::npos)
      << world->Errors().back();
  EXPECT_EQ(Plane().GetVector3dByPath("Point"), point);
}

TEST_F(CFeatureSymmetryTest, SymmetryOffDisablesThePlaneControls) {
  for (const bool on : {false, true}) {
    SetSymmetry(on);
    // Walks the ids as one consecutive range, so an id added between these two is tested as well
    // and must belong to a control that follows the Enabled flag.
    for (int id = TZRID_SYMMETRY_SET_XY_UI; id <= TZRID_SYMMETRY_SET_U_POSITION_UI; ++id) {
      EXPECT_EQ(Panel().GetFeatureToGet(id)->m_enableBinder->GetBool(), on) << id;
    }
  }
}

// The detection pairs UV vertices: the file's UV seams are not symmetric (six
// of its 3D vertices have another number of UV copies than their mirror), so
// the shape alone is loaded, without its UVs.
TEST_F(CFeatureSymmetryTest, SuzanneMirrorsAboutXZeroAndAMovedVertexIsAProblem) {
  world->Load("suzanne_uv.obj", false);
  // Checked apart from the detection: every vertex has a mirror image.
  const NTZR::CMultiMeshUV& mesh = world->Mesh();
  // Compares each vertex with every other by brute force. The mirror of p has the opposite x, so
  // q.x + p.x is 0 for a partner: p at (0.3, 0.1, 0.2) and q at (-0.3, 0.1, 0.2) give a distance
  // of 0. A vertex on x = 0 finds itself.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 p = mesh.GetVert(v).GetXYZ();
    double nearest = 1e9;
    for (std::uint32_t w = 0; w < mesh.GetVertsNB(); ++w) {
      const CVector3 q = mesh.GetVert(w).GetXYZ();
      nearest = std::min(nearest, std::hypot(q.x + p.x, q.y - p.y, q.z - p.z));
    }
    ASSERT_LT(nearest, 1e-4) << "vertex " << v;
  }
  SetSymmetry(true);
  // The same 1e-4 as the check above, so the detection has no vertex it could rightly leave
  // unpaired.
  TypeTolerance(1e-4);
  world->Press(S::FEATURE_ID, TZRID_SYMMETRY_SET_YZ_UI);
  world->Press(S::FEATURE_ID, TZRID_SYMMETRY_SET_WORLDORIGIN_UI);
  EXPECT_EQ(CountProblemPoints(world->App()), 0u);

  // One 3D vertex (each of its UV copies) off its mirror place.
  std::uint32_t moved = 0;
  while (mesh.GetVert(moved).GetXYZ().x < 0.2) ++moved;
  // Kept as a copy, because the loop overwrites the vertex it came from while still comparing the
  // others with it. An x of at least 0.2 keeps the vertex off the mirror plane, where it would be
  // its own partner.
  const CVector3 old = mesh.GetVert(moved).GetXYZ();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    if (mesh.GetVert(v).GetXYZ() == old) {
      // The shift of 0.05 is 500 times the tolerance, so the old partner can no longer match.
      world->Mesh().GetVert(v).SetXYZ(old + CVector3(0.0, 0.05, 0.0));
    }
  }
  // SetXYZ changes the mesh without a command, so nothing is detected again by itself. The point
  // is already at the origin; pressing the button serves to run the detection once more.
  world->Press(S::FEATURE_ID, TZRID_SYMMETRY_SET_WORLDORIGIN_UI);
  EXPECT_EQ(mesh.GetVert(moved).GetProperties() & NTZR::CVertexUV::PROPERTY_SYM_PAIRED, 0u);
  EXPECT_GT(CountProblemPoints(world->App()), 0u);
  EXPECT_LT(CountProblemPoints(world->App()), 10u) << "the vertex and its mirror only";
}

// ---- Drawing -------------------------------------------------------------------------------

// The symmetry widget drawn in a 3D or a UV canvas over suzanne_uv.obj.
class CFeatureSymmetryDrawingTest : public NTZRAppTest::CGestureWindowTest {
 protected:
  // Only these three fields are replaced in the document's plane. Sending them in one command
  // makes the detection run once, with all of them in place.
  void SetPlane(bool enabled, const CVector3& normal) {
    NTZR::CSymPlane plane(*Document().GetNode("SymPlane"));
    plane.GetBoolRefByPath("Enabled") = enabled;
    plane.GetVector3dRefByPath("Normal") = normal;
    plane.GetDoubleRefByPath("Threshold") = 1e-4;
    app->RunCommand(TZRID_CMD_SYMMETRY_SET, plane);
  }
  void ShowDialog(bool shown) {
    NTZR::CRef set =
        MakeDataTreeChangeParam("Vars.UI.Display.DialogSymmetryShown", NewVal(shown), false, false);
    app->RunCommand(TZRID_CMD_SET, *set);
  }
  // Pixels of the frame for which the test holds.
  int Count(bool is3D, const std::string& name,
            const std::function<bool(const unsigned char*)>& test) {
    // The view has to be chosen before the frame is rendered, and the pixels are read only after
    // that.
    ShowDocument(is3D);
    canvas->Render();
    const wxImage image = ReadFramePixels(name);
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
      for (int x = 0; x < image.GetWidth(); ++x) {
        // The axis gizmo of the lower left corner has a green arm.
        if (x < kAxisCorner && y > image.GetHeight() - kAxisCorner) continue;
        // Three bytes per pixel, row after row from the top: in an image 200 wide, the pixel at x
        // = 10, y = 2 starts at byte 3 * (2 * 200 + 10) = 1230.
        if (test(image.GetData() + 3 * (y * image.GetWidth() + x))) ++count;
      }
    }
    return count;
  }
  // Green has to lead both other channels by more than 20: (100, 130, 100) counts, (200, 210, 200)
  // does not, so grey shades are left out.
  static bool IsGreenish(const unsigned char* p) { return p[1] > p[0] + 20 && p[1] > p[2] + 20; }
  // An exact match, so red that is shaded or blended with the background is not counted.
  static bool IsPureRed(const unsigned char* p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; }
};

TEST_F(CFeatureSymmetryDrawingTest, OffShowsOnlyTheDiscWhileTheDialogShows) {
  SetPlane(false, {0, 0, 1});
  ShowDialog(false);
  // The views without the widget: nothing of the plane drawn.
  const int green3D = Count(true, "symmetry_none_3d", IsGreenish);
  const int greenUV = Count(false, "symmetry_none_uv", IsGreenish);
  ShowDialog(true);
  // The margin of 1000 pixels asks for a filled area; a thin line or a few stray pixels would not
  // reach it.
  EXPECT_GT(Count(true, "symmetry_off_3d", IsGreenish), green3D + 1000) << "the disc";
  EXPECT_EQ(Count(true, "symmetry_off_3d_red", IsPureRed), 0);
  EXPECT_EQ(Count(false, "symmetry_off_uv", IsGreenish), greenUV) << "no mirror line";
  ShowDialog(false);
  // Equal to the first count, so hiding the dialog leaves nothing of the disc behind.
  EXPECT_EQ(Count(true, "symmetry_off_hidden_3d", IsGreenish), green3D);
}

TEST_F(CFeatureSymmetryDrawingTest, OnShowsTheMirrorLineAndTheProblemPoints) {
  SetPlane(false, {0, 0, 1});
  ShowDialog(false);
  const int greenUV = Count(false, "symmetry_none_uv", IsGreenish);
  // Suzanne is no mirror of itself across z = 0: most vertices are problems.
  SetPlane(true, {0, 0, 1});
  // The dialog is still hidden here: with symmetry on, the line does not depend on it.
  EXPECT_GT(Count(false, "symmetry_on_uv_hidden", IsGreenish), greenUV + 20) << "the mirror line";
  EXPECT_EQ(Count(false, "symmetry_on_uv_hidden_red", IsPureRed), 0);
  ShowDialog(true);
  EXPECT_GT(Count(true, "symmetry_on_3d_red", IsPureRed), 50) << "the problem points";
}

}  // namespace
