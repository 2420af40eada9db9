// Start-up and exit.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <wx/cshelp.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/tooltip.h>

#include "edit/ctaskinit.h"
#include "engine/ioparams.h"
#include "feature/FeatureIds.h"
#include "shell/BuildInfo.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "shell/CFeatureKeyboardMouseCustomizer.h"
#include "shell/CFrame.h"
#include "shell/CLibThread.h"
#include "shell/CTaskDataTreeChange.h"
#include "shell/LogEvents.h"
#include "shell/ScreenFit.h"
#include "value/cex.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// Long enough for a task to reach its next cancellation check, short enough
// that closing the frame ends the process at once.
constexpr std::chrono::milliseconds kWorkerStopBound{1500};
// A script stops at its next instruction and an action thread's next
// command is refused; what bounds them is the cancelled task they wait for.
constexpr std::chrono::milliseconds kBackgroundThreadsBound{3000};

template <class THandler>
void AddImageHandler() {
  // A second handler of one kind is refused with a debug line.
  auto handler = std::make_unique<THandler>();
  if (wxImage::FindHandler(handler->GetName()) == nullptr) wxImage::AddHandler(handler.release());
}

}  // namespace

void CApp::RegisterImageHandlers() {
  AddImageHandler<wxPNGHandler>();
  AddImageHandler<wxJPEGHandler>();
  AddImageHandler<wxGIFHandler>();
  AddImageHandler<wxPNMHandler>();
  AddImageHandler<wxPCXHandler>();
  AddImageHandler<wxICOHandler>();
  AddImageHandler<wxCURHandler>();
  AddImageHandler<wxANIHandler>();
  AddImageHandler<wxTGAHandler>();
  AddImageHandler<wxXPMHandler>();
  // "*.tif" user textures are read by our own loader, other spellings by this.
  AddImageHandler<wxTIFFHandler>();
}

void CApp::CreateRoots() {
  Add("Lib", CRef(new NTZR::CTessora()));
  Add("Prefs", CRef(new CAppPrefs()));
  Add("Vars", CRef(new CAppVars()));
}

void CApp::AttachWorker(std::unique_ptr<CLibWorker> worker) {
  m_worker = std::move(worker);
  m_worker->InstallLibCallbacks();
  m_worker->SetIdlePass([this] { RunIdlePass(); });
  // Output waits for an idle pass; a quiet event loop has none to give.
  m_worker->SetOutputNotifier([] { wxWakeUpIdle(); });
}

bool CApp::OnInit() {
  ms_instance = this;
  SetAppHost(this);
  // GTK took the locale from the environment; every number text of ours is
  // read and written in the "C" form.
  std::setlocale(LC_NUMERIC, "C");
  MakeSettingsFolder();
  // Every control's SetHelpText goes through the provider.
  delete wxHelpProvider::Set(new wxSimpleHelpProvider());
  m_longName = "Tessora";
  m_help = "UV Mapping Application";
  // The frame is the application's window: a tooltip there would pop up
  // over every child without one of its own, the viewports first.
  m_toolTipFollowsHotkey = false;
  BindApplicationEvents();
  RegisterImageHandlers();
  CreateRoots();
  ReadProgramPlace();
  m_mouseBindings.SelectPreset(0);

  m_frame = new CFrame(*this);
  RecordWindow(m_frame);
  BuildFeatures();
  auto worker = std::make_unique<CLibThread>(GetLib());
  CLibThread& thread = *worker;
  AttachWorker(std::move(worker));
  // The frame's windows come from the features just registered.
  m_frame->BuildUI();
  wxToolTip::SetAutoPop(60000);
  wxToolTip::SetDelay(1000);
  NTZR::CTessora::InitRayTracing();
  if (!thread.Start()) {
    std::fprintf(stderr, "Tessora cannot start its library worker thread and ends.\n");
    return false;
  }

  RunGuardedStartup();
  PlaceFrame();
  m_frame->Show();
  m_frame->Raise();
  return true;
}

void CApp::MakeSettingsFolder() { ::MakeSettingsFolder(GetSettingsFolder()); }

void CApp::BindApplicationEvents() {
  for (const auto& kind :
       {EVT_LOG_ECHO, EVT_LOG_DEBUG, EVT_LOG_INFO, EVT_LOG_WARNING, EVT_LOG_ERROR}) {
    Bind(kind, &CApp::OnCommandEvent, this);
  }
  Bind(wxEVT_IDLE, &CApp::OnIdle, this);
}

void CApp::ReadProgramPlace() {
  m_programDir = wxFileName(wxStandardPaths::Get().GetExecutablePath())
                     .GetPath(wxPATH_GET_SEPARATOR)
                     .utf8_string();
  for (int i = 0; i < argc; ++i) m_arguments.push_back(argv[i].utf8_string());
}

void CApp::RunGuardedStartup() {
  // A failure here is shown, and the program still opens its frame.
  try {
    // Every command with its built-in hotkey, empty ones included: what the
    // preferences file then holds replaces these, so a hotkey the user
    // cleared stays cleared.
    GetPrefs().Add("Hotkeys", CFeatureKeyboardMouseCustomizer::GetHotkeysTable(*this, false));
    RunStartupCommands();
    m_frame->Refresh();
    if (m_arguments.size() == 2) LoadMeshFile(m_arguments[1]);
    LogStartupLines();
    ReadCommandLineOptions();
    WarnOfRemoteControl();
  } catch (const NTZR::CEx& exception) {
    ShowMessage(wxString::FromUTF8(exception.what()),
                "Tessora Startup Fatal Error : Compilation Time " + GetBuildTime(),
                wxOK | wxICON_ERROR);
  } catch (...) {
    ShowMessage("Undetermined error", "Tessora Startup Fatal Error", wxOK | wxICON_ERROR);
  }
}

void CApp::RunStartupCommands() {
  // The preferences file replaces the defaults before anything reads them.
  ExecuteCommandAndPump(TZRID_CMD_LOAD_PREFS, CVal(), true);
  CRef init(new NTZR::CTaskInitParams(CVal::FLAG_ADD_DEFAULT));
  // The undo history size has no default of its own: the preference gives it.
  init->Remove("UndoHistorySize");
  init->Add("UndoHistorySize", NTZR::NewVal(GetPrefs().GetIntByPath("UndoHistorySize")));
  ExecuteCommandAndPump(TZRID_CMD_INIT_LIB, *init, false);
  CTaskDataTreeChangeParam refresh("", CRef(), false, false);
  ExecuteCommandAndPump(TZRID_CMD_SET, refresh, true);
}

void CApp::LoadMeshFile(const std::string& path) {
  CRef parameters = NTZR::NewValOfType(CVal::TYPE_TABLE);
  parameters->Add("File.Path", NTZR::NewVal(path));
  for (const char* flag : {"File.ImportGroups", "File.XYZUVW", "File.UVWProps"}) {
    parameters->Add(flag, NTZR::NewVal(true));
  }
  // Start-up does not wait: the worker loads while the event loop starts.
  ExecuteCommand(TZRID_CMD_LOAD, *parameters, true, 0, false);
}

void CApp::LogStartupLines() {
  LogInfo("Online Lua 5.2 reference manual: https://www.lua.org/manual/5.2/");
  LogInfo("Unoffical Lua FAQ: http://www.luafaq.org/");
  LogInfo(
      "WARNING: The script interface is still in alpha phase and all functions are subject to "
      "change.");
  LogInfo("Compiled with g++ " __VERSION__);
  LogInfo("Tessora " + GetBuildVersionText() + " is Ready");
}

void CApp::ReadCommandLineOptions() {
  if (m_arguments.size() < 3) return;
  const std::string& option = m_arguments[1];
  if (option != "-cf" && option != "-cfi") return;
  CAppPrefs& prefs = GetPrefs();
  prefs.GetStringRefByPath("RemoteControlFilePath") = m_arguments[2];
  prefs.GetBoolRefByPath("RemoteControlFileMonitoringOn") = true;
  if (option == "-cfi") prefs.GetBoolRefByPath("RemoteControlFileMonitoringImmediateOn") = true;
}

void CApp::WarnOfRemoteControl() {
  // Switched on in an earlier run, the watcher would run the file with no
  // sign that anything watches it.
  const CAppPrefs& prefs = GetPrefs();
  if (!prefs.GetBoolByPath("RemoteControlFileMonitoringOn")) return;
  LogWarning(
      "Remote control file monitoring is on: " + prefs.GetStringByPath("RemoteControlFilePath") +
      " runs as a script whenever it changes.");
}

void CApp::PlaceFrame() {
  CAppPrefs& prefs = GetPrefs();
  m_frame->SetSize(prefs.GetIntByPath("UI.Frame.Width"), prefs.GetIntByPath("UI.Frame.Height"));
  m_frame->Move(prefs.GetIntByPath("UI.Frame.PosX"), prefs.GetIntByPath("UI.Frame.PosY"));
  // A place saved on a larger screen, or the defaults on a small one, must
  // not leave the status line or the tool column off the screen.
  FitOnScreen(*m_frame);
}

bool CApp::EndBackgroundThreads() {
  SetQuitting();
  if (IsScriptRunning()) RequestScriptStop();
  // The log control goes with the frame; lines still queued are dropped.
  m_logText = nullptr;
  return GetBackgroundThreads().WaitForAll(kBackgroundThreadsBound, [this] {
    // Posted before quitting began: cancelled again until none is left.
    if (m_worker) m_worker->StopComputation();
    // Commands queued to this thread are decided (refused) here, and each
    // worker result is taken so that its poster's wait ends; the windows
    // they were for are gone or going.
    if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
    if (m_worker && m_worker->HasOutput()) m_worker->Acknowledge();
  });
}

int CApp::OnExit() {
  if (!EndBackgroundThreads()) {
    // Such a thread would go on calling into what is destroyed next.
    std::fprintf(stderr, "Tessora: a script or action thread did not stop; ending at once.\n");
    std::_Exit(EXIT_FAILURE);
  }
  auto* thread = dynamic_cast<CLibThread*>(m_worker.get());
  if (thread != nullptr && !thread->StopAndJoin(kWorkerStopBound)) {
    // The task did not reach a cancellation check in time: the thread and
    // the library it works on must outlive this object.
    std::fprintf(stderr, "Tessora: the library worker did not stop; leaving it running.\n");
    static_cast<void>(m_worker.release());
    static_cast<void>(new CRef(Get("Lib")));
  }
  return wxApp::OnExit();
}
