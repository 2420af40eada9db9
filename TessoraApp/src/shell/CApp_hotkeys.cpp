// Hotkey routing: key presses reach features through the application's event
// filter, not through menu accelerators. GUI thread only.
#include <algorithm>

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/textentry.h>
#include <wx/tglbtn.h>
#include <wx/window.h>

#include "shell/CApp.h"
#include "shell/CColourTheme.h"
#include "shell/CFeatureKeyboardMouseCustomizer.h"
#include "shell/CFrame.h"
#include "shell/CLibWorker.h"

namespace {

constexpr int kFilterSkip = -1;
constexpr int kFilterProcessed = 1;

wxTextEntryBase* AsTextEntry(wxObject* object) { return dynamic_cast<wxTextEntryBase*>(object); }

// The hotkey column of a menu item's label, when the key has Ctrl or Alt:
// those are the accelerators GTK registers (plain keys it refuses).
bool IsRegisteredAccelerator(const wxMenuItem& item, const wxString& keyText) {
  const wxString label = item.GetItemLabel();
  const int tab = label.Find('\t');
  if (tab == wxNOT_FOUND) return false;
  const wxString accelerator = label.Mid(tab + 1);
  if (!accelerator.Contains("Ctrl") && !accelerator.Contains("Alt")) return false;
  return IsSameHotkey(accelerator, keyText);
}

bool MenuHasAccelerator(const wxMenu& menu, const wxString& keyText) {
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    if (item->IsSubMenu()) {
      if (MenuHasAccelerator(*item->GetSubMenu(), keyText)) return true;
    } else if (IsRegisteredAccelerator(*item, keyText)) {
      return true;
    }
  }
  return false;
}

bool MenuBarHasAccelerator(const wxMenuBar& menus, const wxString& keyText) {
  if (keyText.empty()) return false;
  for (std::size_t i = 0; i < menus.GetMenuCount(); ++i) {
    if (MenuHasAccelerator(*menus.GetMenu(i), keyText)) return true;
  }
  return false;
}

// A text control's own editing keys, carried out on it: the filter takes
// those presses away from GTK's menu accelerators, so the control must get
// their effect from here. Undo and redo follow the typing history (GTK's
// fields keep none).
bool RunEditingKey(wxTextEntryBase& entry, CTextEntryHistory& history, const wxString& keyText) {
  if (keyText == "Ctrl-Z") {
    history.Undo();
  } else if (keyText == "Ctrl-Shift-Z") {
    history.Redo();
  } else if (keyText == "Ctrl-C") {
    entry.Copy();
  } else if (keyText == "Ctrl-V") {
    entry.Paste();
  } else if (keyText == "Ctrl-X") {
    entry.Cut();
  } else if (keyText == "Ctrl-A") {
    entry.SelectAll();
  } else {
    return false;
  }
  return true;
}

// The kinds of event the customiser takes while it is shown.
bool IsCustomizerEvent(wxEventType type) {
  return type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_UP || type == wxEVT_KEY_DOWN ||
         type == wxEVT_BUTTON || type == wxEVT_TOGGLEBUTTON || type == wxEVT_MENU;
}

// While the customiser is shown: keys go to it (the composed hotkey and the
// held key), and a click on a button or toggle of the application gives the
// composed key to that feature instead of running it. The customiser's own
// windows work as usual.
int RouteToCustomizer(wxEvent& event, wxString& lastKeyText,
                      CFeatureKeyboardMouseCustomizer& customizer) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_UP) {
    customizer.ShowAssignInstructions(lastKeyText);
    // A copy: the customiser's handler skips the event it is given.
    wxKeyEvent key(static_cast<const wxKeyEvent&>(event));
    customizer.TrackKeyEvent(key);
  }
  if (CColourTheme::IsInCustomiser(dynamic_cast<wxWindow*>(event.GetEventObject()))) {
    return kFilterSkip;
  }
  if (type == wxEVT_BUTTON || type == wxEVT_TOGGLEBUTTON) {
    if (customizer.ResolveHotkeyConflict(event.GetId(), lastKeyText)) lastKeyText.clear();
    return kFilterProcessed;
  }
  if (type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK || type == wxEVT_MENU) {
    return kFilterProcessed;
  }
  return kFilterSkip;
}

}  // namespace

bool CApp::IsModifierKey(int keyCode) {
  return keyCode == 0 || keyCode == WXK_SHIFT || keyCode == WXK_ALT || keyCode == WXK_CONTROL ||
         keyCode == WXK_RAW_CONTROL;
}

wxString CApp::MakeHotkeyText(const wxKeyEvent& key) {
  wxString text = wxAcceleratorEntry(key.GetModifiers(), key.GetKeyCode()).ToRawString();
  text.Replace("+", "-");
  return text;
}

CApp::CHotkeyRoutingOff::CHotkeyRoutingOff(CApp& app) : m_app(app), m_wasOn(app.m_hotkeyRoutingOn) {
  m_app.m_hotkeyRoutingOn = false;
}

CApp::CHotkeyRoutingOff::~CHotkeyRoutingOff() { m_app.m_hotkeyRoutingOn = m_wasOn; }

int CApp::FilterEvent(wxEvent& event) {
  if (m_frame == nullptr || !m_worker || !m_hotkeyRoutingOn) return kFilterSkip;
  const wxEventType type = event.GetEventType();
  wxMenuBar* menus = m_frame->GetMenuBar();
  if (type == wxEVT_SET_FOCUS && AsTextEntry(event.GetEventObject()) != nullptr) {
    m_textHistory.Start(*AsTextEntry(event.GetEventObject()));
    if (!m_textEntryFocus && menus != nullptr) {
      const wxAcceleratorTable* current = menus->GetAcceleratorTable();
      m_savedAccelerators = std::make_unique<wxAcceleratorTable>(
          current != nullptr ? *current : wxAcceleratorTable());
      menus->SetAcceleratorTable(wxAcceleratorTable());
    }
    m_textEntryFocus = true;
    return kFilterSkip;
  }
  if (type == wxEVT_TEXT && m_textEntryFocus) {
    m_textHistory.Record(event.GetEventObject());
    return kFilterSkip;
  }
  if (type == wxEVT_KILL_FOCUS && m_textEntryFocus) {
    m_textEntryFocus = false;
    m_textHistory.Stop();
    if (menus != nullptr && m_savedAccelerators) menus->SetAcceleratorTable(*m_savedAccelerators);
    m_savedAccelerators.reset();
    return kFilterSkip;
  }
  // Keys pressed while a menu is open are the menu's (the arrows move its
  // highlight), never hotkeys.
  // A submenu opens and closes inside its parent: the menus are counted.
  if (type == wxEVT_MENU_OPEN) {
    ++m_openMenus;
    return kFilterSkip;
  }
  if (type == wxEVT_MENU_CLOSE) {
    m_openMenus = std::max(0, m_openMenus - 1);
    return kFilterSkip;
  }
  if (m_openMenus > 0 && (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN)) return kFilterSkip;
  if (m_worker->IsBusy()) return kFilterSkip;
  if (type == wxEVT_CHAR_HOOK) {
    const auto& key = static_cast<const wxKeyEvent&>(event);
    m_lastKeyText = IsModifierKey(key.GetKeyCode()) ? wxString() : MakeHotkeyText(key);
  }
  if (m_customizerShown) {
    // Mouse moves and paints leave here, before the tree is searched.
    if (!IsCustomizerEvent(type)) return kFilterSkip;
    auto* customizer = dynamic_cast<CFeatureKeyboardMouseCustomizer*>(
        FindFeatRecursive(CFeatureKeyboardMouseCustomizer::kFeatureId));
    return customizer == nullptr ? kFilterSkip
                                 : RouteToCustomizer(event, m_lastKeyText, *customizer);
  }
  if (type != wxEVT_CHAR_HOOK) return kFilterSkip;

  if (m_textEntryFocus) {
    // GTK fires menu accelerators even from a focused text control; only
    // answering "processed" keeps them away. Undo and redo are always ours:
    // GTK's fields have none.
    const bool undoKey = m_lastKeyText == "Ctrl-Z" || m_lastKeyText == "Ctrl-Shift-Z";
    if (!undoKey && (menus == nullptr || !MenuBarHasAccelerator(*menus, m_lastKeyText))) {
      return kFilterSkip;
    }
    if (wxTextEntryBase* entry = AsTextEntry(wxWindow::FindFocus())) {
      RunEditingKey(*entry, m_textHistory, m_lastKeyText);
    }
    return kFilterProcessed;
  }

  CFeature* feature =
      FindFeatByHotkey(m_lastKeyText, dynamic_cast<wxWindow*>(event.GetEventObject()));
  if (feature == nullptr) return kFilterSkip;
  wxCommandEvent command(wxEVT_MENU, feature->m_id);
  if (feature->m_type == TYPE_TOGGLE && feature->m_valueBinder) {
    // The key flips the toggle, as a click on it would.
    NTZR::CVal& bound = *feature->m_valueBinder;
    bound.Refresh();
    if (bound.GetType() == NTZR::CVal::TYPE_BOOL) command.SetInt(bound.GetBool() ? 0 : 1);
  }
  feature->OnCommandEvent(command);
  return kFilterProcessed;
}

void CApp::SetFeatureHotkey(CFeature& feature, const std::string& hotkey, bool report) {
  feature.SetHotkey(hotkey);
  const std::string label = feature.m_longName.utf8_string();
  if (report) {
    LogInfo(hotkey.empty() ? "The feature '" + label + "' now has no hotkey."
                           : "New hotkey for feature '" + label + "': " + hotkey);
  }
  SetMenuLabel(feature.m_id, CFeature::MakeMenuItemLabel(feature.m_longName, wxString::FromUTF8(hotkey)));
}
