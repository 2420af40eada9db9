// Brush map: the refresh while a brush tool is active, which runs after
// every live output of a stroke.
#include <cstdio>

#include <wx/frame.h>

#include "layoutpanels/CFeatureBrushMap.h"
#include "panel_refresh/refreshcases.h"
#include "support/appids.h"

namespace {

// The tool is made active before the panel is built into a frame of its own, so the timed refresh
// is that of a built panel with a brush in use.
void TimeBrushMap(int runs) {
  NTZRAppTest::CPanelWorld world;
  // 200,000 triangles over 1,000 islands come to a 10 by 10 grid of quads each, so the count
  // printed below is exact.
  NTZRPanelRefresh::LoadGeneratedIslands(world, 200000, 1000);
  world.SetVar("Vars.EditMode.ToolMode", NTZR::NewVal(NTZRAppTest::AppIds::kDensityTool));
  CFeature& panel = NTZRPanelRefresh::PanelOf(world, CFeatureBrushMap::FEATURE_ID);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "brush map");
  panel.BuildUI(frame, CFeatureBrushMap::FEATURE_ID, 0, wxDefaultSize, "");
  // Read after BuildUI, so that layouts requested while the panel is built stay out of the printed
  // difference.
  const int layoutsBefore = world.App().frameLayoutRequests;
  const double milliseconds =
      NTZRPanelRefresh::MedianRefreshMilliseconds(panel, NTZR::CRef(), runs);
  NTZRPanelRefresh::PrintRefresh("brush map: Density brush", "1000 islands, 200k tris",
                                 milliseconds, 1.0);
  std::printf("  %-40s %d over %d refreshes\n", "brush map: frame layouts posted",
              world.App().frameLayoutRequests - layoutsBefore, runs);
  frame->Destroy();
}

}  // namespace

PANEL_REFRESH_CASE("brush map", TimeBrushMap);
