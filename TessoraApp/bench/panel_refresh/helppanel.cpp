// The mouse-interaction help panel: after a request that leaves the edit
// mode alone its refresh compares the edit mode's version stamps and does
// nothing more.
#include <wx/frame.h>

#include "layoutpanels/CFeatureHelpEdition.h"
#include "panel_refresh/refreshcases.h"

namespace {

PANEL_REFRESH_CASE("help panel", [](int runs) {
  NTZRAppTest::CPanelWorld world;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "help panel");
  CFeature& panel = NTZRPanelRefresh::PanelOf(world, CFeatureHelpEdition::FEATURE_ID);
  panel.BuildUI(frame, CFeatureHelpEdition::FEATURE_ID, 0, wxSize(250, -1), "");
  // The first refresh fills the tip and the table.
  panel.OnDataChanged(NTZR::CRef());
  NTZRPanelRefresh::PrintRefresh("edit mode unchanged", "any",
                                 NTZRPanelRefresh::MedianRefreshMilliseconds(panel, {}, runs), 0.1);
  frame->Destroy();
});

}  // namespace
