/*
 * Keeps the table of benchmark cases and gives them their generated document, panel lookup, timer
 * and result line. The cases enter themselves during static initialisation, before main calls
 * RunCases, and the table is the only state they share here. A case makes its own world, looks its
 * panel up there and has OnDataChanged timed on it.
 */
#include "panel_refresh/refreshcases.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "feature/CFeature.h"
#include "support/panelbench.h"
#include "testsupport/editdocuments.h"

namespace NTZRPanelRefresh {

namespace {

using NTZRPanelBench::Clock;

// Name order, whatever order the files' static initialisers run in.
std::map<std::string, CaseRun>& Cases() {
  // Made on the first call, so a case registered from another file's initialiser finds the table
  // already constructed.
  static std::map<std::string, CaseRun> cases;
  return cases;
}

}  // namespace

int AddCase(const std::string& name, CaseRun run) {
  // A second case of the same name replaces the first.
  Cases()[name] = std::move(run);
  return 0;
}

void RunCases(int runs) {
  for (const auto& [name, run] : Cases()) {
    std::printf("%s\n", name.c_str());
    run(runs);
  }
}

void LoadGeneratedIslands(NTZRAppTest::CPanelWorld& world, int triangles, int islands) {
  // Each island a grid of near-square quads (two triangles each).
  const int quadsPerIsland = std::max(1, triangles / std::max(1, islands) / 2);
  // Rounding can leave fewer triangles than asked for: 1,000,000 over 10,000 islands is 50 quads
  // each, which becomes 7 columns by 7 rows, so 98 triangles an island and 980,000 in all.
  const auto columns = static_cast<std::uint32_t>(
      std::max(1.0, std::round(std::sqrt(static_cast<double>(quadsPerIsland)))));
  const auto rows =
      static_cast<std::uint32_t>(std::max(1, quadsPerIsland / static_cast<int>(columns)));
  // The islands are laid out in a near-square block: 1,000 of them stand 32 to a row, and island
  // 33 is the second of the second row.
  const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(islands))));
  std::vector<NTZRTest::SGridPatch> patches(islands);
  for (int k = 0; k < islands; ++k) {
    patches[k].Columns = columns;
    patches[k].Rows = rows;
    patches[k].Origin =
        NTZR::CVector3((k % perRow) * (columns + 1.0), (k / perRow) * (rows + 1.0), 0.0);
  }
  NTZRTest::BuildPatches(world.App().GetLib(), patches);
}

CFeature& PanelOf(NTZRAppTest::CPanelWorld& world, int id) {
  CFeature* feature = world.App().GetFeatureToSet(id);
  if (feature == nullptr) {
    std::fprintf(stderr, "panel_refresh: no feature %d in the registry\n", id);
    std::exit(1);
  }
  return *feature;
}

double MedianRefreshMilliseconds(CFeature& feature, const NTZR::CRef& changes, int runs) {
  return MedianRefreshMilliseconds(feature, changes, runs, [] {});
}

double MedianRefreshMilliseconds(CFeature& feature, const NTZR::CRef& changes, int runs,
                                 const std::function<void()>& prepare) {
  std::vector<double> times;
  for (int run = 0; run < std::max(1, runs); ++run) {
    prepare();
    const Clock::time_point start = Clock::now();
    feature.OnDataChanged(changes);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return NTZRPanelBench::Median(std::move(times));
}

void PrintRefresh(const std::string& what, const std::string& document, double milliseconds,
                  double aimMilliseconds) {
  // The comparison is strict, so a time equal to the aim is printed as missed.
  std::printf("  %-40s %-28s %9.3f ms  (aim < %g ms)%s\n", what.c_str(), document.c_str(),
              milliseconds, aimMilliseconds, milliseconds < aimMilliseconds ? "" : "  MISSED");
}

}  // namespace NTZRPanelRefresh
