#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/defs.h>
#include <wx/spinctrl.h>

#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "shell/CMouseBindingTable.h"

namespace NTZRAppTest {

// The root feature of the recording host: keeps every event that reaches it.
class CRecordingAppFeature : public CFeature {
 public:
  void OnCommandEvent(wxCommandEvent& event) override {
    CFeature::OnCommandEvent(event);
    commandIds.push_back(event.GetId());
  }
  void OnSpinDoubleEvent(wxSpinDoubleEvent& event) override {
    CFeature::OnSpinDoubleEvent(event);
    commandIds.push_back(event.GetId());
  }
  void OnChoiceEvent(wxCommandEvent& event) override {
    CFeature::OnChoiceEvent(event);
    commandIds.push_back(event.GetId());
  }
  std::vector<int> commandIds;
};

// One ExecuteCommand call as the host saw it.
struct CExecutedCommand {
  int id = 0;
  NTZR::CRef parameters;
  bool echo = false;
};

// A host that runs nothing: it records commands, log lines, message boxes,
// launches and menu changes, and answers commands from a table the test
// fills. Its root holds "Lib", "Prefs" and "Vars" tables.
class CRecordingHost : public CAppHost {
 public:
  CRecordingHost();
  ~CRecordingHost() override;

  CFeature& GetAppFeature() override { return *root; }
  bool IsWorkerBusy() const override { return workerBusy; }
  CCommandRequest ExecuteCommand(int id, const NTZR::CVal& parameters, bool echo,
                                 unsigned postFlags, bool skipRepeat) override;
  void WaitUntilCollected() override { ++collectedWaits; }
  void LogInfo(const std::string& text) override { infoLines.push_back(text); }
  void LogError(const std::string& text) override { errorLines.push_back(text); }
  std::string GetCodeExceptionText(const NTZR::CCodeEx&) override { return "code fault report"; }
  std::string GetProgramExceptionText() override { return "program fault report"; }
  void RequestScriptLogWindow() override { ++scriptLogWindowRequests; }
  void RequestQuit() override { ++quitRequests; }
  std::string GetUserDir() override { return userDir; }
  void ShowMessage(const wxString& text, const wxString& title, long) override {
    messages.emplace_back(std::string(text.utf8_str()), std::string(title.utf8_str()));
  }
  // Recorded with the messages; answered from the front of answers, with
  // none left as a closed box (wxCANCEL).
  int AskQuestion(const wxString& text, const wxString& title, long) override {
    messages.emplace_back(std::string(text.utf8_str()), std::string(title.utf8_str()));
    if (answers.empty()) return wxCANCEL;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Answered from the front of chosenFiles; none left: cancelled.
  wxString ChooseFile(const wxString&, const wxString&, const wxString&, const wxString&,
                      long) override {
    if (chosenFiles.empty()) return wxString();
    const std::string path = chosenFiles.front();
    chosenFiles.pop_front();
    return wxString::FromUTF8(path);
  }
  void OpenExternally(const std::string& target) override { launches.push_back(target); }
  void CheckMenuItem(int id, bool checked) override { menuChecks[id] = checked; }
  void EnableMenuItem(int id, bool enabled) override { menuEnables[id] = enabled; }
  void PostFrameSizeEvent() override { ++sizeEvents; }
  wxBitmap GetIconBitmap(int, int, bool, bool, bool) override { return wxBitmap(); }
  int GetEditPrimType() override { return editPrimType; }
  // Over the recording host's own bindings, the default preset.
  MouseGuard MakeMouseGuard(std::vector<unsigned> operations, bool matchWanted,
                            bool buttonsFromPress, std::function<bool(int)> precondition) override {
    return matchWanted ? mouseBindings.MakeAnyGuard(std::move(operations), buttonsFromPress,
                                                    std::move(precondition))
                       : mouseBindings.MakeNoneGuard(std::move(operations), buttonsFromPress,
                                                     std::move(precondition));
  }

  // Adds a script command child of the root with the given id name.
  CFeature& AddCommand(int id, const std::string& idName);

  std::unique_ptr<CRecordingAppFeature> root;
  bool workerBusy = false;
  int editPrimType = 2;
  CMouseBindingTable mouseBindings;
  std::string userDir;
  // Per command id: what a call answers. A worker result makes the call a
  // posted request whose result tree is that table.
  std::map<int, NTZR::CRef> immediateAnswers;
  std::map<int, NTZR::CRef> workerAnswers;
  // Thrown by ExecuteCommand for that id, as the application's parameter
  // check does.
  std::map<int, std::string> libraryErrors;
  std::map<int, std::string> foreignErrors;
  // Called with the id at the start of every ExecuteCommand.
  std::function<void(int)> onExecute;

  std::vector<CExecutedCommand> commands;
  std::vector<std::string> infoLines;
  std::vector<std::string> errorLines;
  std::vector<std::pair<std::string, std::string>> messages;
  std::deque<int> answers;
  std::deque<std::string> chosenFiles;
  std::vector<std::string> launches;
  std::map<int, bool> menuChecks;
  std::map<int, bool> menuEnables;
  int sizeEvents = 0;
  int collectedWaits = 0;
  int scriptLogWindowRequests = 0;
  int quitRequests = 0;
};

// The host showed the help-file error box for path, and nothing was opened.
void ExpectOnlyHelpFileError(const CRecordingHost& host, const std::string& path);

}  // namespace NTZRAppTest
