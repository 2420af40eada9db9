// Saving the preferences when the application quits.
#include <fstream>

#include <wx/msgdlg.h>

#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CFrame.h"

void CApp::SavePrefs() {
  const std::string folder = GetSettingsFolder();
  ::MakeSettingsFolder(folder);
  CAppPrefs& prefs = GetPrefs();
  if (m_frame != nullptr) {
    const wxRect place = m_frame->GetRect();
    prefs.GetIntRefByPath("UI.Frame.Width") = place.width;
    prefs.GetIntRefByPath("UI.Frame.Height") = place.height;
    prefs.GetIntRefByPath("UI.Frame.PosX") = place.x;
    prefs.GetIntRefByPath("UI.Frame.PosY") = place.y;
  }
  const std::string path = (folder.empty() ? std::string("/") : folder) + "TessoraPrefs.0.3.33.txt";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    ShowMessage("Sorry, the preferences file : " + wxString::FromUTF8(path) +
                    "  could not be opened for writing. Verify that you have correct access "
                    "rights.",
                "Preferences file error", wxOK | wxICON_ERROR);
    return;
  }
  prefs.Write(file);
}
