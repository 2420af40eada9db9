/*
 * Carries user events up the feature tree and refresh passes down it. An event is first written
 * through the feature's own set binder and then handed to the parent, so a panel sees it after the
 * child's value is stored. After a worker result, the data walk goes parent first and leaves out
 * the subtree of a feature that stays disabled or hidden. The UI walk goes children first and
 * brings binder states into menu items and windows. Both walks read the same enable and show
 * binders.
 */
#include "feature/CFeature.h"

#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/window.h>

#include "feature/CAppHost.h"
#include "feature/CBinder.h"

CFeature::CFeature() : NTZR::CVal(NTZR::CVal::TYPE_TABLE, NTZR::CVal::FLAG_NONE) {}

CFeature::~CFeature() {
  // Windows that outlive the feature must not call back into it. Only the
  // watched ones were bound, and they are the ones known to be alive: a
  // window entered in the list directly (the application's frame) may be
  // gone already.
  for (wxWindow* window : m_watchedWindows)
    window->Unbind(wxEVT_DESTROY, &CFeature::OnWindowDestroyed, this);
  // Owned children first, then the GL widgets; windows belong to the toolkit.
  m_ownedChildren.clear();
  m_glWidgets.clear();
}

void CFeature::OnDataChanged(NTZR::CRef) {}

bool CFeature::SetValue(const NTZR::CVal& value) {
  auto* binder = dynamic_cast<CBinder*>(m_setBinder.Get());
  if (binder == nullptr) return false;
  binder->Set(value);
  return true;
}

void CFeature::UpdateWidgets() {}

bool CFeature::SkipDataUpdate() {
  // A missing binder counts as true, so a feature with neither binder is never skipped.
  const bool enabled = !m_enableBinder || m_enableBinder->GetBool();
  const bool shown = !m_showBinder || m_showBinder->GetBool();
  if (enabled && shown) {
    // Re-arms the one last update. Over four walks, shown, hidden, hidden, shown returns false,
    // false, true, false. The call changes this memory, so ask only once per walk.
    m_skipMemory = false;
    return false;
  }
  // A feature just disabled or hidden still gets this one update.
  if (m_skipMemory) return true;
  m_skipMemory = true;
  return false;
}

void CFeature::OnCommandEvent(wxCommandEvent& event) {
  CAppHost& host = GetAppHost();
  const int id = event.GetId();
  const bool stopOrExit = id == TZRID_CMD_STOP || id == TZRID_EXIT;
  // Comes before the busy test, so a stop request gets through while a script keeps the host busy.
  if (stopOrExit && host.IsScriptRunning()) host.RequestScriptStop();
  if (host.IsBusy() && !stopOrExit) return;

  NTZR::CVal value;
  switch (m_type) {
    case TYPE_TOGGLE:
      value = NTZR::CVal(event.GetInt() != 0);
      break;
    case TYPE_INTEGER:
      value = NTZR::CVal(event.GetInt());
      break;
    case TYPE_STRING:
      value = NTZR::CVal(std::string(event.GetString().utf8_str()));
      break;
    // Other kinds, such as buttons and radios, hand the binder a default-constructed value.
    default:
      break;
  }
  // The result is ignored on purpose of the climb: a feature without a set binder still passes its
  // event to the parent.
  SetValue(value);
  if (GetParent() != nullptr) GetParentOwner<CFeature>().OnCommandEvent(event);
}

void CFeature::OnSpinEvent(wxSpinEvent& event) {
  if (GetAppHost().IsBusy()) return;
  SetValue(NTZR::CVal(event.GetInt()));
  if (GetParent() != nullptr) GetParentOwner<CFeature>().OnSpinEvent(event);
}

void CFeature::OnSpinDoubleEvent(wxSpinDoubleEvent& event) {
  if (GetAppHost().IsBusy()) return;
  SetValue(NTZR::CVal(event.GetValue()));
  if (GetParent() != nullptr) GetParentOwner<CFeature>().OnSpinDoubleEvent(event);
}

void CFeature::OnChoiceEvent(wxCommandEvent& event) {
  if (GetAppHost().IsBusy()) return;
  SetValue(NTZR::CVal(event.GetInt()));
  if (GetParent() != nullptr) GetParentOwner<CFeature>().OnChoiceEvent(event);
}

std::string CFeature::GetHelpImageHtml(const std::string&) { return {}; }

void CFeature::SetHotkey(const std::string& key) {
  m_hotkey = wxString::FromUTF8(key);
  if (!m_toolTipFollowsHotkey) return;
  const wxString tip = wxString::FromUTF8(GetToolTip());
  for (wxWindow* window : m_windows) window->SetToolTip(tip);
}

void CFeature::AddChild(CFeature* child) {
  child->SetParent(this);
  // Must be tested before the map entry is written; afterwards the id would always be found and
  // the order list would stay empty.
  if (m_children.count(child->m_id) == 0) m_registrationOrder.push_back(child->m_id);
  m_children[child->m_id] = child;
  if (dynamic_cast<wxWindow*>(child) == nullptr) {
    // Adding the same child again must not delete it.
    std::unique_ptr<CFeature>& owned = m_ownedChildren[child->m_id];
    if (owned.get() != child) owned.reset(child);
  } else {
    // A window belongs to the toolkit, so it must not be owned here as well. Erasing also deletes
    // an owned child that this window replaces.
    m_ownedChildren.erase(child->m_id);
  }
}

std::vector<CFeature*> CFeature::GetChildrenInRegistrationOrder() const {
  std::vector<CFeature*> children;
  children.reserve(m_registrationOrder.size());
  for (int id : m_registrationOrder) children.push_back(m_children.at(id));
  return children;
}

void CFeature::Walk(const std::function<void(const CFeature&)>& f) const {
  f(*this);
  for (const auto& [id, child] : m_children) child->Walk(f);
}

void CFeature::VisitFeatures(const std::function<void(CFeature&)>& f) const {
  // The tree hands out its nodes for the lookups that return them for change.
  Walk([&f](const CFeature& feature) { f(const_cast<CFeature&>(feature)); });
}

void CFeature::DeleteGLWidgets() { m_glWidgets.clear(); }

void CFeature::UpdateDataRecursive(NTZR::CRef changes) {
  // Children of a skipped feature are not asked, so their own skip memory stays as it was.
  if (SkipDataUpdate()) return;
  OnDataChanged(changes);
  for (const auto& [id, child] : m_children) child->UpdateDataRecursive(changes);
}

void CFeature::UpdateUIRecursive() {
  for (const auto& [id, child] : m_children) child->UpdateUIRecursive();
  CAppHost& host = GetAppHost();

  if (m_inMenu && m_valueBinder) {
    m_valueBinder->Refresh();
    if (m_valueBinder->GetType() == NTZR::CVal::TYPE_BOOL) {
      host.CheckMenuItem(m_id, m_valueBinder->GetBool());
    }
  }
  // Three states: 1 and 0 come from the binder, -1 means no binder and leaves the windows and menu
  // item as they are.
  const int enableState = m_enableBinder ? (m_enableBinder->GetBool() ? 1 : 0) : -1;
  if (m_inMenu && enableState != -1) host.EnableMenuItem(m_id, enableState == 1);
  const int showState = m_showBinder ? (m_showBinder->GetBool() ? 1 : 0) : -1;

  bool visibilityChanged = false;
  for (wxWindow* window : m_windows) {
    if (showState != -1) visibilityChanged |= window->Show(showState == 1);
    if (enableState != -1 && window->Enable(enableState == 1)) window->Refresh();
  }
  // One size event after the loop serves all windows that changed.
  if (visibilityChanged) host.PostFrameSizeEvent();
  if (showState != 0) UpdateWidgets();
}
