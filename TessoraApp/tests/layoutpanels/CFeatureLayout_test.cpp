/*
 * Drives the layout panel by button presses, typed text and direct refreshes, and checks the
 * commands it issues, the questions and message boxes it raises, and the mesh that results. The
 * fixture loads suzanne_uv.obj, builds the panel in a titled window and offers short ways to
 * select, type and read parameters. A test queues its answers before the press that asks for them,
 * then compares the issued ids before it reads the parameters by index. Areas and densities are
 * written straight into the tree, so the expected scale factors can be worked out by hand. The
 * pack test measures the real triangles through two free helpers.
 */
#include "layoutpanels/CFeatureLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/richmsgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRPanel.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/valuedescription.h"
#include "value/cbox3d.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NValueTest::Table;
using NTZRAppTest::SIssuedCommand;

// Checks the warning as shown, ticks its box and answers Cancel.
class CTickAndCancel : public wxExpectModalBase<wxRichMessageDialog, CTickAndCancel> {
 protected:
  // Runs in place of the modal loop, so no window waits for a user. Calling ShowCheckBox again
  // with true is what makes the dialog report a ticked box afterwards. The return value becomes
  // the result of ShowModal.
  int OnInvoked(wxRichMessageDialog* dialog) const override {
    EXPECT_EQ(dialog->GetCaption(), "Information");
    EXPECT_EQ(dialog->GetCheckBoxText(), "Don't show this dialog again");
    EXPECT_FALSE(dialog->IsCheckBoxChecked()) << "unticked at first";
    EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxICON_INFORMATION);
    dialog->ShowCheckBox(dialog->GetCheckBoxText(), true);
    return wxID_CANCEL;
  }
};

using Triangle = std::array<NTZRTest::LayoutMeasuresDetail::SPoint, 3>;

// Copies the UV corners out of the mesh, one list per island, so that the index in the result is
// the island's index. An island without triangles keeps its place as an empty list.
std::vector<std::vector<Triangle>> IslandTriangles(const NTZR::CMultiMeshUV& mesh) {
  std::vector<std::vector<Triangle>> islands(mesh.GetIslandsNB());
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
      Triangle triangle;
      for (std::uint32_t k = 0; k < 3; ++k) {
        const NTZR::CVector3 uv = island.GetTri(t).GetVert(k).GetUVW();
        // Only x and y are kept, since the layout is measured in the plane of the tile.
        triangle[k] = {uv.x, uv.y};
      }
      islands[i].push_back(triangle);
    }
  }
  return islands;
}

// Whether the insides of two triangles of different islands meet.
bool HaveIslandsOverlapping(const std::vector<std::vector<Triangle>>& islands) {
  for (std::size_t a = 0; a < islands.size(); ++a) {
    // Starting at a + 1 tests each pair once and never an island against itself: three islands
    // give (0,1), (0,2) and (1,2). Triangles of one island that overlap each other are therefore
    // not reported.
    for (std::size_t b = a + 1; b < islands.size(); ++b) {
      for (const Triangle& s : islands[a]) {
        for (const Triangle& t : islands[b]) {
          if (NTZRTest::LayoutMeasuresDetail::InsidesMeet(s.data(), t.data(), 1e-9)) return true;
        }
      }
    }
  }
  return false;
}

// The layout panel of the program's registry on suzanne_uv.obj with its UVs
// and two tiles side by side, its windows built in a titled panel as the
// main frame builds them.
class CFeatureLayoutTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeatureLayoutTest() : CPanelWorldTest("suzanne_uv.obj") {}
  void SetUp() override {
    CPanelWorldTest::SetUp();
    // A skip in the base SetUp only ends that function. Without this return the lines below would
    // go on to use the world all the same.
    if (IsSkipped()) return;
    // The tests select islands by index up to 2, so there must be at least three.
    ASSERT_GT(world->Mesh().GetIslandsNB(), 2u);
    BuildInTitledPanel(TZRID_CUSTOM_LAYOUT_UI, "Layout");
  }

  CFeature& Panel() { return *world->App().GetFeatureToSet(TZRID_CUSTOM_LAYOUT_UI); }
  CFeature& Child(int id) { return *Panel().GetFeatureToSet(id); }
  const std::vector<SIssuedCommand>& Issued() { return world->App().issued; }
  // at() throws when fewer commands were recorded, which is why the tests assert the list of
  // issued ids before they come here.
  const CVal& Parameters(std::size_t i) { return *Issued().at(i).parameters; }
  // The panel works out its values first; the spacing and margin fields are updated after that, so
  // that their text shows the new values and not those of the previous refresh.
  void Refresh() {
    Panel().OnDataChanged(NTZR::NewValOfType(CVal::TYPE_TABLE));
    for (const int id : {TZRID_SPACING_SIZE_UI, TZRID_MARGIN_SIZE_UI}) Child(id).UpdateWidgets();
  }
  // Needs a window of this id below the titled panel. A window of another type makes the cast
  // throw std::bad_cast.
  CTZRCtrlDouble& Field(int id) { return dynamic_cast<CTZRCtrlDouble&>(*titled->FindWindow(id)); }
  // Imitates the Enter key. The text travels in the event and the control's own content is not
  // written, so the handler has to take the string from the event. ProcessWindowEvent returns
  // after the handlers have run.
  static void Enter(CTZRCtrlDouble& field, const wxString& text) {
    wxCommandEvent event(wxEVT_TEXT_ENTER, field.GetTextControl()->GetId());
    event.SetString(text);
    event.SetEventObject(field.GetTextControl());
    field.GetTextControl()->ProcessWindowEvent(event);
  }
  // Only ever sets the flag, so groups selected by several calls add up. The path starts at the
  // mesh: "RootGroup.Children.Tile_1_0" writes
  // "Lib.Mesh.RootGroup.Children.Tile_1_0.TopoStable.Selected".
  void SelectGroup(const std::string& path) {
    world->SetVar("Lib.Mesh." + path + ".TopoStable.Selected", NewVal(true));
  }
  // Tiles "Tile_0_0" and "Tile_1_0" side by side.
  void MakeTwoTiles() {
    world->World().RunCommand(TZRID_CMD_ISLAND_GROUPS,
                              *Table({{"Mode", NewVal("SetMultiTileLayout")},
                                      {"TileColumns", NewVal(2)},
                                      {"TileRows", NewVal(1)}}));
    // A failed ASSERT leaves only this helper. Callers wrap the call in ASSERT_NO_FATAL_FAILURE so
    // that the test stops too.
    ASSERT_TRUE(world->Mesh().Exists("RootGroup.Children.Tile_1_0"));
  }
  int UndoPosition() { return world->App().GetLib().GetUndoPosition(); }
};

TEST_F(CFeatureLayoutTest, TitleAndFitFollowTheIslandsAndTilesSelected) {
  Refresh();
  EXPECT_EQ(titled->GetTitle(), "Layout [Global]");
  EXPECT_FALSE(Panel().GetBoolByPath("NonEmptySelection"));

  ASSERT_NO_FATAL_FAILURE(MakeTwoTiles());
  // The title counts islands 0 and 2 as selected because the element mode is the island one; the
  // tile is counted apart from them, as a group.
  world->SetElementMode(kIslandMode);
  world->SelectIslands({0, 2});
  SelectGroup("RootGroup.Children.Tile_1_0");
  Refresh();
  EXPECT_EQ(titled->GetTitle(), "Layout [2 islands] [1 groups]");
  EXPECT_TRUE(Panel().GetBoolByPath("NonEmptyIslandSelection"));
  EXPECT_TRUE(Panel().GetBoolByPath("NonEmptyTileSelection"));
  EXPECT_FALSE(Child(TZRID_MARGIN_SIZE_UI).m_enableBinder->GetBool())
      << "no tile border for islands";

  world->App().answers.push_back(wxOK);
  // Read after the tiles and the selection are made, so that the difference below holds only what
  // the Fit click adds.
  const int before = UndoPosition();
  world->Press(TZRID_CUSTOM_LAYOUT_UI, TZRID_FIT_UI);
  ASSERT_EQ(world->IssuedIds(),
            (std::vector<int>{TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_PACK}));
  // The pack request is the third command, after the two on island groups. All three together must
  // raise the undo position by one.
  const CVal& pack = Parameters(2);
  EXPECT_EQ(pack.GetIntByPath("LayoutScalingMode"), 2);
  EXPECT_EQ(pack.GetIntByPath("Rotate.Mode"), 0);
  EXPECT_EQ(pack.GetIntByPath("Scaling.Mode"), 0);
  for (const char* flag : {"ProcessTileSelection", "ProcessIslandSelection",
                           "PostLayoutScalingProcessIslandSelection"}) {
    EXPECT_TRUE(pack.GetBoolByPath(flag)) << flag;
  }
  EXPECT_EQ(UndoPosition(), before + 1) << "one undo step";
}

// Edges selected in edge mode are no island selection: the scaling tools
// then work on every island.
TEST_F(CFeatureLayoutTest, ScalingToolsPackWithTheirModes) {
  // One row per button: the two scaling modes its pack request must carry, and whether it asks for
  // confirmation first.
  struct SCase {
    const char* name;
    int button;
    int layoutScaling;
    int scaling;
    bool asks;
  };
  const SCase cases[] = {
      {"Squarify", TZRID_SQUARIFY_UI, 3, 0, true},
      {"Rescale 1:1", TZRID_ISLAND_RESCALE_1_1_UI, 0, 1, false},
      {"Rescale to the tile's ratio", TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_TILE, 0, 4, false},
  };
  world->SetElementMode(1);
  world->SelectEdges({0, 1, 2});
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    world->App().questions.clear();
    // An answer is queued for every row, though only Squarify asks. Clearing the queue after the
    // press keeps an unused answer from reaching the next row.
    world->App().answers.push_back(wxOK);
    world->Press(TZRID_CUSTOM_LAYOUT_UI, c.button);
    world->App().answers.clear();
    // The whole list is compared in each row, so this also fails if commands of an earlier row are
    // still on record.
    ASSERT_EQ(world->IssuedIds(),
              (std::vector<int>{TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_PACK}));
    const CVal& pack = Parameters(2);
    EXPECT_EQ(pack.GetIntByPath("LayoutScalingMode"), c.layoutScaling);
    EXPECT_EQ(pack.GetIntByPath("Rotate.Mode"), 0);
    EXPECT_EQ(pack.GetIntByPath("Scaling.Mode"), c.scaling);
    // A missing flag counts as false here, so it is looked up only after Exists has found it.
    EXPECT_FALSE(pack.Exists("ProcessIslandSelection") &&
                 pack.GetBoolByPath("ProcessIslandSelection"));
    ASSERT_EQ(world->App().questions.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_NE(world->App().questions[0].first.find("anamorphic"), std::string::npos);
    }
  }
}

TEST_F(CFeatureLayoutTest, FitCancelledWithTheBoxTickedAsksNoMore) {
  world->App().answers.push_back(wxCANCEL);
  // The ticked box is reported together with Cancel: the choice not to be asked again must be
  // stored even though the action itself is dropped.
  world->App().checkBoxAnswers.push_back(true);
  world->Press(TZRID_CUSTOM_LAYOUT_UI, TZRID_FIT_UI);
  EXPECT_TRUE(world->IssuedIds().empty());
  EXPECT_FALSE(world->App().IsComboPending());
  ASSERT_EQ(world->App().questions.size(), 1u);
  EXPECT_EQ(world->App().questions[0].second, "Information");
  EXPECT_FALSE(world->App().GetBoolByPath("Prefs.UI.WarningBox.BestFit"));

  // No answer is queued for this press because no question is expected. The count of 1 below is
  // still the question from the first press, and the pack now goes ahead without one.
  world->Press(TZRID_CUSTOM_LAYOUT_UI, TZRID_FIT_UI);
  EXPECT_EQ(world->App().questions.size(), 1u) << "asked again";
  EXPECT_EQ(world->IssuedIds(),
            (std::vector<int>{TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_PACK}));
}

// The application's own question, as the program shows it.
TEST_F(CFeatureLayoutTest, TheWarningIsARichDialogThatReportsItsTickedBox) {
  // Both start values differ from the expected ones, so the checks below pass only if the call has
  // written them.
  bool ticked = false;
  int answer = 0;
  // Naming the base class calls CApp's own version directly and not an override in the test
  // application. The dialog closes with wxID_CANCEL while the function must return wxCANCEL, a
  // different constant.
  wxTEST_DIALOG(answer = world->App().CApp::AskOkCancelWithCheckBox(
                    "Rescales.", "Information", "Don't show this dialog again", ticked),
                CTickAndCancel());
  EXPECT_EQ(answer, wxCANCEL);
  EXPECT_TRUE(ticked);
}

TEST_F(CFeatureLayoutTest, DifferentSpacingsShowUnknownAndATypedPixelSizeSetsBothGroups) {
  ASSERT_NO_FATAL_FAILURE(MakeTwoTiles());
  // With real dimensions off, a map of 1024 pixels and a root box one unit wide, a typed size is
  // in pixels: 4 becomes 4 / 1024 = 0.00390625. That is a power of two, so the request can be
  // compared exactly.
  world->SetVar("Prefs.UI.DisplayRealDim", NewVal(false));
  world->SetVar("Prefs.PackOptions.MapResolution", NewVal(1024));
  world->SetVar("Lib.Mesh.RootGroup.TopoStable.Box",
                NewVal(NTZR::CBox3D(0.0, 1.0, 0.0, 1.0, 0.0, 1.0)));
  const std::string tiles[] = {"RootGroup.Children.Tile_0_0", "RootGroup.Children.Tile_1_0"};
  world->Mesh().Add(tiles[0] + ".TopoStable.Pack.SpacingSize", NewVal(0.01));
  world->Mesh().Add(tiles[1] + ".TopoStable.Pack.SpacingSize", NewVal(0.02));
  for (const std::string& tile : tiles) SelectGroup(tile);
  Refresh();
  // FLT_MAX is the panel's mark for values that differ, here 0.01 and 0.02. The field turns it
  // into "(?)".
  EXPECT_EQ(Panel().GetDoubleByPath("SpacingSize"), static_cast<double>(FLT_MAX));
  EXPECT_EQ(Field(TZRID_SPACING_SIZE_UI).GetTextControl()->GetValue(), "(?)");

  // Enter sends its event straight to the text control, so the record is emptied by hand to leave
  // only the command it causes.
  world->App().issued.clear();
  Enter(Field(TZRID_SPACING_SIZE_UI), "4");
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_ISLAND_GROUPS});
  const CVal& params = Parameters(0);
  EXPECT_EQ(params.GetStringByPath("Mode"), "SetGroupsProperties");
  EXPECT_EQ(params.GetDoubleByPath("Properties.Pack.SpacingSize"), 0.00390625);
  // Has to come before the loop, which reads the result from the mesh and not from the request.
  world->World().CollectUntilReady();
  for (const std::string& tile : tiles) {
    EXPECT_DOUBLE_EQ(world->Mesh().GetDoubleByPath(tile + ".TopoStable.Pack.SpacingSize"),
                     0.00390625)
        << tile;
  }
}

TEST_F(CFeatureLayoutTest, SetDensityScalesEachIslandAboutItsCentre) {
  world->SetElementMode(kIslandMode);
  world->SelectIslands({1});
  NTZR::CSubMesh& island = world->Mesh().GetIsland(1);
  // The island's own density is the square root of its area ratio: sqrt(1 / 16) = 0.25. Reaching
  // 0.5 takes a factor of 0.5 / 0.25 = 2 in both UV directions, and the third diagonal entry stays
  // 1.
  island.Add("AreaUV", NewVal(1.0));
  island.Add("Area3D", NewVal(16.0));
  world->SetVar("Vars.TexelDensity", NewVal(0.5));
  world->Press(TZRID_CUSTOM_LAYOUT_UI, TZRID_ISLAND_DENSITY_SET_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_DEFORM});
  const CVal& deform = Parameters(0);
  EXPECT_EQ(deform.GetStringByPath("PrimType"), "Island");
  EXPECT_EQ(deform.GetStringByPath("CenterMode"), "MultiCOG");
  const NTZR::CMatrix3 m = deform.GetMatrix3dByPath("Transform");
  EXPECT_NEAR(m(0, 0), 2.0, 1e-12);
  EXPECT_NEAR(m(1, 1), 2.0, 1e-12);
  EXPECT_NEAR(m(2, 2), 1.0, 1e-12);
  EXPECT_NEAR(m(0, 1), 0.0, 1e-12);
  EXPECT_NEAR(m(0, 2), 0.0, 1e-12);
  EXPECT_FALSE(world->App().IsComboPending());
}

// Set Density divided by each island's own density: a density of 0 (what
// Pick Density writes with no island) shrank every island to a point, and
// an island without area got an infinite or zero factor.
TEST_F(CFeatureLayoutTest, DensitiesAndAreasWithoutARatioAreRefused) {
  struct SCase {
    const char* name;
    double density;
    double areaUV;
    std::vector<int> issued;
    std::string message;
  };
  // The three bad densities are refused before any command is issued. In the last row island 0 can
  // still be scaled, so one deform goes out and the message counts only island 1.
  const SCase cases[] = {
      {"density 0", 0.0, 1.0, {}, "The texel density must be a finite number above 0."},
      {"density infinite", INFINITY, 1.0, {}, "The texel density must be a finite number above 0."},
      {"density not a number", NAN, 1.0, {}, "The texel density must be a finite number above 0."},
      {"island without UV area",
       0.5,
       0.0,
       {TZRID_CMD_DEFORM},
       "1 island has no area in UV or in 3D and kept its size."},
  };
  world->SetElementMode(kIslandMode);
  world->SelectIslands({0, 1});
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    world->App().boxes.clear();
    // Written again in every row, as the mesh is shared by all of them and would otherwise keep
    // the area of the row before.
    world->Mesh().GetIsland(1).Add("AreaUV", NewVal(c.areaUV));
    // As a script may store it: straight into the tree.
    world->App().Add("Vars.TexelDensity", NewVal(c.density));
    world->Press(TZRID_CUSTOM_LAYOUT_UI, TZRID_ISLAND_DENSITY_SET_UI);
    EXPECT_EQ(world->IssuedIds(), c.issued);
    ASSERT_EQ(world->App().boxes.size(), 1u);
    EXPECT_EQ(world->App().boxes[0].first, c.message);
    EXPECT_FALSE(world->App().IsComboPending());
  }
}

// Rescale 73 packed with the ratio of the summed areas, not finite when the
// 3D sum was 0.
TEST_F(CFeatureLayoutTest, MatchingTheSelectionsRatioNeedsAFiniteRatio) {
  world->SetElementMode(kIslandMode);
  world->SelectIslands({0});
  world->Mesh().GetIsland(0).Add("AreaUV", NewVal(4.0));
  // The same selection runs twice: 4 / 0 gives no finite ratio and must end in a message without a
  // command, while 4 / 1 must pack with sqrt(4) = 2 as its scale.
  for (const double area3D : {0.0, 1.0}) {
    SCOPED_TRACE(area3D);
    world->App().boxes.clear();
    world->Mesh().GetIsland(0).Add("Area3D", NewVal(area3D));
    world->Press(TZRID_CUSTOM_LAYOUT_UI, TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_SELECTION_UI);
    if (area3D == 0.0) {
      EXPECT_TRUE(world->IssuedIds().empty());
      EXPECT_EQ(world->App().boxes.size(), 1u);
      EXPECT_FALSE(world->App().IsComboPending());
    } else {
      ASSERT_EQ(world->IssuedIds().size(), 3u);
      EXPECT_EQ(Parameters(2).GetDoubleByPath("Scaling.SpecifiedScale"), 2.0);
      EXPECT_EQ(Parameters(2).GetIntByPath("Scaling.Mode"), 6);
    }
  }
}

TEST_F(CFeatureLayoutTest, PickDensityOverIslandsWithoutAreaIn3DDividesByOne) {
  world->SetElementMode(kIslandMode);
  world->SelectIslands({0});
  world->Mesh().GetIsland(0).Add("AreaUV", NewVal(4.0));
  // Unlike the rescale by the selection's ratio, picking does not refuse a 3D area of 0. The sum
  // is replaced by 1, which gives sqrt(4 / 1) = 2.
  world->Mesh().GetIsland(0).Add("Area3D", NewVal(0.0));
  world->Press(TZRID_CUSTOM_LAYOUT_UI, TZRID_ISLAND_DENSITY_PICK_UI);
  EXPECT_EQ(world->App().GetDoubleByPath("Vars.TexelDensity"), 2.0);
}

TEST_F(CFeatureLayoutTest, PackLaysTheIslandsInsideTheTileWithoutOverlapAsOneStep) {
  // Islands at their 3D scale need not fit one tile; with the preferences an
  // artist starts with the layout is fitted to the tile and fills it.
  const int before = UndoPosition();
  world->Press(TZRID_CUSTOM_LAYOUT_UI, TZRID_PACK_UI);
  ASSERT_EQ(world->IssuedIds(),
            (std::vector<int>{TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_PACK}));
  EXPECT_TRUE(world->Errors().empty());
  EXPECT_EQ(UndoPosition(), before + 1) << "one undo step";

  // Taken after the press, so these are the packed positions.
  const std::vector<std::vector<Triangle>> islands = IslandTriangles(world->Mesh());
  double top = 0.0;
  for (std::size_t i = 0; i < islands.size(); ++i) {
    for (const Triangle& triangle : islands[i]) {
      for (const auto& p : triangle) {
        EXPECT_TRUE(p.x >= -1e-9 && p.x <= 1.0 + 1e-9 && p.y >= -1e-9 && p.y <= 1.0 + 1e-9)
            << "island " << i << " leaves the tile at (" << p.x << ", " << p.y << ")";
        // Keeps the largest coordinate on either axis. A layout shrunk to half the tile would pass
        // the bounds and overlap checks but leave this at about 0.5 and fail below, as would a
        // mesh without triangles, which leaves it at 0.
        top = std::max({top, p.x, p.y});
      }
    }
  }
  EXPECT_GT(top, 0.99) << "the layout fills the tile up to its margin";
  EXPECT_FALSE(HaveIslandsOverlapping(islands));
}

}  // namespace
