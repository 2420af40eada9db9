// The packing properties panel's refresh: common values of the selected
// islands and the outline of the locked ones, after a request that changed
// nothing the panel shows and after one that moved the locked islands.
#include <cstdint>
#include <string>
#include <vector>

#include "feature/CFeature.h"
#include "layoutpanels/CFeaturePackProperties.h"
#include "mesh/csubmesh.h"
#include "panel_refresh/refreshcases.h"
#include "support/appids.h"
#include "testsupport/meshfolder.h"
#include "value/ctransform2.h"
#include "value/cvector2.h"

namespace {

using NTZR::NewVal;

constexpr double kAimMilliseconds = 10.0;
constexpr double kMoveStep = 0.001;

// Every island selected in island mode, every other one locked on its own,
// as a panel click leaves them; then one request, as after any click.
// Returns the locked islands.
std::vector<std::uint32_t> SelectAllAndLockHalf(NTZRAppTest::CPanelWorld& world) {
  std::vector<int> islands;
  std::vector<std::uint32_t> locked;
  for (std::uint32_t i = 0; i < world.Mesh().GetIslandsNB(); ++i) {
    islands.push_back(static_cast<int>(i));
    if (i % 2 == 0) {
      world.Mesh().GetIsland(i).Add("TopoStable.Pack.Locked", NewVal(true));
      locked.push_back(i);
    }
  }
  world.SetElementMode(NTZRAppTest::AppIds::kIslandMode);
  world.SelectIslands(islands);
  return locked;
}

void TimePanel(NTZRAppTest::CPanelWorld& world, const std::string& document, int runs) {
  const std::vector<std::uint32_t> locked = SelectAllAndLockHalf(world);
  CFeature& panel = NTZRPanelRefresh::PanelOf(world, CFeaturePackProperties::FEATURE_ID);
  const NTZR::CRef changes = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  NTZRPanelRefresh::PrintRefresh("Packing Properties: unchanged", document,
                                 NTZRPanelRefresh::MedianRefreshMilliseconds(panel, changes, runs),
                                 kAimMilliseconds);
  // What a move of the selection leaves: the locked islands' UVs moved
  // through the vertices' setter, as the move task writes them (to and fro,
  // so that the layout stays where it was).
  double step = kMoveStep;
  const auto moveLocked = [&] {
    world.Mesh().TransformIslandsUV(NTZR::CTransform2(NTZR::CVector2(step, 0.0)), locked);
    step = -step;
  };
  NTZRPanelRefresh::PrintRefresh(
      "Packing Properties: after a move", document,
      NTZRPanelRefresh::MedianRefreshMilliseconds(panel, changes, runs, moveLocked),
      kAimMilliseconds);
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
