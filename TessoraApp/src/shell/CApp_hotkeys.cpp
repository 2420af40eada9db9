// Hotkeys of the application's features.
#include <wx/menu.h>

#include "shell/CApp.h"
#include "shell/CFrame.h"

void CApp::SetFeatureHotkey(CFeature& feature, const std::string& hotkey, bool report) {
  feature.SetHotkey(hotkey);
  const std::string label = feature.m_longName.utf8_string();
  if (report) {
    LogInfo(hotkey.empty() ? "The feature '" + label + "' now has no hotkey."
                           : "New hotkey for feature '" + label + "': " + hotkey);
  }
  wxMenuBar* menus = m_frame != nullptr ? m_frame->GetMenuBar() : nullptr;
  wxMenuItem* item = menus != nullptr ? menus->FindItem(feature.m_id) : nullptr;
  if (item != nullptr) item->SetItemLabel(feature.m_longName + "\t" + wxString::FromUTF8(hotkey));
}
