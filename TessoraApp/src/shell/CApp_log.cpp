// The five log channels and the reports of exceptions that reach the top.
#include <new>

#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CAppException.h"
#include "shell/CAppPrefs.h"
#include "shell/CFrame.h"
#include "shell/CLibThread.h"
#include "shell/ExceptionReports.h"
#include "shell/LogEvents.h"
#include "value/cex.h"

wxDEFINE_EVENT(EVT_LOG_ECHO, wxCommandEvent);
wxDEFINE_EVENT(EVT_LOG_DEBUG, wxCommandEvent);
wxDEFINE_EVENT(EVT_LOG_INFO, wxCommandEvent);
wxDEFINE_EVENT(EVT_LOG_WARNING, wxCommandEvent);
wxDEFINE_EVENT(EVT_LOG_ERROR, wxCommandEvent);

namespace {

// The script and log panel.

// A log line may be a whole topology report (hundreds of kilobytes for a
// broken scan): the toolkit lays the status text out again on every paint,
// which made loading such a mesh take seconds per redraw. The status line
// shows the text's start on one line; the log panel keeps the whole text.
constexpr std::size_t kMaxStatusChars = 256;

wxString MakeStatusLine(const wxString& text) {
  wxString line = text.Left(kMaxStatusChars);
  line.Replace("\n", " ");
  if (text.length() > kMaxStatusChars) line += "...";
  return line;
}

void ShowStatusText(CApp& app, const wxString& text) {
  CFrame* frame = app.GetFrame();
  if (frame != nullptr && frame->GetStatusBar() != nullptr) {
    frame->SetStatusText(MakeStatusLine(text), 0);
  }
}

// Any thread: the status bar is set on the GUI thread, the line queued to
// the application. Neither waits, and one thread's lines keep their order.
void SendLogLine(CApp& app, wxEventType type, const std::string& text) {
  const wxString line = wxString::FromUTF8(text);
  if (wxThread::IsMain()) {
    ShowStatusText(app, line);
  } else {
    app.CallAfter([&app, line] { ShowStatusText(app, line); });
  }
  auto* event = new wxCommandEvent(type, 0);
  event->SetString(line);
  app.QueueEvent(event);
}

}  // namespace

void CApp::LogEcho(const std::string& text) { SendLogLine(*this, EVT_LOG_ECHO, text); }
void CApp::LogDebug(const std::string& text) { SendLogLine(*this, EVT_LOG_DEBUG, text); }
void CApp::LogInfo(const std::string& text) { SendLogLine(*this, EVT_LOG_INFO, text); }
void CApp::LogWarning(const std::string& text) { SendLogLine(*this, EVT_LOG_WARNING, text); }
void CApp::LogError(const std::string& text) { SendLogLine(*this, EVT_LOG_ERROR, text); }

std::string CApp::GetCodeExceptionText(const NTZR::CCodeEx& exception) {
  return BuildCodeExceptionReport(exception);
}

std::string CApp::GetProgramExceptionText() { return BuildProgramExceptionReport(); }

void CApp::OnAssertFailure(const wxChar* file, int line, const wxChar* function,
                           const wxChar* condition, const wxChar* message) {
  wxString text;
  text << "Toolkit assertion failed in " << function << " (" << file << ":" << line
       << "): " << condition;
  if (message != nullptr && *message != 0) text << ": " << message;
  LogWarning(std::string(text.utf8_str()));
}

bool CApp::OnExceptionInMainLoop() {
  ReportCurrentException(
      "Unknown exception catch in OnExceptionInMainLoop. Save your work in a new file, quit "
      "Tessora and reload it with UV mode");
  return true;
}

void CApp::OnUnhandledException() {
  ReportCurrentException(
      "Unhandled exception catch in OnUnhandledException. Save your work in a new file, quit "
      "Tessora and reload it with UV mode");
}

void CApp::ReportCurrentException(const std::string& unknownText) {
  ReportCaughtException(unknownText);
  // Only a hand-over that the exception interrupted is acknowledged: any
  // other output is still to be collected by the next idle pass. Before
  // start-up made the worker there is nothing to acknowledge.
  if (m_handingOverResult) {
    m_handingOverResult = false;
    if (CLibWorker* worker = GetWorker()) worker->Acknowledge();
  }
}

void CApp::ReportCaughtException(const std::string& unknownText) {
  try {
    throw;
  } catch (const NTZR::CCodeEx& codeFault) {
    LogError(GetCodeExceptionText(codeFault));
    ShowScriptLogWindow();
  } catch (const NTZR::CEx& libraryError) {
    LogError(libraryError.GetMessage());
    ShowScriptLogWindow();
  } catch (const CAppException&) {
    const std::string report = GetProgramExceptionText();
    LogError(report);
    ShowScriptLogWindow();
    ShowMessage(wxString::FromUTF8(report), "Frame Error", wxOK | wxICON_ERROR);
  } catch (const std::bad_alloc&) {
    ShowMessage("Not enough memory ", "Exception", wxOK | wxICON_ERROR);
  } catch (const std::exception& foreign) {
    ShowMessage(wxString::FromUTF8(foreign.what()), "Exception", wxOK | wxICON_ERROR);
  } catch (...) {
    LogError(unknownText);
    ShowScriptLogWindow();
  }
}

void CApp::RequestScriptLogWindow() {
  if (wxThread::IsMain()) {
    ShowScriptLogWindow();
  } else {
    CallAfter([this] { ShowScriptLogWindow(); });
  }
}

void CApp::ShowScriptLogWindow() {
  const CFeature* scriptLog = FindFeatRecursive(TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI);
  if (scriptLog == nullptr) return;
  // The window follows its preference at every refresh: without it the
  // window would close again at the next worker result.
  GetPrefs().GetBoolRefByPath("UI.Display.ScriptLog") = true;
  for (wxWindow* window : scriptLog->m_windows) window->Show();
}
