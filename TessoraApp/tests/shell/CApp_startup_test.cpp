// Start-up as the program runs it, in this process: the roots, the worker,
// the init and refresh commands, the command line and the frame's geometry.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/cshelp.h>

#include "mesh/cmultimeshuv.h"
#include "shell/BuildInfo.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CFrame.h"
#include "shell/CLibWorker.h"
#include "shell/LogEvents.h"
#include "shell/ScreenFit.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/startedapp.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using NTZRAppTest::CBoxRecordingApp;

// Sees every worker result the idle pass hands to the features.
class CResultRecorder : public CFeature {
 public:
  CResultRecorder() { m_id = 9002; }
  void OnDataChanged(NTZR::CRef changes) override { results.push_back(changes); }
  std::vector<NTZR::CRef> results;
};

// Records every log line the application receives, in its order.
class CLogRecordingApp : public CBoxRecordingApp {
 public:
  // Texts are kept for three of the log kinds; whatever the kind, the event then goes on to the
  // base class, so recording does not replace the normal handling.
  void OnCommandEvent(wxCommandEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type == EVT_LOG_ECHO) echoes.push_back(event.GetString().utf8_string());
    if (type == EVT_LOG_INFO) infos.push_back(event.GetString().utf8_string());
    if (type == EVT_LOG_WARNING) warnings.push_back(event.GetString().utf8_string());
    CBoxRecordingApp::OnCommandEvent(event);
  }
  std::vector<std::string> echoes;
  std::vector<std::string> infos;
  std::vector<std::string> warnings;
};

// Runs the application's real OnInit with APPDATA pointing at a temporary folder. The folder lives
// until TearDown, so a test can save preferences, call Stop() and then Start() again to see what a
// restart reads back. Each Start() makes a new application and a new recorder, so pointers taken
// from the previous run must not be used after Stop().
class AppStartupTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    folder = fs::temp_directory_path() / ("tessora-startup-" + std::to_string(::getpid()));
    // Process numbers are reused and the tests of one process share this name, so leftovers would
    // otherwise be read as saved preferences.
    fs::remove_all(folder);
    const char* appData = std::getenv("APPDATA");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable changes.
    if (appData != nullptr) savedAppData = appData;
    setenv("APPDATA", folder.c_str(), 1);
  }

  void TearDown() override {
    // The application ends before its settings folder is removed. Tests that finish with their own
    // Stop() come through here again, so ending must tolerate a second call.
    Stop();
    if (savedAppData.empty()) {
      unsetenv("APPDATA");
    } else {
      setenv("APPDATA", savedAppData.c_str(), 1);
    }
    fs::remove_all(folder);
  }

  // Ends the application as the toolkit would, and takes its frame down.
  void Stop() { NTZRAppTest::EndStartedApp(app, toolkitApp); }

  // Runs start-up with these command-line arguments (after the program),
  // then collects until the worker is Ready.
  void Start(const std::vector<std::string>& arguments) {
    toolkitApp = wxApp::GetInstance();
    app = std::make_unique<CLogRecordingApp>();
    // The wxApp constructor registers the new object as the global instance. Putting the toolkit's
    // own application back keeps wxTheApp, and the event queue the log lines wait in, with the one
    // that was initialised.
    wxApp::SetInstance(toolkitApp);
    std::vector<std::string> texts{"Tessora"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The pointers refer into the strings of texts, so they are taken once that vector is
    // complete; a later insertion could move the strings. The closing null follows the argv
    // convention and is not counted: Start({"-cf", path}) gives an argc of 3 and four pointers.
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    app->argc = static_cast<int>(texts.size());
    app->argv.Init(app->argc, pointers.data());
    // Whatever the locale was, start-up leaves numbers in the "C" form.
    std::setlocale(LC_NUMERIC, "");
    ASSERT_TRUE(app->OnInit());
    recorder = new CResultRecorder();
    app->AddChild(recorder);
    // No event loop runs here, so idle passes are made by hand to collect what the worker
    // finished. The 30 second limit turns a worker that never ends into the failed assertion below
    // instead of a hang.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (app->IsWorkerBusy() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(1ms);
      wxIdleEvent idle;
      app->OnIdle(idle);
    }
    ASSERT_FALSE(app->IsWorkerBusy());
    // The log lines wait in the toolkit application's queue.
    wxTheApp->ProcessPendingEvents();
  }

  const CAppPrefs& Prefs() { return app->GetPrefs(); }

  fs::path folder;
  std::string savedAppData;
  wxAppConsole* toolkitApp = nullptr;
  std::unique_ptr<CLogRecordingApp> app;
  CResultRecorder* recorder = nullptr;
};

TEST_F(AppStartupTest, StartupBuildsTheRunningSystem) {
  Start({});
  // The streamed text is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(app->boxes.empty()) << app->boxes.front().first;
  EXPECT_TRUE(fs::is_directory(folder / "Tessora"));
  EXPECT_EQ(app->GetSettingsFolder(), (folder / "Tessora").string() + "/");
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
  for (const char* root : {"Lib", "Prefs", "Vars"}) EXPECT_TRUE(app->Exists(root)) << root;
  // The init command ran with the preference's undo history size.
  EXPECT_EQ(app->GetLib().GetTaskQueueSize(), 30u);
  EXPECT_EQ(app->GetLib().GetMesh().GetTrisNB(), 0u) << "no file given, none loaded";
  ASSERT_NE(app->GetFrame(), nullptr);
  EXPECT_TRUE(app->GetFrame()->IsShown());
  // The saved 700 x 420 is below the built frame's minimum; the saved place
  // (50, 50) moves only as far as the screen's usable area needs.
  const wxSize size = ClampToDisplay(*app->GetFrame(), wxSize(1280, 800));
  EXPECT_EQ(app->GetFrame()->GetSize(), size);
  const wxRect screen = GetDisplayArea(*app->GetFrame());
  // GetRight() is the last column inside the area, hence the + 1. On a screen from 0 to 1919 a
  // frame 1280 wide may start as far right as 640, so 50 stays; on one from 0 to 1279 the limit is
  // 0 and the frame moves to the left edge. The vertical place works the same way.
  EXPECT_EQ(app->GetFrame()->GetPosition(),
            wxPoint(std::min(50, screen.GetRight() + 1 - size.GetWidth()),
                    std::min(50, screen.GetBottom() + 1 - size.GetHeight())));
  EXPECT_EQ(app->m_longName, "Tessora");
  // Every command's hotkey, the empty ones too.
  EXPECT_EQ(Prefs().GetStringByPath("Hotkeys.TZRID_RELOAD_UI"), "Ctrl-R");
  EXPECT_EQ(Prefs().GetStringByPath("Hotkeys.TZRID_INFOS_UI"), "");
  EXPECT_EQ(app->GetFrame()->GetBackgroundColour(), wxColour(40, 40, 40)) << "themed";
  // The cast gives null both when no help provider is set and when it is of another kind.
  EXPECT_NE(dynamic_cast<wxSimpleHelpProvider*>(wxHelpProvider::Get()), nullptr);
  const wxBitmap icon = app->GetIconBitmap(-1, -1, false, false, false);
  ASSERT_TRUE(icon.IsOk()) << "the atlas beside the executable";
  EXPECT_EQ(icon.GetSize(), wxSize(32, 32));
}

TEST_F(AppStartupTest, StartupEchoesItsCommandsAndEndsItsInfoLinesWithReady) {
  Start({});
  ASSERT_EQ(app->echoes.size(), 2u);
  // The command name and its opening bracket are compared, not the arguments, which may differ
  // with the preferences.
  EXPECT_EQ(app->echoes[0].rfind("TzrLoadPrefs(", 0), 0u) << app->echoes[0];
  EXPECT_EQ(app->echoes[1].rfind("TzrSet(", 0), 0u) << app->echoes[1];
  for (const std::string& line : app->echoes) {
    EXPECT_EQ(line.find("TzrInitLib"), std::string::npos) << "the init is not echoed";
  }
  // Five lines are required but the fourth is not compared, so its wording may change freely. With
  // the count fixed, index 4 is also the last line.
  ASSERT_EQ(app->infos.size(), 5u);
  EXPECT_EQ(app->infos[0].rfind("Online Lua 5.2 reference manual: ", 0), 0u);
  EXPECT_EQ(app->infos[1].rfind("Unoffical Lua FAQ: ", 0), 0u);
  EXPECT_EQ(app->infos[2].rfind("WARNING: The script interface is still in alpha phase", 0), 0u);
  EXPECT_EQ(app->infos[4], "Tessora " + GetBuildVersionText() + " is Ready");
}

TEST_F(AppStartupTest, SavedPreferencesAreReadBeforeTheLibraryStartsAndTheFrameIsPlaced) {
  Start({});
  // The call returns a reference into the preferences, so the assignment changes the stored value.
  // 12 differs from the default 30, so finding it after the restart shows that it came from the
  // saved file.
  app->GetPrefs().GetIntRefByPath("UndoHistorySize") = 12;
  // A save stores the frame's geometry (never below its 1280 x 800 minimum).
  app->GetFrame()->SetSize(1400, 900);
  ASSERT_TRUE(app->SavePrefs());
  Stop();
  Start({});
  EXPECT_TRUE(app->boxes.empty()) << app->boxes.front().first;
  // The queue size is set when the library starts, so 12 here means the preferences had been read
  // by then.
  EXPECT_EQ(app->GetLib().GetTaskQueueSize(), 12u);
  // 1400 x 900 lies above the minimum on both sides, so a frame that merely fell back to 1280 x
  // 800 fails, unless the screen itself is too small to tell.
  EXPECT_EQ(app->GetFrame()->GetSize(), ClampToDisplay(*app->GetFrame(), wxSize(1400, 900)));
}

TEST_F(AppStartupTest, ACommandsClearedHotkeyStaysClearedAfterARestart) {
  Start({});
  app->SetFeatureHotkey(*app->GetFeatureToSet(TZRID_RELOAD_UI), "", false);
  ASSERT_TRUE(app->SavePrefs());
  Stop();
  Start({});
  // An empty hotkey has to be told apart from a missing one: if loading filled it in as missing,
  // the default Ctrl-R would be back.
  EXPECT_EQ(app->GetFeatureToGet(TZRID_RELOAD_UI)->m_hotkey, "");
  EXPECT_EQ(app->GetFeatureToGet(48)->m_hotkey, "Ctrl-Shift-R") << "the others keep theirs";
}

TEST_F(AppStartupTest, OneArgumentIsAMeshFileTheWorkerLoads) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Polygons as the document holds them: Suzanne's 500 faces and the 4 that
  // fill its holes.
  struct SCase {
    const char* file;
    std::size_t polygons;
  };
  for (const SCase& c : {SCase{"spot_quadrangulated.obj", 2928}, SCase{"suzanne_uv.obj", 504}}) {
    SCOPED_TRACE(c.file);
    Start({NTZRTest::MeshPath(c.file)});
    EXPECT_EQ(app->GetLib().GetMesh().GetPolysNB(), c.polygons);
    // The load is echoed after the start-up commands, so it is the last echo.
    EXPECT_TRUE(app->echoes.back().rfind("TzrLoad(", 0) == 0) << app->echoes.back();
    Stop();
  }
}

TEST_F(AppStartupTest, AnUnreadableMeshArgumentGivesTheImportsErrorAndAnEmptyDocument) {
  // "-cfi" alone is no option: it is the one argument, a mesh file name.
  for (const std::string& argument : {(folder / "missing.obj").string(), std::string("-cfi")}) {
    SCOPED_TRACE(argument);
    Start({argument});
    ASSERT_FALSE(recorder->results.empty());
    const NTZR::CRef& last = recorder->results.back();
    // The failed import comes back as an ordinary worker result carrying an ErrorBox entry, which
    // the idle passes in Start() handed to the recorder.
    ASSERT_TRUE(last->Exists("ErrorBox"));
    EXPECT_NE(last->GetStringByPath("ErrorBox").find(argument), std::string::npos)
        << last->GetStringByPath("ErrorBox");
    EXPECT_EQ(app->GetLib().GetMesh().GetTrisNB(), 0u);
    EXPECT_FALSE(Prefs().GetBoolByPath("RemoteControlFileMonitoringOn"));
    Stop();
  }
}

TEST_F(AppStartupTest, RemoteControlOptionsAreReadFromTwoArguments) {
  struct SCase {
    std::vector<std::string> arguments;
    std::string path;
    bool monitoring;
    bool immediate;
  };
  // An option counts when a path follows it: "-cf" turns monitoring on, "-cfi" also sets the
  // immediate flag, and a third argument changes nothing. Two plain file names set no option. The
  // last two cases run after ones that turned monitoring on, in the same settings folder, so they
  // also check that command-line options do not carry over to the next start.
  const SCase cases[] = {
      {{"-cf", "/scripts/remote.lua"}, "/scripts/remote.lua", true, false},
      {{"-cfi", "/scripts/remote.lua", "ignored"}, "/scripts/remote.lua", true, true},
      {{"a.obj", "b.obj"}, "", false, false},
      {{"-cfi"}, "", false, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " with " + std::to_string(c.arguments.size()));
    Start(c.arguments);
    EXPECT_EQ(Prefs().GetStringByPath("RemoteControlFilePath"), c.path);
    EXPECT_EQ(Prefs().GetBoolByPath("RemoteControlFileMonitoringOn"), c.monitoring);
    EXPECT_EQ(Prefs().GetBoolByPath("RemoteControlFileMonitoringImmediateOn"), c.immediate);
    Stop();
  }
}

TEST_F(AppStartupTest, MonitoringRestoredFromThePreferencesIsNamedOnTheWarningChannel) {
  Start({});
  // Default preferences give no warning, so the one counted after the restart comes from the
  // values saved below.
  EXPECT_TRUE(app->warnings.empty()) << app->warnings.front();
  app->GetPrefs().GetStringRefByPath("RemoteControlFilePath") = "/scripts/remote.lua";
  app->GetPrefs().GetBoolRefByPath("RemoteControlFileMonitoringOn") = true;
  ASSERT_TRUE(app->SavePrefs());
  Stop();

  // Without arguments, the path and the monitoring flag can come from the saved preferences alone.
  Start({});
  ASSERT_EQ(app->warnings.size(), 1u);
  EXPECT_NE(app->warnings[0].find("/scripts/remote.lua"), std::string::npos) << app->warnings[0];
  EXPECT_NE(app->warnings[0].find("monitoring is on"), std::string::npos) << app->warnings[0];
}

}  // namespace
