#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/defs.h>
#include <wx/menu.h>

#include "shell/CApp.h"
#include "value/cref.h"

namespace NTZRAppTest {

// The application of a logic test: message boxes, questions and file
// selectors are recorded, not shown (a modal window would hang a headless
// run); questions take their answers from answers and file selectors from
// fileAnswers, in order (none left: the user cancels). Requests to show the
// script-log window are counted, and what would be opened in the desktop's
// program is recorded, not launched.
class CBoxRecordingApp : public CApp {
 public:
  void ShowMessage(const wxString& text, const wxString& title, long) override {
    boxes.emplace_back(std::string(text.utf8_str()), std::string(title.utf8_str()));
  }
  // Questions are recorded like boxes and answered from the front of
  // answers; with none left the box counts as closed (wxCANCEL).
  int AskQuestion(const wxString& text, const wxString& title, long style) override {
    questions.emplace_back(std::string(text.utf8_str()), std::string(title.utf8_str()));
    questionStyles.push_back(style);
    if (answers.empty()) return wxCANCEL;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool AskFile(SFileQuestion& question) override {
    fileQuestions.push_back(question);
    hotkeyRoutingWhileAsked.push_back(IsHotkeyRoutingOn());
    if (fileAnswers.empty()) return false;
    question.path = wxString::FromUTF8(fileAnswers.front());
    fileAnswers.erase(fileAnswers.begin());
    return true;
  }
  // Recorded and answered like the other questions (wxOK or wxCANCEL).
  int AskOkCancel(const wxString& text, const wxString& title, const wxString&, const wxString&,
                  wxWindow*) override {
    return AskQuestion(text, title, wxOK | wxCANCEL) == wxOK ? wxOK : wxCANCEL;
  }
  // Recorded and answered like the other questions; the box is ticked when
  // the front of checkBoxAnswers says so (none left: unticked).
  int AskOkCancelWithCheckBox(const wxString& text, const wxString& title, const wxString&,
                              bool& checked) override {
    checked = !checkBoxAnswers.empty() && checkBoxAnswers.front();
    if (!checkBoxAnswers.empty()) checkBoxAnswers.pop_front();
    return AskQuestion(text, title, wxOK | wxCANCEL | wxICON_INFORMATION) == wxOK ? wxOK : wxCANCEL;
  }
  // The menu's item labels are recorded; the item whose label is the front
  // of menuAnswers is chosen (none left: nothing is chosen).
  int ChoosePopupMenuItem(wxWindow&, wxMenu& menu) override {
    hotkeyRoutingWhileAsked.push_back(IsHotkeyRoutingOn());
    std::vector<std::string> labels;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
      labels.push_back(item->GetItemLabelText().utf8_string());
    }
    popupMenus.push_back(labels);
    if (menuAnswers.empty()) return wxID_NONE;
    const wxString answer = wxString::FromUTF8(menuAnswers.front());
    menuAnswers.pop_front();
    for (const wxMenuItem* item : menu.GetMenuItems()) {
      if (item->GetItemLabelText() == answer) return item->GetId();
    }
    return wxID_NONE;
  }
  void ShowScriptLogWindow() override { ++scriptLogWindowRequests; }
  // Counted, then posted as the program does.
  void PostFrameSizeEvent() override {
    ++frameLayoutRequests;
    CApp::PostFrameSizeEvent();
  }
  // What would be handed to the desktop's launcher.
  void OpenExternally(const std::string& target) override { launches.push_back(target); }

  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<std::pair<std::string, std::string>> questions;
  std::vector<long> questionStyles;
  std::deque<int> answers;
  std::deque<bool> checkBoxAnswers;
  std::vector<SFileQuestion> fileQuestions;
  std::vector<std::string> fileAnswers;
  std::vector<std::vector<std::string>> popupMenus;
  std::deque<std::string> menuAnswers;
  // Whether hotkeys were routed while each file selector or popup menu was
  // open.
  std::vector<bool> hotkeyRoutingWhileAsked;
  int scriptLogWindowRequests = 0;
  int frameLayoutRequests = 0;
  std::vector<std::string> launches;
};

// A test application without windows, for logic tests of command
// execution: its three roots, a library with an undo queue, and a worker
// (the runner with no thread, or the worker thread). The test's thread is
// its GUI thread. Needs the toolkit started (EnsureGui).
class CAppWithWorker {
 public:
  // None: the application as it is before start-up makes the worker.
  enum class EWorker { Inline, Thread, None };

  explicit CAppWithWorker(EWorker worker = EWorker::Inline);
  // The same around an application of the test's own class, made by makeApp
  // (made here: a new application takes the toolkit's place, which this
  // object keeps and restores).
  CAppWithWorker(EWorker worker, const std::function<std::unique_ptr<CBoxRecordingApp>()>& makeApp);
  ~CAppWithWorker();
  CAppWithWorker(const CAppWithWorker&) = delete;
  CAppWithWorker& operator=(const CAppWithWorker&) = delete;

  CBoxRecordingApp& operator*() { return *m_app; }
  CBoxRecordingApp* operator->() { return m_app.get(); }

  // Registers a scripting command child with these defaults.
  void AddCommand(int id, const std::string& idName, const NTZR::CRef& defaults);
  // Registers a child that is no command (a panel).
  void AddPanel(int id, const std::string& idName);

  // The GUI thread's share of the work: calls queued by other threads and
  // idle passes, until done() holds or the limit passes; false on timeout.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Runs what other threads queued to the GUI thread.
  void RunQueuedCalls();
  // Idle passes until the worker is Ready again.
  void CollectUntilReady();
  // Runs the command without echo, collects its result and runs what it
  // queued to the GUI thread.
  void RunCommand(int id, const NTZR::CVal& parameters);
  // The mesh file becomes the document, with its UVs (needs the import
  // command 2 registered).
  void ImportWithUVs(const std::string& path);
  // The set command (13) on the application tree, not undoable.
  void SetValue(const std::string& path, const NTZR::CRef& value);

 private:
  // Not the toolkit's application: the one it started with stays that.
  wxAppConsole* m_toolkitApp;
  std::unique_ptr<CBoxRecordingApp> m_app;
};

}  // namespace NTZRAppTest
