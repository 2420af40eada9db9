// The built program, run as a user runs it: under the test's X server, with
// its own settings folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/uiaction.h>

#include "support/gui.h"
#include "support/owndisplay.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool HasDisplay() {
  NTZRAppTest::UseOwnDisplayWhenAsked();
  return std::getenv("DISPLAY") != nullptr;
}

// The current environment without the named variables, plus the extra ones.
std::vector<std::string> Environment(const std::vector<std::string>& removed,
                                     const std::vector<std::string>& added) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    bool keep = true;
    for (const std::string& gone : removed) keep = keep && name != gone;
    if (keep) result.push_back(text);
  }
  result.insert(result.end(), added.begin(), added.end());
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// errorsTo: a file that takes the program's standard error, else it is the
// test's.
pid_t Spawn(std::vector<std::string> arguments, std::vector<std::string> environment,
            const fs::path& errorsTo = {}) {
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errorsTo.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsTo.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t child = -1;
  const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? -1 : child;
}

// The child's exit status once it ended within the limit; -1 otherwise.
int WaitForExit(pid_t child, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

// Ends a spawned program that is still running when the test leaves, however
// it leaves: a program left behind keeps CTest's output pipe open, and CTest
// would wait for it for ever.
class CReapAtEnd {
 public:
  explicit CReapAtEnd(pid_t child) : m_child(child) {}
  ~CReapAtEnd() {
    if (m_child > 0 && waitpid(m_child, nullptr, WNOHANG) == 0) {
      kill(m_child, SIGKILL);
      waitpid(m_child, nullptr, 0);
    }
  }
  CReapAtEnd(const CReapAtEnd&) = delete;
  CReapAtEnd& operator=(const CReapAtEnd&) = delete;

 private:
  pid_t m_child;
};

// The windows of the child once it shows one, or none when it ends or shows
// none within a generous deadline.
std::vector<NTZRAppTest::CTopLevelWindow> WaitForFirstWindow(pid_t child) {
  std::vector<NTZRAppTest::CTopLevelWindow> windows;
  const auto end = Clock::now() + 60s;
  while (windows.empty() && Clock::now() < end && WaitForExit(child, 0ms) == -1) {
    std::this_thread::sleep_for(20ms);
    windows = NTZRAppTest::FindWindowsOfProcess(child);
  }
  return windows;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

class TessoraProgramTest : public testing::Test {
 protected:
  TessoraProgramTest()
      : folder(fs::temp_directory_path() /
               ("tessora-program-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(folder);
  }
  ~TessoraProgramTest() override { fs::remove_all(folder); }

  fs::path folder;
};

TEST_F(TessoraProgramTest, FrameOpensAndClosingItEndsTheProgramWithStatusZero) {
  // The toolkit of the test itself measures the screen for the capture.
  if (!HasDisplay() || !NTZRAppTest::EnsureGui())
    GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  // Without OMP_WAIT_POLICY the program must restart itself with it.
  const pid_t child = Spawn({TESSORA_PROGRAM}, Environment({"OMP_WAIT_POLICY", "APPDATA"},
                                                           {"APPDATA=" + folder.string()}));
  ASSERT_GT(child, 0);
  const CReapAtEnd reap(child);

  std::vector<NTZRAppTest::CTopLevelWindow> windows = WaitForFirstWindow(child);
  ASSERT_EQ(windows.size(), 1u) << "the main frame did not open";
  EXPECT_TRUE(fs::is_directory(folder / "Tessora")) << "the settings folder is made";
  EXPECT_NE(ReadFile("/proc/" + std::to_string(child) + "/environ").find("OMP_WAIT_POLICY=passive"),
            std::string::npos);

  // The frame is drawn: its area is no longer the server's black background.
  // A loaded machine draws late, so the capture is taken again until it is.
  wxImage shown;
  const auto drawnBy = Clock::now() + 60s;
  do {
    std::this_thread::sleep_for(100ms);
    windows = NTZRAppTest::FindWindowsOfProcess(child);
    ASSERT_EQ(windows.size(), 1u);
    shown = NTZRAppTest::CaptureScreen(windows[0].rectangle.Intersect(wxRect(wxGetDisplaySize())));
    ASSERT_TRUE(shown.IsOk());
  } while (NTZRAppTest::CountPixelsOtherThan(shown, *wxBLACK) <=
               shown.GetWidth() * shown.GetHeight() / 2 &&
           Clock::now() < drawnBy);
  NTZRAppTest::SaveScreenshot(shown, "TessoraProgram_frame");
  EXPECT_GT(NTZRAppTest::CountPixelsOtherThan(shown, *wxBLACK),
            shown.GetWidth() * shown.GetHeight() / 2);
  // At its saved place, moved only as far as keeps it on the screen; the
  // saved 700 x 420 is below the built frame's minimum.
  const wxSize screen = wxGetDisplaySize();
  const wxSize size(std::min(1280, screen.GetWidth()), std::min(800, screen.GetHeight()));
  EXPECT_EQ(windows[0].rectangle,
            wxRect(wxPoint(std::min(50, screen.GetWidth() - size.GetWidth()),
                           std::min(50, screen.GetHeight() - size.GetHeight())),
                   size));
  // The frame is made with a blank title and named once the preferences are
  // loaded; anything else is a box start-up showed.
  ASSERT_EQ(windows[0].title, "Tessora");

  ASSERT_TRUE(NTZRAppTest::RequestWindowClose(windows[0].id));
  // A deadline only for a program that never ends; how fast it ends is no
  // test's business.
  const int status = WaitForExit(child, 60s);
  EXPECT_EQ(status, 0) << "closing the frame ends the program";
  EXPECT_TRUE(NTZRAppTest::FindWindowsOfProcess(child).empty());
}

// A start and a quit print no toolkit complaint: no GTK critical (a
// window laid out below its minimum) and no debug line (an accelerator GTK
// refuses).
TEST_F(TessoraProgramTest, AStartAndAQuitPrintNoToolkitCriticalOrDebugLine) {
  if (!HasDisplay() || !NTZRAppTest::EnsureGui())
    GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  const fs::path errors = folder / "stderr.txt";
  const pid_t child =
      Spawn({TESSORA_PROGRAM}, Environment({"APPDATA"}, {"APPDATA=" + folder.string()}), errors);
  ASSERT_GT(child, 0);
  const CReapAtEnd reap(child);
  std::vector<NTZRAppTest::CTopLevelWindow> windows = WaitForFirstWindow(child);
  ASSERT_EQ(windows.size(), 1u) << "the main frame did not open";
  // Laid out and drawn once.
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(NTZRAppTest::RequestWindowClose(windows[0].id));
  EXPECT_EQ(WaitForExit(child, 60s), 0);
  std::istringstream said(ReadFile(errors));
  for (std::string line; std::getline(said, line);) {
    EXPECT_EQ(line.find("-CRITICAL"), std::string::npos) << line;
    EXPECT_EQ(line.find("Debug:"), std::string::npos) << line;
  }
}

TEST_F(TessoraProgramTest, WithoutADisplayTheProgramAndTheRunScriptSaySoAndFail) {
  const fs::path output = folder / "stderr.txt";
  const std::string script = std::string(TESSORA_SOURCE_DIR) + "/scripts/run";
  const int scriptStatus = std::system(
      ("env -u DISPLAY -u WAYLAND_DISPLAY bash '" + script + "' 2>'" + output.string() + "'")
          .c_str());
  EXPECT_NE(scriptStatus, 0);
  const std::string said = ReadFile(output);
  EXPECT_NE(said.find("Tessora needs a display"), std::string::npos) << said;
  EXPECT_NE(said.find("xvfb-run -a bash scripts/run"), std::string::npos) << said;

  const pid_t child = Spawn({TESSORA_PROGRAM}, Environment({"DISPLAY", "WAYLAND_DISPLAY"},
                                                           {"APPDATA=" + folder.string()}));
  ASSERT_GT(child, 0);
  const CReapAtEnd reap(child);
  const int status = WaitForExit(child, 60s);
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1);
}

// Closing the frame while a remote-control script waits on an unfold: the
// script is stopped and the unfold cancelled, then the unsaved work is asked
// about as at any quit; answered "No" with the keyboard, the program ends
// cleanly.
class TessoraProgramExclusiveTest : public TessoraProgramTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    if (!HasDisplay() || !NTZRAppTest::EnsureGui())
      GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    TESSORA_REQUIRE_MESH_FOLDER();
  }

  // The process's windows once one has the title, within the limit.
  static std::vector<NTZRAppTest::CTopLevelWindow> WaitForWindow(pid_t child,
                                                                 const std::string& title,
                                                                 std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end && WaitForExit(child, 0ms) == -1) {
      for (const NTZRAppTest::CTopLevelWindow& window : NTZRAppTest::FindWindowsOfProcess(child)) {
        if (window.title == title) return {window};
      }
      std::this_thread::sleep_for(20ms);
    }
    return {};
  }
};

TEST_F(TessoraProgramExclusiveTest, QuittingWhileARemoteScriptWaitsOnAnUnfoldEndsWithStatusZero) {
  // Thousands of small islands, unfolded again and again: the script is
  // always waiting on an unfold, and each unfold stops soon when cancelled.
  const fs::path marker = folder / "unfolding";
  const fs::path remote = folder / "remote.lua";
  std::ofstream(remote) << "TzrLoad({File={Path='" << NTZRTest::MeshPath("pizza_uv.obj")
                        << "', XYZUVW=true}})\n"
                           "local ids = {} for i = 0, 4739 do ids[#ids + 1] = i end\n"
                           // One unfold done first: the document then has
                           // unsaved work, which makes quitting ask.
                           "TzrUnfold({IDs = ids})\n"
                           "io.open('"
                        << marker.string()
                        << "', 'w'):close()\n"
                           "while true do TzrUnfold({IDs = ids}) end\n";
  const pid_t child = Spawn({TESSORA_PROGRAM, "-cfi", remote.string()},
                            Environment({"APPDATA"}, {"APPDATA=" + folder.string()}));
  ASSERT_GT(child, 0);
  const CReapAtEnd reap(child);
  const auto frames = WaitForWindow(child, "Tessora", 30s);
  ASSERT_EQ(frames.size(), 1u) << "the main frame did not open";
  const auto end = Clock::now() + 60s;
  while (!fs::exists(marker) && Clock::now() < end) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(marker)) << "the remote-control script did not start";
  std::this_thread::sleep_for(500ms);

  ASSERT_TRUE(NTZRAppTest::RequestWindowClose(frames[0].id));
  const auto questions = WaitForWindow(child, "Quit", 60s);
  ASSERT_EQ(questions.size(), 1u) << "no question about the unsaved work";
  // "Yes" would save over the mesh file: Alt+N is the box's "No". The keys go
  // to the window under the pointer; on a loaded machine the box may not
  // take them yet, so they are sent again until it is gone.
  const auto questionShown = [child] {
    for (const NTZRAppTest::CTopLevelWindow& window : NTZRAppTest::FindWindowsOfProcess(child)) {
      if (window.title == "Quit") return true;
    }
    return false;
  };
  wxUIActionSimulator simulator;
  const auto answerEnd = Clock::now() + 60s;
  while (Clock::now() < answerEnd && questionShown()) {
    simulator.MouseMove(questions[0].rectangle.GetLeft() + questions[0].rectangle.GetWidth() / 2,
                        questions[0].rectangle.GetTop() + questions[0].rectangle.GetHeight() / 2);
    std::this_thread::sleep_for(100ms);
    simulator.Char('n', wxMOD_ALT);
    std::this_thread::sleep_for(2s);
  }
  EXPECT_EQ(WaitForExit(child, 60s), 0);
}

}  // namespace
