// Figures of the Select panel's Select Overlaps (250 x 250 cells): the time
// to find the overlapping triangles and the whole button (finder and select
// request), with the count found, on pizza_uv.obj, on the same file with
// every other island moved onto its neighbour, and on a generated layout of
// about 1M triangles whose every other grid island is a copy lying over its
// neighbour. On the small cases the found set is checked against a
// brute-force test of every pair. Aim: under 1 s at 1M triangles, the
// brute-force set on the small cases. Needs a display for the toolkit (run
// under xvfb-run -a).
// Usage: select_panel [runs per figure, default 3]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "feature/FeatureIds.h"
#include "mesh/csubmesh.h"
#include "support/appids.h"
#include "support/panelbench.h"
#include "support/panelworld.h"
#include "testsupport/editdocuments.h"
#include "testsupport/meshfolder.h"
#include "toolpanels/CFeatureSelect.h"
#include "value/cbox3d.h"
#include "value/ctransform2.h"

namespace {

using namespace NTZRPanelBench;
using NTZRAppTest::CPanelWorld;
using NTZRAppTest::AppIds::kIslandMode;
using NTZRAppTest::AppIds::kPolygonMode;

constexpr double kAimSeconds = 1.0;
// Brute force beyond this many triangles takes too long to be a check.
constexpr std::uint32_t kBruteForceLimit = 40000;

// Moves every odd island by a generic fraction of its size onto its even
// neighbour's place, so that the two overlap without corners meeting exactly.
void MoveOddIslandsOntoNeighbours(CPanelWorld& world) {
  NTZR::CMultiMeshUV& mesh = world.Mesh();
  for (std::uint32_t i = 1; i < mesh.GetIslandsNB(); i += 2) {
    const NTZR::CBox3D target = mesh.GetIsland(i - 1).GetBox3dByPath("BBoxUV");
    const NTZR::CBox3D moved = mesh.GetIsland(i).GetBox3dByPath("BBoxUV");
    const NTZR::CVector2 offset(target.GetXMin() - moved.GetXMin() + 0.37 * target.GetSizeX(),
                                target.GetYMin() - moved.GetYMin() + 0.23 * target.GetSizeY());
    mesh.TransformIslandsUV(NTZR::CTransl2(offset), {i});
  }
}

// About `triangles` triangles in grid islands of `perIsland` triangles; odd
// islands are copies laid over their even neighbours.
void LoadOverlappingGrids(CPanelWorld& world, int triangles, int perIsland) {
  const auto side = static_cast<std::uint32_t>(std::max(1.0, std::sqrt(perIsland / 2.0)));
  const int islands = std::max(2, static_cast<int>(std::ceil(triangles / (2.0 * side * side))));
  const int perRow = static_cast<int>(std::ceil(std::sqrt(islands / 2.0)));
  std::vector<NTZRTest::SGridPatch> patches(islands);
  for (int k = 0; k < islands; ++k) {
    const int pair = k / 2;
    patches[k].Columns = side;
    patches[k].Rows = side;
    const double shift = (k % 2) * 0.37;
    patches[k].Origin = NTZR::CVector3((pair % perRow) * (side + 1.0) + shift * side,
                                       (pair / perRow) * (side + 1.0) + shift * 0.6 * side, 0.0);
  }
  NTZRTest::BuildPatches(world.App().GetLib(), patches);
}

void MeasureOverlaps(CPanelWorld& world, const std::string& name, int runs, bool islandMode) {
  const NTZR::CMultiMeshUV& mesh = world.Mesh();
  std::vector<double> finder;
  std::vector<int> ids;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    ids = CFeatureSelect::FindOverlapIDs(mesh, islandMode);
    finder.push_back(Seconds(Clock::now() - start));
  }
  world.SetElementMode(islandMode ? kIslandMode : kPolygonMode);
  std::vector<double> button;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    world.Press(CFeatureSelect::FEATURE_ID, TZRID_SELECT_OVERLAPS_UI);
    button.push_back(Seconds(Clock::now() - start));
  }
  const double seconds = Median(finder);
  std::printf("  %-34s %9u tris  %s  finder %8.3f s  button %8.3f s  found %8zu%s\n", name.c_str(),
              mesh.GetTrisNB(), islandMode ? "islands " : "polygons", seconds, Median(button),
              ids.size(),
              mesh.GetTrisNB() >= 1000000 && seconds >= kAimSeconds ? "  MISSED (aim < 1 s)" : "");
  if (islandMode || mesh.GetTrisNB() > kBruteForceLimit) return;
  const std::set<int> expected = NTZRAppTest::FindOverlappingTrianglesByBruteForce(mesh);
  const bool agrees =
      std::set<int>(ids.begin(), ids.end()) == expected && ids.size() == expected.size();
  std::printf("  %-34s brute force %zu: %s\n", "", expected.size(),
              agrees ? "the same set" : "DIFFERENT SET");
}

void MeasureCase(const std::string& name, int runs) {
  CPanelWorld world;
  if (name == "generated 1M") {
    LoadOverlappingGrids(world, 1000000, 2000);
  } else if (name == "generated 20k") {
    LoadOverlappingGrids(world, 20000, 200);
  } else {
    const bool moved = name.find("moved") != std::string::npos;
    const std::string file = name.substr(0, name.find(' '));
    world.Load(file, true);
    if (moved) MoveOddIslandsOntoNeighbours(world);
  }
  MeasureOverlaps(world, name, runs, false);
  MeasureOverlaps(world, name, runs, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (!NTZRTest::HasMeshFolder()) {
    std::fprintf(stderr, "select_panel: %s\n", NTZRTest::MissingMeshFolderMessage().c_str());
    return 1;
  }
  return RunBench(argc, argv, "select_panel", ", Select Overlaps on 250 x 250 cells",
                  {"suzanne_uv.obj moved", "generated 20k", "pizza_uv.obj", "pizza_uv.obj moved",
                   "generated 1M"},
                  &MeasureCase);
}
