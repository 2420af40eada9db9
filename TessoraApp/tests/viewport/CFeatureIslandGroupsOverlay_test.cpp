/*
 * Tests the island groups overlay by its pixels and its mouse handling: hues and tile labels, pick
 * ids, stacked outlines, a label click and a resize drag. Group changes go in as commands or
 * variable writes, the canvas then draws either a visible frame or a pick image, and the tests
 * read colours or ids at positions projected from UV boxes. The mouse tests draw a pick image
 * first, both to learn the id under the pointer and to register the widgets with the canvas.
 * Script echoes gather in one list, which is cleared just before the action being measured.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <wx/image.h>

#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureIslandGroups.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "shell/CApp.h"
#include "shell/LogEvents.h"
#include "testsupport/meshfolder.h"
#include "viewport/canvastest.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZRAppTest::CCanvasWindowTest;

constexpr int kWidth = 400;
constexpr int kHeight = 400;
constexpr int kNoId = 0xFFFFFF;

// The island groups overlay drawn by a UV canvas of an application with the
// whole registry and suzanne loaded with its UVs; pixels are read back from
// the canvas's back buffer (frames and pick images).
class CIslandGroupsOverlayTest : public CCanvasWindowTest {
 protected:
  void SetUp() override {
    CCanvasWindowTest::SetUp();
    // A skip in the base SetUp returns only from there; without this check the lines below would
    // still run.
    if (IsSkipped()) return;
    App().BuildFeatures();
    App().Bind(EVT_LOG_ECHO, [this](wxCommandEvent& event) {
      echoes.push_back(std::string(event.GetString().utf8_str()));
    });
    MakeCanvas(kWidth, kHeight, false);
  }

  CApp& App() { return **app; }
  CFeatureIslandGroups& Panel() {
    return dynamic_cast<CFeatureIslandGroups&>(*App().GetFeatureToSet(299));
  }
  NTZR::CMultiMeshUV& Mesh() { return App().GetLib().GetMesh(); }

  void Run(int id, const CVal& parameters) { app->RunCommand(id, parameters); }
  // Pending work goes first and queued calls second, so that calls queued by the work are run too.
  void Collect() {
    app->CollectUntilReady();
    app->RunQueuedCalls();
  }
  void LoadSuzanne() {
    app->ImportWithUVs(NTZRTest::MeshPath("suzanne_uv.obj"));
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // mesh as it is.
    ASSERT_GT(Mesh().GetIslandsNB(), 2u);
  }
  void SetVar(const std::string& path, const CRef& value) { app->SetValue(path, value); }
  // A group of the root named name holding the islands.
  void DefineGroup(const std::string& name, const std::vector<int>& islands, bool stacked) {
    CVal define(CVal::TYPE_TABLE);
    define.Add("GroupPath", NewVal("RootGroup.Children." + name));
    define.Add("IslandIDs", NewVal(islands));
    define.Add("IDsTransfer", NewVal(true));
    // Stacked is sent only when wanted; passing false leaves the key out rather than writing
    // false.
    if (stacked) define.Add("Properties.Pack.Stacked", NewVal(true));
    Run(12, define);
  }
  void SetGroupBox(const std::string& name, const NTZR::CBox3D& box) {
    SetVar("Lib.Mesh.RootGroup.Children." + name + ".TopoStable.Box", NewVal(box));
  }
  NTZR::CBox3D GroupBox(const std::string& name) {
    return Mesh().GetBox3dByPath("RootGroup.Children." + name + ".TopoStable.Box");
  }
  // The group list index of a group.
  int IndexOf(const std::string& name) {
    const auto groups = CFeatureIslandGroups::CollectGroupList();
    for (std::size_t i = 0; i < groups.size(); ++i)
      if (groups[i].name == name) return static_cast<int>(i);
    // The failure is recorded but does not stop the test: the caller gets -1, which would give a
    // pick id four below FIRST_PICK_ID.
    ADD_FAILURE() << "no group " << name;
    return -1;
  }

  // The image position (top row first) of a UV point.
  wxPoint PixelOf(double u, double v) {
    canvas->MakeCurrent();
    canvas->SetProjection();
    const NTZR::CVector3 window = canvas->Project({u, v, 0.0});
    // Window y grows upwards and image rows grow downwards, so y is flipped: with a height of 400,
    // window y 0 becomes row 399 and window y 399 becomes row 0.
    return {static_cast<int>(std::lround(window.x)),
            kHeight - 1 - static_cast<int>(std::lround(window.y))};
  }
  wxImage Frame(const std::string& name) {
    canvas->Render();
    return ReadFramePixels(name);
  }
  // The widget pick render of the viewport's hover test.
  wxImage PickImage(const std::string& name) {
    DrawWidgetPicks();
    return ReadFramePixels(name);
  }
  void DrawWidgetPicks() {
    EXPECT_TRUE(canvas->DrawPickImage(EPickScope::Widgets, CTZRGLWidgetCompositor::OPEN_BOUND,
                                      CTZRGLWidgetCompositor::OPEN_BOUND));
  }
  static int IdAt(const wxImage& pick, const wxPoint& p) {
    // The id is spread over the colour bytes, red lowest: red 5, green 2 and blue 0 give 5 + 2 *
    // 256 = 517.
    return pick.GetRed(p.x, p.y) | (pick.GetGreen(p.x, p.y) << 8) | (pick.GetBlue(p.x, p.y) << 16);
  }

  // One mouse event of the canvas routed to the overlay, as the viewport
  // does: the id under the pointer, the edit mode, the canvas as source.
  bool Mouse(wxEventType type, const wxPoint& p, bool leftHeld, int hoveredId) {
    wxMouseEvent event(type);
    event.SetPosition(p);
    event.m_leftDown = leftHeld;
    event.SetEventObject(static_cast<wxGLCanvas*>(canvas));
    // The overlay's answer is kept until the end, because pending commands are collected before
    // returning; callers may check the mesh and the echoes at once.
    const bool taken = canvas->OnMouse(event, 0, App().GetEditMode(), hoveredId);
    Collect();
    // The viewport picks again at every mouse event: the new widgets join
    // the canvas's maps.
    DrawWidgetPicks();
    return taken;
  }
  int CountEchoes(const std::string& text) const {
    return static_cast<int>(std::count_if(echoes.begin(), echoes.end(), [&](const std::string& e) {
      return e.find(text) != std::string::npos;
    }));
  }

  std::vector<std::string> echoes;
};

TEST(CIslandGroupsLooks, HueFollowsTheNameAndTileNamesFollowTheDisplayPreference) {
  // The letter A is byte 65 and e is byte 101, 36 apart, so both leave 29 modulo 36 and share one
  // hue.
  EXPECT_DOUBLE_EQ(CFeatureIslandGroups::GetGroupHue("A"), 1.0 / 36.0);
  // Byte sums equal modulo 36 give one colour.
  EXPECT_DOUBLE_EQ(CFeatureIslandGroups::GetGroupHue("A"), CFeatureIslandGroups::GetGroupHue("e"));
  struct SCase {
    const char* display;
    const char* text;
  };
  // For column 1, row 2, UDIM numbering gives 1001 + 1 + 10 * 2 = 1022. The upper case form counts
  // from one, the lower case form from zero, and an unknown preference leaves the text without a
  // number.
  for (const SCase& c : {SCase{"UDim", "Tile 1022"}, SCase{"_U_V", "Tile u2 v3"},
                         SCase{"_u_v", "Tile u1 v2"}, SCase{"other", "Tile "}}) {
    EXPECT_EQ(CFeatureIslandGroups::GetTileLabel(1, 2, c.display), c.text) << c.display;
  }
}

TEST(CIslandGroupsLooks, AResizeNeverTurnsTheBoxInsideOut) {
  const NTZR::CBox3D press(0.2, 0.4, 0.1, 0.3, 0.0, 0.0);
  struct SCase {
    double du, dv, xmax, ymax;
  };
  // The lower left corner stays put and the upper right one follows the offset. An offset of 0.1
  // takes x from 0.4 to 0.5, while -0.5 would give -0.1 and is held at the minimum, 0.2. Offsets
  // that are not finite leave the pressed box as it was.
  for (const SCase& c : {SCase{0.1, 0.05, 0.5, 0.35}, SCase{-0.1, -0.1, 0.3, 0.2},
                         SCase{-0.5, -0.5, 0.2, 0.1}, SCase{NAN, INFINITY, 0.4, 0.3}}) {
    const NTZR::CBox3D box = CFeatureIslandGroups::ResizeBox(press, c.du, c.dv);
    EXPECT_DOUBLE_EQ(box.GetXMin(), 0.2);
    EXPECT_DOUBLE_EQ(box.GetYMin(), 0.1);
    EXPECT_DOUBLE_EQ(box.GetXMax(), c.xmax) << c.du;
    EXPECT_DOUBLE_EQ(box.GetYMax(), c.ymax) << c.dv;
  }
}

TEST_F(CIslandGroupsOverlayTest, GroupALabelHasItsHueAndTileLabelsReadTheDisplayPreference) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadSuzanne();
  DefineGroup("A", {0}, false);
  const NTZR::CBox3D box = GroupBox("A");
  const wxImage image = Frame("island-groups-hue");
  // Inside the name label's background, left of its text.
  const wxPoint anchor = PixelOf(box.GetXMin(), box.GetYMin());
  // The hue also raises the brightness a little: 1/36 gives 0.65 + 0.25 / 36, about 0.657.
  const wxImage::RGBValue expected =
      wxImage::HSVtoRGB(wxImage::HSVValue(1.0 / 36.0, 0.35, 0.65 + 0.25 / 36.0));
  const wxPoint inside(anchor.x + 1, anchor.y - 2);
  // Two levels of difference per channel are allowed, so rounding of the colour does not fail the
  // test.
  EXPECT_NEAR(image.GetRed(inside.x, inside.y), expected.red, 2);
  EXPECT_NEAR(image.GetGreen(inside.x, inside.y), expected.green, 2);
  EXPECT_NEAR(image.GetBlue(inside.x, inside.y), expected.blue, 2);

  // A 2 x 3 layout: the tile at column 1, row 2.
  CVal tiles(CVal::TYPE_TABLE);
  tiles.Add("Mode", NewVal("SetMultiTileLayout"));
  tiles.Add("TileColumns", NewVal(2));
  tiles.Add("TileRows", NewVal(3));
  Run(12, tiles);
  const int tile = IndexOf("Tile_1_2");
  // Rules out a missing tile (-1) as well as list index 0: the widget for list index n sits at n -
  // 1, and the iterator below must not be moved before the beginning.
  ASSERT_GT(tile, 0);
  struct SCase {
    const char* display;
    const char* text;
  };
  for (const SCase& c :
       {SCase{"UDim", "Tile 1022"}, SCase{"_U_V", "Tile u2 v3"}, SCase{"_u_v", "Tile u1 v2"}}) {
    SetVar("Prefs.Viewport.TileIDDisplay", NewVal(c.display));
    std::vector<std::string> texts;
    auto it = Panel().m_glWidgets.begin();
    std::advance(it, tile - 1);
    for (const auto& drawable : static_cast<CTZRGLWidget&>(**it).GetDrawables()) {
      for (const auto& row : drawable.m_primSet.GetLabelRows())
        texts.insert(texts.end(), row.begin(), row.end());
    }
    ASSERT_FALSE(texts.empty()) << c.display;
    // Only the start of the first text is compared; the label may go on after it.
    EXPECT_EQ(texts.front().rfind(c.text, 0), 0u) << texts.front();
  }
}

TEST_F(CIslandGroupsOverlayTest, WithLabelsOffGroupsCannotBeClickedButTilesCan) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadSuzanne();
  DefineGroup("A", {0}, false);
  const NTZR::CBox3D box = GroupBox("A");
  // Two pixels right and two up from the lower left corner land inside the label, clear of the
  // box's own edge.
  const wxPoint groupLabel = PixelOf(box.GetXMin(), box.GetYMin()) + wxPoint(2, -2);
  const NTZR::CBox3D tileBox = Mesh().GetBox3dByPath("RootGroup.Children.Tile_0_0.TopoStable.Box");
  const wxPoint tileLabel = PixelOf(tileBox.GetXMin(), tileBox.GetYMin()) + wxPoint(2, -2);
  // Each group list index has a block of four pick ids: the first is the name label and the next,
  // reached with + 1, is the resize handle. Index 3 would start at FIRST_PICK_ID + 12.
  const int groupId = CFeatureIslandGroups::FIRST_PICK_ID + 4 * IndexOf("A");
  const int tileId = CFeatureIslandGroups::FIRST_PICK_ID + 4 * IndexOf("Tile_0_0");

  wxImage pick = PickImage("island-groups-pick-labels-on");
  EXPECT_EQ(IdAt(pick, groupLabel), groupId);
  EXPECT_EQ(IdAt(pick, tileLabel), tileId);

  SetVar("Vars.Groups.ShowLabels", NewVal(false));
  pick = PickImage("island-groups-pick-labels-off");
  // Only inequality is asked for, since something else drawn at that pixel may still give an id of
  // its own.
  EXPECT_NE(IdAt(pick, groupLabel), groupId);
  EXPECT_EQ(IdAt(pick, tileLabel), tileId);
  EXPECT_FALSE(static_cast<CTZRGLWidgetBase&>(*Panel().m_glWidgets.back()).HandlesId(groupId + 1))
      << "no resize handle either";
}

TEST_F(CIslandGroupsOverlayTest, AStackedGroupShowsOneOutline) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadSuzanne();
  // The name label's background has the same colour as the outline and would be counted with it,
  // so labels are switched off, and the boxes with them.
  SetVar("Vars.Groups.ShowLabels", NewVal(false));
  SetVar("Vars.Groups.ShowBBoxes", NewVal(false));
  // Two islands whose UV boxes do not overlap.
  const auto boxOf = [&](int island) {
    return Mesh().GetIsland(static_cast<std::uint32_t>(island)).GetBox3dByPath("BBoxUV");
  };
  int first = -1, second = -1;
  const int count = static_cast<int>(Mesh().GetIslandsNB());
  // The break below leaves only the inner loop; the outer one stops because first is no longer
  // negative.
  for (int a = 0; a < count && first < 0; ++a) {
    for (int b = a + 1; b < count; ++b) {
      const NTZR::CBox3D ba = boxOf(a), bb = boxOf(b);
      // A strict gap on one axis is enough, and boxes that merely touch do not count as apart.
      // With x from 0.1 to 0.3 against 0.4 to 0.6, the first comparison already holds.
      if (ba.GetXMax() < bb.GetXMin() || bb.GetXMax() < ba.GetXMin() ||
          ba.GetYMax() < bb.GetYMin() || bb.GetYMax() < ba.GetYMin()) {
        first = a;
        second = b;
        break;
      }
    }
  }
  ASSERT_GE(first, 0) << "suzanne has islands apart";
  const wxImage::RGBValue colour =
      wxImage::HSVtoRGB(wxImage::HSVValue(CFeatureIslandGroups::GetGroupHue("S"), 0.35,
                                          0.65 + 0.25 * CFeatureIslandGroups::GetGroupHue("S")));
  const auto outlinePixels = [&](const wxImage& image, int island) {
    const NTZR::CBox3D box = boxOf(island);
    const wxPoint lo = PixelOf(box.GetXMin(), box.GetYMin());
    const wxPoint hi = PixelOf(box.GetXMax(), box.GetYMax());
    // The middle half of the rows: the outline's sides cross them, and an
    // island that touches this one (suzanne's eyes) stays out of them.
    const int quarter = (lo.y - hi.y) / 4;
    int found = 0;
    // Image rows grow downwards, so lo.y is the larger one: a box from row 100 to row 140 gives a
    // quarter of 10 and a scan from 110 to 130.
    for (int y = hi.y + quarter; y <= lo.y - quarter; ++y) {
      // Two extra pixels on each side catch an outline drawn just outside the box, and the clamps
      // keep x inside the image.
      for (int x = std::max(0, lo.x - 2); x <= std::min(kWidth - 1, hi.x + 2); ++x) {
        if (std::abs(image.GetRed(x, y) - colour.red) <= 2 &&
            std::abs(image.GetGreen(x, y) - colour.green) <= 2 &&
            std::abs(image.GetBlue(x, y) - colour.blue) <= 2)
          ++found;
      }
    }
    return found;
  };
  struct SCase {
    bool stacked;
    const char* screenshot;
  };
  // The order matters: both passes define the same group, and the helper sends the stacked
  // property only when it is true, so the first pass sees a group that has never been stacked.
  for (const SCase& c :
       {SCase{false, "island-groups-unstacked"}, SCase{true, "island-groups-stacked"}}) {
    SCOPED_TRACE(c.screenshot);
    DefineGroup("S", {first, second}, c.stacked);
    const wxImage image = Frame(c.screenshot);
    EXPECT_GT(outlinePixels(image, first), 0);
    // The first island carries the outline for the whole stack, so the second must not show a
    // single pixel in the group's colour.
    if (c.stacked)
      EXPECT_EQ(outlinePixels(image, second), 0);
    else
      EXPECT_GT(outlinePixels(image, second), 0);
  }
}

TEST_F(CIslandGroupsOverlayTest, ANameLabelClickEchoesTheGroupSelect) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadSuzanne();
  DefineGroup("A", {0}, false);
  const NTZR::CBox3D box = GroupBox("A");
  const wxPoint label = PixelOf(box.GetXMin(), box.GetYMin()) + wxPoint(2, -2);
  const int id = IdAt(PickImage("island-groups-click"), label);
  ASSERT_EQ(id, CFeatureIslandGroups::FIRST_PICK_ID + 4 * IndexOf("A"));
  // Defining the group may echo as well, so the list is emptied before the click.
  echoes.clear();

  // Press and release share one point with no motion between them, which makes this a click and
  // not a drag; the pair together may echo only once.
  EXPECT_TRUE(Mouse(wxEVT_LEFT_DOWN, label, true, id));
  EXPECT_TRUE(Mouse(wxEVT_LEFT_UP, label, false, id));
  ASSERT_EQ(echoes.size(), 1u);
  EXPECT_NE(echoes[0].find("TzrSelect("), std::string::npos) << echoes[0];
  EXPECT_NE(echoes[0].find("IslandGroup"), std::string::npos) << echoes[0];
  EXPECT_NE(echoes[0].find("ResetBefore=true"), std::string::npos) << echoes[0];
  EXPECT_NE(echoes[0].find("\"A\""), std::string::npos) << echoes[0];
  EXPECT_TRUE(Mesh().GetBoolByPath("RootGroup.Children.A.TopoStable.Selected"));
  // The state machine must be back at rest, or the next press would arrive in the middle of a
  // gesture.
  EXPECT_EQ(Panel().m_machine.m_currentState, "Initial");
}

TEST_F(CIslandGroupsOverlayTest, AResizeDragIsOneUndoStepAndOneEchoAndNeverInverts) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadSuzanne();
  DefineGroup("A", {0}, false);
  const NTZR::CBox3D islandBox = Mesh().GetIsland(0).GetBox3dByPath("BBoxUV");
  SetGroupBox("A", islandBox);
  const NTZR::CBox3D before = GroupBox("A");
  ASSERT_GT(before.GetSizeX(), 0.0);
  // Inside the ratio label, which hangs left and down from the upper right
  // corner.
  const wxPoint handle = PixelOf(before.GetXMax(), before.GetYMax()) + wxPoint(-2, 2);
  const int id = IdAt(PickImage("island-groups-resize"), handle);
  ASSERT_EQ(id, CFeatureIslandGroups::FIRST_PICK_ID + 4 * IndexOf("A") + 1);
  // Read after the box has been set up, so that the later difference counts the drag alone.
  const int undoBefore = App().GetLib().GetUndoPosition();
  echoes.clear();

  EXPECT_TRUE(Mouse(wxEVT_LEFT_DOWN, handle, true, id));
  // The id under the pointer is now -1 instead of the handle's, so the overlay has to go on with
  // the drag that the press began and not depend on hovering. Moving 30 right and 20 up in the
  // image means larger u and v, so both maxima grow.
  EXPECT_TRUE(Mouse(wxEVT_MOTION, handle + wxPoint(30, -20), true, -1));
  const NTZR::CBox3D grown = GroupBox("A");
  EXPECT_GT(grown.GetXMax(), before.GetXMax());
  EXPECT_GT(grown.GetYMax(), before.GetYMax());
  EXPECT_DOUBLE_EQ(grown.GetXMin(), before.GetXMin());
  // Far past the lower left corner: the box shrinks to nothing, never less.
  EXPECT_TRUE(Mouse(wxEVT_MOTION, handle + wxPoint(-kWidth, kHeight), true, -1));
  EXPECT_TRUE(Mouse(wxEVT_LEFT_UP, handle + wxPoint(-kWidth, kHeight), false, -1));
  const NTZR::CBox3D after = GroupBox("A");
  EXPECT_GE(after.GetXMax(), after.GetXMin());
  EXPECT_GE(after.GetYMax(), after.GetYMin());
  // The upper right corner was pulled beyond the lower left one, so it stops there and the box
  // ends with no width and no height.
  EXPECT_DOUBLE_EQ(after.GetXMax(), before.GetXMin());
  EXPECT_DOUBLE_EQ(after.GetYMax(), before.GetYMin());
  EXPECT_EQ(Panel().m_machine.m_currentState, "Initial");
  EXPECT_EQ(canvas->GetCapturedId(), -1) << "the release gives the mouse back";

  // Two motions and a release went into the drag, yet together they may add only one step.
  EXPECT_EQ(App().GetLib().GetUndoPosition(), undoBefore + 1);
  EXPECT_EQ(CountEchoes("TzrSet("), 1) << "one script line, at the release";
  // Going back once must restore the box from before the press, not one of the sizes passed
  // through during the drag.
  Run(4, CVal());
  const NTZR::CBox3D undone = GroupBox("A");
  EXPECT_DOUBLE_EQ(undone.GetXMax(), before.GetXMax());
  EXPECT_DOUBLE_EQ(undone.GetYMax(), before.GetYMax());
}

}  // namespace
