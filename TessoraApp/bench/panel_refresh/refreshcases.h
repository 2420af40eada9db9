#pragma once

// What the cases of the panel-refresh benchmark share. Each panel adds its
// cases in a file of this folder with PANEL_REFRESH_CASE; the program runs
// them in name order. A case times its panel's OnDataChanged (what runs after
// every worker result and live output) and prints its figures with
// PrintRefresh. GUI thread; needs the toolkit (run under xvfb-run -a).
#include <functional>
#include <string>

#include "support/panelworld.h"
#include "value/cref.h"

class CFeature;

namespace NTZRPanelRefresh {

using CaseRun = std::function<void(int runs)>;

// Adds a case at static initialisation; the result only anchors the macro.
int AddCase(const std::string& name, CaseRun run);
// Runs every case in name order (the program's main).
void RunCases(int runs);

// Replaces the world's document by `islands` flat grid islands of together
// about `triangles` triangles, side by side in the plane z = 0 (UVW equal to
// XYZ), so that every island is unfolded and none overlaps another.
void LoadGeneratedIslands(NTZRAppTest::CPanelWorld& world, int triangles, int islands);

// The registered feature of the id in the world's registry; ends the
// program when there is none.
CFeature& PanelOf(NTZRAppTest::CPanelWorld& world, int id);

// The median of `runs` calls of the feature's OnDataChanged, each handed
// `changes` (what the worker's last result gave), in milliseconds.
double MedianRefreshMilliseconds(CFeature& feature, const NTZR::CRef& changes, int runs);
// The same with `prepare` run, untimed, before each call: what the request
// that the refresh follows changed in the document.
double MedianRefreshMilliseconds(CFeature& feature, const NTZR::CRef& changes, int runs,
                                 const std::function<void()>& prepare);

// One line: what was refreshed, on which document, the time and the aim.
void PrintRefresh(const std::string& what, const std::string& document, double milliseconds,
                  double aimMilliseconds);

}  // namespace NTZRPanelRefresh

#define PANEL_REFRESH_CASE_JOIN2(a, b) a##b
#define PANEL_REFRESH_CASE_JOIN(a, b) PANEL_REFRESH_CASE_JOIN2(a, b)
// PANEL_REFRESH_CASE("name", [](int runs) { ... });
#define PANEL_REFRESH_CASE(name, run)                                    \
  static const int PANEL_REFRESH_CASE_JOIN(panelRefreshCase, __LINE__) = \
      NTZRPanelRefresh::AddCase(name, run)
