#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edit/ctaskislandgroups.h"
#include "engine/ctessora.h"
#include "feature/CEditMode.h"
#include "feature/CFeature.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "shell/CAppPrefs.h"
#include "support/appids.h"
#include "support/appwithworker.h"
#include "testsupport/flaggedelements.h"
#include "testsupport/meshfolder.h"
#include "value/paramschema.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/CGLCanvas.h"
#include "viewport/canvastest.h"
#include "viewport/idstampwidget.h"

namespace {

namespace NSelect = NTZR::NParamSchema::NSelect;
using namespace NTZRAppTest::AppIds;
using NTZR::CTaskSelectParams;
using NTZRAppTest::CAppWithWorker;
using NTZRAppTest::CIdStampWidget;

// Values for the "AreaTool" entry: 0 draws the four corners of a rectangle, 2 appends each mouse
// point, 3 draws a circle around the press point.
constexpr int kRectangleArea = 0, kLassoArea = 2, kCircleArea = 3;
// Tile ids share the pick's number range with island ids but start far above them, which is how a
// click can tell the two apart.
constexpr unsigned kFirstTileId = 0x400000;

// Records every command the canvas hands over, with what it hands, and runs
// it as the application does.
class CCommandRecordingApp : public NTZRAppTest::CBoxRecordingApp {
 public:
  struct SCall {
    int id;
    NTZR::CRef parameters;
    bool echo;
    unsigned flags;
    bool skipRepeat;
    CCommandRequest request;
  };

  CCommandRequest ExecuteCommand(int id, const NTZR::CVal& parameters, bool echo, unsigned flags,
                                 bool skipRepeat) override {
    // Cloned before the run, so the record holds the entries as they were handed over and outlives
    // the caller's object.
    NTZR::CRef copy(parameters.Clone());
    // The qualified name calls CApp's version directly and passes over CBoxRecordingApp.
    CCommandRequest request = CApp::ExecuteCommand(id, parameters, echo, flags, skipRepeat);
    // Recorded only after the run: a command that throws leaves no entry, and a command started
    // from inside another would stand before it.
    calls.push_back({id, copy, echo, flags, skipRepeat, request});
    return request;
  }

  std::vector<SCall> calls;
};

CTaskSelectParams SelectWithReset() {
  // The constructor takes four options; kNull fills the two places that are not used.
  return CTaskSelectParams(NSelect::kSelect, NSelect::kResetBefore, NSelect::kNull, NSelect::kNull);
}

std::vector<int> IdsOf(const NTZR::CVal& parameters) {
  // A missing "IDs" entry and an empty list both read as empty. Where the difference matters, a
  // test asks Exists("IDs") itself.
  return parameters.Exists("IDs") ? parameters.GetIntsByPath("IDs") : std::vector<int>{};
}

// A canvas in a frame of an application that records its commands, with
// suzanne_uv.obj as the document.
class CanvasSelectionWindowTest : public NTZRAppTest::CCanvasWindowTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_MESH_FOLDER();
    CCanvasWindowTest::SetUp();
    if (IsSkipped()) return;
    // The old application has to go first. Assigning straight to the pointer would build the new
    // one while the old one was still alive.
    app.reset();
    app = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::Inline,
                                           [] { return std::make_unique<CCommandRecordingApp>(); });
    // Built before the import: the mesh display builds its buffers from the
    // import's change report.
    if (withFeatures) (*app)->BuildFeatures();
    ASSERT_TRUE(ImportMesh("suzanne_uv.obj"));
    // Drops whatever the import recorded, so that counting starts with the test's own operations.
    Calls().clear();
  }

  // The application's features, its mesh display and commands included.
  bool withFeatures = false;

  // The cast to a reference throws std::bad_cast if the application is not the recording one, so a
  // wrong set-up cannot go unnoticed.
  CCommandRecordingApp& Recorder() { return dynamic_cast<CCommandRecordingApp&>(**app); }
  std::vector<CCommandRecordingApp::SCall>& Calls() { return Recorder().calls; }
  NTZR::CMultiMeshUV& Document() { return (*app)->GetLib().GetMesh(); }
  CEditMode& EditMode() { return (*app)->GetEditModeRef(); }

  // The one command the last operation ran; its parameters.
  const NTZR::CVal& OnlyCall() {
    EXPECT_EQ(Calls().size(), 1u);
    // EXPECT_EQ does not stop the test, so an empty table stands in here: the caller's checks then
    // fail one by one instead of reading past an empty list. It is static because a reference to
    // it is returned.
    if (Calls().empty()) {
      static const NTZR::CRef none = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
      return *none;
    }
    // The returned reference refers into this record and is good only until the calls are cleared.
    // Callers that need the parameters across another Stamp clone them.
    const CCommandRecordingApp::SCall& call = Calls().back();
    EXPECT_EQ(call.id, TZRID_CMD_SELECT);
    EXPECT_EQ(call.flags, 0u);
    EXPECT_TRUE(call.skipRepeat);
    return *call.parameters;
  }

  // The worker ran the last command without an error.
  testing::AssertionResult LastCommandSucceeded() {
    // Waits for the worker first, so that after a success the selected flags in the document can
    // be read.
    app->CollectUntilReady();
    if (Calls().empty()) return testing::AssertionFailure() << "no command";
    const CCommandRequest& request = Calls().back().request;
    // An error can come back in two places: at once from the command itself, or later in the
    // result of the task it posted.
    if (request.immediate && request.immediate->Exists("Error"))
      return testing::AssertionFailure() << request.immediate->GetStringByPath("Error");
    // A command that posted no task counts as a failure; otherwise one that never reached the
    // worker would pass.
    if (!request.workerResult.valid()) return testing::AssertionFailure() << "nothing posted";
    const NTZR::CRef result = request.workerResult.get();
    if (result->Exists("Error")) return testing::AssertionFailure() << result->ToString();
    return testing::AssertionSuccess();
  }
};

// ---- Click operations on ids drawn by hand --------------------------------------------------

// A stand-in for the mesh display: its pick pass draws the test's ids.
class StampedSelectionWindowTest : public CanvasSelectionWindowTest {
 protected:
  // The one pixel that carries the stamped id. The mouse is put on the same pixel, so a pick there
  // returns the stamp.
  static constexpr int kX = 100, kY = 80;

  void SetUp() override {
    CanvasSelectionWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto* feature = new CFeature();
    // Under this id the canvas takes the feature for the mesh display. The application's own
    // features are not built in this fixture, so no other feature competes for the id.
    feature->m_id = TZRID_CUSTOM_MESH_DISPLAY_UI;
    stamp = new CIdStampWidget();
    feature->m_glWidgets.emplace_back(stamp);
    (*app)->AddChild(feature);
    MakeCanvas(200, 160, true);
    canvas->currentMouse[0] = kX;
    canvas->currentMouse[1] = kY;
  }

  // The next pick finds this id under the mouse, or nothing.
  void Stamp(std::optional<unsigned> id) {
    // Replaces the earlier stamp, so there is at most one id to find.
    stamp->stamps.clear();
    if (id) stamp->stamps.push_back({kX, kY, *id});
    // Clearing here makes OnlyCall count from the latest Stamp; a stamp therefore comes directly
    // before the operation that is checked.
    Calls().clear();
  }

  CIdStampWidget* stamp = nullptr;
};

TEST_F(StampedSelectionWindowTest, OnlyIdsBelowTheIslandCountAreSentAsIslands) {
  // A 3 x 2 tile layout: the tile ids are 0x400000 to 0x400005.
  NTZR::CRef layout = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  layout->Add("Mode", NTZR::NewVal(std::string("SetMultiTileLayout")));
  layout->Add("TileColumns", NTZR::NewVal(3));
  layout->Add("TileRows", NTZR::NewVal(2));
  // The layout is applied by a task, so it must be collected, and its result checked for an error,
  // before any click. Otherwise the tile ids in the table would stand for nothing.
  auto done = (*app)->PostTask(NTZR::CRef(new NTZR::CTaskIslandGroups(layout)), 0,
                               NTZR::CThreadTask::KIND_NONE);
  app->CollectUntilReady();
  ASSERT_TRUE(done.valid());
  ASSERT_FALSE(done.get()->Exists("Error")) << done.get()->ToString();

  const unsigned islands = Document().GetIslandsNB();
  // With a single island the first two cases would be the same id.
  ASSERT_GT(islands, 1u);
  struct SCase {
    std::optional<unsigned> id;
    bool sent;
  };
  // The cases sit on both sides of each limit. With 5 islands, ids 0 and 4 are sent and 5 is not.
  const SCase cases[] = {
      {0u, true},
      {islands - 1, true},
      {islands, false},
      {kFirstTileId - 1, false},
      {kFirstTileId, false},
      {kFirstTileId + 5, false},
      // One past the last tile: another widget's id, not an island either.
      {kFirstTileId + 6, false},
      {0xFFFFFEu, false},
      // A press outside every island.
      {std::nullopt, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.id ? std::to_string(*c.id) : "nothing");
    Stamp(c.id);
    canvas->SelectIslandUnderMouse(SelectWithReset());
    // The pick pass must have been drawn in island mode; in another mode the same number would
    // name another kind of element.
    EXPECT_EQ(stamp->elementModeSeen, kIslandMode);
    // A command is expected in every case, also for ids that are no island. It then carries no
    // ids, but its reset still takes effect.
    const NTZR::CVal& sent = OnlyCall();
    EXPECT_EQ(sent.GetStringByPath("PrimType"), "Island");
    EXPECT_TRUE(Calls().back().echo);
    EXPECT_EQ(IdsOf(sent), c.sent ? std::vector<int>{int(*c.id)} : std::vector<int>{});
    EXPECT_EQ(sent.IsEnabled("List"), c.sent);
    // Without an island the caller's reset still clears the selection.
    EXPECT_TRUE(sent.IsEnabled("ResetBefore"));
  }
}

TEST_F(StampedSelectionWindowTest, PointAndPolygonClicksSendTheIdUnderTheMouse) {
  // Set in the edit mode and expected in the request as "AutoHideIslands", although the caller's
  // options do not mention it.
  EditMode().GetBoolRefByPath("AutoHideMode") = true;
  Stamp(7u);
  canvas->SelectPointUnderMouse(SelectWithReset());
  EXPECT_EQ(stamp->elementModeSeen, kPointMode);
  const NTZR::CVal& point = OnlyCall();
  EXPECT_EQ(point.GetStringByPath("PrimType"), "Vertex");
  EXPECT_EQ(IdsOf(point), std::vector<int>{7});
  EXPECT_TRUE(point.IsEnabled("List"));
  EXPECT_TRUE(point.IsEnabled("AutoHideIslands"));
  EXPECT_TRUE(Calls().back().echo);

  // Faces are picked by triangle; a highlight is not echoed.
  for (const bool highlight : {false, true}) {
    SCOPED_TRACE(highlight ? "highlight" : "select");
    Stamp(9u);
    // Built anew in each pass, so that the highlight option cannot carry over.
    CTaskSelectParams start = SelectWithReset();
    if (highlight) start.Enable(NSelect::kHighlight);
    canvas->SelectPolygonUnderMouse(start);
    EXPECT_EQ(stamp->elementModeSeen, kPolygonMode);
    const NTZR::CVal& polygon = OnlyCall();
    EXPECT_EQ(polygon.GetStringByPath("PrimType"), "Triangle");
    EXPECT_EQ(IdsOf(polygon), std::vector<int>{9});
    EXPECT_EQ(Calls().back().echo, !highlight);
  }
}

// The edge click by the caller's entries, the edge under the mouse and its
// selected flag.
TEST_F(StampedSelectionWindowTest, EdgeClickTakesTheLoopPathOrArcTheCallerAsked) {
  constexpr unsigned kEdge = 12;
  // The edge count is the first id past the last edge, used below as an id that belongs to
  // something else.
  const unsigned edges = Document().GetEdgesNB();
  // The defaults describe a click on the unselected edge 12 that runs and is echoed, so each case
  // names only what differs. Designated initialisers have to keep the order of the members.
  struct SCase {
    const char* name;
    std::vector<const char*> enabled;
    std::optional<unsigned> id = kEdge;
    bool edgeSelected = false;
    // Expected: whether it runs and echoes, then the request's entries.
    bool runs = true, echo = true;
    std::vector<int> ids = {};
    bool list = false, loop = false, arc = false, path = false;
  };
  const int edge = int(kEdge);
  // On an edge, a plain select sends the id with "List", while loop and arc send it without. A
  // shortest path leaves the ids empty and carries the edge as its end. A highlighted loop turns
  // into an arc when the edge is already selected. Over the void, loop and path are dropped,
  // except that a reset without highlight keeps the loop.
  const std::vector<SCase> cases = {
      {.name = "plain", .enabled = {NSelect::kSelect}, .ids = {edge}, .list = true},
      {.name = "loop", .enabled = {NSelect::kSelect, NSelect::kLoop}, .ids = {edge}, .loop = true},
      {.name = "highlightedLoopFromAnUnselectedEdge",
       .enabled = {NSelect::kHighlight, NSelect::kLoop},
       .echo = false,
       .ids = {edge},
       .loop = true},
      {.name = "highlightedLoopFromASelectedEdgeIsAnArc",
       .enabled = {NSelect::kHighlight, NSelect::kLoop},
       .edgeSelected = true,
       .echo = false,
       .ids = {edge},
       .arc = true},
      {.name = "arcTakesTheIdWithoutList",
       .enabled = {NSelect::kSelect, NSelect::kArc},
       .ids = {edge},
       .arc = true},
      {.name = "shortestPath", .enabled = {NSelect::kSelect, NSelect::kShortestPath}, .path = true},
      {.name = "voidClearsLoopAndPath",
       .enabled = {NSelect::kSelect, NSelect::kLoop, NSelect::kShortestPath},
       .id = std::nullopt},
      {.name = "voidWithResetKeepsTheLoop",
       .enabled = {NSelect::kResetBefore, NSelect::kLoop},
       .id = std::nullopt,
       .loop = true},
      {.name = "voidHighlightClearsTheLoop",
       .enabled = {NSelect::kHighlight, NSelect::kResetBefore, NSelect::kLoop},
       .id = std::nullopt,
       .echo = false},
      {.name = "anotherWidgetsIdRunsNothing",
       .enabled = {NSelect::kSelect},
       .id = edges,
       .runs = false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The document is shared by all the cases, so the flag is set or cleared each time and not
    // left as the case before had it.
    if (c.edgeSelected) {
      Document().GetEdge(kEdge).SetProperty(NTZR::CEdgeUV::PROPERTY_SELECTED);
    } else {
      Document().GetEdge(kEdge).ClearProperty(NTZR::CEdgeUV::PROPERTY_SELECTED);
    }
    // The cases have one to three options, so they are enabled one at a time on a request that
    // starts from the flag alone.
    CTaskSelectParams start(static_cast<std::uint32_t>(NTZR::CVal::FLAG_ADD_DEFAULT));
    for (const char* option : c.enabled) start.Enable(option);
    Stamp(c.id);
    canvas->SelectEdgeUnderMouse(start);
    EXPECT_EQ(stamp->elementModeSeen, kEdgeMode);
    // Unlike an island click, which sends a request without ids, an edge click on a foreign id
    // sends no command at all. OnlyCall would fail here, hence the continue.
    if (!c.runs) {
      EXPECT_TRUE(Calls().empty());
      continue;
    }
    const NTZR::CVal& sent = OnlyCall();
    EXPECT_EQ(Calls().back().echo, c.echo);
    EXPECT_EQ(sent.GetStringByPath("PrimType"), "Edge");
    EXPECT_TRUE(sent.IsEnabled("XYZSpace")) << "the 3D canvas";
    EXPECT_EQ(IdsOf(sent), c.ids);
    EXPECT_EQ(sent.IsEnabled("List"), c.list);
    EXPECT_EQ(sent.Exists("Loop"), c.loop);
    EXPECT_EQ(sent.Exists("Arc"), c.arc);
    // The caller enables an option, but the request has to hold a table under "Arc", also where
    // the arc came from a highlighted loop.
    if (c.arc) {
      EXPECT_EQ(sent.GetNode("Arc")->GetType(), NTZR::CVal::TYPE_TABLE);
    }
    EXPECT_EQ(sent.Exists("ShortestPath"), c.path);
    if (c.path) {
      EXPECT_FALSE(sent.Exists("ShortestPath.StartID")) << "the task starts at the last edge";
      EXPECT_EQ(sent.GetIntByPath("ShortestPath.EndID"), int(kEdge));
    }
  }
}

// The shortest-path click (Shift in the default binding) runs in the library
// from the last selected edge to the clicked one, in either view.
TEST_F(StampedSelectionWindowTest, PathClickSelectsThePathFromTheLastSelectedEdge) {
  // Indexed by global edge id. A negative IslandID marks an edge that belongs to no island, and
  // the search below steps over those.
  const std::vector<NTZR::SDoubleSubID>& where = Document().GetEdgeGlobIDToDoubleSubID();
  // The first and the last edge of the first island: far apart.
  std::uint32_t first = 0;
  while (first < where.size() && where[first].IslandID < 0) ++first;
  ASSERT_LT(first, where.size());
  std::uint32_t last = first;
  for (std::uint32_t e = first; e < where.size(); ++e)
    if (where[e].IslandID == where[first].IslandID) last = e;
  // The two ends must differ, or there would be no path to look for.
  ASSERT_NE(first, last);
  // This fixture builds no features, so the select command has to be registered before it can run.
  // The tests that only read the request do without it.
  app->AddCommand(TZRID_CMD_SELECT, "TZRID_CMD_SELECT", CTaskSelectParams::BuildSchema());
  for (const bool is3D : {true, false}) {
    SCOPED_TRACE(is3D ? "3D view" : "UV view");
    MakeCanvas(200, 160, is3D);
    // MakeCanvas gives a new canvas, so the mouse has to be put back on the stamped pixel.
    canvas->currentMouse[0] = kX;
    canvas->currentMouse[1] = kY;
    Stamp(first);
    // The reset removes the path left by the previous view, so that the clicked edge is the only
    // one selected and the start is known.
    CTaskSelectParams start = SelectWithReset();
    canvas->SelectEdgeUnderMouse(start);
    // The second click starts from the selection, so the first one must have finished on the
    // worker before it.
    ASSERT_TRUE(LastCommandSucceeded());
    Stamp(last);
    // No reset this time: it would remove the very edge the path starts from.
    canvas->SelectEdgeUnderMouse(
        CTaskSelectParams(NSelect::kSelect, NSelect::kShortestPath, NSelect::kNull, NSelect::kNull));
    ASSERT_TRUE(LastCommandSucceeded());
    std::vector<std::uint32_t> selected;
    for (std::uint32_t e = 0; e < Document().GetEdgesNB(); ++e)
      if (Document().GetEdge(e).HasProperty(NTZR::CEdgeUV::PROPERTY_SELECTED)) selected.push_back(e);
    EXPECT_GT(selected.size(), 2u) << "a path, not only its two ends";
    EXPECT_NE(std::find(selected.begin(), selected.end(), first), selected.end());
    EXPECT_NE(std::find(selected.begin(), selected.end(), last), selected.end());
  }
}

TEST_F(StampedSelectionWindowTest, LoopCarriesOnlyTheLimitsThePreferencesSwitchOn) {
  CAppPrefs& prefs = (*app)->GetPrefs();
  const auto loopRequest = [&] {
    Stamp(3u);
    canvas->SelectEdgeUnderMouse(
        CTaskSelectParams(NSelect::kSelect, NSelect::kLoop, NSelect::kNull, NSelect::kNull));
    // Cloned because the next Stamp clears the recorded calls while the test still holds the
    // earlier request.
    return NTZR::CRef(OnlyCall().Clone());
  };
  // The defaults: no angle, no count, geometry based.
  NTZR::CRef sent = loopRequest();
  EXPECT_FALSE(sent->Exists("Loop.MaxAngle"));
  EXPECT_FALSE(sent->Exists("Loop.MaxNum"));
  EXPECT_TRUE(sent->IsEnabled("Loop.GeometryBased"));

  // The angle and the count are each a switch and a value; the value is sent only while its switch
  // is on.
  prefs.GetBoolRefByPath("EdgeLoopMaxAngleEnable") = true;
  prefs.GetDoubleRefByPath("EdgeLoopMaxAngle") = 35.0;
  prefs.GetBoolRefByPath("EdgeLoopMaxNumEnable") = true;
  prefs.GetIntRefByPath("EdgeLoopMaxNum") = 4;
  prefs.GetBoolRefByPath("EdgeLoopGeometryBased") = false;
  sent = loopRequest();
  EXPECT_DOUBLE_EQ(sent->GetDoubleByPath("Loop.MaxAngle"), 35.0);
  EXPECT_EQ(sent->GetIntByPath("Loop.MaxNum"), 4);
  // The geometry entry has no switch of its own: the preference is passed on directly, so it is on
  // by default and off here.
  EXPECT_FALSE(sent->IsEnabled("Loop.GeometryBased"));
}

TEST_F(StampedSelectionWindowTest, PolygonAreasCarryTheMagicWandLimitsThePreferencesSwitchOn) {
  CAppPrefs& prefs = (*app)->GetPrefs();
  EditMode().SetElementMode(kPolygonMode);
  const auto clickRequest = [&] {
    // The press lies exactly on the mouse, so the area has no extent and SelectInArea treats it as
    // a click on the stamped polygon.
    canvas->pressPoint[0] = kX;
    canvas->pressPoint[1] = kY;
    canvas->StartSelectionArea();
    Stamp(2u);
    canvas->SelectInArea(true, true);
    return NTZR::CRef(OnlyCall().Clone());
  };
  // With neither limit switched on the whole "PolyArea" entry is absent, not just empty.
  EXPECT_FALSE(clickRequest()->Exists("PolyArea")) << "both limits off by default";
  prefs.GetBoolRefByPath("PolygonMagicWand.MaxRelativeAngleEnable") = true;
  prefs.GetDoubleRefByPath("PolygonMagicWand.MaxRelativeAngle") = 12.0;
  const NTZR::CRef sent = clickRequest();
  EXPECT_DOUBLE_EQ(sent->GetDoubleByPath("PolyArea.RelativeAngle"), 12.0);
  // Only the relative limit was switched on, and it must not bring the absolute one with it.
  EXPECT_FALSE(sent->Exists("PolyArea.AbsoluteAngle"));
  EXPECT_EQ(IdsOf(*sent), std::vector<int>{2});
}

// A click-sized area is the click of the edit mode, to the last entry; one
// pixel more and it is an area.
TEST_F(StampedSelectionWindowTest, ThreeByThreeDragInEdgeModeEqualsAClick) {
  EditMode().SetElementMode(kEdgeMode);
  EditMode().GetIntRefByPath("AreaTool") = kRectangleArea;
  // From (97, 77) to the mouse at (100, 80) is 3 pixels each way, which still counts as a click.
  canvas->pressPoint[0] = kX - 3;
  canvas->pressPoint[1] = kY - 3;
  canvas->StartSelectionArea();
  canvas->UpdateSelectionArea(EditMode());
  Stamp(5u);
  canvas->SelectInArea(true, true);
  const NTZR::CRef dragged(OnlyCall().Clone());
  EXPECT_EQ(IdsOf(*dragged), std::vector<int>{5});

  // The same request built by hand: SelectInArea with both arguments true corresponds to reset and
  // select on the edges.
  CTaskSelectParams click(static_cast<std::uint32_t>(NTZR::CVal::FLAG_ADD_DEFAULT));
  click.SetPrimType(NTZR::PRIMTYPE_EDGE);
  click.Enable(NSelect::kResetBefore);
  click.Enable(NSelect::kSelect);
  Stamp(5u);
  canvas->SelectEdgeUnderMouse(click);
  // Comparing the printed tables covers all their entries at once, so an extra or missing one
  // would show as well.
  EXPECT_EQ(OnlyCall().ToString(), dragged->ToString());

  // Now 4 pixels in x while y stays at 3: going past the limit in one direction is enough to make
  // it an area.
  canvas->pressPoint[0] = kX - 4;
  // The outline keeps its old corner until it is updated, so this has to follow each change of the
  // press point.
  canvas->UpdateSelectionArea(EditMode());
  Stamp(5u);
  canvas->SelectInArea(true, true);
  const NTZR::CVal& area = OnlyCall();
  EXPECT_FALSE(area.Exists("IDs"));
  // The four corners of the rectangle with three coordinates each make 12 numbers.
  EXPECT_EQ(area.GetDoublesByPath("PyramidalFrustum.Section").size(), 12u);

  // An element mode without elements to pick selects nothing, click or area.
  EditMode().SetElementMode(4);
  // The presses at x = 97 and x = 60 give a click-sized and a larger area, so both ways through
  // SelectInArea are covered.
  for (const int pressX : {kX - 3, kX - 40}) {
    canvas->pressPoint[0] = pressX;
    canvas->UpdateSelectionArea(EditMode());
    Stamp(5u);
    canvas->SelectInArea(true, true);
    EXPECT_TRUE(Calls().empty()) << "press at " << pressX;
  }
}

// ---- Outlines --------------------------------------------------------------------------------

TEST_F(StampedSelectionWindowTest, OutlinesFollowTheAreaTool) {
  // Sets the mouse only. The outline does not change until one of the canvas's area methods is
  // called.
  const auto moveTo = [&](double x, double y) {
    canvas->currentMouse[0] = x;
    canvas->currentMouse[1] = y;
  };
  canvas->pressPoint[0] = 10;
  canvas->pressPoint[1] = 20;
  moveTo(10, 20);
  // Starting puts the current mouse position into the outline as its single point.
  canvas->StartSelectionArea();
  EXPECT_EQ(canvas->selectionArea.size(), 1u);

  // The rectangle: press, (mouse x, press y), mouse, (press x, mouse y).
  EditMode().GetIntRefByPath("AreaTool") = kRectangleArea;
  moveTo(50, 70);
  // Rectangle and circle are rebuilt from the press point and the mouse on every update, so
  // nothing of the earlier outline remains.
  canvas->UpdateSelectionArea(EditMode());
  using Outline = std::vector<std::array<double, 2>>;
  EXPECT_EQ(canvas->selectionArea, (Outline{{10, 20}, {50, 20}, {50, 70}, {10, 70}}));

  // The circle around the press point through the mouse: 37 points, the
  // last beside the first, whatever the radius.
  EditMode().GetIntRefByPath("AreaTool") = kCircleArea;
  // Radius 0 gives 37 points on one spot, and 2000 reaches far outside the canvas; neither may
  // change the count.
  for (const double dx : {0.0, 1.0, 3.5, 40.0, 2000.0}) {
    SCOPED_TRACE(dx);
    moveTo(10 + dx, 20);
    canvas->UpdateSelectionArea(EditMode());
    ASSERT_EQ(canvas->selectionArea.size(), 37u);
    // The ring begins at the mouse position itself, here straight to the right of the press point.
    EXPECT_DOUBLE_EQ(canvas->selectionArea.front()[0], 10 + dx);
    EXPECT_DOUBLE_EQ(canvas->selectionArea.front()[1], 20);
    // The tolerance grows with the radius, as rounding does; the 1 keeps it above zero when the
    // radius is 0.
    for (const auto& point : canvas->selectionArea)
      EXPECT_NEAR(std::hypot(point[0] - 10, point[1] - 20), dx, 1e-9 * (1 + dx));
    const auto& first = canvas->selectionArea.front();
    const auto& last = canvas->selectionArea.back();
    EXPECT_LE(std::hypot(last[0] - first[0], last[1] - first[1]), 1e-9 * (1 + dx));
  }

  // The lasso appends; the clicked polygon moves its last point.
  EditMode().GetIntRefByPath("AreaTool") = kLassoArea;
  moveTo(20, 25);
  // Starts again from the mouse, not from the press point, which is still (10, 20), and drops the
  // circle.
  canvas->StartSelectionArea();
  moveTo(30, 30);
  canvas->UpdateSelectionArea(EditMode());
  moveTo(40, 35);
  canvas->UpdateSelectionArea(EditMode());
  EXPECT_EQ(canvas->selectionArea, (Outline{{20, 25}, {30, 30}, {40, 35}}));

  moveTo(1, 2);
  canvas->StartSelectionArea();
  moveTo(5, 6);
  // The outline has one point so far, so this call adds the second. The next call moves that point
  // instead of adding a third, which leaves two.
  canvas->MoveSelectionAreaLastPoint();
  moveTo(7, 8);
  canvas->MoveSelectionAreaLastPoint();
  EXPECT_EQ(canvas->selectionArea, (Outline{{1, 2}, {7, 8}}));
}

// ---- The application's own mesh display ------------------------------------------------------

class MeshSelectionWindowTest : public CanvasSelectionWindowTest {
 protected:
  // SetUp reads the flag before it imports the mesh, so it has to be set by then; the constructor
  // runs early enough.
  MeshSelectionWindowTest() { withFeatures = true; }

  // An outline of the rectangle from press to mouse in the element mode.
  void OutlineRectangle(int mode, double x0, double y0, double x1, double y1) {
    EditMode().SetElementMode(mode);
    EditMode().GetIntRefByPath("AreaTool") = kRectangleArea;
    canvas->pressPoint[0] = int(x0);
    canvas->pressPoint[1] = int(y0);
    canvas->currentMouse[0] = x0;
    canvas->currentMouse[1] = y0;
    // Starts while the mouse is still at the press corner; the mouse then moves to the opposite
    // corner and the update draws the rectangle.
    canvas->StartSelectionArea();
    canvas->currentMouse[0] = x1;
    canvas->currentMouse[1] = y1;
    canvas->UpdateSelectionArea(EditMode());
    // Callers go straight on to SelectInArea and expect its command to be the only one.
    Calls().clear();
  }

  std::vector<std::uint32_t> SelectedIslands() {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < Document().GetIslandsNB(); ++i)
      if (Document().GetIsland(i).HasProperty(NTZR::CSubMesh::PROPERTY_SELECTED)) ids.push_back(i);
    return ids;
  }

  // The mouse over the window pixel of a UV point.
  void MouseAtUV(const NTZR::CVector3& uv) {
    // Project depends on the current projection, so that is set up first.
    canvas->SetProjection();
    const NTZR::CVector3 window = canvas->Project(uv);
    canvas->currentMouse[0] = std::floor(window[0]);
    // Project counts y from the bottom and the mouse from the top. In a canvas 400 high, a window
    // y of 0.4 becomes mouse row 400 - 1 - 0 = 399.
    canvas->currentMouse[1] = canvas->GetHeight() - 1 - std::floor(window[1]);
  }
};

TEST_F(MeshSelectionWindowTest, PolygonClickSelectsThePolygonUnderTheMouse) {
  MakeCanvas(400, 400, false);
  // Brings all of the mesh into the view, so that the chosen triangle is on the screen and can be
  // picked.
  canvas->CenterViewOnAll(true);
  const NTZR::CMultiMeshUV& mesh = Document();
  // The largest drawn triangle of the largest island: its centroid is well
  // inside it.
  std::uint32_t best = 0;
  // Below any real area, so the first triangle that is not skipped is always taken.
  double bestArea = -1.0;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const NTZR::CTriUV& triangle = mesh.GetTri(t);
    // Fill-in triangles are passed over, as the pick would not find them.
    if (triangle.HasProperty(NTZR::CTriUV::PROPERTY_FILLIN)) continue;
    const NTZR::CVector3 a = mesh.GetVert(triangle.GetVertID(0)).GetCoord(false);
    const NTZR::CVector3 b = mesh.GetVert(triangle.GetVertID(1)).GetCoord(false);
    const NTZR::CVector3 c = mesh.GetVert(triangle.GetVertID(2)).GetCoord(false);
    // The cross product is twice the area, signed by the winding; the absolute value lets mirrored
    // triangles count as well. The corners (0,0), (2,0), (0,1) give 2 for an area of 1, and the
    // factor does not change which is largest.
    const double area = std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
    if (area > bestArea) {
      bestArea = area;
      best = t;
    }
  }
  const NTZR::CTriUV& triangle = mesh.GetTri(best);
  MouseAtUV((mesh.GetVert(triangle.GetVertID(0)).GetCoord(false) +
             mesh.GetVert(triangle.GetVertID(1)).GetCoord(false) +
             mesh.GetVert(triangle.GetVertID(2)).GetCoord(false)) /
            3.0);
  EditMode().SetElementMode(kPolygonMode);
  canvas->SelectPolygonUnderMouse(SelectWithReset());
  // The id that comes back from the pick is the triangle's index in the whole mesh, not within its
  // island.
  EXPECT_EQ(IdsOf(OnlyCall()), std::vector<int>{int(best)});
  ASSERT_TRUE(LastCommandSucceeded());
  EXPECT_TRUE(Document().GetTri(best).HasProperty(NTZR::CTriUV::PROPERTY_SELECTED));
}

// Island mode in the UV view: a rectangle over everything selects every
// island; a click outside every island with reset clears them; outlines that
// enclose nothing are harmless.
TEST_F(MeshSelectionWindowTest, IslandAreasClicksIntoTheVoidAndDegenerateOutlines) {
  MakeCanvas(400, 400, false);
  canvas->CenterViewOnAll(true);
  const std::uint32_t islands = Document().GetIslandsNB();
  // One pixel inside the 400 by 400 canvas on each side, so it goes round everything the centred
  // view shows.
  OutlineRectangle(kIslandMode, 1, 1, 398, 398);
  canvas->SelectInArea(true, true);
  const NTZR::CVal& area = OnlyCall();
  EXPECT_TRUE(area.IsEnabled("FilterIslandVisible"));
  EXPECT_TRUE(area.IsEnabled("Crossing"));
  EXPECT_TRUE(area.IsEnabled("Raycast")) << "faces are shown";
  EXPECT_FALSE(area.IsEnabled("XYZSpace"));
  ASSERT_TRUE(LastCommandSucceeded());
  EXPECT_EQ(SelectedIslands().size(), islands);

  // The top-left corner lies outside every island.
  Calls().clear();
  canvas->currentMouse[0] = 2;
  canvas->currentMouse[1] = 2;
  canvas->SelectIslandUnderMouse(SelectWithReset());
  EXPECT_FALSE(OnlyCall().Exists("IDs"));
  ASSERT_TRUE(LastCommandSucceeded());
  EXPECT_TRUE(SelectedIslands().empty());

  // A flat rectangle across the islands: a frustum without volume selects
  // nothing and reports no error.
  OutlineRectangle(kIslandMode, 1, 200, 398, 200);
  canvas->SelectInArea(true, true);
  // A command is expected here, unlike for the lasso below: the check also fails when none was
  // recorded.
  ASSERT_TRUE(LastCommandSucceeded());
  EXPECT_TRUE(SelectedIslands().empty());

  // A two-point lasso longer than a click encloses nothing: no command.
  Calls().clear();
  EditMode().GetIntRefByPath("AreaTool") = kLassoArea;
  // The mouse is still at (398, 200) from the flat rectangle, so the lasso runs from there to
  // (300, 200), 98 pixels long.
  canvas->StartSelectionArea();
  canvas->currentMouse[0] = 300;
  canvas->UpdateSelectionArea(EditMode());
  canvas->SelectInArea(true, true);
  EXPECT_TRUE(Calls().empty());
}

// The frustum from the eye: with faces shown only the front of the head is
// selected, with faces hidden the back too.
TEST_F(MeshSelectionWindowTest, FacesShownLimitAnAreaToTheFrontSurface) {
  MakeCanvas(300, 300, true);
  canvas->CenterViewOnAll(true);
  // Index 0 holds the count with faces shown, index 1 the count with faces hidden.
  std::size_t selected[2] = {0, 0};
  for (const bool faces : {true, false}) {
    SCOPED_TRACE(faces ? "faces shown" : "faces hidden");
    canvas->showFaces = faces;
    OutlineRectangle(kPointMode, 1, 1, 298, 298);
    canvas->SelectInArea(true, true);
    const NTZR::CVal& area = OnlyCall();
    EXPECT_EQ(area.IsEnabled("Raycast"), faces);
    EXPECT_TRUE(area.IsEnabled("XYZSpace"));
    // So deep that the far side of the head lies inside as well; what limits the selection to the
    // front is the "Raycast" entry and not the frustum.
    EXPECT_DOUBLE_EQ(area.GetDoubleByPath("PyramidalFrustum.Height"), 1e10);
    ASSERT_TRUE(LastCommandSucceeded());
    // Read only after the worker has finished, which the assertion before it has waited for.
    selected[faces ? 0 : 1] = NTZRTest::SelectedVerts(Document()).size();
  }
  EXPECT_GT(selected[0], 0u);
  // Strictly fewer: equal counts would mean that hidden vertices were selected through the faces.
  EXPECT_LT(selected[0], selected[1]);
  EXPECT_EQ(selected[1], Document().GetVertsNB()) << "the whole head fits in the view";
}

}  // namespace
