// Figures of the panels' refresh: how long each panel's OnDataChanged takes
// after one request on large documents (the cases of this folder). Needs a
// display for the toolkit (run under xvfb-run -a). argv[1]: runs per figure
// (default 5), the median printed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

#include "panel_refresh/refreshcases.h"
#include "toolpanels/PanelFeatures.h"
#include "viewport/ViewportFeatures.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "panel_refresh: the toolkit needs a display (run under xvfb-run -a)\n");
    return 1;
  }
  RegisterViewportFeatures();
  RegisterPanelFeatures();
  std::printf("median of %d refreshes each\n", runs);
  NTZRPanelRefresh::RunCases(runs);
  wxEntryCleanup();
  return 0;
}
