/*
 * Checks the main toolbar's undo and redo, its two file path buttons and its Stop button. The
 * first tests run in a panel world that records issued commands, folder launches and info lines.
 * The launch test replaces xdg-open with a script and lets the application really start it, to see
 * the arguments that arrive. The stop test runs a pack on a worker thread while the test thread
 * pumps events, so that the button reaches a computation in progress.
 */
#include "toolpanels/CFeatureMainToolBar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>

#include "feature/CProgressBar.h"
#include "feature/FeatureIds.h"
#include "shell/CAppPrefs.h"
#include "shell/CLibWorker.h"
#include "shell/LogEvents.h"
#include "support/appids.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/panelworldtest.h"
#include "testsupport/meshfolder.h"

namespace {

using namespace NTZRAppTest::AppIds;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using NTZR::CVal;
using NTZR::NewVal;
using NTZRAppTest::CAppWithWorker;
using Panel = CFeatureMainToolBar;

// Failures come back as marker texts, because an empty string is a valid result: one of the cases
// copies an empty path.
std::string ReadClipboardText() {
  if (!wxTheClipboard->Open()) return "<no clipboard>";
  wxTextDataObject text;
  const bool read = wxTheClipboard->GetData(text);
  // The clipboard has to be closed again after each successful open, also when the read failed.
  // The text object holds its own copy by then.
  wxTheClipboard->Close();
  return read ? text.GetText().utf8_string() : "<no text>";
}

// A folder of the test's own, removed at the end.
class CScratchFolder {
 public:
  // The process id keeps test processes running side by side apart. Within one process two such
  // folders would share a path, and making the second would empty the first.
  CScratchFolder()
      : m_path(fs::temp_directory_path() / ("tessora-toolbar-" + std::to_string(::getpid()))) {
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~CScratchFolder() { fs::remove_all(m_path); }
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// The main toolbar of the program's registry on suzanne_uv.obj, its info
// lines kept.
class CFeatureMainToolBarTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    TESSORA_REQUIRE_MESH_FOLDER();
    // Bound before the mesh is loaded, so lines logged by the load may be in the list already;
    // tests that count lines clear it first.
    world->App().Bind(EVT_LOG_INFO, [this](wxCommandEvent& event) {
      infos.push_back(event.GetString().utf8_string());
    });
    world->Load("suzanne_uv.obj", true);
  }

  // Changes the remembered path alone. No file is opened, so the paths used here need not exist.
  void SetLastLoadedFile(const std::string& path) {
    world->App().GetPrefs().GetStringRefByPath("LastLoadedFile") = path;
  }
  std::vector<NTZR::CVector3> AllUVs() {
    std::vector<NTZR::CVector3> uvs;
    for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) {
      const std::vector<NTZR::CVector3> island = NTZRAppTest::IslandUVs(world->Mesh().GetIsland(i));
      uvs.insert(uvs.end(), island.begin(), island.end());
    }
    return uvs;
  }

  std::vector<std::string> infos;
};

TEST_F(CFeatureMainToolBarTest, UndoAndRedoRestoreTheDocumentExactly) {
  const std::vector<NTZR::CVector3> before = AllUVs();
  world->SetElementMode(3);
  world->SelectIslands({});
  world->Press(Panel::FEATURE_ID, TZRID_RESET_TO_3D_UI);  // the application's own command
  const std::vector<NTZR::CVector3> after = AllUVs();
  // Without a real change here, undo and redo could do nothing and still pass the comparisons
  // below.
  ASSERT_NE(after, before);

  world->Press(Panel::FEATURE_ID, TZRID_UNDO_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_UNDO});
  EXPECT_TRUE(world->App().issued[0].echo);
  EXPECT_EQ(AllUVs(), before);
  world->Press(Panel::FEATURE_ID, TZRID_REDO_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_REDO});
  EXPECT_EQ(AllUVs(), after);
  EXPECT_TRUE(world->Errors().empty());
  ASSERT_FALSE(world->Echoes().empty());
  // rfind with position 0 looks at the start of the text alone, so this asks whether the echo
  // begins with the redo call.
  EXPECT_EQ(world->Echoes().back().rfind("TzrRedo(", 0), 0u) << world->Echoes().back();
}

TEST_F(CFeatureMainToolBarTest, CopyFilePathPutsThePathOnTheClipboardAndSaysSo) {
  for (const std::string& path : {std::string(), std::string("/models/a b/chair.obj")}) {
    SCOPED_TRACE(path);
    SetLastLoadedFile(path);
    infos.clear();
    world->Press(Panel::FEATURE_ID, TZRID_COPY_FILE_PATH_INTO_CLIPBOARD_UI);
    EXPECT_EQ(ReadClipboardText(), path);
    ASSERT_EQ(infos.size(), 1u);
    // For the empty path the message has two blanks in a row, since the path is put between them
    // unconditionally.
    EXPECT_EQ(infos[0], "File Path: " + path + " has been copied into clipboard.");
    EXPECT_TRUE(world->IssuedIds().empty());
  }
}

TEST_F(CFeatureMainToolBarTest, OpenContainingFolderHandsTheFolderToTheFileBrowser) {
  const std::string cwd = fs::current_path().string();
  struct SCase {
    const char* name;
    std::string path;
    std::string folder;  // empty: nothing is opened
  };
  // A bare file name has no folder, so nothing is launched. The same goes for the path with
  // backslashes, which on this platform are ordinary characters of one file name. A relative path
  // is completed with the current directory, and blanks or shell characters have to arrive
  // unchanged.
  const SCase cases[] = {
      {"a file name alone", "chair.obj", ""},
      {"a folder with a blank", "/scratch/a b/chair.obj", "/scratch/a b"},
      {"a relative path", "meshes/chair.obj", cwd + "/meshes"},
      {"another platform's separators", "C:\\m\\chair.obj", ""},
      {"a shell's syntax is a name", "/tmp/$(touch x); y/chair.obj", "/tmp/$(touch x); y"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastLoadedFile(c.path);
    // Both lists grow across presses, so they are emptied to let each case see its own entries.
    world->App().launches.clear();
    infos.clear();
    world->Press(Panel::FEATURE_ID, TZRID_OPEN_CONTAINING_FOLDER_UI);
    if (c.folder.empty()) {
      EXPECT_TRUE(world->App().launches.empty());
      EXPECT_TRUE(infos.empty());
    } else {
      EXPECT_EQ(world->App().launches, std::vector<std::string>{c.folder});
      ASSERT_EQ(infos.size(), 1u);
      EXPECT_EQ(infos[0], "Open Containing Folder: " + c.folder);
    }
  }
}

// The application whose desktop launches are real: the launcher starts
// whatever "xdg-open" its PATH finds.
class CLaunchingApp : public NTZRAppTest::CBoxRecordingApp {
 public:
  // The qualified name skips virtual dispatch and the base class that records launches; an
  // unqualified call would recurse.
  void OpenExternally(const std::string& target) override { CApp::OpenExternally(target); }
};

TEST(CFeatureMainToolBarLaunchTest, TheFolderReachesTheLauncherAsOneArgument) {
  if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  CScratchFolder scratch;
  // A stand-in for xdg-open that writes its arguments, one a line.
  const fs::path received = scratch.Path() / "arguments.txt";
  const fs::path program = scratch.Path() / "xdg-open";
  {
    std::ofstream script(program);
    // Prints the program's name and then each argument on a line of its own. Writing to a .part
    // file and renaming it makes the result appear complete, so waiting for the file to exist is
    // enough to read it.
    script << "#!/bin/sh\nprintf '%s\\n' \"$(basename \"$0\")\" \"$@\" > '" << received.string()
           << ".part'\n"
           << "mv '" << received.string() << ".part' '" << received.string() << "'\n";
  }
  // The script needs the execute permission, or the search along PATH would not start it.
  fs::permissions(program, fs::perms::owner_all);
  // Copied into a string, because setenv may invalidate the pointer that getenv returned.
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // The scratch folder goes first so that its script is found ahead of an installed xdg-open.
  setenv("PATH", (scratch.Path().string() + ":" + savedPath).c_str(), 1);

  CAppWithWorker world(CAppWithWorker::EWorker::Inline,
                       [] { return std::make_unique<CLaunchingApp>(); });
  world->BuildFeatures();
  // The blank is the point of the test. Split at it, the path would arrive as two arguments and
  // the file would hold three lines instead of two.
  const fs::path folder = scratch.Path() / "a b";
  world->GetPrefs().GetStringRefByPath("LastLoadedFile") = (folder / "chair.obj").string();
  wxCommandEvent click(wxEVT_BUTTON, TZRID_OPEN_CONTAINING_FOLDER_UI);
  world->GetFeatureToSet(Panel::FEATURE_ID)
      ->GetFeatureToSet(TZRID_OPEN_CONTAINING_FOLDER_UI)
      ->OnCommandEvent(click);
  // An expectation and not an assertion, so that PATH is put back for later tests even after a
  // timeout.
  EXPECT_TRUE(world.PumpUntil([&] { return fs::exists(received); }, 10s));
  setenv("PATH", savedPath.c_str(), 1);

  std::ifstream lines(received);
  std::vector<std::string> arguments;
  for (std::string line; std::getline(lines, line);) arguments.push_back(line);
  EXPECT_EQ(arguments, (std::vector<std::string>{"xdg-open", folder.string()}));
}

// Stop is the one button that passes while the worker packs; the bar shows
// the pack's progress meanwhile.
TEST(CFeatureMainToolBarStopTest, StopEndsAPackOfThousandsOfIslandsEarly) {
  if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  TESSORA_REQUIRE_MESH_FOLDER();
  // A real thread is needed here: the pack has to go on while this thread handles events and
  // presses Stop.
  CAppWithWorker world(CAppWithWorker::EWorker::Thread);
  CApp& app = *world;
  app.BuildFeatures();
  world.ImportWithUVs(NTZRTest::MeshPath("pizza_uv.obj"));
  ASSERT_GT(app.GetLib().GetMesh().GetIslandsNB(), 1000u);
  constexpr int kMutations = 1000;
  // Leaves far more mutations than the two or so that pass before the Stop, so the pack should not
  // end by itself first.
  world.SetValue("Lib.Mesh.RootGroup.TopoStable.Pack.MaxMutations", NewVal(kMutations));
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Toolbar test");
  CFeature& toolbar = *app.GetFeatureToSet(Panel::FEATURE_ID);
  toolbar.BuildUI(frame, Panel::FEATURE_ID, 0, wxDefaultSize, "");
  const CProgressBar* bar = dynamic_cast<Panel&>(toolbar).GetProgressBar();
  ASSERT_NE(bar, nullptr);

  // The Layout panel's Pack, as its button sends it.
  wxCommandEvent pack(wxEVT_BUTTON, TZRID_PACK_UI);
  app.GetFeatureToSet(TZRID_CUSTOM_LAYOUT_UI)->GetFeatureToSet(TZRID_PACK_UI)->OnCommandEvent(pack);
  ASSERT_TRUE(app.IsWorkerBusy());
  // Both start at the end that any reading can move: the highest step seen goes up from -1, and
  // the lowest progress shown goes down from 1.
  int lastStep = -1;
  double shownProgress = 1.0;
  const auto watch = [&] {
    lastStep = std::max(lastStep, app.GetLib().GetState().Step.load());
    shownProgress = std::min(shownProgress, bar->GetProgress());
  };
  // A few mutations in, the user presses Stop. The worker is caught while it
  // hands an improved run over (Update), where it waits for this thread: the
  // step it is on is then the one the Stop reaches. A step read while the
  // worker runs on may be passed before the Stop lands.
  int stepAtStop = -1;
  ASSERT_TRUE(world.PumpUntil(
      [&] {
        watch();
        if (app.GetWorker()->GetState() == CLibWorker::STATE_UPDATE) {
          stepAtStop = app.GetLib().GetState().Step.load();
        }
        // Also ends when the worker is done, so a pack that finishes too early does not use up the
        // 120 seconds; the assertion that follows tells the two outcomes apart.
        return stepAtStop >= 2 || !app.IsWorkerBusy();
      },
      120s));
  ASSERT_TRUE(app.IsWorkerBusy()) << "the pack ended by itself after " << lastStep << " mutations";
  wxCommandEvent stop(wxEVT_BUTTON, TZRID_STOP_COMPUTATION_UI);
  // Sent at once, without handling events in between. The worker is still waiting for this thread,
  // so it cannot move on to another step before the request is in.
  toolbar.GetFeatureToSet(TZRID_STOP_COMPUTATION_UI)->OnCommandEvent(stop);
  EXPECT_TRUE(world.PumpUntil(
      [&] {
        watch();
        return !app.IsWorkerBusy();
      },
      120s))
      << "the pack went on";
  // If the Stop came at step 2, a reading of 3 at any later moment would raise lastStep and fail
  // here.
  EXPECT_EQ(lastStep, stepAtStop) << "the mutation in hand ends, no other starts";
  EXPECT_LT(shownProgress, 1.0) << "the bar showed the running pack";
  EXPECT_EQ(bar->GetProgress(), 1.0) << "and shows the final state";
  EXPECT_EQ(app.GetLib().GetUndoTaskName(), "IslandGroup, IslandGroup, Pack")
      << "what was packed stays, one undo step";
  // Top-level windows in wxWidgets are closed with Destroy, not delete, so that events still
  // waiting for them can be dealt with.
  frame->Destroy();
}

}  // namespace
