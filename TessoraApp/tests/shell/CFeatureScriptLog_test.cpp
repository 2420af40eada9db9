// The "Script and Log" window on an application without a main frame: the
// panel is built over a frame of the test, the worker runs inline, files go
// to a settings folder of the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "feature/FeatureIds.h"
#include "shell/CAppPrefs.h"
#include "shell/CFeatureScriptLog.h"
#include "shell/LogEvents.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/settingsfolder.h"
#include "testsupport/tempfoldertest.h"

namespace {

namespace fs = std::filesystem;
using NTZRAppTest::CAppWithWorker;
using NTZRAppTest::CBoxRecordingApp;

// A file that cannot be opened gives an empty string, not an error, so a missing file fails the
// text comparison that follows. Binary mode keeps the line breaks as they are on disk.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next step. Missing parent folders are not created and a failed open is not reported.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Shows the log window as the application does, not only counting.
class CShowingApp : public CBoxRecordingApp {
 public:
  void ShowScriptLogWindow() override { CApp::ShowScriptLogWindow(); }
};

// Each test gets its own settings folder, an application whose worker runs inline, and a panel
// built over a plain frame. Tests send events straight to the panel or to one of its features.
// They then run the queued calls or collect the worker's results before checking what arrives
// later, such as log lines and changed preferences.
class ScriptLogTest : public NTZRTest::CTempFolderTest {
 protected:
  void SetUp() override {
    NTZRTest::CTempFolderTest::SetUp();
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    settings = std::make_unique<NTZRAppTest::CScopedSettingsFolder>(m_folder);
    // Has to exist before the panel is built: the editor starts out with this text.
    WriteFile(SettingsPath("userScript.lua"), "-- saved before\n");
    world = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::Inline,
                                             [] { return std::make_unique<CShowingApp>(); });
    App().BuildFeatures();
    frame = new wxFrame(nullptr, wxID_ANY, "main");
    // The registry's windowless stand-in gives way to a panel with windows.
    panel = new CFeatureScriptLog(App(), frame, TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI);
    App().AddComposite(TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI, "TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI",
                       panel);
    // A fixed background, because the expected echo and info colours are worked out from it.
    panel->GetLogText()->SetBackgroundColour(wxColour(40, 40, 40));
    // As start-up binds them: the lines reach the application's handler.
    for (const wxEventTypeTag<wxCommandEvent>& type :
         {EVT_LOG_ECHO, EVT_LOG_DEBUG, EVT_LOG_INFO, EVT_LOG_WARNING, EVT_LOG_ERROR}) {
      App().Bind(type, &CApp::OnCommandEvent, static_cast<CApp*>(&App()));
    }
  }

  // Undoes SetUp in reverse: frame, application, settings folder, then the temporary folder.
  // GoogleTest also calls this after a skip in SetUp, when frame and world are still null.
  void TearDown() override {
    // The frame goes first, as the main frame does before the application.
    if (frame != nullptr) delete frame;
    world.reset();
    settings.reset();
    NTZRTest::CTempFolderTest::TearDown();
  }

  // The first star opens the unique_ptr, the second is CAppWithWorker's own access to its
  // application.
  CBoxRecordingApp& App() { return **world; }
  wxStyledTextCtrl& Editor() { return *panel->GetEditor(); }
  // Usable only while the panel has its windows: once the frame is deleted, GetLogText() returns
  // null.
  wxTextCtrl& Log() { return *panel->GetLogText(); }
  fs::path SettingsPath(const std::string& name) const { return m_folder / "Tessora" / name; }

  // Calls the panel's handler directly, without the menu or the event queue, so the handler has
  // returned before the next check.
  void Command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    panel->OnCommandEvent(event);
  }

  std::unique_ptr<NTZRAppTest::CScopedSettingsFolder> settings;
  std::unique_ptr<CAppWithWorker> world;
  // A test that deletes the frame itself must set this back to null, or TearDown deletes it a
  // second time.
  wxFrame* frame = nullptr;
  // Registered with the application in SetUp and not deleted by the fixture.
  CFeatureScriptLog* panel = nullptr;
};

TEST_F(ScriptLogTest, StartsWithTheAutosavedScriptAndNoScriptPath) {
  EXPECT_EQ(Editor().GetText(), "-- saved before\n");
  EXPECT_TRUE(panel->GetScriptPath().empty());
  EXPECT_TRUE(panel->IsAutoSaveOn());
  EXPECT_EQ(panel->m_longName, "Script and Log");
}

TEST_F(ScriptLogTest, LogLinesReachThePanelAsScriptWithTheirColours) {
  // An echo is already a script command and enters the log unchanged. Other messages get "-- "
  // before each of their lines, so "a\nb" becomes two Lua comments and the whole log can be run as
  // a script.
  App().LogEcho("TzrSet({Path=\"Prefs.FileSuffix\", Value=\"_uv\"})\n");
  App().LogInfo("a\nb");
  App().LogError("bad");
  world->RunQueuedCalls();
  EXPECT_EQ(Log().GetValue(),
            "TzrSet({Path=\"Prefs.FileSuffix\", Value=\"_uv\"})\n-- a\n-- b\n-- bad\n");
  const long infoStart = Log().GetValue().Find("-- a");
  // The expectation inside does not stop the test: if the style cannot be read, the colour
  // comparison fails as well.
  const auto colourAt = [this](long position) {
    wxTextAttr style;
    EXPECT_TRUE(Log().GetStyle(position, style));
    return style.GetTextColour();
  };
  // The echo and info lighten the background (40) by 0.3 and 0.6.
  EXPECT_EQ(colourAt(1), wxColour(190, 190, 190));
  // The factor is the share of the background that is kept, the rest being white. For the echo, 40
  // * 0.3 + 255 * 0.7 = 190.5, cut to 190; for the info, 40 * 0.6 + 255 * 0.4 = 126.
  EXPECT_EQ(colourAt(infoStart + 1), wxColour(126, 126, 126));
  // The log ends in "bad\n". The last position lies after the line break, so one back is the break
  // and two back is the "d".
  EXPECT_EQ(colourAt(Log().GetLastPosition() - 2), wxColour(255, 0, 0));
}

TEST_F(ScriptLogTest, ExecuteRunsTheEditorAndASelectedLogBlockRunsAgain) {
  using namespace std::chrono_literals;
  const auto suffix = [this] { return App().GetPrefs().GetStringByPath("FileSuffix"); };
  // Goes through the feature that owns the button and not through the panel, since the feature is
  // what drops clicks while a script runs.
  const auto click = [this](int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    panel->GetFeatureToSet(id)->OnCommandEvent(event);
  };
  // The fatal assertion leaves just this lambda, so after a timeout the test carries on and its
  // later checks fail too. The queued calls run last to bring in the log lines of the finished
  // run.
  const auto runToItsEnd = [&] {
    ASSERT_TRUE(world->PumpUntil([&] { return !App().IsBusy(); }, 20s));
    world->RunQueuedCalls();
  };
  // Puts comment lines ahead of the echo, so the block selected later mixes both.
  App().LogInfo("a\nb");
  Editor().SetText("TzrSet({Path=\"Prefs.FileSuffix\", Value=\"_uv\"})");
  click(336);
  // Checked before waiting for the run, which shows that the click itself saves the script.
  EXPECT_EQ(ReadFile(SettingsPath("userScript.lua")), Editor().GetText() + "\n")
      << "saved before the run";
  runToItsEnd();
  EXPECT_EQ(suffix(), "_uv");

  // Changed behind the script's back: "_uv" can come back only if the selected block really runs.
  App().GetPrefs().GetStringRefByPath("FileSuffix") = "_other";
  const wxString log = Log().GetValue();
  const long block = log.Find("-- a");
  ASSERT_NE(block, wxNOT_FOUND) << log;
  ASSERT_NE(log.Find("TzrSet("), wxNOT_FOUND) << log;
  // Reaches from the first comment line to the end of the log and so takes in the echoed TzrSet
  // line.
  Log().SetSelection(block, Log().GetLastPosition());
  click(343);
  runToItsEnd();
  EXPECT_EQ(suffix(), "_uv") << "the comment lines and the echo ran again as a script";

  // While a script runs the buttons' features drop the click: no run, no
  // auto-save.
  App().SetScriptRunning(true);
  // A text of its own, so that a run would show in the preference and an auto-save in the file.
  Editor().SetText("TzrSet({Path=\"Prefs.FileSuffix\", Value=\"_busy\"})");
  click(336);
  click(337);
  App().SetScriptRunning(false);
  world->RunQueuedCalls();
  EXPECT_EQ(suffix(), "_uv");
  EXPECT_EQ(ReadFile(SettingsPath("userScript.lua")),
            "TzrSet({Path=\"Prefs.FileSuffix\", Value=\"_uv\"})\n");
}

TEST_F(ScriptLogTest, ClearDeletesTheSelectionOnlyOrElseEverything) {
  Editor().SetText("one\ntwo\nthree\n");
  // Positions count from 0 and the end is exclusive: "one\n" fills 0 to 3, so 4 to 8 is exactly
  // "two\n".
  Editor().SetSelection(4, 8);
  Command(335);
  EXPECT_EQ(Editor().GetText(), "one\nthree\n");
  // A caret without a selection, the case in which the whole text goes.
  Editor().SetEmptySelection(0);
  Command(335);
  EXPECT_EQ(Editor().GetText(), "");

  Log().AppendText("keep\ngone\n");
  Command(344);
  EXPECT_EQ(Log().GetValue(), "");
}

// The text is split into lines and each is written with "\n", the last one included. "a\n" counts
// as "a" and an empty line, giving "a\n\n"; an empty editor is one empty line, giving "\n"; "\r\n"
// comes out as "\n".
TEST_F(ScriptLogTest, EveryEditorLineIsWrittenWithItsLineBreak) {
  struct SCase {
    const char* text;
    const char* written;
  };
  for (const SCase& c :
       {SCase{"a", "a\n"}, SCase{"a\n", "a\n\n"}, SCase{"a\r\nb", "a\nb\n"}, SCase{"", "\n"}}) {
    SCOPED_TRACE(c.text);
    Editor().SetText(c.text);
    ASSERT_TRUE(panel->WriteScriptFile(wxString::FromUTF8(PathOf("s.lua"))));
    EXPECT_EQ(ReadFile(PathOf("s.lua")), c.written);
  }
}

TEST_F(ScriptLogTest, SaveWithoutAPathAsksAsSaveAsThenWritesThere) {
  Editor().SetText("print(1)");
  // Each file question uses up one answer. With none left, the question counts as cancelled, which
  // the Save As further down relies on.
  App().fileAnswers = {PathOf("first.lua")};
  Command(340);
  ASSERT_EQ(App().fileQuestions.size(), 1u);
  EXPECT_EQ(App().fileQuestions[0].title, "Saving Script file.");
  EXPECT_EQ(App().fileQuestions[0].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  EXPECT_EQ(App().fileQuestions[0].wildcard,
            "LUA files (*.lua)|*.lua|TXT files (*.txt)|*.txt|All files (*.*)|*.*");
  EXPECT_EQ(ReadFile(PathOf("first.lua")), "print(1)\n");
  EXPECT_EQ(panel->GetScriptPath(), wxString::FromUTF8(PathOf("first.lua")));

  Editor().SetText("print(2)");
  Command(340);
  EXPECT_EQ(App().fileQuestions.size(), 1u) << "a known path is written without asking";
  EXPECT_EQ(ReadFile(PathOf("first.lua")), "print(2)\n");

  Command(341);
  EXPECT_EQ(App().fileQuestions.size(), 2u) << "Save As asks again";
  EXPECT_EQ(panel->GetScriptPath(), wxString::FromUTF8(PathOf("first.lua")))
      << "a cancelled Save As keeps the path";
}

TEST_F(ScriptLogTest, AFailedWriteKeepsThePreviousScript) {
  WriteFile(PathOf("kept.lua"), "previous\n");
  // 65536 characters against a limit of 4096 bytes, so the write has to fail after it has begun
  // and not when the file is opened.
  Editor().SetText(std::string(64 * 1024, 'x'));
  bool written = true;
  NTZRTest::WithFileSizeLimit(
      4096, [&] { written = panel->WriteScriptFile(wxString::FromUTF8(PathOf("kept.lua"))); });
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(PathOf("kept.lua")), "previous\n");
  // Counts direct entries only, so files inside the settings folder do not matter.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 2)
      << "no temporary left beside (the settings folder and the script)";
}

TEST_F(ScriptLogTest, OpeningReplacesTheTextAndKeepsAnUnreadablePath) {
  WriteFile(PathOf("open.lua"), "x = 1\n");
  App().fileAnswers = {PathOf("open.lua")};
  Command(338);
  ASSERT_EQ(App().fileQuestions.size(), 1u);
  EXPECT_EQ(App().fileQuestions[0].title, "Open Script file.");
  EXPECT_EQ(App().fileQuestions[0].style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  EXPECT_EQ(Editor().GetText(), "x = 1\n");

  // A pipe nobody writes to is refused rather than read.
  ASSERT_EQ(::mkfifo(PathOf("pipe").c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer comes, so without the refusal this
  // loop would hang instead of failing.
  for (const std::string& unreadable : {PathOf("missing.lua"), PathOf("pipe")}) {
    SCOPED_TRACE(unreadable);
    App().fileAnswers = {unreadable};
    Command(338);
    EXPECT_EQ(Editor().GetText(), "x = 1\n");
    // The chosen path is taken over even though nothing could be read from it; only the text
    // stays.
    EXPECT_EQ(panel->GetScriptPath(), wxString::FromUTF8(unreadable));
  }
}

TEST_F(ScriptLogTest, TheReferencePageIsWrittenAndHandedToTheLauncher) {
  Command(342);
  const fs::path page = SettingsPath("TessoraRef.htm");
  const std::string text = ReadFile(page);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the page.
  EXPECT_EQ(text.rfind("<!DOCTYPE html>\n<html>\n<body>\n", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find("<h3>Tessora Scripting API</h3> \n"), std::string::npos);
  EXPECT_NE(text.find("<a href=\"#TzrLoad\">TzrLoad</a>"), std::string::npos);
  EXPECT_NE(text.find("<a name=\"TzrUvset\"></a>\n<h5>TzrUvset</h5>"), std::string::npos);
  EXPECT_EQ(text.find("TzrShowCustomScriptLogUi"), std::string::npos) << "script commands only";
  EXPECT_EQ(App().launches, std::vector<std::string>{page.string()});
  EXPECT_TRUE(App().boxes.empty());
}

TEST_F(ScriptLogTest, AnUnwritableReferenceFileShowsItsBoxAndNothingElse) {
  // A folder in the file's place cannot be opened for writing, even by root.
  const fs::path page = SettingsPath("TessoraRef.htm");
  fs::create_directories(page);
  Command(342);
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(App().boxes[0].first, "Sorry, the reference file : " + page.string() +
                                      "  could not be opened for writing. Verify that you have "
                                      "correct access rights.");
  EXPECT_EQ(App().boxes[0].second, "Scripting API Reference file error");
  EXPECT_TRUE(App().launches.empty());
}

TEST_F(ScriptLogTest, LogLinksOpenOnlyWebAddressesOnTheLeftRelease) {
  struct SCase {
    const char* link;
    wxEventType mouse;
    bool opened;
  };
  const SCase cases[] = {
      {"https://tessora.invalid/forum", wxEVT_LEFT_UP, true},
      {"HTTP://tessora.invalid/a?b=1", wxEVT_LEFT_UP, true},
      {"https://tessora.invalid/forum", wxEVT_LEFT_DOWN, false},
      {"file:///etc/passwd", wxEVT_LEFT_UP, false},
      {"ftp://tessora.invalid/x", wxEVT_LEFT_UP, false},
      {"https://a b", wxEVT_LEFT_UP, false},
  };
  // A text control reports several kinds of mouse event over a link, hence the button-down case.
  // The scheme may be in capitals, while other schemes and an address with a space are refused.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.link);
    App().launches.clear();
    Log().Clear();
    // Text on both sides of the link makes the range matter: the link starts at 7, and a range off
    // by one would pick up a neighbouring space.
    Log().AppendText("-- see ");
    const long start = Log().GetLastPosition();
    Log().AppendText(c.link);
    const long end = Log().GetLastPosition();
    Log().AppendText(" here\n");
    wxMouseEvent mouse(c.mouse);
    wxTextUrlEvent event(Log().GetId(), mouse, start, end);
    panel->OnTextUrl(event);
    EXPECT_EQ(App().launches.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(App().launches[0], c.link);
    }
  }
}

TEST_F(ScriptLogTest, BrowsingSetsTheWatchedFileThroughAnEchoedSetCommand) {
  App().fileAnswers = {PathOf("remote.lua")};
  wxCommandEvent event(wxEVT_BUTTON, 346);
  panel->GetFeatureToSet(346)->OnCommandEvent(event);
  // The new path is set by a command, so its result has to be collected before the preference is
  // read, and the queued calls run before the echo is looked for.
  world->CollectUntilReady();
  world->RunQueuedCalls();
  ASSERT_EQ(App().fileQuestions.size(), 1u);
  EXPECT_EQ(App().fileQuestions[0].title, "Select Monitored Remote Control File");
  EXPECT_EQ(App().GetPrefs().GetStringByPath("RemoteControlFilePath"), PathOf("remote.lua"));
  EXPECT_NE(Log().GetValue().Find("TzrSet("), wxNOT_FOUND) << Log().GetValue();

  App().fileAnswers.clear();
  panel->GetFeatureToSet(346)->OnCommandEvent(event);
  world->CollectUntilReady();
  EXPECT_EQ(App().GetPrefs().GetStringByPath("RemoteControlFilePath"), PathOf("remote.lua"))
      << "cancelled: unchanged";
}

TEST_F(ScriptLogTest, AnErrorShowsTheWindowAndItStaysShownAfterTheNextRefresh) {
  wxWindow* window = panel->m_windows.at(0);
  // Brings the window in line with its preference first, so that it starts out hidden.
  App().UpdateUIRecursive();
  ASSERT_FALSE(window->IsShown());
  NTZR::CRef result = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  result->Add("Error", NTZR::NewVal(std::string("it broke")));
  App().OnDataChanged(result);
  EXPECT_TRUE(window->IsShown());
  // A refresh shows or hides the window by its preference. Showing the window alone would be
  // undone here, so the error must have set the preference as well.
  App().UpdateUIRecursive();
  EXPECT_TRUE(window->IsShown());
  EXPECT_TRUE(App().GetPrefs().GetBoolByPath("UI.Display.ScriptLog"));
}

TEST_F(ScriptLogTest, ClosingHidesThroughThePreferenceAndAutoSavesWhenChecked) {
  App().GetPrefs().GetBoolRefByPath("UI.Display.ScriptLog") = true;
  Editor().SetText("kept = true");
  wxCloseEvent close(wxEVT_CLOSE_WINDOW);
  panel->OnClose(close);
  // The preference changes through the worker, so it is read only after the results are in.
  world->CollectUntilReady();
  EXPECT_FALSE(App().GetPrefs().GetBoolByPath("UI.Display.ScriptLog"));
  EXPECT_EQ(ReadFile(SettingsPath("userScript.lua")), "kept = true\n");

  // Unchecked: the older autosave stays.
  wxMenuBar* menus = dynamic_cast<wxFrame*>(panel->m_windows.at(0))->GetMenuBar();
  // OnClose goes by this menu item's check mark when it decides whether to save.
  menus->Check(339, false);
  Editor().SetText("not kept");
  panel->OnClose(close);
  EXPECT_EQ(ReadFile(SettingsPath("userScript.lua")), "kept = true\n");
  EXPECT_FALSE(panel->m_windows.empty()) << "the window is hidden, never destroyed";
}

TEST_F(ScriptLogTest, WindowsAndPanelMayGoInEitherOrder) {
  // The frame first (the main frame at exit): the panel forgets its windows
  // and the log lines stay in the status bar.
  delete frame;
  frame = nullptr;
  EXPECT_TRUE(panel->m_windows.empty());
  EXPECT_EQ(panel->GetLogText(), nullptr);
  // The log control is gone by now, so the message must get through without touching it.
  App().LogInfo("after the frame");
  world->RunQueuedCalls();
  // Without an editor there is no text to write, and the call reports failure.
  EXPECT_FALSE(panel->WriteScriptFile(wxString::FromUTF8(PathOf("none.lua"))));

  // The panel first: its frame no longer calls back into it.
  auto* other = new wxFrame(nullptr, wxID_ANY, "other");
  // Not registered with the application, so the test deletes this panel itself.
  auto* early = new CFeatureScriptLog(App(), other, TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI);
  // Fetched while the panel still exists; the window belongs to the other frame and outlives the
  // panel.
  wxWindow* window = early->m_windows.at(0);
  delete early;
  App().LogInfo("after the panel");
  world->RunQueuedCalls();
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, window->GetId());
  close.SetEventObject(window);
  // Sent through the window's own handler chain, where a binding left over from the deleted panel
  // would still be called.
  window->GetEventHandler()->ProcessEvent(close);
  delete other;
}

}  // namespace
