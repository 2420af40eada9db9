#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include "engine/ctessora.h"
#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "shell/CIconAtlas.h"
#include "shell/CInterfaceRefreshPacer.h"
#include "shell/CMouseBindingTable.h"
#include "shell/CTextEntryHistory.h"
#include "value/cbox2d.h"
#include "value/cref.h"
#include "value/cval.h"
#include "value/cvector2.h"

class CAppPrefs;
class CAppVars;
class CAppViewport;
class CEditMode;
class CFrame;
class CLibWorker;
class wxIdleEvent;
class wxKeyEvent;
class wxMenu;
class wxTextCtrl;

namespace NTZR {
class CCodeEx;
}

// The application object and the root feature: it owns the value tree's
// roots ("Lib", "Prefs", "Vars" in its own table), the main frame, the
// library worker and the command registry (its direct children), and it is
// the one entry through which every command runs (ExecuteCommand).
//
// Threads: created, started and ended on the GUI thread. ExecuteCommand and
// the posting operations are called from the GUI, script and action
// threads; a call from another thread is carried out on the GUI thread while
// its caller waits, so the value tree and the registry are only ever touched
// there. The log channels are callable from any thread.
//
// In wx 3.2 the application is already a registered event filter: key
// routing overrides FilterEvent, never AddFilter(this) (which hangs).
class CApp : public wxApp, public CFeature, public CAppHost {
 public:
  // Post flags of the posting operations.
  static constexpr unsigned POST_CANCEL_RUNNING = 1;
  static constexpr unsigned POST_COMBINE = 2;

  CApp();
  ~CApp() override;

  // The one instance, set at the start of OnInit; throws NTZR::CEx before.
  static CApp& Instance();
  static bool HasInstance();

  // ---- Start-up and exit (GUI thread) ------------------------------------------

  // Builds the running system in its fixed order; false ends the program
  // without an event loop (only when the worker cannot start).
  bool OnInit() override;
  // Asks a running script to stop, refuses further commands of script and
  // action threads, cancels the running request and waits (bounded) for the
  // script and action threads, collecting what they wait for; then stops
  // the worker and waits for it (bounded).
  int OnExit() override;
  // A failed toolkit assertion goes to the log as a warning: the toolkit's
  // own box would offer to end the program without asking about unsaved
  // work. Any thread.
  void OnAssertFailure(const wxChar* file, int line, const wxChar* function,
                       const wxChar* condition, const wxChar* message) override;

  // The settings folder, ending with "/": $APPDATA, else $XDG_CONFIG_HOME,
  // else ~/.config, followed by "Tessora/". Without any of them a message box
  // says the preferences cannot be loaded and the empty text is returned.
  static std::string GetSettingsFolder();

  // ---- Accessors (GUI thread, or a command carried out on it) ------------------

  CFrame* GetFrame() const { return m_frame; }
  // The frame registers itself when made and forgets itself when destroyed.
  void SetFrame(CFrame* frame) { m_frame = frame; }
  // The library worker; null before start-up creates it.
  CLibWorker* GetWorker() const { return m_worker.get(); }
  // Adds "Lib", "Prefs" and "Vars" with their defaults (a start-up step;
  // logic tests build an application without windows from it).
  void CreateRoots();
  // Installs the worker that runs the library requests (start-up: the
  // worker thread; tests: a runner with no thread).
  void AttachWorker(std::unique_ptr<CLibWorker> worker);
  // Registers the application's direct children once, in their fixed order:
  // the scripting commands, the application's own actions, then the panels
  // with their toggles. Needs the roots (binders read them).
  void BuildFeatures();
  NTZR::CTessora& GetLib();
  CAppPrefs& GetPrefs();
  // Brings derived values up to date first.
  const CAppVars& GetVars();
  CAppVars& GetVarsRef();
  const std::string& GetProgramDir() const { return m_programDir; }
  const std::vector<std::string>& GetArguments() const { return m_arguments; }

  // The transform gizmo's frame of the selection, written by the transform
  // panel's refresh after every request and live output: the axis-aligned
  // UV box of the positions, the frame's centre, size (extent along its own
  // axes) and angle (radians), and how many positions it was computed from
  // (0: nothing selected, no gizmo).
  const NTZR::CVector2& GetGizmoCenter() const { return m_gizmoCenter; }
  double GetGizmoAngle() const { return m_gizmoAngle; }
  const NTZR::CBox2D& GetGizmoBox() const { return m_gizmoBox; }
  const NTZR::CVector2& GetGizmoSize() const { return m_gizmoSize; }
  int GetGizmoCount() const { return m_gizmoCount; }
  void SetGizmoFrame(const NTZR::CBox2D& box, const NTZR::CVector2& center,
                     const NTZR::CVector2& size, double angle, int count);
  // The centre of the numeric transforms: the user centre
  // ("Vars.Transform.UserCenterU", "...V") in centre mode 3, else the gizmo
  // centre.
  NTZR::CVector2 GetTransformCenter();
  const CEditMode& GetEditModeBeginOperation();
  CEditMode& RefEditModeBeginOperation();
  // The live mouse bindings of every viewport, for the whole run.
  CMouseBindingTable& GetMouseBindingTable() { return m_mouseBindings; }

  // The feature's current hotkey becomes the text (its tooltips follow) and
  // its menu item shows it; with report, the info channel says so. GUI
  // thread.
  void SetFeatureHotkey(CFeature& feature, const std::string& hotkey, bool report);

  // ---- Viewport textures (GUI thread) -------------------------------------------
  // The toolkit's image handlers the program reads with, TIFF included (user
  // textures named "*.TIF" go through the toolkit). Added once.
  static void RegisterImageHandlers();
  // Texture 0: a 512 x 512 grey checker of 256-pixel squares, made on first use.
  const wxImage& GetDefaultTexture();
  // Texture 1: "numberedGrid.jpg" in the executable's folder, rows bottom up; tried
  // again on every call while it could not be read (silently).
  const wxImage& GetNumberedGridImage();
  // Texture 2: reads the image file (TIFF files named "*.tif" or "*.tiff" by
  // our reader, others by the toolkit) on a thread of its own while the
  // windows keep repainting, and returns once it is in place: mirrored to
  // rows bottom up, "Vars.UserTexture.Path", ".PixelWidth" and ".PixelHeight"
  // written and the generation counter moved. A file that cannot be read
  // leaves the image and "Vars" as they were; its reason is in the toolkit's
  // log. False then, or for an empty path.
  bool LoadUserTexture(const wxString& path);
  const wxImage& GetUserTextureImage() const { return m_userTexture; }
  // Moves with every user texture loaded: canvases rebuild texture 2 when it
  // differs from the one they built.
  unsigned GetUserTextureGeneration() const { return m_userTextureGeneration; }

  // ---- Preferences file (GUI thread, or a command carried out on it) ----------

  // The settings folder followed by "TessoraPrefs.0.3.33.txt" ("/" in place
  // of a folder when there is none).
  static wxString GetPrefsFilePath();
  // Reads the preferences file over "Prefs". A missing file leaves the
  // defaults, silently. A file that is invalid (a wrong type, cut short, a
  // folder or pipe, past the size cap) shows the corrupted-file box, is kept
  // beside as "<name>.bad" and the defaults replace what it had set.
  void LoadPrefs();
  // Stores the frame's outer size and position into "Prefs", then writes
  // them to the file through a temporary that replaces it only once
  // complete. False, after a box that says why, when it could not be
  // written; the previous file then stays.
  bool SavePrefs();

  // ---- Command execution (GUI, script and action threads) ----------------------

  // Finds the direct child with the id, merges the parameters over its
  // defaults, echoes the call when asked, then acts at once or builds the
  // command's task and hands it to the worker (postFlags: POST_COMBINE
  // collects it into the pending combination instead). Library errors become
  // {"Error" = message} and a line on the error channel; never throws
  // NTZR::CEx. With skipRepeat, the same call as the last one does nothing.
  // Inside a guarded action (RunGuardedAction) on the GUI thread, a failed
  // command ends the action instead of returning.
  CCommandRequest ExecuteCommand(int id, const NTZR::CVal& parameters, bool echo,
                                 unsigned postFlags, bool skipRepeat) override;
  // ExecuteCommand, then, while busy, 10 ms sleeps and idle passes. GUI
  // thread (start-up).
  NTZR::CRef ExecuteCommandAndPump(int id, const NTZR::CVal& parameters, bool echo);
  // Starts the script on a script thread of its own and returns at once;
  // the application counts as busy (IsBusy, IsScriptRunning) until the
  // script ends. Throws NTZR::CEx "Couldn't create thread for script". GUI
  // thread; callers start a script only while not busy.
  void RunScript(const std::string& script, const std::string& path = std::string());

  // A copy of the parameters, collected into the pending combination, never
  // skipped as a repeat.
  CCommandRequest RunCommand(int id, const NTZR::CVal& parameters, bool echo);

  // POST_COMBINE appends to the pending combination; otherwise the task (with
  // a pending combination: the combination ending with it) goes to the
  // worker. The worker's result of the request, invalid when nothing was
  // posted.
  std::shared_future<NTZR::CRef> PostTask(NTZR::CRef task, unsigned postFlags, int kind);
  // Throws NTZR::CEx with POST_COMBINE or while a combination is pending.
  std::shared_future<NTZR::CRef> PostThreadTask(const NTZR::CThreadTask& request,
                                                unsigned postFlags);
  std::shared_future<NTZR::CRef> PostNamedCombo(unsigned postFlags, const std::string& name,
                                                NTZR::CRef a, NTZR::CRef b = NTZR::CRef(),
                                                NTZR::CRef c = NTZR::CRef(),
                                                NTZR::CRef d = NTZR::CRef());
  std::shared_future<NTZR::CRef> PostPendingCombo(unsigned postFlags);
  bool IsComboPending() const;
  // Forgets the pending combination without posting it.
  void DropPendingCombo();

  // Runs one user action of a panel: a handler that builds its requests,
  // collects all but the last into the pending combination and posts. Every
  // panel handler runs inside it, because a half-built action must not
  // reach the worker with the next unrelated request. When the action
  // throws, the pending combination is dropped, the exception is reported
  // as the top-level handler reports it (a library or value-tree error on
  // the error channel) and nothing more is posted: false then. A command
  // of the action that fails (its error already logged) ends the action
  // the same way, from inside ExecuteCommand. Actions nest: a failure inside
  // an inner one ends the outermost action, which reports it once. GUI
  // thread.
  bool RunGuardedAction(const std::function<void()>& action);

  // ---- CAppHost ----------------------------------------------------------------

  CFeature& GetAppFeature() override { return *this; }
  bool IsWorkerBusy() const override;
  void WaitUntilCollected() override;
  // Over the live mouse bindings (GetMouseBindingTable).
  MouseGuard MakeMouseGuard(std::vector<unsigned> operations, bool matchWanted,
                            bool buttonsFromPress, std::function<bool(int)> precondition) override;
  std::string GetUserDir() override { return GetSettingsFolder(); }
  void ShowMessage(const wxString& text, const wxString& title, long style) override;
  int AskQuestion(const wxString& text, const wxString& title, long style) override;
  wxString ChooseFile(const wxString& message, const wxString& defaultPath,
                      const wxString& defaultName, const wxString& wildcard, long style) override;
  void OpenExternally(const std::string& target) override;
  void CheckMenuItem(int id, bool checked) override;
  void EnableMenuItem(int id, bool enabled) override;
  void PostFrameSizeEvent() override;
  int GetEditPrimType() override;
  wxBitmap GetIconBitmap(int row, int column, bool greyed, bool hueShift, bool small) override;
  // The program's dark look on the window and its descendants; buttons are
  // marked while the keyboard and mouse customiser is shown.
  static void ApplyColourTheme(wxWindow* window);

  // ---- Command handler, results, hotkeys (GUI thread) ---------------------------

  // Every command event no feature below consumed: log lines into the log
  // control, the application's own actions (load, save, recent files, mesh
  // information, topology report, keyboard moves, symmetry toggles, web
  // pages, quit), every other id to ExecuteCommand with echo.
  void OnCommandEvent(wxCommandEvent& event) override;
  // Undo/Redo labels, the result's messages as log lines and boxes, the
  // saved file's path, the boxes the viewports frame.
  void OnDataChanged(NTZR::CRef changes) override;
  // Status help, recent-file labels, the frame's layout.
  void UpdateWidgets() override;
  // Key presses to the feature carrying the key; menu accelerators off while
  // a text field has the focus. -1 (skip) or 1 (processed).
  int FilterEvent(wxEvent& event) override;
  // Elements of the current edit mode are selected in visible islands (in
  // island mode: an island is visible).
  bool HasSelection();
  // The current edit mode, refreshed; and taken for writing.
  const CEditMode& GetEditMode();
  CEditMode& GetEditModeRef();
  // "Help " + tool mode + " (" + element mode, capitalised, + "s)": the
  // title of the frame's help panel ("Help Select (Edges)").
  std::string GetStatusHelpText();
  // The element of the mode under the mouse in the active viewport (its
  // canvas has the focus or the capture; the UV viewport is asked first),
  // or -1 when none is active or nothing is there. The pass range limits the
  // pick passes (-1: an open end).
  int UnderMouse(int elementMode, int firstPass, int lastPass);
  // The viewport of the id (3D 296, UV 297); null while that slot holds no
  // viewport.
  CAppViewport* FindViewport(int id) const;
  // True while a text control has the keyboard focus.
  bool HasTextEntryFocus() const { return m_textEntryFocus; }
  // The hotkey text of the last key press ("Ctrl-Shift-Z", "RIGHT", "L").
  const wxString& GetLastKeyText() const { return m_lastKeyText; }
  // The hotkey text of a key press: the toolkit's accelerator text with "-"
  // between the parts ("Ctrl-Shift-Z", "Alt-S", "RIGHT", "L").
  static wxString MakeHotkeyText(const wxKeyEvent& key);
  // Key code 0, or Shift, Alt or Control alone: no hotkey.
  static bool IsModifierKey(int keyCode);
  // While the keyboard and mouse customiser is shown, key presses and clicks
  // on the application's buttons assign hotkeys instead of running commands.
  void SetCustomizerShown(bool shown) { m_customizerShown = shown; }
  bool IsCustomizerShown() const { return m_customizerShown; }
  bool IsHotkeyRoutingOn() const { return m_hotkeyRoutingOn; }
  // Hotkey routing off for the lifetime of the object: the customiser's
  // file selectors and popup menu get their keys as typed.
  class CHotkeyRoutingOff {
   public:
    explicit CHotkeyRoutingOff(CApp& app);
    ~CHotkeyRoutingOff();
    CHotkeyRoutingOff(const CHotkeyRoutingOff&) = delete;
    CHotkeyRoutingOff& operator=(const CHotkeyRoutingOff&) = delete;

   private:
    CApp& m_app;
    bool m_wasOn;
  };
  // The control the log lines are appended to (the script-log panel's); null
  // leaves them in the status bar only.
  void SetLogTextCtrl(wxTextCtrl* control) { m_logText = control; }

  // A file selector's question and the user's answer.
  struct SFileQuestion {
    wxString title;
    wxString folder;
    wxString fileName;
    wxString extension;
    wxString wildcard;
    long style = 0;
    // In: the filter shown first; out: the filter the user left selected.
    int filterIndex = 0;
    // Out: the chosen path.
    wxString path;
  };
  // Shows the modal file selector; false when the user cancelled.
  virtual bool AskFile(SFileQuestion& question);
  // A modal question whose two buttons carry these labels, over the parent
  // window (none: the frame); wxOK or wxCANCEL.
  virtual int AskOkCancel(const wxString& text, const wxString& title, const wxString& okLabel,
                          const wxString& cancelLabel, wxWindow* parent);
  // A modal OK/Cancel question with the information icon and a check box
  // (unticked at first) over the frame; wxOK or wxCANCEL, and in checked
  // whether the box was ticked, whichever the button.
  virtual int AskOkCancelWithCheckBox(const wxString& text, const wxString& title,
                                      const wxString& checkBoxLabel, bool& checked);
  // Shows the menu as a popup over the window and waits; the chosen item's
  // id, wxID_NONE when the user chose nothing.
  virtual int ChoosePopupMenuItem(wxWindow& window, wxMenu& menu);

  // ---- Idle pass, log channels and error reports -------------------------------

  // Collects the worker's output for the features and refreshes them. GUI
  // thread; also run by waiting posters on it.
  void OnIdle(wxIdleEvent& event);
  // The five channels; any thread, never blocking.
  void LogEcho(const std::string& text);
  void LogDebug(const std::string& text);
  void LogInfo(const std::string& text) override;
  void LogWarning(const std::string& text);
  void LogError(const std::string& text) override;
  std::string GetCodeExceptionText(const NTZR::CCodeEx& exception) override;
  std::string GetProgramExceptionText() override;
  void RequestScriptLogWindow() override;
  void RequestQuit() override;
  bool OnExceptionInMainLoop() override;
  void OnUnhandledException() override;
  // The frame's cursor for a busy worker and a tool mode: the arrow with
  // hourglass while busy, the cross for the tools that aim at a point (5 to
  // 11), else the arrow.
  static wxStockCursor GetIdleCursorKind(bool busy, int toolMode);

 private:
  // What a command decided to hand to the worker once the command lock is
  // released.
  struct SPlannedPost {
    NTZR::CThreadTask request{NTZR::CThreadTask::KIND_NONE};
    bool cancelRunning = false;
  };

  // Steps 1 to 9 of ExecuteCommand, under the command lock, on the GUI
  // thread: the direct result, and in post what to hand to the worker once
  // the lock is released. foreignCaller: the call came from another thread.
  // failed: set when the command was refused (its error logged).
  NTZR::CRef DecideCommand(int id, const NTZR::CVal& parameters, bool echo, unsigned postFlags,
                           bool skipRepeat, bool foreignCaller, std::optional<SPlannedPost>& post,
                           bool& failed);
  NTZR::CRef ActOnCommand(int id, const NTZR::CRef& merged, unsigned flags, bool foreignCaller,
                          std::optional<SPlannedPost>& post);
  // One call of a scripting command, for its entry of the command table.
  struct SCommandCall;
  // One scripting command: its registration and what it does with its merged
  // parameters (the direct result; what it hands to the worker goes in the
  // call's post).
  struct SScriptCommand {
    int id;
    const char* idName;
    const char* label;
    const char* help;
    NTZR::CRef (*defaults)();
    NTZR::CRef (*act)(SCommandCall& call);
  };
  // The command table, in the order of the Lua globals, the menus and every
  // listing of the commands (CApp_command.cpp).
  static std::span<const SScriptCommand> GetScriptCommands();
  std::optional<SPlannedPost> PlanSetCommand(const NTZR::CVal& merged, unsigned flags);
  std::optional<SPlannedPost> PlanConstrainCommand(const NTZR::CRef& merged, unsigned flags);
  std::optional<SPlannedPost> PlanSelectCommand(const NTZR::CRef& merged, unsigned flags);
  // The pending-combination decisions of the posting operations, under the
  // command lock; Deliver then posts without it.
  std::optional<SPlannedPost> PlanTask(NTZR::CRef task, unsigned postFlags, int kind);
  std::optional<SPlannedPost> PlanThreadTask(const NTZR::CThreadTask& request, unsigned postFlags);
  std::optional<SPlannedPost> PlanPendingCombo(unsigned postFlags);
  std::shared_future<NTZR::CRef> Deliver(const SPlannedPost& post);
  std::shared_future<NTZR::CRef> Deliver(const std::optional<SPlannedPost>& post);
  // One idle pass, for waits on the GUI thread.
  void RunIdlePass();
  // Quitting: the script and action threads end (bounded) while what they
  // wait for is still collected. False when one still runs.
  bool EndBackgroundThreads();

  // Idle pass: the frame's cursor follows the worker and the tool mode.
  void UpdateCursor(bool busy);

  // The viewports' share of the idle pass, of a result and of a new user
  // texture (CApp_viewports.cpp).
  void DeliverHeldViewportEvents();
  // "BBox3D" frames the 3D viewport, "BBoxUV" the UV viewport.
  void FrameResultBoxes(const NTZR::CVal& result);
  void ShowNewUserTexture();

 protected:
  // Shows the script-log panel's window (when the panel exists).
  virtual void ShowScriptLogWindow();

 private:
  // The report of the exception being handled; then the acknowledgement of
  // a hand-over it interrupted.
  void ReportCurrentException(const std::string& unknownText);
  // The report alone: the error channel (with the script log shown) or a
  // box, by the exception's kind. Inside a catch block.
  void ReportCaughtException(const std::string& unknownText);

  // Command handler actions (CApp_commandhandler.cpp).
  void AppendLogLine(const wxCommandEvent& event);
  void LoadMesh(const wxCommandEvent& event);
  std::string FindLoadPath(const wxCommandEvent& event);
  std::string ReadClipboardPath();
  void SaveMesh(int id);
  void AddRecentPath(const std::string& path);
  void ShowMeshInfo();
  void LoadUserTexture();
  void Unflatten();
  void ReportTopology();
  void MoveSelectionByKey(int id);
  void ToggleSymmetry(int id, bool on);
  void SetMenuLabel(int id, const wxString& label);
  void UpdateRecentFileLabels();

  // Start-up steps, in their order.
  void MakeSettingsFolder();
  void BindApplicationEvents();
  // The program's folder and the command-line arguments.
  void ReadProgramPlace();
  // The initial commands and the command line; a failure shows a box.
  void RunGuardedStartup();
  void RunStartupCommands();
  // Posts the import of the command line's mesh file; does not wait.
  void LoadMeshFile(const std::string& path);
  void LogStartupLines();
  // "-cf" / "-cfi" and a file: the remote-control file and its monitoring.
  void ReadCommandLineOptions();
  // With monitoring on (from the preferences or the command line), the
  // warning channel names the watched file.
  void WarnOfRemoteControl();
  // The saved size and position.
  void PlaceFrame();

  // The thread that built the application runs the toolkit's event loop.
  std::thread::id m_guiThread = std::this_thread::get_id();
  std::unique_ptr<CLibWorker> m_worker;
  CFrame* m_frame = nullptr;
  std::string m_programDir;
  std::vector<std::string> m_arguments;

  NTZR::CBox2D m_gizmoBox;
  NTZR::CVector2 m_gizmoCenter;
  NTZR::CVector2 m_gizmoSize;
  double m_gizmoAngle = 0.0;
  int m_gizmoCount = 0;

  CMouseBindingTable m_mouseBindings;

  // The icons of every button, cut from the atlas beside the executable.
  CIconAtlas m_iconAtlas{CIconAtlas::GetProgramDirectory()};
  // The viewport textures, made or read on first use.
  wxImage m_defaultTexture;
  wxImage m_numberedGrid;
  wxImage m_userTexture;
  unsigned m_userTextureGeneration = 0;

  // Command state, guarded by m_commandLock.
  mutable std::recursive_mutex m_commandLock;
  NTZR::CRef m_pendingCombo;
  // How many guarded actions are running inside each other (GUI thread).
  int m_guardedActionDepth = 0;
  int m_lastCommandId = TZRID_NO_FEATURE_ID;
  NTZR::CVal m_lastCommandParameters;

  // Idle pass: what the frame's cursor was last set for.
  struct SCursorState {
    bool set = false;
    bool busy = false;
    int toolMode = 0;
  };
  SCursorState m_cursorState;
  // True while the idle pass hands a worker result to the features.
  bool m_handingOverResult = false;
  // When the idle pass refreshes the windows after the results it took.
  CInterfaceRefreshPacer m_refreshPacer;

  // Hotkey routing: see FilterEvent.
  bool m_hotkeyRoutingOn = true;
  bool m_customizerShown = false;
  // The menus open now (between their open and close events).
  int m_openMenus = 0;
  bool m_textEntryFocus = false;
  std::unique_ptr<wxAcceleratorTable> m_savedAccelerators;
  CTextEntryHistory m_textHistory;
  wxString m_lastKeyText;
  wxTextCtrl* m_logText = nullptr;

  static CApp* ms_instance;
};

// The application behind the process's host, for code above the shell that
// needs more than the host's interface (the library, the edit mode, the
// frame). Tests set their application as the host too. GUI thread.
inline CApp& GetHostApp() { return dynamic_cast<CApp&>(GetAppHost()); }
