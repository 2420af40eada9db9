/*
 * Keeps a feature's controls showing its bound value and supplies its icon, both on screen and as
 * a picture for the help page. The window makers record each control on the feature, and
 * UpdateWidgets walks that list, tells the kind of control by dynamic_cast and reads the binder in
 * the matching type. Legends take no bound value: a second walk hands them the colour-map
 * provider.
 */
#include "feature/CFeatureWidget.h"

#include "feature/CAppHost.h"
#include "feature/CTZRButton.h"
#include "feature/CTZRCheckBox.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRColorMapWindow.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRCtrlText.h"

CFeatureWidget::CFeatureWidget() { m_inMenu = false; }

CFeatureWidget::~CFeatureWidget() {
  // The provider may hold the panel that made it; let it go before the rest.
  m_colourMapProvider = nullptr;
}

wxBitmap CFeatureWidget::GetIconBitmap(bool greyed, bool hueShift) const {
  return GetAppHost().GetIconBitmap(m_iconRow, m_iconColumn, greyed, hueShift, false);
}

std::string CFeatureWidget::GetHelpImageHtml(const std::string& folder) {
  if (m_iconRow == -1 || m_iconColumn == -1) return {};
  // The id follows the scripting name, so a child TzrMeshCut with id 12 gets
  // feat_TzrMeshCut_12.png. The tag below holds the bare name, so page and picture must lie in the
  // same folder.
  const std::string fileName =
      "feat_" + std::string(m_scriptingName.utf8_str()) + "_" + std::to_string(m_id) + ".png";
  wxBitmap icon = GetIconBitmap(false, false);
  // A missing icon only costs the picture on the page.
  if (icon.IsOk()) icon.SaveFile(wxString::FromUTF8(folder + "/" + fileName), wxBITMAP_TYPE_PNG);
  return "<img src=\"" + fileName + "\">\n";
}

void CFeatureWidget::UpdateWidgets() {
  if (m_valueBinder) {
    // The binder is read anew for every window.
    for (wxWindow* window : m_windows) {
      // Recorded windows of other kinds, such as the plain panel from BuildUI, match no branch and
      // are left alone.
      if (auto* toggle = dynamic_cast<CTZRToggleButton*>(window)) {
        toggle->SetValue(m_valueBinder->GetBool());
      } else if (auto* integer = dynamic_cast<CTZRCtrlInt*>(window)) {
        integer->SetValue(m_valueBinder->GetInt());
      } else if (auto* real = dynamic_cast<CTZRCtrlDouble*>(window)) {
        real->SetValue(m_valueBinder->GetDouble());
      } else if (auto* text = dynamic_cast<CTZRCtrlText*>(window)) {
        text->SetValue(wxString::FromUTF8(m_valueBinder->GetString()));
      } else if (auto* choice = dynamic_cast<CTZRChoice*>(window)) {
        choice->SetSelection(m_valueBinder->GetInt());
      } else if (auto* box = dynamic_cast<CTZRCheckBox*>(window)) {
        box->SetValue(m_valueBinder->GetBool());
      }
    }
  }
  if (!m_colourMapProvider) return;
  for (wxWindow* window : m_windows) {
    // Only the window itself and its direct parent are asked, so a hidden grandparent does not end
    // the walk.
    if (!window->IsShown() || (window->GetParent() != nullptr && !window->GetParent()->IsShown())) {
      break;
    }
    if (auto* legend = dynamic_cast<CTZRColorMapWindow*>(window)) {
      legend->SetProvider(m_colourMapProvider);
      legend->Refresh();
    }
  }
}
