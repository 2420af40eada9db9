// Figures of the panels' refresh: how long each panel's OnDataChanged takes
// after one request on large documents (the cases of this folder). Needs a
// display for the toolkit (run under xvfb-run -a). argv[1]: runs per figure
// (default 5), the median printed.
#include <cstdio>

#include "panel_refresh/refreshcases.h"
#include "support/panelbench.h"

int main(int argc, char** argv) {
  return NTZRPanelBench::RunWithToolkit(argc, argv, "panel_refresh", 5, [](int runs) {
    std::printf("median of %d refreshes each\n", runs);
    NTZRPanelRefresh::RunCases(runs);
  });
}
