#include "feature/CFeatureWidget.h"

#include "feature/CAppHost.h"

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
  const std::string fileName =
      "feat_" + std::string(m_scriptingName.utf8_str()) + "_" + std::to_string(m_id) + ".png";
  wxBitmap icon = GetIconBitmap(false, false);
  // A missing icon only costs the picture on the page.
  if (icon.IsOk()) icon.SaveFile(wxString::FromUTF8(folder + "/" + fileName), wxBITMAP_TYPE_PNG);
  return "<img src=\"" + fileName + "\">\n";
}
