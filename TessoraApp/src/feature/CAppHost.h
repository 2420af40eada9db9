#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/string.h>

#include "feature/CBackgroundThreads.h"
#include "feature/FeatureIds.h"
#include "value/cref.h"
#include "value/cval.h"

class CFeature;
class CTZRGLMouseEvent;
namespace NTZR {
class CCodeEx;
}

// What one call of ExecuteCommand hands back to its caller.
//   immediate: the table a command that acts at once fills (empty for a posted
//     task); never null.
//   workerResult: valid only when a request went to the worker. The worker
//     stores its whole result tree ("LibOutput", "Error", messages) here
//     before it signals Finished or Failed, so the caller reads its own
//     request's result however early the GUI acknowledges.
struct CCommandRequest {
  NTZR::CRef immediate;
  std::shared_future<NTZR::CRef> workerResult;
};

// The application as the feature tree and the Lua bridge see it: the root
// feature, command execution, the busy and stop flags, the log channels and a
// few services of the shell. The application object implements it; tests use
// a recording host. One host serves the process (SetAppHost).
class CAppHost {
 public:
  virtual ~CAppHost();

  // The root of the feature tree; binders on the application tree resolve
  // their paths in it ("Lib", "Prefs", "Vars").
  virtual CFeature& GetAppFeature() = 0;
  // The worker is not Ready, or a script runs. Any thread.
  virtual bool IsWorkerBusy() const = 0;
  bool IsBusy() const { return IsWorkerBusy() || m_scriptRunning.load(); }

  // Finds the command by id among the root's children, merges the parameters
  // over its defaults, echoes the call when asked, and answers at once or
  // posts a task. An unknown command or parameter gives {"Error" = message}
  // as the immediate result (callers also treat a thrown NTZR::CEx so). Runs
  // on the GUI, script and action threads.
  virtual CCommandRequest ExecuteCommand(int id, const NTZR::CVal& parameters, bool echo,
                                         unsigned postFlags, bool skipRepeat) = 0;
  // After a posted request's result was taken: waits until the GUI has
  // collected it and the worker is Ready again. Script thread.
  virtual void WaitUntilCollected() = 0;
  // ExecuteCommand, then waits until the GUI has collected the worker's
  // result; its "LibOutput" when it has one, else the direct result. Never on
  // the GUI thread (script and action threads).
  NTZR::CRef ExecuteCommandAndWait(int id, const NTZR::CVal& parameters, bool echo);

  // A guard of a feature's mouse state machine over the application's live
  // mouse bindings: true when whether the event matches the binding of one of
  // the operations (buttons from the press event with buttonsFromPress, else
  // those held) equals matchWanted, and the precondition, when set, passes
  // the event's id. The bindings outlive every feature. GUI thread.
  using MouseGuard = std::function<bool(const CTZRGLMouseEvent&)>;
  virtual MouseGuard MakeMouseGuard(std::vector<unsigned> operations, bool matchWanted,
                                    bool buttonsFromPress,
                                    std::function<bool(int)> precondition) = 0;

  // Log channels; callable from any thread.
  virtual void LogInfo(const std::string& text) = 0;
  virtual void LogError(const std::string& text) = 0;
  // The report texts of a code fault and of a fault of the application
  // (CAppException); any thread.
  virtual std::string GetCodeExceptionText(const NTZR::CCodeEx& exception) = 0;
  virtual std::string GetProgramExceptionText() = 0;
  // Shows the script-log window; from any thread (queued to the GUI thread).
  virtual void RequestScriptLogWindow() = 0;
  // Quits as the Quit command does (a script still running is stopped, then
  // unsaved work is asked about); from any thread (queued to the GUI thread).
  virtual void RequestQuit() = 0;

  // The settings folder, ending with a path separator; empty when unknown.
  virtual std::string GetUserDir() = 0;
  // A modal message box (GUI thread).
  virtual void ShowMessage(const wxString& text, const wxString& title, long style) = 0;
  // A modal question box without parent (style: the buttons and the icon);
  // the button chosen: wxYES, wxNO, wxCANCEL or wxOK. Closing the box counts
  // as Cancel (or No without a Cancel button). GUI thread; tests answer it.
  virtual int AskQuestion(const wxString& text, const wxString& title, long style) = 0;
  // A modal file selector (style: wxFD_OPEN or wxFD_SAVE with their
  // options); the full path chosen, empty when cancelled. GUI thread; tests
  // answer it.
  virtual wxString ChooseFile(const wxString& message, const wxString& defaultPath,
                              const wxString& defaultName, const wxString& wildcard,
                              long style) = 0;
  // Opens a file, folder or URL in the desktop's program for it; when none
  // can, a message box names the target.
  virtual void OpenExternally(const std::string& target) = 0;
  // The main frame's menu bar and layout (GUI thread).
  virtual void CheckMenuItem(int id, bool checked) = 0;
  virtual void EnableMenuItem(int id, bool enabled) = 0;
  virtual void PostFrameSizeEvent() = 0;
  // The element kind of the current edit mode (NTZR::PRIMTYPES: 1 Vertex,
  // 2 Edge, 3 Triangle for the polygon mode, 5 Island). GUI thread.
  virtual int GetEditPrimType() = 0;
  // The 32 x 32 cell (row, column) of the icon atlas.
  virtual wxBitmap GetIconBitmap(int row, int column, bool greyed, bool hueShift, bool small) = 0;

  // Script-running flag: written by the script thread for the duration of a
  // run, read by every thread.
  void SetScriptRunning(bool running) { m_scriptRunning.store(running); }
  bool IsScriptRunning() const { return m_scriptRunning.load(); }
  // Stop request: raised on the GUI thread by the stop and exit commands
  // while a script runs; taken (read and cleared) by the script thread.
  void RequestScriptStop() { m_stopRequested.store(true); }
  bool TakeScriptStopRequest() { return m_stopRequested.exchange(false); }
  void ClearScriptStopRequest() { m_stopRequested.store(false); }
  bool IsScriptStopRequested() const { return m_stopRequested.load(); }
  // Quitting: raised once on the GUI thread when the application leaves;
  // from then on scripts end at their next instruction and commands from
  // script and action threads are refused. Read by every thread.
  void SetQuitting() { m_quitting.store(true); }
  bool IsQuitting() const { return m_quitting.load(); }

  // The script and action threads; quitting waits for them.
  CBackgroundThreads& GetBackgroundThreads() { return m_backgroundThreads; }

 private:
  std::atomic<bool> m_scriptRunning{false};
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_quitting{false};
  CBackgroundThreads m_backgroundThreads;
};

// The process's host; null until the application (or a test) sets it.
CAppHost& GetAppHost();
void SetAppHost(CAppHost* host);
bool HasAppHost();

// Makes the settings folder and any missing parent, readable by the user
// only (it holds the preferences and scripts); a failure shows later, when a
// file in it cannot be opened.
void MakeSettingsFolder(const std::string& folder);
// Writes page(settings folder) as the file fileName in the settings folder
// (made when missing) and opens it in the browser. When the file cannot be
// opened the host shows "Sorry, the <fileKind> file : <path>  could not be
// opened for writing. ..." titled errorTitle, and nothing else happens (page
// is not asked for). GUI thread.
void WriteHelpPage(CAppHost& host, const std::string& fileName,
                   const std::function<std::string(const std::string& folder)>& page,
                   const std::string& fileKind = "help",
                   const wxString& errorTitle = "Help file generation error");

// The parameters of the SET command (id 13): "Path"; "Value" when the handle
// is not null; "Update" and "UndoAble" only when true.
NTZR::CRef MakeDataTreeChangeParam(const std::string& path, const NTZR::CRef& value, bool update,
                                   bool undoable);

// The mouse-binding operations that features below the shell build guards
// for, by the binding table's numbers (the table checks them).
namespace NMouseOperation {
inline constexpr unsigned SELECT = 11;
inline constexpr unsigned ADD_SELECT = 12;
inline constexpr unsigned DESELECT = 13;
inline constexpr unsigned SELECT_TRANSLATE = 18;
inline constexpr unsigned SELECT_ROTATE = 19;
inline constexpr unsigned SELECT_SCALE = 20;
inline constexpr unsigned ADD_SELECT_TRANSLATE = 21;
inline constexpr unsigned ADD_SELECT_ROTATE = 22;
inline constexpr unsigned ADD_SELECT_SCALE = 23;
}  // namespace NMouseOperation
