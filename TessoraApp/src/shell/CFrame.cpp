#include "shell/CFrame.h"

#include <chrono>
#include <thread>

#include <wx/filefn.h>
#include <wx/glcanvas.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/wrapsizer.h>

#include "feature/CTZRPanel.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CColourTheme.h"
#include "shell/CCommandWatcher.h"
#include "shell/CIconAtlas.h"
#include "shell/CLibWorker.h"
#include "shell/ScreenFit.h"

namespace {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 800;
// A script ends within a thousand instructions of the request, and its
// command's task at the task's next cancellation check: seconds are ample,
// and a task that never checks must not keep the user from quitting.
constexpr std::chrono::seconds kScriptStopBound{5};

// The toolkit's bar paints itself at once whenever its text changes. Every
// command echoes its line there, so each of a script's commands waited for
// a paint of the bar on the GUI thread; the field is only marked for the
// next paint pass instead.
class CStatusLine : public wxStatusBar {
 public:
  using wxStatusBar::wxStatusBar;

 protected:
  void DoUpdateStatusText(int number) override {
    wxRect field;
    if (GetFieldRect(number, field)) RefreshRect(field);
  }
};

}  // namespace

void CRenderTimer::Notify() { wxWakeUpIdle(); }

CFrame::CFrame(CApp& app, const wxString& title, const wxPoint& position, const wxSize& size,
               long style)
    : wxFrame(nullptr, wxID_ANY, title, position, size, style, "frame"), m_app(app) {
  m_app.SetFrame(this);
  Bind(wxEVT_CLOSE_WINDOW, &CFrame::ConfirmQuit, this);
  Bind(wxEVT_DROP_FILES, &CFrame::OnDropFiles, this);
}

CFrame::~CFrame() {
  m_glContext.reset();
  if (m_renderTimer) m_renderTimer->Stop();
  m_renderTimer.reset();
  if (m_commandWatcher) m_commandWatcher->Stop();
  m_commandWatcher.reset();
  if (m_app.GetFrame() == this) m_app.SetFrame(nullptr);
}

void CFrame::UpdateTitle() { SetTitle("Tessora"); }

void CFrame::BuildUI() {
  if (m_built) return;
  m_built = true;
  DragAcceptFiles(true);
  ApplyLookAndIcon();
  BuildMenus();
  BuildStatusLine();
  BuildTitledPanels();
  BuildBars();
  FillToolColumn();
  BuildViewports();
  m_middleRow = new wxBoxSizer(wxHORIZONTAL);
  ApplyEditBarLayout();
  FillPanelBar();
  m_mainColumn = new wxBoxSizer(wxVERTICAL);
  ApplyBarLayout();
  SetSizer(m_mainColumn);
  m_mainColumn->SetSizeHints(this);
  CApp::ApplyColourTheme(this);
  // The user may enlarge the window, never shrink it below its first size.
  // The minimum goes first: the sizer's hints count the content of every
  // panel, collapsed ones too until the first refresh hides them.
  // On a screen smaller than that, the screen's usable area: the status line
  // and the last column must stay in sight.
  const wxSize first = ClampToDisplay(*this, wxSize(kFrameWidth, kFrameHeight));
  SetMinSize(first);
  SetSize(first);
  StartTimers();
}

void CFrame::ApplyLookAndIcon() {
  SetBackgroundColour(CColourTheme::kBackground);
  SetForegroundColour(CColourTheme::kText);
  wxFont font = GetFont();
  font.SetFractionalPointSize(font.GetFractionalPointSize() / 1.2);
  SetFont(font);
  // Drawn by resources/make-logo.py; a missing file leaves the default icon.
  const wxString logo = wxString::FromUTF8(CIconAtlas::GetProgramDirectory() + "logo.png");
  if (wxFileExists(logo)) {
    wxLogNull quiet;
    const wxImage image(logo, wxBITMAP_TYPE_PNG);
    if (image.IsOk()) {
      wxIcon icon;
      icon.CopyFromBitmap(wxBitmap(image));
      SetIcon(icon);
    }
  }
}

void CFrame::BuildStatusLine() {
  CreateStatusBar(1, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE, 0,
                  "status_line");
}

wxStatusBar* CFrame::OnCreateStatusBar(int number, long style, wxWindowID id,
                                       const wxString& name) {
  auto* bar = new CStatusLine(this, id, style, name);
  bar->SetFieldsCount(number);
  return bar;
}

void CFrame::StartTimers() {
  m_renderTimer = std::make_unique<CRenderTimer>();
  m_renderTimer->Start(kRenderPeriodMs, wxTIMER_CONTINUOUS);
  m_commandWatcher = std::make_unique<CCommandWatcherTimer>(m_app);
  m_commandWatcher->Start(CCommandWatcherTimer::kPeriodMs, wxTIMER_CONTINUOUS);
}

wxGLContext* CFrame::GetGLContext(wxGLCanvas* canvas) {
  if (!m_glContext) m_glContext = std::make_unique<wxGLContext>(canvas);
  return m_glContext.get();
}

// ---- Layout ---------------------------------------------------------------------------------

namespace {

bool ReadLayoutOption(CApp& app, const char* name) {
  return app.GetBoolByPath(std::string("Prefs.UI.Frame.LayoutOptions.") + name);
}

}  // namespace

bool CFrame::Layout() {
  const bool done = wxFrame::Layout();
  // A panel of the column opened or closed: the scrolled extent follows.
  if (m_toolScroll != nullptr) {
    m_toolScroll->FitInside();
    m_toolScroll->Layout();
  }
  return done;
}

void CFrame::ApplyBarLayout() {
  if (m_mainColumn == nullptr) return;
  m_mainColumn->Detach(m_panelBarSizer);
  m_mainColumn->Detach(m_middleRow);
  m_mainColumn->Detach(m_infoBar);
  const int flags = wxEXPAND | wxBOTTOM;
  if (ReadLayoutOption(m_app, "InfoBarOnTop")) m_mainColumn->Add(m_infoBar, 0, flags, m_panelGap);
  if (ReadLayoutOption(m_app, "HorizontalPanelBarOnTop")) {
    m_mainColumn->Add(m_panelBarSizer, 0, flags, m_panelGap);
  }
  m_mainColumn->Add(m_middleRow, 1, flags, m_panelGap);
  if (!ReadLayoutOption(m_app, "HorizontalPanelBarOnTop")) {
    m_mainColumn->Add(m_panelBarSizer, 0, flags, m_panelGap);
  }
  if (!ReadLayoutOption(m_app, "InfoBarOnTop")) m_mainColumn->Add(m_infoBar, 0, flags, m_panelGap);
}

void CFrame::ApplyEditBarLayout() {
  if (m_middleRow == nullptr) return;
  m_middleRow->Detach(m_editModeBar);
  m_middleRow->Detach(m_viewport3D);
  m_middleRow->Detach(m_viewportUV);
  m_middleRow->Detach(m_toolScroll);
  // What is left is the previous UV column: its sizers go, its windows stay.
  m_middleRow->Clear(false);
  const bool barOnLeft = ReadLayoutOption(m_app, "EditModeBarOnLeft");
  if (barOnLeft) m_middleRow->Add(m_editModeBar, 0, wxEXPAND | wxRIGHT, m_panelGap);
  m_middleRow->Add(m_viewport3D, 1, wxEXPAND | wxRIGHT, m_panelGap);

  auto* uvColumn = new wxBoxSizer(wxVERTICAL);
  m_middleRow->Add(uvColumn, 1, wxEXPAND | wxRIGHT, m_panelGap);
  uvColumn->Add(m_viewportUV, 1, wxEXPAND | wxBOTTOM, m_panelGap);
  auto* uvPanels =
      new wxWrapSizer(wxHORIZONTAL, wxEXTEND_LAST_ON_EACH_LINE | wxREMOVE_LEADING_SPACES);
  uvColumn->Add(uvPanels, 0, wxEXPAND, m_panelGap);
  for (CTZRPanel* panel : {m_transformPanel, m_gridPanel, m_uvTilePanel}) {
    uvPanels->Add(panel, 0, wxEXPAND | wxRIGHT, m_panelGap);
  }
  uvPanels->Add(m_multiTilePanel, 0, wxEXPAND, 0);

  if (barOnLeft) {
    m_middleRow->Add(m_toolScroll, 0, wxEXPAND, m_panelGap);
  } else {
    m_middleRow->Add(m_toolScroll, 0, wxEXPAND | wxRIGHT, m_panelGap);
    m_middleRow->Add(m_editModeBar, 0, wxEXPAND, 0);
  }
}

// ---- Quit, load, drop ----------------------------------------------------------------------

void CFrame::WaitWhileBusy(bool disableWindows) {
  while (m_app.IsBusy()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    wxIdleEvent idle;
    m_app.OnIdle(idle);
    if (disableWindows) {
      wxWindowDisabler disabled;
      wxTheApp->Yield(true);
    }
  }
}

bool CFrame::SaveBeforeLeaving(const wxString& title) {
  CLibWorker* worker = m_app.GetWorker();
  const unsigned exportsBefore = worker != nullptr ? worker->GetFinishedExportCount() : 0;
  wxCommandEvent save(wxEVT_BUTTON, TZRID_SAVE_LOADED_NAME_UI);
  m_app.OnCommandEvent(save);
  // The save runs on the worker: only its end tells whether the file was
  // written (a cancelled dialog posts nothing at all).
  WaitWhileBusy(false);
  const bool saved = worker != nullptr && worker->GetFinishedExportCount() != exportsBefore &&
                     worker->DidLastExportSucceed();
  if (!saved) {
    m_app.ShowMessage("The mesh was not saved: nothing else was done.", title, wxOK | wxICON_ERROR);
  }
  return saved;
}

void CFrame::SavePrefsAndClose() {
  m_app.SavePrefs();
  Destroy();
}

void CFrame::StopRunningScript() {
  if (!m_app.IsScriptRunning()) return;
  m_app.RequestScriptStop();
  // A script waiting on its command's task ends once the task does.
  if (CLibWorker* worker = m_app.GetWorker()) worker->StopComputation();
  const auto deadline = std::chrono::steady_clock::now() + kScriptStopBound;
  // Only a script thread lowers the flag: without one, waiting is useless.
  while (m_app.IsScriptRunning() && m_app.GetBackgroundThreads().GetRunningCount() > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The script's last command is decided and collected here.
    wxIdleEvent idle;
    m_app.OnIdle(idle);
    wxWindowDisabler disabled;
    wxTheApp->Yield(true);
  }
}

void CFrame::ConfirmQuit(wxCloseEvent&) {
  // Stopped first, so that unsaved work is asked about as at any quit.
  StopRunningScript();
  CLibWorker* worker = m_app.GetWorker();
  if (worker == nullptr || !worker->HasUnsavedChanges()) {
    SavePrefsAndClose();
    return;
  }
  if (m_app.IsBusy()) {
    const int answer =
        m_app.AskQuestion("Tessora is currently working. Are you sure that you want to quit now ?",
                          "Quit", wxYES_NO | wxICON_EXCLAMATION);
    if (answer == wxYES) SavePrefsAndClose();
    return;
  }
  const int answer = m_app.AskQuestion("Save changes before quit ?", "Quit",
                                       wxYES_NO | wxCANCEL | wxICON_EXCLAMATION);
  if (answer == wxYES) {
    // Quit only after the file was written: a failed save keeps the work.
    if (!SaveBeforeLeaving("Quit")) return;
    m_app.PostThreadTask(NTZR::CThreadTask(NTZR::CThreadTask::KIND_QUIT), 0);
  } else if (answer == wxNO) {
    SavePrefsAndClose();
  }
}

bool CFrame::ConfirmLoad() {
  WaitWhileBusy(true);
  CLibWorker* worker = m_app.GetWorker();
  if (worker == nullptr || !worker->HasUnsavedChanges()) return true;
  const int answer = m_app.AskQuestion("Save changes before load ?", "Load new mesh",
                                       wxYES_NO | wxCANCEL | wxICON_EXCLAMATION);
  if (answer == wxCANCEL) return false;
  if (answer == wxYES) return SaveBeforeLeaving("Load new mesh");
  return true;
}

void CFrame::OnDropFiles(wxDropFilesEvent& event) {
  if (event.GetNumberOfFiles() < 1) return;
  wxString path = event.GetFiles()[0];
  path.Replace("\\", "/");
  // The path travels in the event: "LastLoadedFile" names the document on
  // disk and changes only when a load has finished.
  wxCommandEvent load(wxEVT_BUTTON, TZRID_LOAD_DRAG_N_DROP_UI);
  load.SetString(path);
  m_app.OnCommandEvent(load);
}
