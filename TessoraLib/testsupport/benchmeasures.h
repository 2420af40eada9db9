#pragma once

// What the benchmark programs measure beside time: the process's peak memory
// around a timed build, and time per triangle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace NTZRBench {

// A status field of /proc/self/status in kB ("VmHWM", "VmRSS"), 0 when
// unreadable.
long ReadStatusKB(const std::string& field);

// Hands freed heap pages back to the system (so that a build reusing them
// shows up in the resident size again), then makes the high-water mark start
// again from the current resident size.
void ResetPeakMemory();

// Runs `build` as the timed part of every iteration, each from a fresh
// high-water mark. `build` is handed a callable to call once its timed work
// is done: it pauses the timer and returns the growth in kB of the resident
// high-water mark over the resident size before the build. What `build` made
// is still alive then, so it counts; it is freed with the timer paused.
template <class TBuild>
void RunMeasuringPeak(benchmark::State& state, TBuild&& build) {
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakMemory();
    const long before = ReadStatusKB("VmRSS");
    state.ResumeTiming();
    build([&state, before] {
      state.PauseTiming();
      return ReadStatusKB("VmHWM") - before;
    });
    state.ResumeTiming();
  }
}

// Seconds of the timed part per triangle, per iteration.
inline benchmark::Counter TimePerTriangle(std::uint32_t tris) {
  return benchmark::Counter(
      tris, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace NTZRBench
