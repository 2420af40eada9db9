// Time and memory of undo capture on a document of a million triangles (a
// sheet of 1000 x 500 quads, about 500000 vertices): the light capture of a
// UV-only task (coordinate records of every visible vertex) against the
// whole-mesh snapshots of a topology task, with the restores that undo and
// redo make of each.
//
// "undo_MB" is what the task holds for undo by its own estimate (the figure
// the undo budget weighs); "held_MB" is what it really holds: the growth of
// the bytes allocated on the heap (glibc's mallinfo2) from before the capture
// to after it, which the allocator's reuse of freed memory does not hide.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctask.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "testsupport/curvedsheet.h"
#include "value/cprogress.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CTask;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;

constexpr std::uint32_t kColumns = 1000;
constexpr std::uint32_t kRows = 500;

// Bytes in use on the heap, small and mapped blocks alike.
double HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The library object holding the sheet, built once for all benchmarks.
CTessora& Document() {
  static std::unique_ptr<CTessora> lib = [] {
    auto made = std::make_unique<CTessora>();
    std::vector<CVector3> positions;
    NTZRBench::SPolygons polygons;
    NTZRBench::MakeGrid(kColumns, kRows, 1.0, true, positions, polygons);
    CProgress progress;
    made->GetMesh().BuildFromPolygons(progress, positions, polygons);
    return made;
  }();
  return *lib;
}

// A task that only captures; its "change" is made by the benchmark between
// the captures when it needs one.
class CCaptureTask : public CTask {
 public:
  explicit CCaptureTask(std::int32_t flags) : CTask(flags, "Capture", true) {}
  CCaptureTask(const CCaptureTask& other) : CTask(other) {}
  CVal* Clone() const override { return new CCaptureTask(*this); }
};

void MoveAllUVs(CMultiMeshUV& mesh, double dx) {
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    mesh.GetVert(v).SetUVW(mesh.GetVert(v).GetUVW() + CVector3(dx, 0.0, 0.0));
  }
}

constexpr double kMB = 1024.0 * 1024.0;

void SetCounters(benchmark::State& state, const CTask& task, double heldBytes) {
  CTessora& lib = Document();
  state.counters["tris"] = lib.GetMesh().GetTrisNB();
  state.counters["verts"] = lib.GetMesh().GetVertsNB();
  state.counters["undo_MB"] = static_cast<double>(task.GetSizeInMem()) / kMB;
  state.counters["held_MB"] = heldBytes / kMB;
}

// Before and after capture of a task with the given flags (no change between
// them): what every filed task of that kind pays.
void BM_Capture(benchmark::State& state, std::int32_t flags) {
  CTessora& lib = Document();
  double held = 0.0;
  std::unique_ptr<CCaptureTask> kept;
  for (auto _ : state) {
    state.PauseTiming();
    kept.reset();
    auto task = std::make_unique<CCaptureTask>(flags);
    const double before = HeapBytes();
    state.ResumeTiming();
    task->CTask::Do(lib);
    task->EndUndoCapture(lib);
    state.PauseTiming();
    held = HeapBytes() - before;
    kept = std::move(task);
    state.ResumeTiming();
  }
  SetCounters(state, *kept, held);
}

// One undo and one redo of a task with the given flags whose change moved
// every UV (and, for a snapshot, that is all a snapshot restore costs too).
void BM_UndoRedo(benchmark::State& state, std::int32_t flags) {
  CTessora& lib = Document();
  CCaptureTask task(flags);
  const double before = HeapBytes();
  task.CTask::Do(lib);
  MoveAllUVs(lib.GetMesh(), 0.5);
  task.EndUndoCapture(lib);
  const double held = HeapBytes() - before;
  for (auto _ : state) {
    task.Undo(lib);
    task.Redo(lib);
  }
  task.Undo(lib);
  SetCounters(state, task, held);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Capture, uv_only, std::int32_t{CTask::UNDO_UVS})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Capture, full_snapshot, std::int32_t{CTask::UNDO_MESH})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_UndoRedo, uv_only, std::int32_t{CTask::UNDO_UVS})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_UndoRedo, full_snapshot, std::int32_t{CTask::UNDO_MESH})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
