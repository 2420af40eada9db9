// The transform panel's refresh: the gizmo frame of the selection (its
// positions, the principal axes in the local box mode) and the rebuilt
// gizmo widget, which run after every request and every live output of a
// drag. Every vertex of a generated document selected in point mode.
#include <string>

#include "panel_refresh/refreshcases.h"
#include "support/appids.h"
#include "toolpanels/CFeatureTransform.h"
#include "value/cref.h"
#include "value/cval.h"

namespace {

using NTZR::CVal;
using NTZR::NewVal;

void SelectEveryVertex(NTZRAppTest::CPanelWorld& world) {
  CVal select(CVal::TYPE_TABLE);
  select.Add("PrimType", NewVal(std::string("Vertex")));
  select.Add("Select", NewVal(true));
  select.Add("All", NewVal(true));
  world.World().RunCommand(TZRID_CMD_SELECT, select);
}

void RunTransformRefresh(int runs) {
  // About one vertex per quad: triangles = 2 x vertices.
  for (const int vertices : {1000, 100000, 1000000}) {
    NTZRAppTest::CPanelWorld world;
    NTZRPanelRefresh::LoadGeneratedIslands(world, 2 * vertices, 16);
    world.SetElementMode(NTZRAppTest::AppIds::kPointMode);
    SelectEveryVertex(world);
    CFeature& panel = NTZRPanelRefresh::PanelOf(world, CFeatureTransform::FEATURE_ID);
    const double aim = vertices <= 1000 ? 1.0 : 16.0;
    const std::string document = std::to_string(vertices) + " selected vertices";
    for (const auto& [boxMode, what] :
         {std::pair{1, "transform gizmo, world box"}, std::pair{0, "transform gizmo, local box"}}) {
      world.SetVar("Vars.EditMode.BoundingBoxMode", NewVal(boxMode));
      NTZRPanelRefresh::PrintRefresh(what, document,
                                     NTZRPanelRefresh::MedianRefreshMilliseconds(
                                         panel, NTZR::NewValOfType(CVal::TYPE_TABLE), runs),
                                     aim);
    }
  }
}

}  // namespace

PANEL_REFRESH_CASE("transform", RunTransformRefresh);
