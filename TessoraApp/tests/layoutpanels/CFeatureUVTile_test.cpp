/*
 * Tests the UV tile panel and the column field of the multi-tile panel on a document of two
 * separate quads. Typed sizes and offsets, the reset and the plain fits each lead to a set command
 * for the tile box, while the fit to the origin runs on a background thread that first moves the
 * island and then sets the box. Tests therefore collect results, and for that series wait until no
 * thread runs, before they read the library's box. Refused input has to show one message, issue
 * nothing and leave the box alone.
 */
#include "layoutpanels/CFeatureUVTile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/spinctrl.h>

#include "feature/CTZRCtrlDouble.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureMultiTile.h"
#include "mesh/csubmesh.h"
#include "panellogic/TileBox.h"
#include "shell/LogEvents.h"
#include "support/appids.h"
#include "support/panelworldtest.h"

namespace {

using namespace NTZRAppTest::AppIds;
using namespace std::chrono_literals;
using NTZR::CBox3D;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;

// Absorbs the rounding of sums such as 0.2 - 0.01, which are not exact in binary.
constexpr double kTolerance = 1e-12;

constexpr const char* kMarginPath = "Lib.Mesh.RootGroup.TopoStable.Pack.MarginSize";

// Two quads, each an island of its own: the first spans U 0.2 to 0.7 and V
// 0.1 to 0.3, the second lies far from it, so a fit of the first shows that
// only the selection counts.
std::string WriteTwoIslandFixture() {
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) / "tessora-uvtile-two-islands.obj";
  std::ofstream file(path);
  // The faces share neither positions nor UVs, which is what makes them two islands. The boxes
  // expected in the tests come from these UV numbers, so both have to change together.
  file << "v 0 0 0\nv 1 0 0\nv 1 0.4 0\nv 0 0.4 0\n"
          "v 3 0 0\nv 4 0 0\nv 4 1 0\nv 3 1 0\n"
          "vt 0.2 0.1\nvt 0.7 0.1\nvt 0.7 0.3\nvt 0.2 0.3\n"
          "vt 0.8 0.8\nvt 0.9 0.8\nvt 0.9 0.9\nvt 0.8 0.9\n"
          "f 1/1 2/2 3/3 4/4\nf 5/5 6/6 7/7 8/8\n";
  // The stream closes as the function returns, so the file is completely written before a caller
  // loads it. The name is fixed, and each call overwrites the file.
  return path.string();
}

// The app whose move command fails, as a move the worker refuses would.
class CFailingMoveApp : public NTZRAppTest::CCommandRecordingApp {
 public:
  CCommandRequest ExecuteCommand(int id, const CVal& parameters, bool echo, unsigned postFlags,
                                 bool skipRepeat) override {
    // Every other command runs normally, so the import and any tile box command behave as in the
    // real application.
    if (id != TZRID_CMD_MOVE) {
      return CCommandRecordingApp::ExecuteCommand(id, parameters, echo, postFlags, skipRepeat);
    }
    // Recorded before failing, so a test can see that the move was tried. The parameters belong to
    // the caller, so a clone is kept.
    issued.push_back({id, CRef(parameters.Clone()), echo, postFlags});
    // The failure is reported as a finished result holding an Error entry, with nothing left to
    // wait for.
    CRef error = NTZR::NewValOfType(CVal::TYPE_TABLE);
    error->Add("Error", NewVal(std::string("Move refused")));
    return {error, {}};
  }
};

void ExpectBox(const CBox3D& box, const CBox3D& expected) {
  // Checked apart from the bounds, since matching numbers alone would not show that the box counts
  // as valid.
  EXPECT_TRUE(box.IsValid());
  EXPECT_NEAR(box.GetXMin(), expected.GetXMin(), kTolerance);
  EXPECT_NEAR(box.GetXMax(), expected.GetXMax(), kTolerance);
  EXPECT_NEAR(box.GetYMin(), expected.GetYMin(), kTolerance);
  EXPECT_NEAR(box.GetYMax(), expected.GetYMax(), kTolerance);
  EXPECT_NEAR(box.GetZMin(), expected.GetZMin(), kTolerance);
  EXPECT_NEAR(box.GetZMax(), expected.GetZMax(), kTolerance);
}

class CFeatureUVTileTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  // The fixture becomes the document; its first island is selected in
  // island mode.
  void LoadFixture() {
    CVal import(CVal::TYPE_TABLE);
    import.Add("File.Path", NewVal(WriteTwoIslandFixture()));
    import.Add("File.XYZUVW", NewVal(true));
    world->World().RunCommand(TZRID_CMD_LOAD, import);
    // A fatal failure here leaves only this helper, not the test that called it.
    ASSERT_EQ(world->Mesh().GetIslandsNB(), 2u);
    // The import's island order is not relied on: the first quad starts at U 0.2 and the second at
    // 0.8, so 0.5 tells them apart.
    firstIsland = IslandBox(0).GetXMin() < 0.5 ? 0 : 1;
    world->SetElementMode(kIslandMode);
    world->SelectIslands({firstIsland});
    // The margin that the expected boxes in the tests are worked out with.
    SetMargin(0.01);
  }

  void SetMargin(double margin) { world->SetVar(kMarginPath, NewVal(margin)); }
  CBox3D IslandBox(int island) { return world->Mesh().GetIsland(island).GetBox3dByPath("BBoxUV"); }
  // False asks for the library's box; true would give the drawing copy, which follows only after a
  // refresh.
  CBox3D TileBox() { return GetTileBox(false); }
  double FieldValue(int id) {
    // Reads the field's binder rather than a control, so it works without the panel's windows
    // being built.
    return world->App()
        .GetFeatureToGet(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI)
        ->GetFeatureToGet(id)
        ->m_valueBinder->GetDouble();
  }
  // A value typed in a field of the panel, then the result collected.
  void Type(int id, double value) {
    // This event does not go through Press, so the list is emptied here.
    world->App().issued.clear();
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, id, value);
    world->App()
        .GetFeatureToSet(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI)
        ->GetFeatureToSet(id)
        ->OnSpinDoubleEvent(event);
    world->World().CollectUntilReady();
  }
  // Runs the action thread's series to its end while this thread collects.
  void PressAndFinishSeries(int id) {
    world->Press(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, id);
    // The thread needs this one to collect its commands' results, so waiting must keep pumping; a
    // plain join would block both. After 20 seconds the test fails instead of hanging.
    ASSERT_TRUE(world->World().PumpUntil(
        [&] { return world->App().GetBackgroundThreads().GetRunningCount() == 0; }, 20s));
    // The thread may end with its last result still uncollected and its messages still queued, so
    // both are delivered before anything is checked.
    world->World().CollectUntilReady();
    world->World().RunQueuedCalls();
  }
  std::size_t BoxCount() { return world->App().boxes.size(); }
  // The button shows one message and sends nothing.
  void ExpectRefused(int button) {
    SCOPED_TRACE(testing::Message() << "button " << button);
    // Compared as a difference, so messages from earlier refusals in the same test do not matter.
    const std::size_t boxes = BoxCount();
    world->Press(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, button);
    EXPECT_TRUE(world->IssuedIds().empty());
    EXPECT_EQ(BoxCount(), boxes + 1);
  }

  // Set by LoadFixture, 0 or 1, so the other island is 1 - firstIsland.
  int firstIsland = 0;
};

TEST_F(CFeatureUVTileTest, ResetThenTypedSizeAndOffsetMoveTheLibraryBox) {
  LoadFixture();
  world->Press(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, TZRID_UV_TILE_RESET_UI);
  ExpectBox(TileBox(), CBox3D(0, 1, 0, 1, 0, 1));
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
  EXPECT_EQ(FieldValue(TZRID_UV_TILE_SIZE_U_UI), 1.0);
  EXPECT_EQ(FieldValue(TZRID_UV_TILE_SIZE_V_UI), 1.0);
  EXPECT_EQ(FieldValue(TZRID_UV_TILE_OFFSET_U_UI), 0.0);
  EXPECT_EQ(FieldValue(TZRID_UV_TILE_OFFSET_V_UI), 0.0);
  // The drawing copy follows after the refresh.
  ExpectBox(GetTileBox(true), CBox3D(0, 1, 0, 1, 0, 1));

  Type(TZRID_UV_TILE_SIZE_U_UI, 2.0);
  // A new size keeps the origin and moves the far edge: U runs from 0 to 2.
  ExpectBox(TileBox(), CBox3D(0, 2, 0, 1, 0, 1));
  Type(TZRID_UV_TILE_OFFSET_U_UI, 0.5);
  // A new offset keeps the size and moves both edges: 0.5 to 0.5 + 2 = 2.5.
  ExpectBox(TileBox(), CBox3D(0.5, 2.5, 0, 1, 0, 1));
  EXPECT_EQ(GetTileOrigin(false).x, 0.5);
  EXPECT_EQ(GetTileSize(false).x, 2.0);
}

TEST_F(CFeatureUVTileTest, FitsFitTheSelectedIslandWithAndWithoutMargin) {
  LoadFixture();
  struct SCase {
    const char* name;
    int button;
    CBox3D expected;
  };
  // The margin widens the box on every side in U and V: 0.2 - 0.01 = 0.19 and 0.7 + 0.01 = 0.71. Z
  // stays 0 to 1 although the island is flat.
  const SCase cases[] = {
      {"fit", TZRID_UV_TILE_FIT_UI, CBox3D(0.2, 0.7, 0.1, 0.3, 0, 1)},
      {"fit with margin", TZRID_UV_TILE_FIT_MARGIN_UI, CBox3D(0.19, 0.71, 0.09, 0.31, 0, 1)},
  };
  for (const SCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Starts each case from the unit tile, so a fit that did nothing cannot pass on the box of the
    // case before.
    world->Press(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, TZRID_UV_TILE_RESET_UI);
    world->Press(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, test.button);
    ExpectBox(TileBox(), test.expected);
    EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
  }
}

TEST_F(CFeatureUVTileTest, FitWithMarginPutsAnOriginThatCloseToZeroOnZero) {
  LoadFixture();
  // Puts the computed U origin at 0.2 - margin = 5e-8, close enough to zero to be snapped.
  const double margin = 0.2 - 5e-8;
  SetMargin(margin);
  world->Press(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, TZRID_UV_TILE_FIT_MARGIN_UI);
  const CBox3D tile = TileBox();
  EXPECT_EQ(tile.GetXMin(), 0.0);
  // The snap moves the box and does not stretch it, so the width is still the island's 0.5 plus a
  // margin on each side.
  EXPECT_NEAR(tile.GetSizeX(), 0.5 + 2 * margin, kTolerance);
  // V's origin, 0.1 - margin, is far from 0 and stays as computed.
  EXPECT_NEAR(tile.GetYMin(), 0.1 - margin, kTolerance);
}

TEST_F(CFeatureUVTileTest, FitOriginMovesTheIslandNextToTheOriginThenFitsTheTile) {
  LoadFixture();
  // Copied before the move, to be compared with the island afterwards.
  const CBox3D other = IslandBox(1 - firstIsland);
  PressAndFinishSeries(TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI);
  // The island is 0.5 by 0.2 and lands one margin from the origin, at 0.01 to 0.51 and 0.01 to
  // 0.21. The tile then adds the margin on the far side: 0.51 + 0.01 = 0.52 and 0.21 + 0.01 =
  // 0.22.
  ExpectBox(IslandBox(firstIsland), CBox3D(0.01, 0.51, 0.01, 0.21, 0, 0));
  ExpectBox(TileBox(), CBox3D(0, 0.52, 0, 0.22, 0, 1));
  EXPECT_EQ(IslandBox(1 - firstIsland), other) << "only the selected island moves";
  EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(CFeatureUVTileTest, FitOriginSetsNothingWhenItsMoveFails) {
  // Ends the fixture's application before another is made, so that GetTileBox, which is told no
  // application, has only one to read. The fixture's helpers cannot be used after this.
  world.reset();
  NTZRAppTest::CAppWithWorker failing(NTZRAppTest::CAppWithWorker::EWorker::Inline,
                                      [] { return std::make_unique<CFailingMoveApp>(); });
  auto& app = dynamic_cast<CFailingMoveApp&>(*failing);
  app.BuildFeatures();
  failing.ImportWithUVs(WriteTwoIslandFixture());
  std::vector<std::string> errors;
  app.Bind(EVT_LOG_ERROR, [&errors](wxCommandEvent& event) {
    errors.push_back(std::string(event.GetString().utf8_str()));
  });
  const CBox3D before = GetTileBox(false);
  // The import has issued commands of its own, which would spoil the count below.
  app.issued.clear();
  wxCommandEvent click(wxEVT_BUTTON, TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI);
  app.GetFeatureToSet(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI)
      ->GetFeatureToSet(TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI)
      ->OnCommandEvent(click);
  ASSERT_TRUE(
      failing.PumpUntil([&] { return app.GetBackgroundThreads().GetRunningCount() == 0; }, 20s));
  // The error is delivered as a queued event, so the bound handler fills the list only now.
  failing.RunQueuedCalls();

  // Exactly one command: the series stopped at the move and did not go on to set the box.
  ASSERT_EQ(app.issued.size(), 1u);
  EXPECT_EQ(app.issued[0].id, TZRID_CMD_MOVE) << "no tile box after a failed move";
  EXPECT_EQ(GetTileBox(false), before);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("Move refused"), std::string::npos) << errors.back();
}

TEST_F(CFeatureUVTileTest, FitsWithNothingToFitAreRefusedWithOneMessage) {
  // No document: nothing is visible.
  for (const int button :
       {TZRID_UV_TILE_FIT_UI, TZRID_UV_TILE_FIT_MARGIN_UI, TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI})
    ExpectRefused(button);

  // One vertex: a box without width or height.
  LoadFixture();
  // Gives a known box, so the last check shows that no refused fit changed it.
  world->Press(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, TZRID_UV_TILE_RESET_UI);
  world->SetElementMode(kPointMode);
  CVal select(CVal::TYPE_TABLE);
  select.Add("PrimType", NewVal(std::string("Vertex")));
  select.Add("IDs", NewVal(std::vector<int>{0}));
  select.Add("List", NewVal(true));
  select.Add("Select", NewVal(true));
  // Drops the island selection made by LoadFixture, leaving a single vertex whose box has no
  // extent.
  select.Add("ResetBefore", NewVal(true));
  world->World().RunCommand(TZRID_CMD_SELECT, select);
  for (const int button :
       {TZRID_UV_TILE_FIT_UI, TZRID_UV_TILE_FIT_MARGIN_UI, TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI})
    ExpectRefused(button);
  ExpectBox(TileBox(), CBox3D(0, 1, 0, 1, 0, 1));
}

TEST_F(CFeatureUVTileTest, BadSizesOffsetsAndMarginsAreRefusedAndNothingIsSent) {
  LoadFixture();
  world->Press(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, TZRID_UV_TILE_RESET_UI);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct SCase {
    int field;
    double value;
  };
  // Sizes must be finite and above zero, so 0 and -1 are refused; the offsets are tried only with
  // values that are not finite.
  const SCase typed[] = {{TZRID_UV_TILE_SIZE_U_UI, 0.0},   {TZRID_UV_TILE_SIZE_V_UI, -1.0},
                         {TZRID_UV_TILE_SIZE_U_UI, nan},   {TZRID_UV_TILE_SIZE_V_UI, inf},
                         {TZRID_UV_TILE_OFFSET_U_UI, nan}, {TZRID_UV_TILE_OFFSET_V_UI, -inf}};
  for (const SCase& test : typed) {
    SCOPED_TRACE(testing::Message() << test.field << " " << test.value);
    const std::size_t boxes = BoxCount();
    Type(test.field, test.value);
    EXPECT_TRUE(world->App().issued.empty());
    EXPECT_EQ(BoxCount(), boxes + 1);
  }
  ExpectBox(TileBox(), CBox3D(0, 1, 0, 1, 0, 1));

  // Calls the setter without the panel: a box flat in V and one with a NaN coordinate both have to
  // return false.
  EXPECT_FALSE(CFeatureUVTile::SetTileBox(CVector3(0, 0, 0), CVector3(1, 0, 1)));
  EXPECT_FALSE(CFeatureUVTile::SetTileBox(CVector3(nan, 0, 0), CVector3(1, 1, 1)));

  // Only the two buttons that use the margin are tried, since the plain fit does not depend on it.
  for (const double margin : {nan, inf}) {
    SetMargin(margin);
    SCOPED_TRACE(testing::Message() << "margin " << margin);
    for (const int button : {TZRID_UV_TILE_FIT_MARGIN_UI, TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI})
      ExpectRefused(button);
  }
  ExpectBox(TileBox(), CBox3D(0, 1, 0, 1, 0, 1));
}

TEST_F(CFeatureUVTileTest, ColumnsSendOneMultiTileLayoutRequestWithinTheFieldsRange) {
  LoadFixture();
  const auto spin = [&](int count) {
    // Emptied on each call, so the out-of-range counts below are not judged by the request of the
    // valid one.
    world->App().issued.clear();
    wxSpinEvent event(wxEVT_SPINCTRL, TZRID_MULTI_TILE_NBU_UI);
    event.SetInt(count);
    world->App()
        .GetFeatureToSet(TZRID_CUSTOM_MULTI_TILE_UI)
        ->GetFeatureToSet(TZRID_MULTI_TILE_NBU_UI)
        ->OnSpinEvent(event);
    world->World().CollectUntilReady();
  };
  spin(3);
  ASSERT_EQ(world->App().issued.size(), 1u);
  const CVal& params = *world->App().issued[0].parameters;
  EXPECT_EQ(world->App().issued[0].id, TZRID_CMD_ISLAND_GROUPS);
  EXPECT_EQ(params.GetStringByPath("Mode"), "SetMultiTileLayout");
  EXPECT_EQ(params.GetStringByPath("GroupPath"), "RootGroup");
  EXPECT_EQ(params.GetIntByPath("TileColumns"), 3);
  // The request names only the count that changed, so the rows are not written along with the
  // columns.
  EXPECT_FALSE(params.Exists("TileRows"));
  EXPECT_EQ(world->App().GetIntByPath("Lib.Mesh.RootGroup.TopoStable.NU"), 3);

  // One value on each side of the accepted range; neither is clamped into a request.
  for (const int outOfRange : {0, 11}) {
    spin(outOfRange);
    EXPECT_TRUE(world->App().issued.empty()) << outOfRange;
  }
}

TEST_F(CFeatureUVTileTest, BuiltPanelsShowTheLibraryValuesAndStartTheSizesAboveZero) {
  LoadFixture();
  world->Press(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, TZRID_UV_TILE_RESET_UI);
  Type(TZRID_UV_TILE_SIZE_U_UI, 2.0);
  // Made with new because wxWidgets deletes it through Destroy, together with the controls built
  // inside it.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "tiles");
  CFeature& tile = *world->App().GetFeatureToSet(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI);
  tile.BuildUI(frame, wxID_ANY, 0, wxDefaultSize, "UV Tile");
  world->App()
      .GetFeatureToSet(TZRID_CUSTOM_MULTI_TILE_UI)
      ->BuildUI(frame, wxID_ANY, 0, wxDefaultSize, "Multi-Tile");
  // Copies the bound values into the new controls, which are read directly below.
  tile.UpdateUIRecursive();
  for (const auto& [field, shown] :
       {std::pair{TZRID_UV_TILE_SIZE_U_UI, 2.0}, std::pair{TZRID_UV_TILE_SIZE_V_UI, 1.0},
        std::pair{TZRID_UV_TILE_OFFSET_U_UI, 0.0}, std::pair{TZRID_UV_TILE_OFFSET_V_UI, 0.0}}) {
    SCOPED_TRACE(field);
    // The cast gives null both for a missing window and for one of another type, so the assertion
    // covers the two.
    auto* control = dynamic_cast<CTZRCtrlDouble*>(frame->FindWindow(field));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetValue(), shown);
    if (field == TZRID_UV_TILE_SIZE_U_UI || field == TZRID_UV_TILE_SIZE_V_UI) {
      // With a minimum above zero, the size controls' own range excludes the zero that the panel
      // would refuse.
      EXPECT_GT(control->GetMin(), 0.0);
    }
  }
  frame->Destroy();
}

}  // namespace
