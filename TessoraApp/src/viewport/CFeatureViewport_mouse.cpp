// The canvas's mouse, key, focus and capture events: the held key, the
// mouse capture, the events held for a busy worker, the group double click,
// the hover, the widgets and the state machine.
#include <algorithm>
#include <cstdint>

#include <wx/msgdlg.h>

#include "engine/selectparams.h"
#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmeshgroup.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"
#include "value/paramschema.h"
#include "viewport/CFeatureViewport.h"
#include "viewport/CGLCanvas.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pick passes of the island pick of the group double click.
constexpr int kIslandPickFirstPass = 2;
constexpr int kIslandPickLastPass = 11;
// One pixel: the hover test.
constexpr unsigned kHoverPickFlags = 0x5;
constexpr int kGreetingKey = '8';

// The brush and transform tools act as the select tool in the 3D view:
// Optimize, Unfold, Spread, Pinch, Drag and the paint map tool.
bool IsSelectOnlyIn3D(int toolMode) { return toolMode == 6 || (toolMode >= 9 && toolMode <= 13); }

bool IsModifierKey(int code) { return code == WXK_SHIFT || code == WXK_ALT || code == WXK_CONTROL; }

// The visible islands of the group and of every group below it, each
// group's ids in front of those collected before it.
std::vector<int> CollectVisibleIslands(const NTZR::CRef& group) {
  std::vector<int> ids;
  NTZR::CSubMeshGroup::ForEachGroup(group, -1, [&ids](NTZR::CRef visited) {
    std::vector<std::uint32_t> own;
    dynamic_cast<NTZR::CSubMeshGroup&>(*visited).GetIslandIDs(own, false, true, false);
    ids.insert(ids.begin(), own.begin(), own.end());
  });
  return ids;
}

}  // namespace

int CFeatureViewport::GetLastKeyCode() const { return GetIntByPath("LastKeyCode"); }

void CFeatureViewport::SetLastKeyCode(int code) { GetIntRefByPath("LastKeyCode") = code; }

void CFeatureViewport::Redraw() {
  if (canvas != nullptr) canvas->Redraw(CGLCanvas::REDRAW_QUEUE);
}

bool CFeatureViewport::IsGestureActive() const {
  // A widget that holds the mouse (a gizmo drag) runs a gesture of its own.
  return machine.m_currentState != "Initial" ||
         (canvas != nullptr && canvas->GetCapturedId() != -1);
}

// ---- Mouse ---------------------------------------------------------------------------

void CFeatureViewport::OnMouse(wxMouseEvent& event) {
  if (canvas == nullptr) return;
  canvas->currentMouse[0] = event.GetX();
  canvas->currentMouse[1] = event.GetY();
  if (event.ButtonDown() || event.ButtonDClick()) {
    if (!canvas->HasCapture()) canvas->CaptureMouse();
  } else if (event.ButtonUp() && canvas->HasCapture()) {
    SetLastKeyCode(0);
    canvas->ReleaseMouse();
  }
  if (GetAppHost().IsBusy()) {
    HoldWhileBusy(event);
    return;
  }
  // What was held came first.
  DeliverHeldEvents();
  ProcessMouse(event, GetLastKeyCode(), GetHostApp().GetEditMode());
}

void CFeatureViewport::HoldWhileBusy(const wxMouseEvent& event) {
  if (event.LeftDClick()) {
    Hold(event, std::nullopt, true);
  } else if (event.ButtonUp() && IsGestureActive()) {
    // A gesture whose release were lost would keep its task open while
    // other commands run.
    Hold(event, m_lastEditMode, false);
  }
}

void CFeatureViewport::Hold(const wxMouseEvent& event, std::optional<CEditMode> editMode,
                            bool dropLate) {
  SHeldEvent held{event, GetLastKeyCode(), std::move(editMode), std::nullopt};
  if (dropLate) held.deadline = Clock::now() + kDoubleClickWait;
  m_heldEvents.push_back(std::move(held));
}

void CFeatureViewport::DeliverHeldEvents() {
  if (m_processing || m_heldEvents.empty() || canvas == nullptr) return;
  if (GetAppHost().IsBusy()) {
    const Clock::time_point now = Clock::now();
    std::erase_if(m_heldEvents,
                  [now](const SHeldEvent& held) { return held.deadline && now > *held.deadline; });
    return;
  }
  std::vector<SHeldEvent> held;
  held.swap(m_heldEvents);
  for (const SHeldEvent& entry : held) {
    canvas->currentMouse[0] = entry.event.GetX();
    canvas->currentMouse[1] = entry.event.GetY();
    // A double click is carried out as if it arrived now, in the edit mode
    // of now.
    ProcessMouse(entry.event, entry.keyCode,
                 entry.editMode ? *entry.editMode : GetHostApp().GetEditMode());
  }
}

void CFeatureViewport::ProcessMouse(const wxMouseEvent& event, int keyCode,
                                    const CEditMode& editMode) {
  if (canvas == nullptr) return;
  m_processing = true;
  struct SEndProcessing {
    bool& flag;
    ~SEndProcessing() { flag = false; }
  } endProcessing{m_processing};

  canvas->MakeCurrent();
  if (SelectGroupOnDoubleClick(event, editMode)) return;
  // Only the widgets' own pick render: element ids share the colour space
  // with the widgets' ids and would be taken for them.
  std::vector<unsigned> ids;
  RenderPickIds(*canvas, ids, event, kHoverPickFlags, -1, -1, EPickScope::Widgets);
  const int hovered = ids.empty() ? -1 : static_cast<int>(ids.front());
  canvas->hoveredId = static_cast<unsigned>(hovered);
  // Kept whoever takes the event: a lost capture ends a widget's drag too.
  m_lastDispatched = event;
  m_lastEditMode = editMode;
  if (!canvas->OnMouse(event, keyCode, editMode, hovered)) {
    CTZRGLMouseEvent mouseEvent(event, keyCode, editMode);
    mouseEvent.m_canvas = canvas;
    if (is3D && IsSelectOnlyIn3D(editMode.GetToolMode())) {
      mouseEvent.m_editMode.SetToolMode(CEditMode::TOOL_SELECT);
    }
    machine.Dispatch(mouseEvent);
  }
  Redraw();
}

bool CFeatureViewport::SelectGroupOnDoubleClick(const wxMouseEvent& event,
                                                const CEditMode& editMode) {
  if (!event.LeftDClick() || !editMode.IsElementMode(CEditMode::ELEMENT_ISLAND) ||
      IsGestureActive()) {
    return false;
  }
  const int island =
      canvas->UnderMouse(CEditMode::ELEMENT_ISLAND, kIslandPickFirstPass, kIslandPickLastPass);
  if (island == -1) return true;
  NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  const NTZR::SGroupPath found = NTZR::CSubMeshGroup::FindGroupOfIsland(
      mesh.Get("RootGroup"), "RootGroup", static_cast<std::uint32_t>(island));
  if (found.Path.empty() || found.Path == "RootGroup" || found.Group->GetBoolByPath("IsTile")) {
    return true;
  }
  NTZR::CTaskSelectParams selection(
      NTZR::NParamSchema::NSelect::kSelect, NTZR::NParamSchema::NSelect::kResetBefore,
      NTZR::NParamSchema::NSelect::kList, NTZR::NParamSchema::NSelect::kIDs);
  selection.SetPrimType(NTZR::PRIMTYPE_ISLAND);
  selection.GetIntsRefByPath("IDs") = CollectVisibleIslands(found.Group);
  GetAppHost().ExecuteCommand(TZRID_CMD_SELECT, selection, true, 0, false);
  Redraw();
  return true;
}

wxMouseEvent CFeatureViewport::MakeCaptureLossRelease() const {
  wxEventType type = wxEVT_LEFT_UP;
  if (m_lastDispatched && m_lastDispatched->MiddleIsDown()) type = wxEVT_MIDDLE_UP;
  if (m_lastDispatched && m_lastDispatched->RightIsDown()) type = wxEVT_RIGHT_UP;
  if (m_lastDispatched && m_lastDispatched->LeftIsDown()) type = wxEVT_LEFT_UP;
  wxMouseEvent release(type);
  if (m_lastDispatched) static_cast<wxMouseState&>(release) = *m_lastDispatched;
  release.SetLeftDown(false);
  release.SetMiddleDown(false);
  release.SetRightDown(false);
  release.SetPosition(wxPoint(static_cast<int>(canvas->currentMouse[0]),
                              static_cast<int>(canvas->currentMouse[1])));
  release.SetEventObject(canvas);
  return release;
}

// ---- Keys, capture, focus ------------------------------------------------------------

void CFeatureViewport::OnKeyDown(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (!IsModifierKey(code)) {
    SetLastKeyCode(code);
    if (code == kGreetingKey && event.ControlDown() && event.AltDown()) {
      GetAppHost().ShowMessage("Hello from Tessora. Happy unwrapping!", "?",
                               wxOK | wxICON_INFORMATION);
    }
  }
  Redraw();
}

void CFeatureViewport::OnKeyUp(wxKeyEvent& event) {
  if (canvas != nullptr && canvas->HasCapture()) {
    SetLastKeyCode(0);
    canvas->ReleaseMouse();
  }
  if (!IsModifierKey(event.GetKeyCode())) SetLastKeyCode(0);
  Redraw();
}

void CFeatureViewport::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  SetLastKeyCode(0);
  // The release of a running gesture will never arrive now: end the
  // gesture as a release where the mouse was last seen would.
  if (canvas != nullptr && IsGestureActive()) {
    const wxMouseEvent release = MakeCaptureLossRelease();
    if (GetAppHost().IsBusy()) {
      Hold(release, m_lastEditMode, false);
    } else if (!m_processing) {
      ProcessMouse(release, 0, m_lastEditMode);
    }
  }
  Redraw();
}

void CFeatureViewport::OnKillFocus(wxFocusEvent& event) {
  event.Skip();
  SetLastKeyCode(0);
}

void CFeatureViewport::OnEnterLeave(wxMouseEvent& event) {
  event.Skip();
  if (canvas == nullptr) return;
  if (event.Entering()) {
    canvas->SetFocus();
  } else if (!canvas->HasCapture()) {
    if (CFrame* frame = GetHostApp().GetFrame()) frame->SetFocus();
  }
  Redraw();
}
