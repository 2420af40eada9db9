// Figures of the Auto Seams panel's full road: Pack After Select Edges
// (select the seams, cut, unfold, distribute into tiles and pack as one
// request) on armadillo.obj and stanford_bunny.obj, through the panel and the
// request runner against the same tasks handed to the library directly; the
// ratio shows what the panel, the command registry and the request hand-over
// add. Each run is undone before the next. A third figure issues the panel's
// recorded requests through the registry and the runner alone.
// Needs a display for the toolkit (run under xvfb-run -a).
// Usage: autoseams_panel [runs per figure, default 3]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "feature/FeatureIds.h"
#include "support/appids.h"
#include "support/panelbench.h"
#include "support/panelworld.h"
#include "toolpanels/CFeatureAutoSelect.h"

namespace {

using NTZRAppTest::CPanelWorld;
using NTZRAppTest::AppIds::kEdgeMode;

constexpr int kSharpEdges = 2;

void MeasureMesh(const std::string& file, int runs) {
  CPanelWorld world;
  world.Load(file, false);
  if (world.Mesh().GetTrisNB() == 0) {
    std::fprintf(stderr, "autoseams_panel: %s could not be loaded\n", file.c_str());
    std::exit(1);
  }
  world.SetElementMode(kEdgeMode);
  world.SetVar("Vars.AutoSelect.MasterTool", NTZR::NewVal(kSharpEdges));
  world.SetVar("Vars.AutoSelect.FlatteningMode", NTZR::NewVal("Unfold"));
  std::printf("%s: %u triangles\n", file.c_str(), world.Mesh().GetTrisNB());
  NTZRPanelBench::Print("Auto seams Pack (517)", file,
                        NTZRPanelBench::Measure(world, CFeatureAutoSelect::FEATURE_ID,
                                                TZRID_AUTOSELECT_PACK_UI, runs));
}

}  // namespace

int main(int argc, char** argv) {
  return NTZRPanelBench::RunBench(argc, argv, "autoseams_panel",
                                  "; the Layout panel's Pack is not built yet",
                                  {"armadillo.obj", "stanford_bunny.obj"}, MeasureMesh);
}
