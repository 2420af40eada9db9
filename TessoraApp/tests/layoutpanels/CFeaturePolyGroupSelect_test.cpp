/*
 * Loads a four-quad OBJ with known objects, groups, materials and smoothing groups into a test
 * application and drives the dialog that lists them. Each test chooses list entries by position,
 * sends a button click, feature press or double click, then compares the requests issued, the
 * message boxes raised and the resulting mesh. Requests and boxes are recorded by the application
 * object, so the helpers clear them before an action and collect pending results after it. The
 * quads are the common reference: each is one polygon and one island, and expected values are
 * derived from the table above FileDataOBJ.
 */
#include "layoutpanels/CFeaturePolyGroupSelect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/listbox.h>

#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "shell/CApp.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/valuedescription.h"

namespace {

namespace fs = std::filesystem;
using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NValueTest::Table;
using Panel = CFeaturePolyGroupSelect;
using Box = std::pair<std::string, std::string>;

// Quads apart in 3D and UV, one island each, with the file data of their
// lines:
//   quad 0  object Body  group Left   material Red   smoothing off (0)
//   quad 1  object Head  group Left   material Red   smoothing 3
//   quad 2  object Head  group Left   material Blue  smoothing 3
//   quad 3  object Tail  group Right  material Blue  smoothing 7
// The reader lists a default object and material first.
std::string FileDataOBJ() {
  // Quads are one unit wide and start every 2 units, so they never touch. In UV each is 0.15 wide
  // at a step of 0.19, which leaves a gap of 0.04, and the last one ends at 0.05 + 0.57 + 0.15 =
  // 0.77, inside the unit square. Touching quads could merge into one island and break the
  // one-island-per-quad rule.
  std::ostringstream obj;
  for (int q = 0; q < 4; ++q) {
    const double x = 2.0 * q;
    obj << "v " << x << " 0 0\nv " << x + 1 << " 0 0\nv " << x + 1 << " 1 0\nv " << x << " 1 0\n";
    const double u = 0.05 + 0.19 * q;
    obj << "vt " << u << " 0.1\nvt " << u + 0.15 << " 0.1\nvt " << u + 0.15 << " 0.25\nvt " << u
        << " 0.25\n";
  }
  // OBJ indices count from 1 and run over the whole file, so quad 2 starts at 4 * 2 + 1 = 9 and
  // writes 9/9 10/10 11/11 12/12. Position and UV share an index because both are written four per
  // quad.
  const auto face = [&](int q) {
    const int b = 4 * q + 1;
    obj << "f " << b << "/" << b << " " << b + 1 << "/" << b + 1 << " " << b + 2 << "/" << b + 2
        << " " << b + 3 << "/" << b + 3 << "\n";
  };
  // An OBJ statement stays in force until the next one of its kind. Only the changes are written:
  // quad 1 inherits group Left and material Red, quad 2 inherits object Head and smoothing 3.
  // Moving a face call changes which data the quad gets.
  obj << "o Body\ng Left\nusemtl Red\ns off\n";
  face(0);
  obj << "o Head\ns 3\n";
  face(1);
  obj << "usemtl Blue\n";
  face(2);
  obj << "o Tail\ng Right\ns 7\n";
  face(3);
  return obj.str();
}

// The dialog of the program's registry, built over a frame and shown, on the
// file-data fixture read with its groups.
class CFeaturePolyGroupSelectTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  // A skip in the base SetUp returns only from that function, so it has to be tested here before
  // anything touches the world. The dialog is built before the mesh is loaded, so its lists are
  // filled by the updates that follow the import.
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    frame = new wxFrame(nullptr, wxID_ANY, "File data test");
    Dialog().BuildUI(frame, Panel::FEATURE_ID, 3, wxDefaultSize, "File data");
    world->SetVar("Vars.UI.Display.DialogPolygroupSelectionShown", NewVal(true));
    Load();
    world->SetElementMode(kPolygonMode);
  }
  // The path stays empty when SetUp stopped before Load, and then there is nothing to delete.
  void TearDown() override {
    CPanelWorldTest::TearDown();
    if (!file.empty()) fs::remove(file);
  }

  Panel& Dialog() { return dynamic_cast<Panel&>(*world->App().GetFeatureToSet(Panel::FEATURE_ID)); }
  wxListBox& List(Panel::EList list) { return *Dialog().GetList(list); }
  // The process id in the file name keeps test processes that run at the same time from
  // overwriting each other's fixture.
  void Load() {
    file = fs::temp_directory_path() / ("tessora-filedata-" + std::to_string(::getpid()) + ".obj");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the import reads it.
    std::ofstream(file) << FileDataOBJ();
    CVal import(CVal::TYPE_TABLE);
    import.Add("File.Path", NewVal(file.string()));
    import.Add("File.XYZUVW", NewVal(true));
    import.Add("File.ImportGroups", NewVal(true));
    world->World().RunCommand(2, import);
    // IslandOfQuad and the expected sets in the tests rest on four separate islands, so a wrong
    // import is reported here and not as a puzzling mismatch later.
    ASSERT_EQ(world->Mesh().GetIslandsNB(), 4u);
  }
  std::vector<std::string> Entries(Panel::EList list) {
    std::vector<std::string> entries;
    for (unsigned i = 0; i < List(list).GetCount(); ++i) {
      entries.push_back(List(list).GetString(i).utf8_string());
    }
    return entries;
  }
  // Entries are positions in the list, not names. The old choice is dropped first, so an empty
  // list leaves nothing chosen.
  void Choose(Panel::EList list, std::initializer_list<int> entries) {
    List(list).DeselectAll();
    for (const int entry : entries) List(list).SetSelection(entry);
  }
  // A plain button of the dialog or a feature's, as the window sends it.
  void Click(int id) {
    // Clearing first means index 0 of the issued requests is the first one this click caused,
    // whatever ran before it in the test.
    Reset();
    wxCommandEvent click(wxEVT_BUTTON, id);
    Dialog().OnCommandEvent(click);
    Collect();
  }
  // The event goes through the list box's own handler with the list as its event object, so the
  // binding between list and dialog is tested too.
  void DoubleClick(Panel::EList list) {
    Reset();
    wxCommandEvent click(wxEVT_LISTBOX_DCLICK, List(list).GetId());
    click.SetEventObject(&List(list));
    List(list).GetEventHandler()->ProcessEvent(click);
    Collect();
  }
  // Boxes() then holds just the messages of this press, which lets a test press several times and
  // count the boxes each time.
  void Press(int id) {
    world->App().boxes.clear();
    world->Press(Panel::FEATURE_ID, id);
  }
  void Reset() {
    world->App().issued.clear();
    world->App().boxes.clear();
  }
  void Collect() {
    world->World().CollectUntilReady();
    world->World().RunQueuedCalls();
  }
  const std::vector<Box>& Boxes() { return world->App().boxes; }
  // at() throws when fewer requests were issued than expected, so a missing request fails the test
  // and does not read past the end.
  const CVal& Parameters(std::size_t i) { return *world->App().issued.at(i).parameters; }
  int UndoPosition() { return world->App().GetLib().GetUndoPosition(); }
  // The islands whose triangles are selected.
  std::set<int> IslandsWithSelectedTriangles() {
    std::set<int> islands;
    const NTZR::CMultiMeshUV& mesh = world->Mesh();
    // One selected triangle is enough to count its island, and the set absorbs the other triangles
    // of the same quad.
    for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
      if (mesh.GetTri(t).HasProperty(NTZR::CTriUV::PROPERTY_SELECTED)) {
        islands.insert(mesh.GetTriGlobIDToDoubleSubID()[t].IslandID);
      }
    }
    return islands;
  }
  // The island holding quad q (one polygon each).
  int IslandOfQuad(int q) { return world->Mesh().GetPolyGlobIDToDoubleSubID()[q].IslandID; }
  // A single row, so two columns give Tile_0_0 and Tile_1_0, the names used by the tests.
  void MakeTiles(int columns) {
    world->World().RunCommand(TZRID_CMD_ISLAND_GROUPS,
                              *Table({{"Mode", NewVal("SetMultiTileLayout")},
                                      {"TileColumns", NewVal(columns)},
                                      {"TileRows", NewVal(1)}}));
  }

  fs::path file;
};

TEST_F(CFeaturePolyGroupSelectTest, TheListsShowTheFileData) {
  EXPECT_EQ(Entries(Panel::OBJECTS),
            (std::vector<std::string>{"DefaultObject", "Body", "Head", "Tail"}));
  // Blue comes before Red although the file uses Red first, so positions in this list are not file
  // order. The tests below count on DefaultMat = 0, Blue = 1, Red = 2.
  EXPECT_EQ(Entries(Panel::MATERIALS), (std::vector<std::string>{"DefaultMat", "Blue", "Red"}));
  EXPECT_EQ(Entries(Panel::GROUPS), (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(Entries(Panel::SMOOTHING_GROUPS), (std::vector<std::string>{"0", "3", "7"}));
  EXPECT_TRUE(Dialog().GetFrame()->IsShown()) << "shown by its value";
  EXPECT_EQ(dynamic_cast<wxFrame&>(*Dialog().GetFrame()).GetTitle(), "File data");
}

TEST_F(CFeaturePolyGroupSelectTest, PointModeOnlyWarns) {
  world->SetElementMode(kPointMode);
  // An entry is chosen so that the warning can only come from the element mode, not from an empty
  // choice.
  Choose(Panel::MATERIALS, {0});
  const Box warning{"Group Selection works only in edge, polygon or island selection mode.",
                    "Warning"};
  Click(Panel::kSelectButtons[Panel::MATERIALS]);
  EXPECT_EQ(Boxes(), std::vector<Box>{warning});
  DoubleClick(Panel::MATERIALS);
  EXPECT_EQ(Boxes(), std::vector<Box>{warning});
  Press(TZRID_FILE_DATA_SELECT_MATERIALS_TO_TILES_UI);
  EXPECT_EQ(Boxes(), std::vector<Box>{warning});
  EXPECT_TRUE(world->App().issued.empty());
}

TEST_F(CFeaturePolyGroupSelectTest, SelectReplacesTheSelectionAndAppendAddsToIt) {
  // Entry 1 is Blue, the material of quads 2 and 3.
  Choose(Panel::MATERIALS, {1});
  Click(Panel::kSelectButtons[Panel::MATERIALS]);
  ASSERT_EQ(world->App().issued.size(), 1u);
  EXPECT_EQ(world->App().issued[0].id, TZRID_CMD_SELECT);
  EXPECT_EQ(NTZR::NValueTest::Describe(Parameters(0)),
            R"({PrimType="Triangle", ResetBefore=true, Select=true, Materials=strings})");
  EXPECT_EQ(Parameters(0).GetStringsByPath("Materials"), std::vector<std::string>{"Blue"});
  EXPECT_EQ(IslandsWithSelectedTriangles(), (std::set<int>{IslandOfQuad(2), IslandOfQuad(3)}));

  // Entry 0 is smoothing group 0, held by quad 0 alone. Appending it to the Blue selection gives
  // quads 0, 2 and 3.
  Choose(Panel::SMOOTHING_GROUPS, {0});
  Click(Panel::kAppendButtons[Panel::SMOOTHING_GROUPS]);
  // Appending leaves the key out altogether; it is not sent as false.
  EXPECT_FALSE(Parameters(0).Exists("ResetBefore"));
  EXPECT_EQ(Parameters(0).GetIntsByPath("SmoothingGroups"), std::vector<int>{0});
  EXPECT_EQ(IslandsWithSelectedTriangles(),
            (std::set<int>{IslandOfQuad(0), IslandOfQuad(2), IslandOfQuad(3)}));

  // A double click selects afresh; the lists keep their entry order.
  world->SetElementMode(kIslandMode);
  Choose(Panel::GROUPS, {1, 0});
  DoubleClick(Panel::GROUPS);
  EXPECT_TRUE(Parameters(0).GetBoolByPath("ResetBefore"));
  // The primitive type follows the element mode: polygon mode sent "Triangle" above, island mode
  // sends "Island".
  EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), "Island");
  EXPECT_EQ(Parameters(0).GetStringsByPath("PolyGroups"),
            (std::vector<std::string>{"Left", "Right"}));
  Choose(Panel::OBJECTS, {});
  Click(Panel::kSelectButtons[Panel::OBJECTS]);
  EXPECT_TRUE(Parameters(0).GetStringsByPath("Objects").empty()) << "still sent, with none";
}

// Unlike point mode, a running script makes the dialog drop the action silently, with neither a
// request nor a warning.
TEST_F(CFeaturePolyGroupSelectTest, NothingIsSentWhileAScriptRuns) {
  Choose(Panel::MATERIALS, {0});
  world->App().SetScriptRunning(true);
  Click(Panel::kSelectButtons[Panel::MATERIALS]);
  DoubleClick(Panel::MATERIALS);
  world->App().SetScriptRunning(false);
  EXPECT_TRUE(world->App().issued.empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CFeaturePolyGroupSelectTest, TooFewAvailableTilesAskForMoreAndChangeNothing) {
  MakeTiles(2);
  ASSERT_EQ(Entries(Panel::OBJECTS).size(), 4u);
  // Four sets against two tiles leave 4 - 2 = 2 to add, the number in the message.
  Choose(Panel::OBJECTS, {0, 1, 2, 3});
  const int before = UndoPosition();
  Press(TZRID_FILE_DATA_SELECT_OBJECTS_TO_TILES_UI);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"Not enough available tiles (selected and not locked) for "
                                        "the number of set to distribute.\n Please add 2 tiles.",
                                        "Not enough destination tiles"}}));
  EXPECT_TRUE(world->IssuedIds().empty());
  // The tile count is checked before the first transfer, so no combined step is left open and the
  // undo position cannot move.
  EXPECT_FALSE(world->App().IsComboPending());
  EXPECT_EQ(UndoPosition(), before);

  // A selected tile, even a locked one, is the only one used.
  world->SetVar("Lib.Mesh.RootGroup.Children.Tile_1_0.TopoStable.Selected", NewVal(true));
  world->SetVar("Lib.Mesh.RootGroup.Children.Tile_1_0.TopoStable.Pack.Locked", NewVal(true));
  Choose(Panel::MATERIALS, {0, 1});
  Press(TZRID_FILE_DATA_SELECT_MATERIALS_TO_TILES_UI);
  // Two sets with one tile counted as available: 2 - 1 = 1 to add.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].first.find("Please add 1 tiles."), std::string::npos);
}

TEST_F(CFeaturePolyGroupSelectTest, InTilesMovesEachSetToATileAndPacksInOneRequest) {
  MakeTiles(2);
  // Entries 1 and 2 are smoothing groups 3 and 7. Group 3 covers quads 1 and 2 and goes to the
  // first tile; group 7 covers quad 3 and goes to the second.
  Choose(Panel::SMOOTHING_GROUPS, {1, 2});
  const int before = UndoPosition();
  Press(TZRID_FILE_DATA_SELECT_FILE_SMOOTHING_GROUPS_TO_TILES_UI);
  ASSERT_EQ(world->IssuedIds(),
            (std::vector<int>{TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_PACK}));
  EXPECT_TRUE(world->Errors().empty());
  const struct {
    std::vector<int> islands;
    const char* tile;
  } transfers[] = {{{IslandOfQuad(1), IslandOfQuad(2)}, "Tile_0_0"},
                   {{IslandOfQuad(3)}, "Tile_1_0"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(transfers[i].tile);
    // The transfers are posted as combining and the pack that ends the run carries no flag, which
    // is how three requests make one undo step.
    EXPECT_EQ(world->App().issued[i].postFlags, CApp::POST_COMBINE);
    EXPECT_EQ(Parameters(i).GetStringByPath("Mode"), "DefineGroup");
    std::vector<int> islands = transfers[i].islands;
    // Island ids need not follow quad order, so the expected ids are sorted. The request's list is
    // compared as it stands and must therefore already be ascending.
    std::sort(islands.begin(), islands.end());
    EXPECT_EQ(Parameters(i).GetIntsByPath("IslandIDs"), islands);
    EXPECT_EQ(Parameters(i).GetStringByPath("GroupPath"),
              std::string("RootGroup.Children.") + transfers[i].tile);
    EXPECT_TRUE(Parameters(i).GetBoolByPath("IDsTransfer"));
    EXPECT_TRUE(Parameters(i).GetBoolByPath("AutoDelete"));
    std::vector<int> held = world->Mesh().GetIntsByPath(std::string("RootGroup.Children.") +
                                                        transfers[i].tile + ".IslandIDs");
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, islands) << "the tile holds the set's islands";
  }
  const CVal& pack = Parameters(2);
  EXPECT_EQ(world->App().issued[2].postFlags, 0u);
  EXPECT_EQ(pack.GetIntByPath("LayoutScalingMode"), 2);
  EXPECT_EQ(pack.GetIntByPath("Rotate.Mode"), 0);
  EXPECT_EQ(pack.GetIntByPath("Scaling.Mode"), 0);
  EXPECT_TRUE(pack.GetBoolByPath("Translate"));
  EXPECT_FALSE(pack.IsEnabled("ProcessTileSelection"));
  EXPECT_FALSE(pack.IsEnabled("ProcessIslandSelection"));
  EXPECT_EQ(UndoPosition(), before + 1) << "one undo step";

  // With no entry chosen only the pack runs.
  Choose(Panel::OBJECTS, {});
  Press(TZRID_FILE_DATA_SELECT_OBJECTS_TO_TILES_UI);
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_PACK});
}

TEST_F(CFeaturePolyGroupSelectTest, InNewGroupsTakesTheFirstFreeNames) {
  // Both groups are made from quad 0's island and AutoDelete is not asked for, so G0 still
  // occupies its name after G2 is made. The free names are then G1 and G3, which shows that the
  // search fills gaps and skips taken names.
  for (const char* name : {"G0", "G2"}) {
    world->World().RunCommand(
        TZRID_CMD_ISLAND_GROUPS,
        *Table({{"GroupPath", NewVal(std::string("RootGroup.Children.") + name)},
                {"IslandIDs", NewVal(std::vector<int>{IslandOfQuad(0)})},
                {"IDsTransfer", NewVal(true)}}));
  }
  ASSERT_TRUE(world->Mesh().Exists("RootGroup.Children.G2"));
  Choose(Panel::MATERIALS, {1, 2});
  const int before = UndoPosition();
  Press(TZRID_FILE_DATA_SELECT_MATERIALS_TO_GROUPS_UI);
  ASSERT_EQ(world->IssuedIds(),
            (std::vector<int>{TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_ISLAND_GROUPS}));
  EXPECT_EQ(Parameters(0).GetStringByPath("GroupPath"), "RootGroup.Children.G1");
  EXPECT_EQ(Parameters(1).GetStringByPath("GroupPath"), "RootGroup.Children.G3");
  // The second set is Red, held by quads 0 and 1, hence two islands.
  EXPECT_EQ(Parameters(1).GetIntsByPath("IslandIDs").size(), 2u);
  EXPECT_TRUE(world->Mesh().Exists("RootGroup.Children.G3"));
  EXPECT_EQ(UndoPosition(), before + 1) << "all new groups, one undo step";
  EXPECT_TRUE(world->Errors().empty());

  Choose(Panel::MATERIALS, {});
  Press(TZRID_FILE_DATA_SELECT_MATERIALS_TO_GROUPS_UI);
  EXPECT_TRUE(world->IssuedIds().empty()) << "no entry, no group";
}

TEST_F(CFeaturePolyGroupSelectTest, FileDataOutOfRangeIsSkipped) {
  // The arrays are replaced on the mesh itself, while the object names read from the file stay, so
  // index 9 lies past the four names.
  NTZR::CMultiMeshUV& mesh = world->Mesh();
  // Shorter than the polygon count, and an id past the names.
  mesh.Add("ObjectsPolyIDs", NewVal(std::vector<int>{2, 9}));
  mesh.Add("MaterialsPolyIDs", NewVal(std::vector<int>{}));
  mesh.Add("SmoothingGroupsPolyIDs", NewVal(std::vector<int>{5, 5, -4}));
  CRef groups = NTZR::NewValOfType(CVal::TYPE_TABLE);
  // Of these ids only 1 is a polygon of the mesh; -3 and 99999 have to be dropped without an
  // out-of-bounds read.
  groups->Add("Wild", NewVal(std::vector<int>{-3, 1, 99999}));
  groups->Add("Text", NewVal("not polygons"));
  mesh.Add("PolyGroups", groups);

  using Sets = std::vector<std::set<int>>;
  // Polygon 1's id names no entry, polygons 2 and 3 have none.
  EXPECT_EQ(Panel::FindIslandSets(mesh, Panel::OBJECTS, {0, 1, 2, 3}),
            (Sets{{}, {}, {IslandOfQuad(0)}, {}}));
  // With no ids at all the answer is still one empty set, since the result has one set for each
  // index asked for, in the same order.
  EXPECT_EQ(Panel::FindIslandSets(mesh, Panel::MATERIALS, {0}), Sets{{}});
  // Entries are the distinct values in numeric order, negative ones included: 5, 5, -4 becomes -4,
  // 5.
  EXPECT_EQ(Panel::ListEntries(mesh, Panel::SMOOTHING_GROUPS),
            (std::vector<std::string>{"-4", "5"}));
  // Index 0 is -4, on polygon 2; index 1 is 5, on polygons 0 and 1; index 7 is past the list and
  // gives an empty set.
  EXPECT_EQ(Panel::FindIslandSets(mesh, Panel::SMOOTHING_GROUPS, {0, 1, 7}),
            (Sets{{IslandOfQuad(2)}, {IslandOfQuad(0), IslandOfQuad(1)}, {}}));
  // Wild keeps polygon 1, Text is no list of ids and gives an empty set, and index 5 names no
  // group.
  EXPECT_EQ(Panel::FindIslandSets(mesh, Panel::GROUPS, {0, 1, 5}),
            (Sets{{IslandOfQuad(1)}, {}, {}}));
  // And the lists refresh from the same data.
  world->App().UpdateDataRecursive(NTZR::NewValOfType(CVal::TYPE_TABLE));
  // Groups appear in the order they were added, not sorted, and one with unusable content is still
  // listed.
  EXPECT_EQ(Entries(Panel::GROUPS), (std::vector<std::string>{"Wild", "Text"}));
}

TEST_F(CFeaturePolyGroupSelectTest, ClosingOnlyClearsTheShownValue) {
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, Dialog().GetFrame()->GetId());
  close.SetEventObject(Dialog().GetFrame());
  // By default wxWidgets destroys a frame on this event. The dialog has to handle it itself,
  // because the same frame is needed for the next time it is shown.
  Dialog().GetFrame()->GetEventHandler()->ProcessEvent(close);
  Collect();
  EXPECT_FALSE(world->App().GetBoolByPath("Vars.UI.Display.DialogPolygroupSelectionShown"));
  // The frame's visibility is checked after this refresh, which brings the windows in line with
  // the cleared value.
  world->App().UpdateUIRecursive();
  ASSERT_NE(Dialog().GetFrame(), nullptr) << "never destroyed";
  EXPECT_FALSE(Dialog().GetFrame()->IsShown());
}

}  // namespace
