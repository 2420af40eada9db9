// The packing properties panel's refresh: common values of the selected
// islands and the outline of the locked ones.
#include <cstdint>
#include <vector>

#include "feature/CFeature.h"
#include "layoutpanels/CFeaturePackProperties.h"
#include "mesh/csubmesh.h"
#include "panel_refresh/refreshcases.h"
#include "testsupport/meshfolder.h"

namespace {

using NTZR::NewVal;

constexpr double kAimMilliseconds = 10.0;
constexpr int kIslandMode = 3;

// Every island selected in island mode, every other one locked on its own,
// as a panel click leaves them; then one request, as after any click.
void SelectAllAndLockHalf(NTZRAppTest::CPanelWorld& world) {
  std::vector<int> islands;
  for (std::uint32_t i = 0; i < world.Mesh().GetIslandsNB(); ++i) {
    islands.push_back(static_cast<int>(i));
    if (i % 2 == 0) world.Mesh().GetIsland(i).Add("TopoStable.Pack.Locked", NewVal(true));
  }
  world.SetElementMode(kIslandMode);
  world.SelectIslands(islands);
}

void TimePanel(NTZRAppTest::CPanelWorld& world, const std::string& document, int runs) {
  SelectAllAndLockHalf(world);
  CFeature& panel = NTZRPanelRefresh::PanelOf(world, CFeaturePackProperties::FEATURE_ID);
  const double ms = NTZRPanelRefresh::MedianRefreshMilliseconds(
      panel, NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE), runs);
  NTZRPanelRefresh::PrintRefresh("Packing Properties", document, ms, kAimMilliseconds);
}

}  // namespace

PANEL_REFRESH_CASE("packing properties", [](int runs) {
  {
    NTZRAppTest::CPanelWorld world;
    NTZRPanelRefresh::LoadGeneratedIslands(world, 1000000, 10000);
    TimePanel(world, "1M triangles, 10000 islands", runs);
  }
  NTZRAppTest::CPanelWorld world;
  world.Load("pizza_uv.obj", true);
  TimePanel(world, "pizza_uv.obj", runs);
});
