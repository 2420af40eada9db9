#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "support/panelworld.h"
#include "value/cref.h"

// What the panel benchmarks share: timing one panel action through the panel
// and the request runner against the same tasks handed to the library
// directly, each run undone before the next. GUI thread; needs the toolkit.
namespace NTZRPanelBench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration);
double Median(std::vector<double> times);

// The library's tasks for the recorded requests of one panel action, as one
// combo. An unexpected command ends the program.
NTZR::CRef ComboOf(const std::vector<NTZRAppTest::SIssuedCommand>& issued);

struct SFigure {
  double panel = 0.0;
  double runner = 0.0;
  double direct = 0.0;
};

// The recorded requests issued again through the command registry and the
// runner, without the panel; undone after.
double Replay(NTZRAppTest::CPanelWorld& world,
              const std::vector<NTZRAppTest::SIssuedCommand>& issued);
// Runs the recorded requests straight on the library, undone after.
double RunDirect(NTZR::CTessora& lib, const std::vector<NTZRAppTest::SIssuedCommand>& issued);
// Times the panel action and the same requests handed to the library,
// alternately so that neither road inherits warmer caches, each run undone.
// Medians of runs.
SFigure Measure(NTZRAppTest::CPanelWorld& world, int panelId, int childId, int runs);
void Print(const char* what, const std::string& file, const SFigure& figure);

// A panel bench's main: starts the toolkit and the registry, runs run with
// the runs per figure (argv[1], defaultRuns without it), then ends the
// toolkit; 1 without a display. Output is line buffered: a run takes
// minutes.
int RunWithToolkit(int argc, char** argv, const char* program, int defaultRuns,
                   const std::function<void(int runs)>& run);
// The same for a bench over mesh files: prints the number of runs (default
// 3) and the note, then measures each file.
int RunBench(int argc, char** argv, const char* program, const char* note,
             const std::vector<std::string>& files,
             const std::function<void(const std::string& file, int runs)>& measureMesh);

}  // namespace NTZRPanelBench
