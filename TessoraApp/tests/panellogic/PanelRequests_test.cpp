/*
 * Checks the parameters that the panel request builders make from preferences, interface
 * variables, edit mode and layout selection. Each case starts from defaults, changes a few
 * settings, runs one builder and compares the echoed text of the result with a literal, so key
 * order and number formatting are checked along with the values. A second test feeds the builders
 * settings they must refuse and expects exceptions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "feature/CEditMode.h"
#include "panellogic/AutoSeamsRequests.h"
#include "panellogic/PackRequests.h"
#include "panellogic/UnwrapRequests.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "value/cex.h"

namespace {

using NTZR::CVal;
using NTZR::NewVal;

// The parameters as the script log echoes them, without the command's name.
std::string EchoOf(const CVal& parameters) {
  std::ostringstream text;
  parameters.WriteValue(text, 1);
  return text.str();
}

// Default preferences, user-interface state and edit mode, made here: the
// builders need neither the application nor a display.
class PanelRequestsTest : public testing::Test {
 public:
  // Made afresh at each call, after the case has changed its settings. The braces fill
  // SPanelSettings by position, so the order here must follow its declaration.
  SPanelSettings Settings() { return {prefs, vars, editMode, selection}; }
  void SetElementMode(int mode) { editMode.Add("ElementMode", NewVal(mode)); }

  CAppPrefs prefs;
  CAppVars vars;
  CEditMode editMode;
  SLayoutSelection selection;
};

TEST_F(PanelRequestsTest, EachBuilderTurnsTheSettingsIntoTheRequestThePanelsSend) {
  // One row of the table: `set` changes the fixture, `build` turns the resulting settings into
  // text, and `expected` is that text in full. A key added to, dropped from or moved within a
  // request therefore fails its row.
  struct SCase {
    const char* name;
    std::function<void(PanelRequestsTest&)> set;
    std::function<std::string(const SPanelSettings&)> build;
    std::string expected;
  };
  // The empty id list asks for the current selection: the expected text then has ProcessSelection
  // and ProcessAllIfNoneSelected and no IDs entry.
  const auto unfold = [](const SPanelSettings& s) { return EchoOf(MakeUnfoldParams(s, {})); };
  const auto pack = [](const SPanelSettings& s) { return EchoOf(MakePackParams(s, false)); };
  const auto seams = [](const SPanelSettings& s) { return EchoOf(MakeAutoSeamsSelectParams(s)); };
  const SCase cases[] = {
      {"unfold at the defaults, edge mode", [](PanelRequestsTest& t) { t.SetElementMode(1); },
       unfold,
       R"({PrimType="Edge", MinAngle=1e-05, Mix=1, Iterations=1, PreIterations=5, )"
       R"(StopIfOutOFDomain=false, RoomSpace=0, PinMapName="Pin", ProcessNonFlats=true, )"
       R"(ProcessSelection=true, ProcessAllIfNoneSelected=true, ProcessJustCut=true})"},
      {"unfold of two islands with the guards and holes filled",
       [](PanelRequestsTest& t) {
         // Each of these three settings adds one key at the end of the request:
         // BorderIntersections, TriangleFlips and FillHole. At the defaults the keys are absent,
         // not written as false.
         t.prefs.Add("TriangleFlipsOn", NewVal(true));
         t.prefs.Add("BorderIntersectionsOn", NewVal(true));
         t.vars.Add("Unwrap.FillHoles", NewVal(true));
       },
       [](const SPanelSettings& s) {
         // Explicit ids are echoed as IDs={ 4, 2}, in the order given and unsorted, and they take
         // the place of the ProcessSelection group of flags.
         return EchoOf(MakeUnfoldParams(s, {4, 2}));
       },
       R"({PrimType="Island", MinAngle=1e-05, Mix=1, Iterations=1, PreIterations=5, )"
       R"(StopIfOutOFDomain=false, RoomSpace=0, PinMapName="Pin", IDs={ 4, 2}, )"
       R"(BorderIntersections=true, TriangleFlips=true, FillHole=true})"},
      {"optimise the selection, island mode", [](PanelRequestsTest& t) { t.SetElementMode(3); },
       [](const SPanelSettings& s) { return EchoOf(MakeOptimizeParams(s, {})); },
       R"({PrimType="Island", Iterations=1, Mix=1, AngleDistanceMix=1, RoomSpace=0, )"
       R"(MinAngle=1e-05, KeepMetric=true, ProcessSelection=true, )"
       R"(ProcessAllIfNoneSelected=true, PinMapName="Pin"})"},
      {"pack at the defaults", [](PanelRequestsTest&) {}, pack,
       R"({ProcessTileSelection=false, RecursionDepth=1, RootGroup="RootGroup", )"
       R"(Scaling={Mode=2}, Rotate={}, Translate=true, LayoutScalingMode=2})"},
      {"pack of the selected tiles at a typed density",
       [](PanelRequestsTest& t) {
         // Scaling mode 6 is the case that carries the typed density: 512.0 comes out as
         // SpecifiedScale=512, and LayoutScalingMode drops from the default's 2 to 0.
         t.prefs.Add("PackOptions.__ScalingMode", NewVal(6));
         t.vars.Add("PackingTexelDensity", NewVal(512.0));
         t.selection.tiles = true;
       },
       pack,
       R"({ProcessTileSelection=true, RecursionDepth=1, RootGroup="RootGroup", )"
       R"(Scaling={Mode=6, SpecifiedScale=512}, Rotate={}, Translate=true, )"
       R"(LayoutScalingMode=0})"},
      {"pack that only translates the active islands",
       [](PanelRequestsTest& t) { t.selection.islands = true; },
       [](const SPanelSettings& s) { return EchoOf(MakePackParams(s, true)); },
       R"({ProcessTileSelection=false, RecursionDepth=1, RootGroup="RootGroup", )"
       R"(Scaling={Mode=0}, Rotate={Mode=0}, Translate=true, LayoutScalingMode=0, )"
       R"(ProcessIslandSelection=true})"},
      {"even distribution of a selected group",
       [](PanelRequestsTest& t) { t.selection.groups = true; },
       [](const SPanelSettings& s) { return EchoOf(MakeDistributeRequests(s.selection).evenly); },
       R"({Mode="DistributeInTilesEvenly", MergingPolicy=8322, UseTileLocks=true, )"
       R"(UseIslandLocks=true, UseIslandSelection=true, GroupPaths={ "RootGroup" }})"},
      {"Full AUTO's seams at the panel's defaults", [](PanelRequestsTest&) {}, seams,
       R"({PrimType="Edge", Select=true, ResetBefore=true, WorkingSetPrimType="Island", )"
       R"(ProtectMapName="Protect", FilterIslandVisible=true, Auto={Skeleton={}, )"
       R"(Open=true, HandleCutter=true}})"},
      {"Mosaic with Stretch Control in island mode",
       [](PanelRequestsTest& t) {
         // Tool 1 replaces the default Skeleton entry with QuasiDevelopable. With Bijectiver on,
         // the request also gains StretchLimiter, SkeletonUnoverlap and the numeric limits that
         // follow them.
         t.vars.Add("AutoSelect.MasterTool", NewVal(1));
         t.vars.Add("AutoSelect.Bijectiver", NewVal(true));
         t.SetElementMode(3);
       },
       seams,
       R"({PrimType="Edge", Select=true, ResetBefore=true, WorkingSetPrimType="Island", )"
       R"(ProtectMapName="Protect", FilterIslandVisible=true, FilterIslandSelected=true, )"
       R"(Auto={QuasiDevelopable={Developability=0.5, IslandPolyNBMin=2, FitCones=false, )"
       R"(Straighten=true}, HandleCutter=true, StretchLimiter=true, )"
       R"(SkeletonUnoverlap={SegLevel=1, FromRoot=true, Smooth=2}, FlatteningMode=0, )"
       R"(SQS=0.0357143, SQP=0.5, AQS=0.000178571, AQP=0.5}})"},
      {"Stretch Control's unfold carries the flip and outline guards",
       [](PanelRequestsTest& t) { t.vars.Add("AutoSelect.Bijectiver", NewVal(true)); },
       [](const SPanelSettings& s) { return EchoOf(MakeAutoSeamsUnfoldParams(s)); },
       R"({PrimType="Edge", MinAngle=1e-05, Mix=1, Iterations=1, PreIterations=5, )"
       R"(StopIfOutOFDomain=false, RoomSpace=0, PinMapName="Pin", ProcessNonFlats=true, )"
       R"(ProcessSelection=true, ProcessAllIfNoneSelected=true, ProcessJustCut=true, )"
       R"(TriangleFlips=true, BorderIntersections=true})"},
      {"Box projects the islands it cut",
       [](PanelRequestsTest& t) {
         t.vars.Add("AutoSelect.MasterTool", NewVal(3));
         t.SetElementMode(1);
       },
       [](const SPanelSettings& s) {
         // The method's name is put before the parameters, so one string checks both the choice,
         // Box for tool 3, and the Geometrical="ProjectBox" derived from it.
         return GetAutoSeamsFlatteningMethod(s) + " " +
                EchoOf(MakeAutoSeamsProjectionParams(s, GetAutoSeamsFlatteningMethod(s)));
       },
       R"(Box {PrimType="Edge", Geometrical="ProjectBox"})"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's members, so all four are put back first. Otherwise
    // TriangleFlipsOn from the second case would add a key to the later unfold requests.
    prefs = CAppPrefs();
    vars.BuildDefaults();
    editMode = CEditMode();
    selection = {};
    c.set(*this);
    EXPECT_EQ(c.build(Settings()), c.expected);
  }
}

TEST_F(PanelRequestsTest, SettingsTheBuildersCannotUseStopThemBeforeARequestIsMade) {
  vars.Add("AutoSelect.Bijectiver", NewVal(true));
  // With Bijectiver on, the flattening mode is used by the seams request, so a name that is no
  // known mode has to throw. The projection builder gets the same name directly.
  vars.Add("AutoSelect.FlatteningMode", NewVal("Sideways"));
  EXPECT_THROW(MakeAutoSeamsSelectParams(Settings()), NTZR::CEx);
  EXPECT_THROW(MakeAutoSeamsProjectionParams(Settings(), "Sideways"), NTZR::CEx);
  SetElementMode(7);
  EXPECT_THROW(MakeUnfoldParams(Settings(), {}), NTZR::CEx);
  // A string where the iteration count is read must surface as CExBadType. The element mode is
  // still 7 here, but this call passes an explicit id.
  prefs.Add("UnfoldIte", NewVal("many"));
  EXPECT_THROW(MakeUnfoldParams(Settings(), {1}), CVal::CExBadType);
}

}  // namespace
