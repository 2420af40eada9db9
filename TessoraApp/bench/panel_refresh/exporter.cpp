// The exporter's refresh, and its driver's own part (naming, overwrite
// probes and queueing, without the exports themselves) on a 10 x 10 tile
// layout.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "feature/CFeature.h"
#include "layoutpanels/CFeatureExporter.h"
#include "panel_refresh/refreshcases.h"
#include "shell/CApp.h"
#include "support/appids.h"
#include "support/panelbench.h"
#include "testsupport/valuedescription.h"

namespace {

using NTZR::NewVal;

constexpr double kAimMilliseconds = 10.0;
constexpr double kDriverAimMilliseconds = 20.0;

// PanelOf gives the base class, but the driver's entry point is called on the exporter itself. The
// reference cast throws if the id is registered to another type.
CFeatureExporter& Exporter(NTZRAppTest::CPanelWorld& world) {
  return dynamic_cast<CFeatureExporter&>(
      NTZRPanelRefresh::PanelOf(world, CFeatureExporter::FEATURE_ID));
}

void TimeRefresh(NTZRAppTest::CPanelWorld& world, const std::string& document, int runs) {
  const double ms = NTZRPanelRefresh::MedianRefreshMilliseconds(
      Exporter(world), NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE), runs);
  NTZRPanelRefresh::PrintRefresh("Exporter", document, ms, kAimMilliseconds);
}

// The PostScript and TIFF requests of 100 tiles, into a folder that holds
// none of their files; each run's combination dropped unposted.
void TimeDriver(NTZRAppTest::CPanelWorld& world, int runs) {
  world.World().RunCommand(TZRID_CMD_ISLAND_GROUPS,
                           *NTZR::NValueTest::Table({{"Mode", NewVal("SetMultiTileLayout")},
                                                     {"TileColumns", NewVal(10)},
                                                     {"TileRows", NewVal(10)}}));
  // The path is only composed here; nothing in this function creates the folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "tessora_panel_refresh_exporter";
  world.SetVar("Prefs.LastLoadedFile", NewVal((folder / "chair.obj").string()));
  world.SetVar("Prefs.Stamper.ExportPS", NewVal(true));
  world.SetVar("Prefs.Stamper.ExportTiff", NewVal(true));
  CFeatureExporter& exporter = Exporter(world);
  // One untimed refresh after the layout and preferences have changed, so that it is not part of
  // the first timed run.
  exporter.OnDataChanged(NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE));
  std::vector<double> times;
  std::size_t queued = 0;
  // At least one run even when zero are asked for, so the median always has a value to work on.
  for (int run = 0; run < std::max(1, runs); ++run) {
    // Emptied before each run; otherwise the count taken below would add up the requests of all
    // the runs so far.
    world.App().issued.clear();
    const auto start = std::chrono::steady_clock::now();
    exporter.QueueEnabledExports();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    // Counted before the combination is dropped. Both steps come after the clock has stopped, and
    // the drop keeps one run's requests from waiting in the next.
    queued = world.App().issued.size();
    world.App().DropPendingCombo();
  }
  NTZRPanelRefresh::PrintRefresh("Export driver, " + std::to_string(queued) + " tasks queued",
                                 "10 x 10 tiles", NTZRPanelBench::Median(std::move(times)),
                                 kDriverAimMilliseconds);
}

}  // namespace

// The inner block destroys the large world before the second one is made. Within it the refresh is
// timed first, because TimeDriver changes the tile layout and the export preferences of the world
// it is given.
PANEL_REFRESH_CASE("exporter", [](int runs) {
  {
    NTZRAppTest::CPanelWorld world;
    NTZRPanelRefresh::LoadGeneratedIslands(world, 1000000, 10000);
    TimeRefresh(world, "1M triangles, 10000 islands", runs);
    TimeDriver(world, runs);
  }
  NTZRAppTest::CPanelWorld world;
  world.Load("pizza_uv.obj", true);
  TimeRefresh(world, "pizza_uv.obj", runs);
});
