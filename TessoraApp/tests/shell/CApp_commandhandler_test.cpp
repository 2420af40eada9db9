/*
 * Drives the application's command handler without windows: a test sends a command event with an
 * interface id, then looks at the files written, the boxes and file questions recorded, the log
 * lines, or the document and preferences. Events go through the fixture's Send, which hands them
 * to OnCommandEvent, collects the worker's result and runs the queued calls, so the checks after
 * it see a finished command. The tests of results skip the events and pass hand-built trees to
 * OnDataChanged, after which they must run the queued calls themselves. Log lines gather in one
 * shared list for the length of a test, and the LastLoadedFile preference links loading with the
 * name the next save uses.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "edit/ctaskuvset.h"
#include "engine/editingparams.h"
#include "engine/ioparams.h"
#include "engine/packparams.h"
#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "shell/CLibWorker.h"
#include "shell/CTaskDataTreeChange.h"
#include "shell/LogEvents.h"
#include "support/appids.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/scriptedtask.h"
#include "testsupport/editdocuments.h"
#include "testsupport/meshfolder.h"
#include "testsupport/tempfoldertest.h"
#include "value/csymplane.h"

namespace {

namespace fs = std::filesystem;
using namespace NTZRAppTest::AppIds;
using NTZRAppTest::CAppWithWorker;
using NTZRAppTest::CBoxRecordingApp;
using CBox = std::pair<std::string, std::string>;

// The application's command handler on an application without windows: its
// commands and the interface ids of the toolbar and menus registered as the
// registry does, the worker inline or on its thread.
class CAppCommandHandlerTest : public NTZRTest::CTempFolderTest {
 protected:
  // GTEST_SKIP returns from SetUp, so without a display Build is never reached and world stays
  // null; gtest then leaves the test body out.
  void SetUp() override {
    NTZRTest::CTempFolderTest::SetUp();
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    Build(CAppWithWorker::EWorker::Inline);
  }

  // A test may call this again to swap the inline worker for one on a thread. The application is
  // then a new one, so documents, preferences and bindings set on the earlier one are gone, while
  // the collected lines stay.
  void Build(CAppWithWorker::EWorker worker) {
    // The old application has to go before the next is constructed. With the assignment below
    // alone, make_unique would build the second while the first was still alive.
    world.reset();
    world = std::make_unique<CAppWithWorker>(worker);
    world->AddCommand(TZRID_CMD_SAVE, "TZRID_CMD_SAVE", NTZR::CTaskExportParams::BuildSchema());
    world->AddCommand(TZRID_CMD_LOAD, "TZRID_CMD_LOAD", NTZR::CTaskImportParams::BuildSchema());
    world->AddCommand(TZRID_CMD_MOVE, "TZRID_CMD_MOVE", NTZR::CTaskMoveParams::BuildSchema());
    world->AddCommand(TZRID_CMD_SYMMETRY_SET, "TZRID_CMD_SYMMETRY_SET",
                      NTZR::CRef(new NTZR::CSymPlane(false, 0.01)));
    // Among these ids the tests send 44 for the load selector, 46 for the clipboard, 47 for a load
    // by path, and 50, 51 and 57 for entries of the recent list.
    for (int id = 44; id <= 57; ++id) AddInterfaceFeature(id, CFeature::TYPE_BUTTON);
    // 60 saves, 61 asks where to save, 62 writes a numbered version, 63 shows the mesh counts and
    // 141 writes the topology report.
    for (int id : {60, 61, 62, 63, 66, 141}) AddInterfaceFeature(id, CFeature::TYPE_BUTTON);
    // The keyboard moves lie in this range: 257 and 258 go one grid step right and left, 261 and
    // 262 a sub-step, 265 and 266 a whole tile.
    for (int id = 257; id <= 268; ++id) AddInterfaceFeature(id, CFeature::TYPE_BUTTON);
    // The symmetry switch, which takes its new state from the integer of the event.
    AddInterfaceFeature(407, CFeature::TYPE_TOGGLE);
    for (const wxEventTypeTag<wxCommandEvent>& type :
         {EVT_LOG_ECHO, EVT_LOG_DEBUG, EVT_LOG_INFO, EVT_LOG_WARNING, EVT_LOG_ERROR}) {
      // Each text is kept with its event type so that LinesOf can pick out one kind later. The
      // binding belongs to this application, which is why every Build makes it anew.
      App().Bind(type, [this](wxCommandEvent& event) {
        lines.emplace_back(event.GetEventType(), std::string(event.GetString().utf8_str()));
      });
    }
  }

  // Registers a bare feature holding no more than an id, a type and a made-up name. That is enough
  // for the handler to recognise the id; one that is not registered, such as 4242 below, ends in
  // an error line instead.
  void AddInterfaceFeature(int id, int type) {
    auto* feature = new CFeature();
    feature->m_id = id;
    feature->m_type = type;
    feature->m_idName = "TZRID_UI_" + std::to_string(id);
    App().AddChild(feature);
  }

  // The first star opens the unique_ptr and the second is CAppWithWorker's own operator, which
  // gives the application. It needs a world that Build has made.
  CBoxRecordingApp& App() { return **world; }
  CAppPrefs& Prefs() { return App().GetPrefs(); }

  // A command event as a menu item or button sends it, then the result
  // collected.
  void Send(int id, int integer = 0, const std::string& text = std::string()) {
    // The integer carries a toggle's state and the string a path; commands that use neither get 0
    // and an empty text.
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetInt(integer);
    event.SetString(wxString::FromUTF8(text));
    App().OnCommandEvent(event);
    // The result is collected before the queued calls run, so that calls queued while the result
    // is being handled, such as log lines and boxes, are also done when Send returns.
    world->CollectUntilReady();
    world->RunQueuedCalls();
  }

  // A copy of a shared mesh under the test folder, loaded as the document.
  std::string LoadCopyOf(const std::string& mesh, const std::string& name) {
    const std::string path = PathOf(name);
    // Without overwrite_existing, copy_file throws when the folder already holds a file of that
    // name.
    fs::copy_file(NTZRTest::MeshPath(mesh), path, fs::copy_options::overwrite_existing);
    // The shared meshes are read-only; their copies are the user's files.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    // 47 loads the path in the event's string. LastLoadedFile then holds this same text, so
    // callers can compare the returned path with it directly.
    Send(47, 0, path);
    return path;
  }

  // Keeps the order of arrival. The list is not emptied between commands, so a count covers the
  // whole test so far unless the test clears lines itself.
  std::vector<std::string> LinesOf(wxEventType type) const {
    std::vector<std::string> texts;
    for (const auto& [kind, text] : lines) {
      if (kind == type) texts.push_back(text);
    }
    return texts;
  }

  // Loads and exports both update this preference, and a plain save takes its target from it.
  // Tests therefore also write it directly to put the application in a given state.
  std::string LastLoaded() { return Prefs().GetStringByPath("LastLoadedFile"); }

  std::unique_ptr<CAppWithWorker> world;
  std::vector<std::pair<wxEventType, std::string>> lines;
};

// Follows one name through the saves. model.obj with the suffix _uv is written as model_uv.obj,
// and a second save keeps that name because the suffix is already there. The numbered save adds
// 001 to a name without digits at its end and otherwise counts them up at the same width, so
// model_007 gives model_008.
TEST_F(CAppCommandHandlerTest, SaveWritesTheSuffixedNameOnceAndNumberedVersions) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Prefs().GetStringRefByPath("FileSuffix") = "_uv";
  const std::string model = LoadCopyOf("suzanne_uv.obj", "model.obj");
  // The save commands need polygons: with an empty mesh they answer with a box and write nothing,
  // and the checks below would fail for the wrong reason.
  ASSERT_GT(App().GetLib().GetMesh().GetPolysNB(), 0u);
  EXPECT_EQ(LastLoaded(), model);

  Send(60);
  EXPECT_TRUE(fs::exists(PathOf("model_uv.obj")));
  EXPECT_EQ(LastLoaded(), PathOf("model_uv.obj")) << "the export reports the file it wrote";
  const auto firstWrite = fs::last_write_time(PathOf("model_uv.obj"));
  // The second save is recognised only by a changed write time. Without the pause both writes
  // could fall on the same timestamp of the file system.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Send(60);
  EXPECT_FALSE(fs::exists(PathOf("model_uv_uv.obj"))) << "the suffix is added once";
  EXPECT_NE(fs::last_write_time(PathOf("model_uv.obj")), firstWrite);

  // The numbering starts from model_uv.obj, the file the last export reported, and not from the
  // model.obj first loaded.
  Send(62);
  EXPECT_TRUE(fs::exists(PathOf("model_uv001.obj")));
  EXPECT_EQ(Prefs().GetStringsByPath("RecentPaths").front(), PathOf("model_uv001.obj"));

  Prefs().GetStringRefByPath("FileSuffix") = "";
  LoadCopyOf("suzanne_uv.obj", "model_007.obj");
  Send(62);
  EXPECT_TRUE(fs::exists(PathOf("model_008.obj")));
  EXPECT_TRUE(App().fileQuestions.empty()) << "a real file is saved without asking";
  // The text after the check is evaluated only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(App().boxes.empty()) << App().boxes.front().first;
}

// The three names fail for different reasons, yet each must lead to the same question as Save As.
// The mesh stays loaded throughout, so the save gets past its check for polygons and stops at the
// name.
TEST_F(CAppCommandHandlerTest, SaveWithoutARealFileOrWritableFormatAsksWhereAsSaveAsDoes) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadCopyOf("suzanne_uv.obj", "model.obj");
  // What a script's import from arrays leaves, a format we cannot write, and
  // an OBJ file read whose extension the OBJ writer does not take.
  for (const std::string& last : {std::string("Mesh not loaded from the file system"),
                                  PathOf("model.unknownformat"), PathOf("model.Obj")}) {
    // Emptied in each round so that a size of 1 means exactly one question for this name.
    App().fileQuestions.clear();
    Prefs().GetStringRefByPath("LastLoadedFile") = last;
    Send(60);  // cancelled
    ASSERT_EQ(App().fileQuestions.size(), 1u) << last;
    EXPECT_EQ(App().fileQuestions[0].title, "File Save As");
    // The text is a relative path, so this looks in the working directory for a file wrongly
    // created under the message's own words.
    EXPECT_FALSE(fs::exists("Mesh not loaded from the file system"));
  }
  // LastLoadedFile was last set to model.Obj, so 60 asks again. This time a prepared answer is
  // waiting, and the save goes on to write there and records the chosen path.
  App().fileAnswers = {PathOf("chosen.obj")};
  Send(60);
  EXPECT_TRUE(fs::exists(PathOf("chosen.obj")));
  EXPECT_EQ(LastLoaded(), PathOf("chosen.obj"));
  EXPECT_FALSE(fs::exists(PathOf("model.unknownformat")));
}

// The load and save selectors list the formats read and written, each with
// its pattern, and the toolkit's own selector takes the wildcard and the
// filter shown first (a wildcard it cannot parse fails its assertions).
TEST_F(CAppCommandHandlerTest, FileSelectorsListTheFormatsWithAFilterTheToolkitTakes) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // The document is an FBX file so that the save selector has a reason to open on something other
  // than its first filter.
  LoadCopyOf("suzanne_uv_7400_binary.fbx", "model.fbx");
  Send(44);  // Files > Load..., cancelled
  Send(61);  // Save As, cancelled
  ASSERT_EQ(App().fileQuestions.size(), 2u);
  // The entries are pieces the wildcard has to contain, not the whole of it, and shownFirst counts
  // the filters from 0.
  struct SCase {
    const char* selector;
    std::vector<std::string> entries;
    int shownFirst;
  };
  // A wildcard is a row of description and pattern pairs joined by bars. The save text has two
  // pairs, hence four parts and three bars, with OBJ at index 0 and FBX at index 1. The rows stand
  // in the order in which the two questions were asked.
  const SCase cases[] = {
      {"load", {"OBJ files (*.obj)|*.obj", "*.fbx", "*.dae", "All files (*)|*"}, 0},
      {"save", {"OBJ files (*.obj)|*.obj|FBX binary (*.fbx)|*.fbx"}, 1},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const SCase& c = cases[i];
    SCOPED_TRACE(c.selector);
    CApp::SFileQuestion& question = App().fileQuestions[i];
    for (const std::string& entry : c.entries) {
      EXPECT_TRUE(question.wildcard.Contains(wxString::FromUTF8(entry))) << question.wildcard;
    }
    EXPECT_EQ(question.filterIndex, c.shownFirst) << "the loaded file's format";
    // The dialog is constructed but never shown: building it is enough to make the toolkit parse
    // the wildcard.
    wxFileDialog dialog(nullptr, question.title, question.folder, question.fileName,
                        question.wildcard, question.style);
    dialog.SetFilterIndex(question.filterIndex);
    // Reading the index back shows that the toolkit found that many filters in the wildcard.
    EXPECT_EQ(dialog.GetFilterIndex(), question.filterIndex);
    // Every description has its pattern: an even number of parts.
    EXPECT_EQ(question.wildcard.Freq('|') % 2, 1) << question.wildcard;
  }
  // The FBX entry writes FBX with the writer's format.
  App().fileAnswers = {PathOf("chosen.fbx")};
  // Save As asks although the loaded file has a format that can be written, and the answer's
  // extension decides what is written.
  Send(61);
  EXPECT_TRUE(fs::exists(PathOf("chosen.fbx")));
}

// A help page or web page that no program can open says so, naming it.
TEST_F(CAppCommandHandlerTest, HelpWithoutABrowserSaysWhichPageItTriedToOpen) {
  const fs::path tools = PathOf("tools");
  fs::create_directories(tools);
  const fs::path failing = tools / "xdg-open";
  // What xdg-open does on a desktop without a browser.
  std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
  // The stream above is a temporary and closes the script at the end of its statement, so the file
  // is complete here. It could not be started without the execute permission.
  fs::permissions(failing, fs::perms::owner_exec, fs::perm_options::add);
  // Copied into a string because the pointer getenv returns may no longer be valid once setenv
  // changes the variable.
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const std::string page = PathOf("TessoraHelpTmp.htm");
  // Two ways to fail: in the first folder xdg-open starts and exits with 3, while the second
  // folder does not exist, so no program is found at all.
  for (const std::string& path : {tools.string(), PathOf("no-programs-here")}) {
    SCOPED_TRACE(path);
    App().boxes.clear();
    ::setenv("PATH", path.c_str(), 1);
    // The qualified call runs CApp's own implementation, whatever the recording application
    // overrides.
    App().CApp::OpenExternally(page);
    // The failure may be reported only after the call has returned, so events are pumped until a
    // box appears, for at most 20 seconds.
    world->PumpUntil([this] { return !App().boxes.empty(); }, std::chrono::seconds(20));
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_NE(App().boxes[0].first.find(page), std::string::npos) << App().boxes[0].first;
  }
  ::setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(CAppCommandHandlerTest, SaveWithNoPolygonOrSeveralUVSetsInOBJSaysSo) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Nothing is loaded yet, so the save has to stop before it posts a task; the missing echo line
  // shows that it did.
  Send(60);
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(App().boxes[0], CBox("No mesh loaded. Please load a mesh.", "Nothing to save"));
  EXPECT_TRUE(LinesOf(EVT_LOG_ECHO).empty()) << "nothing was posted";

  App().boxes.clear();
  LoadCopyOf("suzanne_uv.obj", "model.obj");
  // Starts from the task's default parameters and changes only the mode and the name. The task
  // runs directly on the library, not through the command handler, so it only prepares the
  // document for the save.
  NTZR::CRef create(new NTZR::CTaskUVSetParams(NTZR::CVal::FLAG_ADD_DEFAULT));
  create->Add("Mode", NTZR::NewVal(std::string("Create")));
  create->Add("Name", NTZR::NewVal(std::string("Second")));
  NTZRTest::RunTask(App().GetLib(), new NTZR::CTaskUVSet(create));
  // The warning depends on there being more than one UV set, so the test stops here if the second
  // was not made.
  ASSERT_GT(App().GetLib().GetTableByPath("UVSets").Size(), 1u);
  Send(60);
  ASSERT_EQ(App().boxes.size(), 1u) << App().boxes.back().first;
  EXPECT_EQ(App().boxes[0].second, "OBJ and UVSets");
  EXPECT_TRUE(fs::exists(PathOf("model.obj"))) << "saving goes on";
}

// Follows a pasted path through its cleaning: outer spaces and quotes are removed and backslashes
// become slashes, which turns the quoted C:\m\model.obj into C:/m/model.obj. The file need not
// exist for the path to be listed and the load to be echoed.
TEST_F(CAppCommandHandlerTest, ClipboardPathIsCleanedLoadedAndListed) {
  ASSERT_TRUE(wxTheClipboard->Open());
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  wxTheClipboard->SetData(new wxTextDataObject("  \"C:\\m\\model.obj\" "));
  // Closed before the command is sent, because the handler has to open the clipboard for itself to
  // read the text.
  wxTheClipboard->Close();
  Send(46);
  EXPECT_EQ(Prefs().GetStringsByPath("RecentPaths").front(), "C:/m/model.obj");
  const std::vector<std::string> echoes = LinesOf(EVT_LOG_ECHO);
  ASSERT_EQ(echoes.size(), 1u);
  EXPECT_NE(echoes[0].find("TzrLoad("), std::string::npos);
  EXPECT_NE(echoes[0].find("C:/m/model.obj"), std::string::npos) << echoes[0];
  // No such file here: the import's own error, which is no clipboard box.
  for (const CBox& box : App().boxes) EXPECT_NE(box.second, "Load UV failed.");
  App().boxes.clear();

  ASSERT_TRUE(wxTheClipboard->Open());
  // Nothing is left of this text once the spaces and quotes are gone, so the handler shows its box
  // instead of starting a load.
  wxTheClipboard->SetData(new wxTextDataObject(" \"\" "));
  wxTheClipboard->Close();
  Send(46);
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(App().boxes[0],
            CBox("You pressed Ctrl-V, but the Clipboard doesn't contains any file path to load.",
                 "Load UV failed."));
  // The one echo is still that of the first load, as the list was not cleared in between.
  EXPECT_EQ(LinesOf(EVT_LOG_ECHO).size(), 1u) << "no second load";
}

TEST_F(CAppCommandHandlerTest, RecentEntriesLoadAndAGoneFileIsNamed) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const std::string kept = LoadCopyOf("suzanne_uv.obj", "kept.obj");
  // Loaded second, so it stands at the front of the recent list with kept.obj behind it.
  const std::string gone = LoadCopyOf("suzanne_uv.obj", "gone.obj");
  fs::remove(gone);
  EXPECT_EQ(Prefs().GetStringsByPath("RecentPaths")[0], gone);
  EXPECT_EQ(Prefs().GetStringsByPath("RecentPaths")[1], kept);

  // The ids map to list positions from 0: 50 is gone.obj and 51 is kept.obj. The missing file
  // leads to a box and leaves the document as it was.
  Send(50);
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(App().boxes[0].first, "File not found: " + gone);
  EXPECT_EQ(LastLoaded(), gone) << "the document is still the one loaded";

  Send(51);
  EXPECT_EQ(LastLoaded(), kept);
  Send(57);  // beyond the list's entries
  EXPECT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(LastLoaded(), kept);
}

TEST_F(CAppCommandHandlerTest, KeyboardMovesStepByGridSubdivisionsOfTheTile) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadCopyOf("suzanne_uv.obj", "model.obj");
  Prefs().GetDoubleRefByPath("Grid.SubdivU") = 4.0;
  Prefs().GetDoubleRefByPath("Grid.SubdivV") = 4.0;
  // Mode 3 works on islands, so the moves have something to act on without a selection being made
  // first.
  App().GetEditModeRef().GetIntRefByPath("ElementMode") = 3;
  NTZR::CMultiMeshUV& mesh = App().GetLib().GetMesh();
  // The steps are fractions of this width, so the expected distances hold only while it is 1.
  ASSERT_NEAR(mesh.GetBox3dByPath("RootGroup.TopoStable.Box").GetSizeX(), 1.0, 1e-12);
  // Measures the left edge of the box around the islands. When they move together, this edge
  // shifts by the same distance.
  const auto minU = [&] {
    NTZR::CBox3D box;
    App().GetLib().GetMesh().GetIslandsBBox(box, false, false);
    return box.GetXMin();
  };
  struct SMove {
    int id;
    double du;
  };
  // Grid step (Ctrl-RIGHT), sub-step (RIGHT), tile (Shift-RIGHT), and back.
  for (const SMove& move : {SMove{257, 0.25}, SMove{261, 0.0625}, SMove{265, 1.0},
                            SMove{258, -0.25}, SMove{262, -0.0625}, SMove{266, -1.0}}) {
    // Each move is measured from its own starting point, so rounding left by earlier moves does
    // not add up.
    const double before = minU();
    Send(move.id);
    EXPECT_NEAR(minU() - before, move.du, 1e-9) << move.id;
  }
  const std::vector<std::string> echoes = LinesOf(EVT_LOG_ECHO);
  ASSERT_FALSE(echoes.empty());
  // rfind with position 0 can match only at the very start, so a result of 0 means the line begins
  // with this text.
  EXPECT_EQ(echoes.back().rfind("TzrMove(", 0), 0u) << echoes.back();
}

TEST_F(CAppCommandHandlerTest, SymmetryToggleSetsThePlaneFromTheEventState) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadCopyOf("suzanne_uv.obj", "model.obj");
  // Reads the plane from the mesh on each call, so the check sees what the command did to the
  // document and not merely the button's state.
  const auto enabled = [&] { return App().GetLib().GetMesh().GetBoolByPath("SymPlane.Enabled"); };
  ASSERT_FALSE(enabled());
  Send(407, 1);
  EXPECT_TRUE(enabled());
  EXPECT_EQ(LinesOf(EVT_LOG_ECHO).back().rfind("TzrSymmetrySet(", 0), 0u);
  Send(407, 0);
  EXPECT_FALSE(enabled());
}

TEST_F(CAppCommandHandlerTest, TopologyReportOpensTheLogAndListsItsSections) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadCopyOf("suzanne_uv.obj", "model.obj");
  // Drops the lines written by the load, so that the indexes below count only those of the report.
  lines.clear();
  Send(141);
  EXPECT_EQ(App().scriptLogWindowRequests, 1);
  const std::vector<std::string> info = LinesOf(EVT_LOG_INFO);
  ASSERT_EQ(info.size(), 7u);
  EXPECT_EQ(info[0], "Topo Repport ");
  EXPECT_EQ(info[2], "Topo Repport End\n");
  EXPECT_EQ(info[3], "Invariant Repport\n");
  EXPECT_EQ(info[5], "Invariant Repport End \n");
}

TEST_F(CAppCommandHandlerTest, SelectionIsAskedInTheCurrentElementMode) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadCopyOf("suzanne_uv.obj", "model.obj");
  // Only the mode changes between the two checks, with the same mesh and no selection made. Edges
  // must really be selected to count, whereas in island mode it is enough that an island is
  // visible.
  App().GetEditModeRef().GetIntRefByPath("ElementMode") = 1;
  EXPECT_FALSE(App().HasSelection()) << "no edge selected";
  App().GetEditModeRef().GetIntRefByPath("ElementMode") = 3;
  EXPECT_TRUE(App().HasSelection()) << "island mode: some island is visible";
}

TEST_F(CAppCommandHandlerTest, UnknownIdsAreReportedAndOthersBecomeCommands) {
  // Build registers no feature with this id, so the handler can only report it.
  Send(4242);
  EXPECT_EQ(LinesOf(EVT_LOG_INFO),
            std::vector<std::string>{"\n OnCommandEvent() ERROR : Unrecognized feature ID"});
  // Unlike a save, the mesh information is also given for an empty document, with zero for each
  // count.
  Send(63);
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(App().boxes[0], CBox("Islands 0\nPolys 0\nTriangles 0\nVertexes 0\n", "Mesh Infos"));
}

TEST_F(CAppCommandHandlerTest, ABoundToggleWritesItsValueOnceAndStartsNothingElse) {
  // Build does not register the set command, but the toggle's click is carried out by it, as the
  // TzrSet echo below shows.
  world->AddCommand(TZRID_CMD_SET, "TZRID_CMD_SET", CTaskDataTreeChangeParam::BuildDefaults());
  // 58 is free among the ids Build registers. The binder's path starts with Prefs, so the value
  // lands in the preferences.
  App().AddBoundToggle(58, "TZRID_RECENT_LIST_OPEN_3D",
                       NTZR::CRef(new CBinder("Prefs.RecentListOpen3D", NTZR::CVal())), "Open 3D",
                       "", "", 0, 0);
  wxCommandEvent click(wxEVT_CHECKBOX, 58);
  click.SetInt(1);
  // The click goes to the feature itself and not to the application's handler. Send cannot be used
  // for that, so its two finishing steps are repeated here.
  App().GetFeatureToSet(58)->OnCommandEvent(click);
  world->CollectUntilReady();
  world->RunQueuedCalls();
  EXPECT_TRUE(Prefs().GetBoolByPath("RecentListOpen3D"));
  const std::vector<std::string> echoes = LinesOf(EVT_LOG_ECHO);
  ASSERT_EQ(echoes.size(), 1u);
  EXPECT_EQ(echoes[0].rfind("TzrSet(", 0), 0u) << echoes[0];
}

TEST_F(CAppCommandHandlerTest, WhileBusyOnlyStopAndExitPassAndStopCancelsTheTask) {
  // The task has to run beside this thread. An inline worker would keep hold of it until the task
  // ended, and the stop command could not be sent in time.
  Build(CAppWithWorker::EWorker::Thread);
  // Both flags are written on the worker's thread and read here, hence atomic. The task refers to
  // them by reference, so the test has to wait for it before they go out of scope.
  std::atomic<bool> started{false};
  std::atomic<bool> cancelled{false};
  App().PostTask(NTZR::CRef(new NTZRAppTest::CScriptedTask(
                     false,
                     [&](NTZR::CTessora& lib, NTZRAppTest::CScriptedTask&) {
                       started = true;
                       const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                       // The task polls for the cancel request. The deadline turns a lost stop
                       // into a failed check instead of a test that hangs.
                       while (!lib.IsCancelled() && std::chrono::steady_clock::now() < end) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                       }
                       cancelled = lib.IsCancelled();
                     })),
                 0, CThreadTask::KIND_NONE);
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(App().IsWorkerBusy());
  // When idle, 63 shows a box even for an empty document, so no box means the command was turned
  // away.
  wxCommandEvent info(wxEVT_MENU, 63);
  App().OnCommandEvent(info);
  EXPECT_TRUE(App().boxes.empty()) << "ignored while busy";
  wxCommandEvent stop(wxEVT_MENU, TZRID_CMD_STOP);
  // Stop is handled at once although the worker is busy; the wait below then lasts only until the
  // task notices it.
  App().OnCommandEvent(stop);
  world->CollectUntilReady();
  // The task would otherwise have run to its own 20 s end uncancelled.
  EXPECT_TRUE(cancelled);
}

TEST_F(CAppCommandHandlerTest, LogLinesTakeTheirKindsColoursAndCommentForm) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "log");
  auto* log = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_RICH2);
  // Echo and info colours are worked out from this background, so the numbers checked below belong
  // to 40.
  log->SetBackgroundColour(wxColour(40, 40, 40));
  App().SetLogTextCtrl(log);
  // Calls the handler directly with a log event, so the text is in the control when the call
  // returns and nothing needs pumping.
  const auto logLine = [&](wxEventType type, const char* text) {
    wxCommandEvent event(type, 0);
    event.SetString(text);
    App().OnCommandEvent(event);
  };
  logLine(EVT_LOG_ECHO, "TzrLoad()\n");
  logLine(EVT_LOG_INFO, "two\nlines");
  logLine(EVT_LOG_ERROR, "bad");
  // The echo stays as it is and so can be run as a script, while every line of the other kinds
  // gets the comment mark, including the second line of the info text. A missing line end is
  // added.
  EXPECT_EQ(log->GetValue(), "TzrLoad()\n-- two\n-- lines\n-- bad\n");
  wxTextAttr echo;
  wxTextAttr info;
  wxTextAttr error;
  ASSERT_TRUE(log->GetStyle(1, echo));
  ASSERT_TRUE(log->GetStyle(13, info));
  ASSERT_TRUE(log->GetStyle(log->GetLastPosition() - 2, error));
  // 255 - (255 - 40) x 0.3 = 190; x 0.6 = 126.
  EXPECT_EQ(echo.GetTextColour(), wxColour(190, 190, 190));
  EXPECT_EQ(info.GetTextColour(), wxColour(126, 126, 126));
  EXPECT_EQ(error.GetTextColour(), wxColour(255, 0, 0));
  // The application keeps the pointer, so it is taken back before the frame destroys the control.
  App().SetLogTextCtrl(nullptr);
  frame->Destroy();
}

// ---- Results ---------------------------------------------------------------------

NTZR::CRef ResultWith(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Makes a tree like those a finished task hands to OnDataChanged, with every value a string.
  NTZR::CRef tree = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  for (const auto& [key, text] : entries) tree->Add(key, NTZR::NewVal(text));
  return tree;
}

TEST_F(CAppCommandHandlerTest, ResultMessagesBecomeLogLinesBoxesAndTheLoadedFile) {
  App().OnDataChanged(ResultWith({{"Error", "it broke"}}));
  // An error that also comes as a box is still logged, but it does not open the log window. That
  // is why two errors lead to a single request below.
  App().OnDataChanged(ResultWith({{"Error", "boxed"}, {"ErrorBox", "boxed"}}));
  App().OnDataChanged(ResultWith({{"Warning", "careful"}, {"InfoBox", "note"}}));
  App().OnDataChanged(ResultWith({{"ObjFilePath", "/m/saved.fbx"}}));
  // The messages are queued rather than delivered within OnDataChanged, so without this call the
  // checks would run too early.
  world->RunQueuedCalls();
  EXPECT_EQ(LinesOf(EVT_LOG_ERROR), (std::vector<std::string>{"ERROR: it broke", "ERROR: boxed"}));
  EXPECT_EQ(LinesOf(EVT_LOG_WARNING), std::vector<std::string>{"WARNING: careful"});
  EXPECT_EQ(App().scriptLogWindowRequests, 1) << "only the error without a box opens the log";
  EXPECT_EQ(App().boxes,
            (std::vector<CBox>{{"boxed", "Tessora Error"}, {"note", "Tessora Information"}}));
  EXPECT_EQ(LastLoaded(), "/m/saved.fbx");
}

TEST_F(CAppCommandHandlerTest, TaskWarningsCarryTheirTopologyDetails) {
  NTZR::CRef tree = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  // The dotted keys are paths into the tree. A message and its topology detail are separate
  // entries and become separate lines, and only the first of them carries the WARNING or ERROR
  // mark.
  tree->Add("LibOutput.Warning.Msg", NTZR::NewVal(std::string("healed")));
  tree->Add("LibOutput.Warning.Topo3D.Msg", NTZR::NewVal(std::string("3 vertices")));
  tree->Add("LibOutput.Error.Msg", NTZR::NewVal(std::string("failed")));
  tree->Add("LibOutput.Error.TopoUV.Msg", NTZR::NewVal(std::string("2 polygons")));
  App().OnDataChanged(tree);
  world->RunQueuedCalls();
  const std::vector<std::string> warnings = LinesOf(EVT_LOG_WARNING);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "WARNING: healed");
  // Only the start is compared, as the line goes on with further advice after these words.
  EXPECT_EQ(warnings[1].rfind("in 3D polygons : \n3 vertices\nThe problematic vertices", 0), 0u);
  EXPECT_EQ(LinesOf(EVT_LOG_ERROR),
            (std::vector<std::string>{"ERROR: failed", "in UV polygons : \n2 polygons"}));
}

TEST_F(CAppCommandHandlerTest, StatusHelpNamesToolAndElementModes) {
  CEditMode& mode = App().GetEditModeRef();
  mode.GetIntRefByPath("ToolMode") = 1;
  mode.GetIntRefByPath("ElementMode") = 1;
  EXPECT_EQ(App().GetStatusHelpText(), "Help Select (Edges)");
  // 13 has no name of its own here, so the help falls back to a general text; the element mode is
  // still named after it.
  mode.GetIntRefByPath("ToolMode") = 13;
  mode.GetIntRefByPath("ElementMode") = 3;
  EXPECT_EQ(App().GetStatusHelpText(), "Help Unknown global mode (Islands)");
}

}  // namespace
