// The colour-map panel refreshes after every request: the five map ranges
// stored in "Vars.Maps", on a generated 1M-triangle document.
#include "toolpanels/CFeatureMainColorMap.h"
#include "panel_refresh/refreshcases.h"
#include "toolpanels/CFeatureMainToolBar.h"

namespace {

PANEL_REFRESH_CASE("Main colour map", [](int runs) {
  NTZRAppTest::CPanelWorld world;
  NTZRPanelRefresh::LoadGeneratedIslands(world, 1000000, 1000);
  CFeature& colorMap = *NTZRPanelRefresh::PanelOf(world, CFeatureMainToolBar::FEATURE_ID)
                            .GetFeatureToSet(CFeatureMainColorMap::FEATURE_ID);
  const double milliseconds = NTZRPanelRefresh::MedianRefreshMilliseconds(
      colorMap, NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE), runs);
  NTZRPanelRefresh::PrintRefresh("the map ranges stored", "1M triangles", milliseconds, 1.0);
});

}  // namespace
