// Grid: the refresh that rebuilds the grid of every tile, and the one that
// finds nothing changed.
#include <string>

#include "feature/CFeature.h"
#include "layoutpanels/CFeatureGrid.h"
#include "panel_refresh/refreshcases.h"
#include "shell/CAppPrefs.h"
#include "support/appids.h"

namespace {

constexpr int kTileColumns = 10;
constexpr int kTileRows = 10;
constexpr double kSubdivisions = 64.0;

// Each refresh after a change of the tile names alone, which rebuilds the
// grid with the same lines.
class CRebuildingGridRefresh : public CFeature {
 public:
  CRebuildingGridRefresh(CFeature& grid, NTZR::CVal& prefs) : m_grid(grid), m_prefs(prefs) {}
  void OnDataChanged(NTZR::CRef changes) override {
    std::string& names = m_prefs.GetStringRefByPath("Viewport.TileIDDisplay");
    names = names == "UDim" ? "_U_V" : "UDim";
    m_grid.OnDataChanged(changes);
  }

 private:
  CFeature& m_grid;
  NTZR::CVal& m_prefs;
};

void TimeGrid(int runs) {
  NTZRAppTest::CPanelWorld world;
  NTZR::CVal tiles(NTZR::CVal::TYPE_TABLE);
  tiles.Add("Mode", NTZR::NewVal("SetMultiTileLayout"));
  tiles.Add("TileColumns", NTZR::NewVal(kTileColumns));
  tiles.Add("TileRows", NTZR::NewVal(kTileRows));
  world.World().RunCommand(TZRID_CMD_ISLAND_GROUPS, tiles);
  world.SetVar("Prefs.Grid.Visible", NTZR::NewVal(true));
  world.SetVar("Prefs.Grid.SubdivU", NTZR::NewVal(kSubdivisions));
  world.SetVar("Prefs.Grid.SubdivV", NTZR::NewVal(kSubdivisions));
  CFeature& grid = NTZRPanelRefresh::PanelOf(world, CFeatureGrid::FEATURE_ID);
  CRebuildingGridRefresh rebuilding(grid, world.App().GetPrefs());
  const char* document = "100 tiles x 64 subdivisions";
  NTZRPanelRefresh::PrintRefresh(
      "grid: rebuilt", document,
      NTZRPanelRefresh::MedianRefreshMilliseconds(rebuilding, NTZR::CRef(), runs), 1.0);
  NTZRPanelRefresh::PrintRefresh(
      "grid: unchanged", document,
      NTZRPanelRefresh::MedianRefreshMilliseconds(grid, NTZR::CRef(), runs), 1.0);
}

}  // namespace

PANEL_REFRESH_CASE("grid", TimeGrid);
