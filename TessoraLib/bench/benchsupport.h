#pragma once

// What the benchmark programs share: the shared meshes read as OBJ soups,
// curved grid sheets, the process's peak memory, and time per triangle.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/cmvector.h"
#include "value/cvector3.h"

namespace NTZRBench {

// The shared meshes sit beside the repository: ../../../shared/data/meshes
// from this file's folder.
inline std::string MeshDirectory() {
  const std::string source = __FILE__;
  return source.substr(0, source.find_last_of('/')) + "/../../../shared/data/meshes";
}

}  // namespace NTZRBench

// The test reader of OBJ soups, pointed at the shared meshes.
#define TESSORA_MESH_DIR NTZRBench::MeshDirectory()
#include "../tests/mesh/objtestreader.h"

namespace NTZRBench {

using SPolygons = std::vector<NTZR::CMVector<4, std::uint32_t>>;

// A status field of /proc/self/status in kB ("VmHWM", "VmRSS"), 0 when
// unreadable.
inline long ReadStatusKB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream in(line.substr(field.size() + 1));
    long kb = 0;
    in >> kb;
    return kb;
  }
  return 0;
}

// Hands freed heap pages back to the system (so that a build reusing them
// shows up in the resident size again), then makes the high-water mark start
// again from the current resident size.
inline void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
}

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

// columns x rows cells of side `cell` in a gently curved sheet, as quads or
// as two triangles each.
inline void MakeGrid(std::uint32_t columns, std::uint32_t rows, double cell, bool quads,
                     std::vector<NTZR::CVector3>& positions, SPolygons& polygons) {
  positions.clear();
  polygons.clear();
  for (std::uint32_t j = 0; j <= rows; ++j) {
    for (std::uint32_t i = 0; i <= columns; ++i) {
      const double x = i, y = j;
      positions.emplace_back(cell * x, cell * y, cell * 0.001 * (x * x + y * y));
    }
  }
  const std::uint32_t stride = columns + 1;
  const auto polygon = [&](std::initializer_list<std::uint32_t> ids) {
    NTZR::CMVector<4, std::uint32_t>& corners = polygons.emplace_back();
    for (const std::uint32_t id : ids) corners.Append(id);
  };
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < columns; ++i) {
      const std::uint32_t a = j * stride + i;
      if (quads) {
        polygon({a, a + 1, a + 1 + stride, a + stride});
      } else {
        polygon({a, a + 1, a + 1 + stride});
        polygon({a, a + 1 + stride, a + stride});
      }
    }
  }
}

// Seconds of the timed part per triangle, per iteration.
inline benchmark::Counter TimePerTriangle(std::uint32_t tris) {
  return benchmark::Counter(
      tris, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace NTZRBench
