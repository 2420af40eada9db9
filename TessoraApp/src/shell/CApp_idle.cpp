// The idle pass: the GUI side of the worker hand-over.
#include "shell/CApp.h"

#include <wx/cursor.h>

#include "feature/CProgressBar.h"
#include "feature/FeatureIds.h"
#include "shell/CFrame.h"
#include "shell/CLibThread.h"

namespace {

// Tool modes whose gestures aim at a point of the mesh: Density, Optimize,
// Protect, Pin, Unfold, Spread, Pinch.
constexpr int kFirstCrossToolMode = 5;
constexpr int kLastCrossToolMode = 11;
// The main toolbar, whose windows hold the progress bar once it is built.

void FeedProgressBar(const CFeature& app, double progress) {
  const CFeature* toolbar = app.FindFeatRecursive(TZRID_CUSTOM_MAIN_TOOLBAR_UI);
  if (toolbar == nullptr) return;
  for (wxWindow* window : toolbar->m_windows) {
    if (auto* bar = dynamic_cast<CProgressBar*>(window)) bar->SetProgress(progress);
  }
}

}  // namespace

wxStockCursor CApp::GetIdleCursorKind(bool busy, int toolMode) {
  if (busy) return wxCURSOR_ARROWWAIT;
  if (toolMode >= kFirstCrossToolMode && toolMode <= kLastCrossToolMode) return wxCURSOR_CROSS;
  return wxCURSOR_ARROW;
}

void CApp::OnIdle(wxIdleEvent& event) {
  event.Skip();
  CLibWorker* worker = GetWorker();
  if (worker == nullptr) return;
  UpdateCursor(worker->IsBusy());
  // A message box shown while a result is handed over runs its own event
  // loop, whose idle passes must not hand the same result over again: each
  // would show its box once more, without end.
  if (worker->HasOutput() && !m_handingOverResult) {
    // Set until the acknowledgement: a feature that throws while taking the
    // result leaves the hand-over to the top-level handlers.
    m_handingOverResult = true;
    UpdateDataRecursive(worker->GetResult());
    worker->Acknowledge();
    m_handingOverResult = false;
    m_refreshPacer.MarkStale();
  }
  // Held back while a script runs; the render timer's passes catch up.
  if (m_refreshPacer.TakeRefresh(CInterfaceRefreshPacer::Clock::now(), IsScriptRunning())) {
    UpdateUIRecursive();
  }
  // After the result was taken, so that a release held back during the
  // request finds the worker Ready.
  DeliverHeldViewportEvents();
  FeedProgressBar(*this, GetLib().GetProgressValue());
  if (worker->IsQuitRequested()) {
    if (IsScriptRunning()) RequestScriptStop();
    ExitMainLoop();
  }
}

void CApp::UpdateCursor(bool busy) {
  // The tool mode is read only while the worker is idle: a running request
  // may be writing the value tree. A busy worker shows the same cursor
  // whatever the mode.
  const int toolMode = busy ? m_cursorState.toolMode : GetIntByPath("Vars.EditMode.ToolMode");
  if (m_frame == nullptr) return;
  if (m_cursorState.set && m_cursorState.busy == busy && m_cursorState.toolMode == toolMode) {
    return;
  }
  m_frame->SetCursor(wxCursor(GetIdleCursorKind(busy, toolMode)));
  m_cursorState = {true, busy, toolMode};
}
