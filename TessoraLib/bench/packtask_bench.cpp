// The pack task end to end, as the pack command runs it: every island in the
// first tile, the task run through the library object with the root's
// default settings ("Translate" on), then undone. Islands: the UV shells of
// the shared meshes, and generated sets of 100, 1,000 and 10,000 concave and
// star-shaped islands. Reports the packing efficiency (the islands' UV area
// over the tile's area), the outline pairs that cross or nest (must be 0),
// the smallest gap between two islands over the requested spacing, and
// whether the undo put every UV back bit for bit. The placement is
// sequential by nature (each island's place depends on all placed before
// it); an island's trial rotations run on all cores, and so do the runs of
// several placement orders (mutations), one order per thread. Also the slower
// settings that pack tighter (finer rotation steps, a higher resolution,
// eight placement orders) on the pizza shells and a thousand generated
// islands.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// After benchsupport.h, which points the test readers at the shared meshes.
#include "testsupport/islandoutlinecheck.h"
#include "testsupport/packtestdocuments.h"

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "pack/ctaskpack.h"

namespace {

using NTZR::CRef;

std::vector<NTZR::CVector3> ReadUVs(const NTZR::CMultiMeshUV& mesh) {
  std::vector<NTZR::CVector3> uvs;
  uvs.reserve(mesh.GetVertsNB());
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) uvs.push_back(mesh.GetVert(v).GetUVW());
  return uvs;
}

// spacing: the "SpacingSize" of the task, or the root's default when
// negative; layoutScaling: the "LayoutScalingMode", or the root's default
// (2, the layout fitted to fill the tile) when negative.
// extra: further entries of the task's parameters (the panel's best
// settings), or none.
void RunPackTask(benchmark::State& state, NTZR::CTessora& lib, double spacing = -1.0,
                 int layoutScaling = -1, const CRef& extra = CRef()) {
  lib.SetTaskQueueSize(4);
  NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  NTZRTest::FillFirstTile(lib);
  CRef params = extra ? CRef(extra->Clone()) : NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("Translate", NTZR::NewVal(true));
  if (spacing >= 0.0) params->Add("SpacingSize", NTZR::NewVal(spacing));
  if (layoutScaling >= 0) params->Add("LayoutScalingMode", NTZR::NewVal(layoutScaling));
  const std::vector<NTZR::CVector3> start = ReadUVs(mesh);

  bool undoExact = true;
  std::vector<NTZR::CVector3> packed;
  int outside = 0;
  for (auto _ : state) {
    NTZR::CDataRepport report;
    const CRef result = lib.Do(CRef(new NTZR::CTaskPack(params)), report);
    state.PauseTiming();
    outside = result->Exists("Warning.IslandsOutside")
                  ? result->GetIntByPath("Warning.IslandsOutside")
                  : 0;
    packed = ReadUVs(mesh);
    NTZR::CDataRepport undoReport;
    lib.Undo(undoReport);
    undoExact = undoExact && ReadUVs(mesh) == start;
    state.ResumeTiming();
  }

  // The measures of the last packing.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) mesh.GetVert(v).SetUVW(packed[v]);
  double area = 0.0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    area += mesh.GetIsland(i).GetDoubleByPath("AreaUV");
  }
  if (spacing < 0.0) spacing = 1.0 / 256;  // the root's default, in tile units
  const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(mesh, 2 * spacing);
  state.counters["islands"] = mesh.GetIslandsNB();
  state.counters["efficiency"] = area;  // the tile is the unit square
  // Overlap: proper crossings of two islands' border segments, and islands
  // with a point strictly inside another; touching is allowed and counted
  // apart.
  state.counters["crossings"] = check.Crossings;
  state.counters["contained"] = check.Containments;
  state.counters["touchings"] = check.Touchings;
  if (spacing > 0.0) state.counters["gap/spacing"] = check.MinDistance / spacing;
  state.counters["undoExact"] = undoExact ? 1 : 0;
  // Islands the pack left outside the tile (a kept scale that does not fit).
  state.counters["outside"] = outside;
  // A fingerprint of the packed UVs, bit for bit, so that a change meant to
  // be only faster shows that the layout stayed the same.
  std::uint64_t fingerprint = 14695981039346656037ull;
  for (const NTZR::CVector3& uv : packed) {
    for (const double coordinate : {uv.x, uv.y}) {
      fingerprint = (fingerprint ^ std::bit_cast<std::uint64_t>(coordinate)) * 1099511628211ull;
    }
  }
  // The low 16 bits: a counter prints six digits, which shows them exactly.
  state.counters["uvPrint"] = static_cast<double>(fingerprint & 0xFFFF);
}

void BM_PackTaskShells(benchmark::State& state, const std::string& file) {
  NTZR::CTessora lib;
  NTZRTest::BuildUVShells(lib, file);
  RunPackTask(state, lib);
}

// The same shells packed at their own scale, without the fit (what the
// layout panel's pack sent before it filled the tile): the reference the
// fill's time is compared with.
void BM_PackTaskShellsKeepingScale(benchmark::State& state, const std::string& file) {
  NTZR::CTessora lib;
  NTZRTest::BuildUVShells(lib, file);
  RunPackTask(state, lib, -1.0, 0);
}

// The slower settings that pack tighter: every rotationStep degrees tried,
// when resolution is not -1 that many slices across, and that many
// placement orders tried (mutations).
CRef BestSettings(double rotationStep, int resolution, int mutations) {
  CRef extra = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  extra->Add("Rotate.Step", NTZR::NewVal(rotationStep));
  if (resolution != -1) extra->Add("Resolution", NTZR::NewVal(resolution));
  extra->Add("MaxMutations", NTZR::NewVal(mutations));
  return extra;
}

void BM_PackTaskShellsBestSettings(benchmark::State& state, const std::string& file,
                                   double rotationStep, int resolution) {
  NTZR::CTessora lib;
  NTZRTest::BuildUVShells(lib, file);
  RunPackTask(state, lib, -1.0, -1,
              BestSettings(rotationStep, resolution, static_cast<int>(state.range(0))));
}

// As many generated islands as an automatic seam cut of a scan gives
// (about a thousand charts), every 15 degrees tried; second argument: the
// mutations.
void BM_PackTaskGeneratedBestSettings(benchmark::State& state) {
  NTZR::CTessora lib;
  NTZRTest::BuildStarsAndLShapes(lib, static_cast<int>(state.range(0)));
  RunPackTask(state, lib, -1.0, -1, BestSettings(15.0, -1, static_cast<int>(state.range(1))));
}

void BM_PackTaskGenerated(benchmark::State& state) {
  NTZR::CTessora lib;
  NTZRTest::BuildStarsAndLShapes(lib, static_cast<int>(state.range(0)));
  // Second argument 0: no spacing, which shows how densely the shapes
  // themselves are laid out.
  RunPackTask(state, lib, state.range(1) == 0 ? 0.0 : -1.0);
}

BENCHMARK_CAPTURE(BM_PackTaskShells, suzanne, std::string("suzanne_uv.obj"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PackTaskShells, spot, std::string("spot_quadrangulated.obj"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PackTaskShells, pizza, std::string("pizza_uv.obj"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PackTaskShellsKeepingScale, suzanne, std::string("suzanne_uv.obj"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PackTaskShellsKeepingScale, spot, std::string("spot_quadrangulated.obj"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PackTaskShellsBestSettings, pizza_90deg_res1000, std::string("pizza_uv.obj"),
                  90.0, 1000)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_PackTaskGeneratedBestSettings)
    ->Args({1000, 1})
    ->Args({1000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_PackTaskGenerated)
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
