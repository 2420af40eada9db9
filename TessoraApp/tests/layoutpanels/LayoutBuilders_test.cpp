/*
 * Checks how preferences, selection and tile boxes become the parameters of pack and distribution
 * requests, and what those requests do when run. Most tests are tables of cases: a case puts
 * values into the application's tree, calls a builder and compares the result as text, so a
 * changed key, type or order shows up as a string difference. Where a case could leave state
 * behind, the loop starts a fresh application first. One test runs the whole chain of two
 * distributions and a pack, then undoes it in a single step.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layoutpanels/CFeatureLayout.h"
#include "layoutpanels/PackParams.h"
#include "panellogic/PackRequests.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "shell/LogEvents.h"
#include "support/appids.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "testsupport/islanduvs.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"
#include "testsupport/valuedescription.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NValueTest::Describe;
using NTZR::NValueTest::Table;
using NTZRAppTest::CAppWithWorker;

constexpr const char* kEvenly = "DistributeInTilesEvenly";

// The application's registry on the inline worker; echoed script lines are
// kept.
class LayoutBuildersTest : public testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before an application exists, so world stays null; the test body is
    // not run after it.
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    StartApp();
  }

  // A fresh application: the preferences, the document and the pending
  // combination start from their defaults.
  void StartApp() {
    // Destroys the old application before the next one is constructed. Assigning the new one
    // directly would build it while the old one was still alive.
    world.reset();
    echoes.clear();
    world = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::Inline);
    App().BuildFeatures();
    // The handler belongs to this application instance, so it has to be bound again after each
    // restart.
    App().Bind(EVT_LOG_ECHO, [this](wxCommandEvent& event) {
      echoes.push_back(std::string(event.GetString().utf8_str()));
    });
  }

  // The first star opens the unique_ptr, the second is the wrapper's own operator that gives the
  // application.
  CApp& App() { return **world; }
  NTZR::CMultiMeshUV& Mesh() { return App().GetLib().GetMesh(); }
  void Set(const std::string& path, const CRef& value) { world->SetValue(path, value); }
  void Run(int id, const CVal& parameters) { world->RunCommand(id, parameters); }

  // A failed ASSERT returns from this helper only. Callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
  void Load(const std::string& file) {
    world->ImportWithUVs(NTZRTest::MeshPath(file));
    ASSERT_GT(Mesh().GetIslandsNB(), 1u) << file;
  }
  // The root's tile grid: tiles "Tile_<u>_0".
  void MakeTiles(int columns) {
    // With columns = 2 and one row the root gets the children Tile_0_0 and Tile_1_0.
    Run(TZRID_CMD_ISLAND_GROUPS, *Table({{"Mode", NewVal("SetMultiTileLayout")},
                                         {"TileColumns", NewVal(columns)},
                                         {"TileRows", NewVal(1)}}));
  }
  // The path is relative to the mesh: "RootGroup" selects the root itself,
  // "RootGroup.Children.Tile_1_0" one of its tiles.
  void SelectGroup(const std::string& path) {
    Set("Lib.Mesh." + path + ".TopoStable.Selected", NewVal(true));
  }
  void Select(const char* primType, const std::vector<int>& ids) {
    Run(38, *Table({{"PrimType", NewVal(primType)},
                    {"IDs", NewVal(ids)},
                    {"List", NewVal(true)},
                    {"Select", NewVal(true)},
                    {"ResetBefore", NewVal(true)}}));
  }

  // The even distribution's table; the one by bounding box stays pending.
  CRef Distribute() {
    // Both requests come from one reading of the current selection. Running the first with true as
    // its last argument leaves a combination open, which the caller must expect: IsComboPending()
    // is true afterwards.
    const SDistributeRequests requests = MakeDistributeRequests(ReadLayoutSelection());
    App().RunCommand(TZRID_CMD_ISLAND_GROUPS, requests.byBox, true);
    // The requests are local to this function, so the caller gets its own copy of the table.
    return CRef(requests.evenly.Clone());
  }

  // The last script line echoed, without its line end.
  std::string LastEchoLine() {
    // Queued calls run first, so that an echo still waiting in the queue is in the list before its
    // last entry is read.
    world->RunQueuedCalls();
    if (echoes.empty()) return "";
    std::string line = echoes.back();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  std::unique_ptr<CAppWithWorker> world;
  std::vector<std::string> echoes;
};

// Builds one small table per value under the keys "0", "1" and so on: {0.5, 0.25} gives
// 0={Scale=0.5}, 1={Scale=0.25}. After two values "2" is the next free key, which a case below
// relies on.
CRef Doubles(std::initializer_list<double> values) {
  CRef table = Table();
  int key = 0;
  for (double value : values) table->Add(std::to_string(key++), Table({{"Scale", NewVal(value)}}));
  return table;
}

// Turns a table's values into the list GetCommonValue takes; the keys are dropped and the table's
// order is kept.
std::vector<CRef> Entries(const CRef& table) {
  std::vector<CRef> entries;
  for (const CRef& entry : table->GetTable()) entries.push_back(entry);
  return entries;
}

// Each build function runs after its case's settings are stored, so it reads them from the running
// application and not from the moment the case table was made.
TEST_F(LayoutBuildersTest, BuildersFromThePreferencesAndTheCommonValueRule) {
  const CRef noScale = Table();
  // The marker returned for differing values. The cast makes it a double like the scales it is
  // used with, and it prints as 3.40282e+38d.
  const CRef floatMarker = NewVal(static_cast<double>(FLT_MAX));
  struct SCase {
    const char* name;
    std::vector<std::pair<std::string, CRef>> settings;
    std::function<CRef()> build;
    std::string expected;
  };
  // How the expected texts vary: LayoutScalingMode is 2 with the default settings and with scaling
  // mode 4, and 0 when the fit is off, when the scaling mode is 1 or 6, or when only translation
  // is asked for. Recursion switches RecursionDepth from 1 to 1000. DisplayLevel is written for
  // level 3 but left out for 0, while SpecifiedScale appears with mode 6 even if the density is 0.
  // Translate only forces Mode=0 for both Scaling and Rotate.
  const SCase cases[] = {
      {"pack defaults (mask 4)",
       {},
       [] { return CRef(new NTZR::CTaskPackParams(CVal::FLAG_ADD_DEFAULT)); },
       R"({ProcessTileSelection=false, RecursionDepth=1, RootGroup="RootGroup", Scaling={}, )"
       R"(Rotate={}})"},
      {"display level 0 adds no DisplayLevel, the default fills the tile",
       {{"Prefs.Viewport.InteractiveDisplayLevel", NewVal(0)}},
       [] { return CRef(MakePackParams(ReadPackSettings(), false).Clone()); },
       R"({ProcessTileSelection=false, RecursionDepth=1, RootGroup="RootGroup", )"
       R"(Scaling={Mode=2}, Rotate={}, Translate=true, LayoutScalingMode=2})"},
      {"fit after pack off keeps the scale",
       {{"Prefs.PackOptions.__BestFit", NewVal(false)}},
       [] { return CRef(MakePackParams(ReadPackSettings(), false).Clone()); },
       R"({ProcessTileSelection=false, RecursionDepth=1, RootGroup="RootGroup", )"
       R"(Scaling={Mode=2}, Rotate={}, Translate=true, LayoutScalingMode=0})"},
      {"the 3D size is a scale the fit would undo",
       {{"Prefs.PackOptions.__ScalingMode", NewVal(1)}},
       [] { return CRef(MakePackParams(ReadPackSettings(), false).Clone()); },
       R"({ProcessTileSelection=false, RecursionDepth=1, RootGroup="RootGroup", )"
       R"(Scaling={Mode=1}, Rotate={}, Translate=true, LayoutScalingMode=0})"},
      {"display level, recursion and best fit",
       {{"Prefs.Viewport.InteractiveDisplayLevel", NewVal(3)},
        {"Prefs.PackOptions.__Recursive", NewVal(true)},
        {"Prefs.PackOptions.__BestFit", NewVal(true)}},
       [] { return CRef(MakePackParams(ReadPackSettings(), false).Clone()); },
       R"({ProcessTileSelection=false, RecursionDepth=1000, RootGroup="RootGroup", )"
       R"(Scaling={Mode=2}, Rotate={}, Translate=true, DisplayLevel=3, LayoutScalingMode=2})"},
      {"translate only ignores scaling mode 6",
       {{"Prefs.PackOptions.__ScalingMode", NewVal(6)}},
       [] { return CRef(MakePackParams(ReadPackSettings(), true).Clone()); },
       R"({ProcessTileSelection=false, RecursionDepth=1, RootGroup="RootGroup", )"
       R"(Scaling={Mode=0}, Rotate={Mode=0}, Translate=true, LayoutScalingMode=0})"},
      {"scaling mode 6 takes the texel density, 0 included",
       {{"Prefs.PackOptions.__ScalingMode", NewVal(6)}, {"Vars.PackingTexelDensity", NewVal(0.0)}},
       [] { return CRef(MakePackParams(ReadPackSettings(), false).Clone()); },
       R"({ProcessTileSelection=false, RecursionDepth=1, RootGroup="RootGroup", )"
       R"(Scaling={Mode=6, SpecifiedScale=0d}, Rotate={}, Translate=true, LayoutScalingMode=0})"},
      {"scaling mode 4 has no specified scale",
       {{"Prefs.PackOptions.__ScalingMode", NewVal(4)}},
       [] { return CRef(MakePackParams(ReadPackSettings(), false).Clone()); },
       R"({ProcessTileSelection=false, RecursionDepth=1, RootGroup="RootGroup", )"
       R"(Scaling={Mode=4}, Rotate={}, Translate=true, LayoutScalingMode=2})"},
      {"even distribution with the locks, nothing selected",
       {},
       [this] {
         // Must come first: the pending flag and the echo read below are effects of this call. The
         // echo shows the request by bounding box, as that one was run, while the even one is only
         // returned.
         const CRef returned = Distribute();
         return Table({{"Pending", NewVal(App().IsComboPending())},
                       {"Echo", NewVal(LastEchoLine())},
                       {"Returned", returned}});
       },
       R"x({Pending=true, Echo="TzrIslandGroups({Mode="DistributeInTilesByBBox", )x"
       R"x(MergingPolicy=8322})", )x"
       R"(Returned={Mode="DistributeInTilesEvenly", MergingPolicy=8322, UseTileLocks=true, )"
       R"(UseIslandLocks=true}})"},
      {"common value of an empty list is the fallback",
       {},
       [&] { return CFeatureLayout::GetCommonValue("Scale", {}, floatMarker, NewVal(0.125)); },
       "0.125d"},
      {"common value counts a missing key as the fallback",
       {},
       [&] {
         // Two tables hold 0.5 and the third has no "Scale". The missing one counts as the
         // fallback, also 0.5, so all three agree and the result is 0.5; by the same rule a
         // different fallback would give the marker.
         CRef tables = Doubles({0.5, 0.5});
         tables->Add("2", noScale);
         return CFeatureLayout::GetCommonValue("Scale", Entries(tables), floatMarker, NewVal(0.5));
       },
       "0.5d"},
      {"differing doubles give the marker",
       {},
       [&] {
         // 0.5 and 0.25 differ, so the marker comes back; the fallback plays no part because both
         // tables have the key.
         return CFeatureLayout::GetCommonValue("Scale", Entries(Doubles({0.5, 0.25})), floatMarker,
                                               NewVal(0.5));
       },
       "3.40282e+38d"},
      {"an int marker reads bools as ints",
       {},
       [] {
         // Both values are true, and the int marker makes the result the int 1, not the bool true.
         const std::vector<CRef> tables{Table({{"On", NewVal(true)}}),
                                        Table({{"On", NewVal(true)}})};
         return CFeatureLayout::GetCommonValue("On", tables, NewVal(-2), NewVal(0));
       },
       "1"},
      {"an int marker over true and false",
       {},
       [] {
         // Read as ints the values are 1 and 0. They differ, so the result is -2, a number that no
         // bool read as an int can give.
         const std::vector<CRef> tables{Table({{"On", NewVal(true)}}),
                                        Table({{"On", NewVal(false)}})};
         return CFeatureLayout::GetCommonValue("On", tables, NewVal(-2), NewVal(0));
       },
       "-2"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Restarting before the settings are stored keeps one case's preferences, and the combination
    // left open by Distribute(), out of the next case.
    StartApp();
    for (const auto& [path, value] : c.settings) Set(path, value);
    EXPECT_EQ(Describe(c.build()), c.expected);
  }
}

// The selection keys of a request: each key's value, "-" when absent.
std::string SelectionKeys(const CVal& params, std::initializer_list<const char*> keys) {
  // Writes the keys in the order given, separated by spaces, for example "UseTileSelection=-
  // UseIslandSelection=true GroupPaths=[RootGroup]".
  std::string text;
  for (const char* key : keys) {
    if (!text.empty()) text += " ";
    text += std::string(key) + "=";
    // Absent and false have to stay distinguishable: a request without a tile selection carries
    // ProcessTileSelection=false but leaves ProcessIslandSelection out.
    if (!params.Exists(key)) {
      text += "-";
    } else if (params.Get(key)->GetType() == CVal::TYPE_STRINGS) {
      // Each path gets its own brackets, so two paths would read [A][B] and an empty list shows
      // nothing after the equals sign.
      for (const std::string& path : params.Get(key)->GetStrings()) text += "[" + path + "]";
    } else {
      text += Describe(params.Get(key));
    }
  }
  return text;
}

// Selections are made through the same tree paths and commands as in the program, then read back
// three ways: the two flags of ReadLayoutSelection(), the pack parameters and the even
// distribution's table.
TEST_F(LayoutBuildersTest, SelectedTilesGroupsAndIslandsChooseWhatTheRequestsProcess) {
  TESSORA_REQUIRE_MESH_FOLDER();
  struct SCase {
    const char* name;
    std::function<void()> select;
    // Expected flags of ReadLayoutSelection(). Selected islands set neither of them, although they
    // do switch on the island selection in both requests.
    bool tiles;
    bool groups;
    std::string pack;
    std::string distribute;
  };
  // The rules behind the cases: a selected tile turns on the tile keys and is not listed in
  // GroupPaths; a selected group that is no tile turns on the island keys and is listed. Islands
  // count only in island mode, with the root as their group path. Edges have no effect here.
  const SCase cases[] = {
      {"nothing selected", [] {}, false, false,
       "ProcessTileSelection=false ProcessIslandSelection=-",
       "UseTileSelection=- UseIslandSelection=- GroupPaths=-"},
      {"the root, no tile", [this] { SelectGroup("RootGroup"); }, false, true,
       "ProcessTileSelection=false ProcessIslandSelection=true",
       "UseTileSelection=- UseIslandSelection=true GroupPaths=[RootGroup]"},
      {"a tile alone", [this] { SelectGroup("RootGroup.Children.Tile_1_0"); }, true, false,
       "ProcessTileSelection=true ProcessIslandSelection=-",
       "UseTileSelection=true UseIslandSelection=- GroupPaths=-"},
      {"a tile inside a selected island group",
       [this] {
         // With both selected, both kinds of keys are set, and GroupPaths still names the root
         // alone.
         SelectGroup("RootGroup");
         SelectGroup("RootGroup.Children.Tile_1_0");
       },
       true, true, "ProcessTileSelection=true ProcessIslandSelection=true",
       "UseTileSelection=true UseIslandSelection=true GroupPaths=[RootGroup]"},
      {"islands in island mode",
       [this] {
         Set("Vars.EditMode.ElementMode", NewVal(kIslandMode));
         Select("Island", {0, 2});
       },
       false, false, "ProcessTileSelection=false ProcessIslandSelection=true",
       "UseTileSelection=- UseIslandSelection=true GroupPaths=[RootGroup]"},
      {"selected islands outside island mode",
       [this] {
         // The islands are selected first and the mode is changed afterwards, so the case shows
         // that the mode at the time of reading decides.
         Select("Island", {0, 2});
         Set("Vars.EditMode.ElementMode", NewVal(kEdgeMode));
       },
       false, false, "ProcessTileSelection=false ProcessIslandSelection=-",
       "UseTileSelection=- UseIslandSelection=- GroupPaths=-"},
      {"edges in edge mode",
       [this] {
         Set("Vars.EditMode.ElementMode", NewVal(kEdgeMode));
         Select("Edge", {0, 1, 2});
       },
       false, false, "ProcessTileSelection=false ProcessIslandSelection=-",
       "UseTileSelection=- UseIslandSelection=- GroupPaths=-"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartApp();
    ASSERT_NO_FATAL_FAILURE(Load("suzanne_uv.obj"));
    MakeTiles(2);
    // Makes sure the tile the cases select by path is really there before any of them runs.
    ASSERT_TRUE(Mesh().Exists("RootGroup.Children.Tile_1_0"));
    c.select();
    EXPECT_EQ(ReadLayoutSelection().tiles, c.tiles);
    EXPECT_EQ(ReadLayoutSelection().groups, c.groups);
    EXPECT_EQ(SelectionKeys(MakePackParams(ReadPackSettings(), false),
                            {"ProcessTileSelection", "ProcessIslandSelection"}),
              c.pack);
    // Distribute() runs a command and opens a combination, so it comes after the checks that only
    // read.
    EXPECT_EQ(
        SelectionKeys(*Distribute(), {"UseTileSelection", "UseIslandSelection", "GroupPaths"}),
        c.distribute);
  }
}

// The islands each tile holds, by tile name.
std::map<std::string, std::vector<int>> TileIslands(const NTZR::CMultiMeshUV& mesh) {
  std::map<std::string, std::vector<int>> tiles;
  const NTZR::CTable& children = mesh.GetTableByPath("RootGroup.Children");
  for (auto it = children.begin(); it != children.end(); ++it) {
    tiles[std::string(it.Key())] = (*it)->GetIntsByPath("IslandIDs");
  }
  return tiles;
}

TEST_F(LayoutBuildersTest, DistributionAndPackRunAsOneUndoStep) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ASSERT_NO_FATAL_FAILURE(Load("suzanne_uv.obj"));
  MakeTiles(2);
  // The snapshots are taken after the tiles are made, so the undo at the end has to return to the
  // two-tile layout and not to the state before it.
  const std::vector<NTZR::CVector3> uvsBefore = NTZRTest::UVsOf(Mesh());
  const auto tilesBefore = TileIslands(Mesh());
  const int undoBefore = App().GetLib().GetUndoPosition();

  CRef distribute = Distribute();
  // Joins the combination that Distribute() opened with the request by bounding box; the flag true
  // keeps it open for the pack.
  App().RunCommand(TZRID_CMD_ISLAND_GROUPS, *distribute, true);
  // The last request of the combination. Once its result is collected nothing is pending, and all
  // three tasks form one undo step, named after them in the order they were sent.
  CCommandRequest pack = App().ExecuteCommand(
      TZRID_CMD_PACK, MakePackParams(ReadPackSettings(), false), true, 0, false);
  world->CollectUntilReady();
  // Checked before get(), which needs a valid result to wait on.
  ASSERT_TRUE(pack.workerResult.valid());
  // A failure in the worker would arrive as an "Error" entry in the result, so it has to be looked
  // for here.
  EXPECT_FALSE(pack.workerResult.get()->Exists("Error"));
  EXPECT_FALSE(App().IsComboPending());
  EXPECT_EQ(App().GetLib().GetUndoPosition(), undoBefore + 1);
  EXPECT_EQ(App().GetLib().GetUndoTaskName(), "IslandGroup, IslandGroup, Pack");
  // Evenly: both tiles receive islands, and every island is in one of them.
  const auto tilesAfter = TileIslands(Mesh());
  // Adds up the tiles' list lengths, to be compared with the mesh's island count.
  std::size_t placed = 0;
  for (const auto& [name, islands] : tilesAfter) {
    EXPECT_FALSE(islands.empty()) << name;
    placed += islands.size();
  }
  EXPECT_EQ(placed, Mesh().GetIslandsNB());
  EXPECT_NE(NTZRTest::UVsOf(Mesh()), uvsBefore);

  // One undo has to bring back both the tile membership and the exact UVs, which shows that no
  // part of the combination was recorded separately.
  Run(TZRID_CMD_UNDO, *NTZR::NewValOfType(CVal::TYPE_NONE));
  EXPECT_EQ(TileIslands(Mesh()), tilesBefore);
  EXPECT_EQ(NTZRTest::UVsOf(Mesh()), uvsBefore);
}

// The factor is the map resolution divided by the tile's width: 1024 / 1 = 1024 and 2048 / 2 =
// 1024. With real dimensions on it is 1, whatever the resolution and width. Each case sets all
// three inputs, so the application need not be restarted in between.
TEST_F(LayoutBuildersTest, DisplayFactorShowsUVLengthsAsTexturePixels) {
  struct SCase {
    const char* name;
    bool realDimensions;
    int mapResolution;
    double tileWidth;
    double expected;
  };
  const SCase cases[] = {
      {"real dimensions", true, 4096, 2.0, 1.0},
      {"unit tile", false, 1024, 1.0, 1024.0},
      {"a tile two units wide", false, 2048, 2.0, 1024.0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    Set("Prefs.UI.DisplayRealDim", NewVal(c.realDimensions));
    Set("Prefs.PackOptions.MapResolution", NewVal(c.mapResolution));
    // The box runs from 0 to tileWidth in the first axis and from 0 to 1 in the others, so only
    // the width changes between cases.
    Set("Lib.Mesh.RootGroup.TopoStable.Box",
        NewVal(NTZR::CBox3D(0.0, c.tileWidth, 0.0, 1.0, 0.0, 1.0)));
    EXPECT_EQ(GetPackDisplayFactor(123.0), c.expected);
  }
}

// Scripts may store anything in the preferences (here put in place of the
// declared value, as the set command would refuse it): a value of the wrong
// type stops the builder with the value tree's type error before it posts.
TEST_F(LayoutBuildersTest, AValueOfTheWrongTypeStopsTheBuilderBeforeAnythingIsPosted) {
  struct SCase {
    const char* name;
    std::vector<std::pair<std::string, CRef>> settings;
    std::function<void()> build;
  };
  const auto pack = [] { MakePackParams(ReadPackSettings(), false); };
  // Where a case has two settings, the first one makes the builder reach the second: the texel
  // density matters in scaling mode 6, the map resolution when real dimensions are off. The
  // wrongly typed value is therefore the last in its list.
  const SCase cases[] = {
      {"recursion as text", {{"Prefs.PackOptions.__Recursive", NewVal("yes")}}, pack},
      {"display level as a double",
       {{"Prefs.Viewport.InteractiveDisplayLevel", NewVal(2.5)}},
       [] { MakePackParams(ReadPackSettings(), true); }},
      {"best fit as an int", {{"Prefs.PackOptions.__BestFit", NewVal(1)}}, pack},
      {"scaling mode as text", {{"Prefs.PackOptions.__ScalingMode", NewVal("6")}}, pack},
      {"texel density as text",
       {{"Prefs.PackOptions.__ScalingMode", NewVal(6)}, {"Vars.PackingTexelDensity", NewVal("x")}},
       pack},
      {"map resolution as text",
       {{"Prefs.UI.DisplayRealDim", NewVal(false)},
        {"Prefs.PackOptions.MapResolution", NewVal("1024")}},
       [] { GetPackDisplayFactor(0.0); }},
      {"a group's tile flag as an int",
       {{"Lib.Mesh.RootGroup.IsTile", NewVal(1)}},
       [this] { Distribute(); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartApp();
    for (const auto& [path, value] : c.settings) App().Add(path, value);
    const int undoBefore = App().GetLib().GetUndoPosition();
    // Runs the builder and keeps the message of the type error; kNoException stands for a builder
    // that went through.
    const std::string message = NTZRTest::ThrownMessage<CVal::CExBadType>(c.build);
    EXPECT_NE(message, NTZRTest::kNoException);
    // The last segment of the last path, so "Prefs.PackOptions.__Recursive" gives "__Recursive".
    // The message has to name it, so that a script's author can find the bad value.
    const std::string key = c.settings.back().first.substr(c.settings.back().first.rfind('.') + 1);
    EXPECT_NE(message.find(key), std::string::npos) << message;
    // No open combination and an unchanged undo position together show that the error came before
    // any request. This matters for Distribute(), which would otherwise have run its first
    // request.
    EXPECT_FALSE(App().IsComboPending());
    EXPECT_EQ(App().GetLib().GetUndoPosition(), undoBefore);
  }
}
}  // namespace
