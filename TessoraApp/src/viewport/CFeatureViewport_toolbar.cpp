// The viewport's toolbar: titled groups of command buttons, then the
// island-visibility panel at the right end, or below them when the
// viewport is narrow.
#include <vector>

#include <wx/wrapsizer.h>

#include "feature/CAppHost.h"
#include "feature/CTZRPanel.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "viewport/CFeatureViewport.h"

namespace {

constexpr int kGroupBorder = 1;

struct SButtonGroup {
  const char* title;
  std::vector<int> buttons;
};

std::vector<SButtonGroup> GetButtonGroups(bool isUV) {
  return {
      {isUV ? "UV" : "3D", {416, 417}},
      {"Shad.", {418, 419, 420}},
      {"Tex.", {421, 422, 423, 424}},
      {"Cent.", {428, 429}},
      {"Opts", isUV ? std::vector<int>{426, 430, 432} : std::vector<int>{425, 431, 432}},
  };
}

}  // namespace

wxSizer* CFeatureViewport::BuildToolbar(bool isUV, wxWindow* parent) {
  auto* toolbar = new CTZRPanel(wxHORIZONTAL, parent, wxEmptyString, TZRID_NO_FEATURE_ID,
                                CTZRPanel::STYLE_NO_HEADER, wxEXPAND | wxALL, 0);
  for (const SButtonGroup& group : GetButtonGroups(isUV)) {
    auto* box = new CTZRStaticBoxSizer(wxHORIZONTAL, toolbar, group.title, kGroupBorder, 0);
    for (const int id : group.buttons) box->AddWindow(NewBitmapButton(box, id), 0, 0, 0);
    toolbar->AddWindow(box, 0, 0, 0, CTZRPanel::COLUMN_CENTRE);
    toolbar->AddSpacer(0);
  }
  toolbar->AddStretchSpacer(1);
  // The island visibility window goes to a line of its own when the
  // viewport is too narrow for both: on one line the two viewports would
  // not fit the frame side by side.
  auto* bar = new wxWrapSizer(wxHORIZONTAL, wxEXTEND_LAST_ON_EACH_LINE);
  bar->Add(toolbar, 1, wxEXPAND);
  bar->Add(BuildIslandVisibilityWindow(parent), 0, wxEXPAND);
  return bar;
}

wxWindow* CFeatureViewport::BuildIslandVisibilityWindow(wxWindow* parent) {
  CFeature* islandVisibility =
      GetAppHost().GetAppFeature().GetFeatureToSet(TZRID_CUSTOM_ISLAND_VISIBILITY_UI);
  return islandVisibility->BuildUI(parent, TZRID_CUSTOM_ISLAND_VISIBILITY_UI, 0, wxDefaultSize, "");
}
