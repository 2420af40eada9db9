#include "support/panelbench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

#include "edit/ctaskcutweld.h"
#include "edit/ctaskdeform.h"
#include "edit/ctaskislandgroups.h"
#include "engine/cdatarepport.h"
#include "engine/ctaskcombo.h"
#include "pack/ctaskpack.h"
#include "select/ctaskselect.h"
#include "support/appids.h"
#include "panelregistry/PanelFeatures.h"
#include "unfold/ctaskunfold.h"
#include "viewport/ViewportFeatures.h"

namespace NTZRPanelBench {

using NTZR::CRef;
using NTZRAppTest::CPanelWorld;
using namespace NTZRAppTest::AppIds;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The library runs the recorded requests of one panel action as one combo.
CRef ComboOf(const std::vector<NTZRAppTest::SIssuedCommand>& issued) {
  auto* combo = new NTZR::CTaskCombo("Combo");
  for (const NTZRAppTest::SIssuedCommand& command : issued) {
    const CRef parameters(command.parameters->Clone());
    switch (command.id) {
      case TZRID_CMD_UNFOLD:
        combo->AddTask(CRef(new NTZR::CTaskUnfold(*parameters)));
        break;
      case TZRID_CMD_PACK:
        combo->AddTask(CRef(new NTZR::CTaskPack(parameters)));
        break;
      case TZRID_CMD_ISLAND_GROUPS:
        combo->AddTask(CRef(new NTZR::CTaskIslandGroups(parameters)));
        break;
      case TZRID_CMD_CUT:
        combo->AddTask(CRef(new NTZR::CTaskCut(parameters)));
        break;
      case TZRID_CMD_SELECT:
        combo->AddTask(CRef(new NTZR::CTaskSelect(parameters)));
        break;
      case TZRID_CMD_DEFORM:
        combo->AddTask(CRef(new NTZR::CTaskDeform(parameters)));
        break;
      default:
        std::fprintf(stderr, "panel bench: unexpected command %d\n", command.id);
        std::exit(1);
    }
  }
  return CRef(combo);
}

// The recorded requests issued again through the command registry and the
// runner, without the panel; undone after.
double Replay(CPanelWorld& world, const std::vector<NTZRAppTest::SIssuedCommand>& issued) {
  const Clock::time_point start = Clock::now();
  for (const NTZRAppTest::SIssuedCommand& command : issued) {
    world.App().ExecuteCommand(command.id, *command.parameters, command.echo, command.postFlags,
                               false);
  }
  // The seams panel closes its actions this way; nothing when none is pending.
  world.App().PostPendingCombo(0);
  const double seconds = Seconds(Clock::now() - start);
  world.World().CollectUntilReady();
  world.World().RunCommand(TZRID_CMD_UNDO, NTZR::CVal());
  return seconds;
}

// Runs the recorded requests straight on the library, undone after.
double RunDirect(NTZR::CTessora& lib, const std::vector<NTZRAppTest::SIssuedCommand>& issued) {
  // No worker hand-over for the library's messages either.
  const NTZR::CTessora::Callbacks workerCallbacks = lib.GetCallbacks();
  NTZR::CTessora::Callbacks direct = workerCallbacks;
  direct.LiveData = nullptr;
  direct.Message = nullptr;
  lib.SetCallbacks(direct);
  CRef combo = ComboOf(issued);
  NTZR::CDataRepport report;
  const Clock::time_point start = Clock::now();
  lib.Do(combo, report);
  const double seconds = Seconds(Clock::now() - start);
  lib.Undo(report);
  lib.SetCallbacks(workerCallbacks);
  return seconds;
}

// Times the panel action and the same requests handed to the library,
// alternately so that neither road inherits warmer caches, each run undone.
SFigure Measure(CPanelWorld& world, int panelId, int childId, int runs) {
  std::vector<double> panelTimes;
  std::vector<double> runnerTimes;
  std::vector<double> directTimes;
  for (int run = 0; run < runs; ++run) {
    // The inline runner runs the requests inside the click; the features'
    // refresh after the result (the display's rebuild) is not the panel's.
    const Clock::time_point start = Clock::now();
    world.Click(panelId, childId);
    panelTimes.push_back(Seconds(Clock::now() - start));
    world.World().CollectUntilReady();
    const std::vector<NTZRAppTest::SIssuedCommand> issued = world.App().issued;
    world.World().RunCommand(TZRID_CMD_UNDO, NTZR::CVal());
    runnerTimes.push_back(Replay(world, issued));
    directTimes.push_back(RunDirect(world.App().GetLib(), issued));
  }
  return {Median(panelTimes), Median(runnerTimes), Median(directTimes)};
}

void Print(const char* what, const std::string& file, const SFigure& figure) {
  std::printf(
      "  %-28s %-20s panel %7.3f s  runner alone %7.3f s  direct %7.3f s  panel/direct %.3f "
      "(aim <= 1.05)  panel/runner %.3f\n",
      what, file.c_str(), figure.panel, figure.runner, figure.direct, figure.panel / figure.direct,
      figure.panel / figure.runner);
}

int RunWithToolkit(int argc, char** argv, const char* program, int defaultRuns,
                   const std::function<void(int runs)>& run) {
  // Figures go out as they come.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultRuns;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "%s: the toolkit needs a display (run under xvfb-run -a)\n", program);
    return 1;
  }
  RegisterViewportFeatures();
  RegisterPanelFeatures();
  run(runs);
  wxEntryCleanup();
  return 0;
}

int RunBench(int argc, char** argv, const char* program, const char* note,
             const std::vector<std::string>& files,
             const std::function<void(const std::string& file, int runs)>& measureMesh) {
  return RunWithToolkit(argc, argv, program, 3, [&](int runs) {
    std::printf("median of %d runs each%s\n", runs, note);
    for (const std::string& file : files) measureMesh(file, runs);
  });
}

}  // namespace NTZRPanelBench
