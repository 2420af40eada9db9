// Island visibility: the counts of hidden, selected and not yet flat
// islands that its refresh writes into the frame titles of both viewports'
// windows.
#include <wx/frame.h>

#include "layoutpanels/CFeatureIslandVisibility.h"
#include "panel_refresh/refreshcases.h"
#include "support/appids.h"

namespace {

constexpr int kIslands = 10000;
constexpr int kTriangles = 200000;

void TimeIslandCounts(int runs) {
  NTZRAppTest::CPanelWorld world;
  NTZRPanelRefresh::LoadGeneratedIslands(world, kTriangles, kIslands);
  world.SetElementMode(NTZRAppTest::AppIds::kIslandMode);
  world.SelectIslands({0, 1, 2});
  CFeature& panel = NTZRPanelRefresh::PanelOf(world, CFeatureIslandVisibility::FEATURE_ID);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "island visibility");
  // One window in each viewport's option bar.
  for (int k = 0; k < 2; ++k)
    panel.BuildUI(frame, CFeatureIslandVisibility::FEATURE_ID, 0, wxDefaultSize, "");
  const double milliseconds =
      NTZRPanelRefresh::MedianRefreshMilliseconds(panel, NTZR::CRef(), runs);
  NTZRPanelRefresh::PrintRefresh("island visibility: counts, 2 windows", "10000 islands, 200k tris",
                                 milliseconds, 1.0);
  frame->Destroy();
}

}  // namespace

PANEL_REFRESH_CASE("island visibility", TimeIslandCounts);
