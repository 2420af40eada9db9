// Speed of the topology copy on a document of many alike islands: 1000
// copies of an open triangle patch (1024 vertices), 1000 copies of a closed
// quad torus (1000 vertices, every vertex of degree 4, so every start and
// rotation is a candidate), and 1000 unrelated patches (the open patch with
// one diagonal turned: same vertex, edge and triangle counts). Timed: the
// whole task through the library object, selecting the islands similar to
// one open and one closed source, the same with every visible island a
// source (nothing selected), and copying the UVs of the two sources.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "edit/ctasktopocopy.h"
#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/topologypatches.h"
#include "value/cval.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::CTessora;
using NTZR::CVector3;

constexpr std::uint32_t kCopies = 1000;

// Built once, on first use: islands 0 .. 999 the open copies, 1000 .. 1999
// the tori, 2000 .. 2999 the unrelated patches (in build order).
CTessora& Library() {
  static const std::unique_ptr<CTessora> lib = [] {
    auto built = std::make_unique<CTessora>();
    NTZRTest::SObjSoup soup;
    const NTZRTest::SObjSoup patch = NTZRTest::TrianglePatch(31);
    const NTZRTest::SObjSoup torus = NTZRTest::ClosedTorus(40, 25);
    for (std::uint32_t k = 0; k < kCopies; ++k) {
      const CVector3 offset(40.0 * (k % 40), 40.0 * (k / 40), 0.0);
      NTZRTest::AppendPlaced(soup, patch, [&](const CVector3& p) { return p + offset; });
    }
    for (std::uint32_t k = 0; k < kCopies; ++k) {
      const CVector3 offset(40.0 * (k % 40), 40.0 * (k / 40), 100.0);
      NTZRTest::AppendPlaced(soup, torus, [&](const CVector3& p) { return p + offset; });
    }
    for (std::uint32_t k = 0; k < kCopies; ++k) {
      const CVector3 offset(40.0 * (k % 40), 40.0 * (k / 40), 200.0);
      NTZRTest::AppendPlaced(soup, NTZRTest::FlipDiagonal(patch, (7 * k) % (31 * 31)),
                             [&](const CVector3& p) { return p + offset; });
    }
    NTZRTest::BuildLibraryDocument(*built, soup);
    return built;
  }();
  return *lib;
}

void SetSelection(CMultiMeshUV& mesh, bool sources) {
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    mesh.GetIsland(i).ClearProperty(CSubMesh::PROPERTY_SELECTED);
  }
  if (!sources) return;
  mesh.GetIsland(0).SetProperty(CSubMesh::PROPERTY_SELECTED);
  mesh.GetIsland(kCopies).SetProperty(CSubMesh::PROPERTY_SELECTED);
}

// range(0): 1 two selected sources, 0 none selected (all are sources).
void RunTopoCopy(benchmark::State& state, const std::string& mode) {
  CTessora& lib = Library();
  CMultiMeshUV& mesh = lib.GetMesh();
  std::uint32_t selected = 0;
  std::uint32_t classes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetSelection(mesh, state.range(0) != 0);
    NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    params->Add("Mode", NTZR::NewVal(mode));
    params->Add("AreaThreshold", NTZR::NewVal(0.1));
    NTZR::CDataRepport report;
    state.ResumeTiming();
    const NTZR::CRef result = lib.Do(NTZR::CRef(new NTZR::CTaskTopoCopy(params)), report);
    state.PauseTiming();
    classes = static_cast<std::uint32_t>(result->GetTableByPath("Similars").Size());
    selected = 0;
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
      selected += mesh.GetIsland(i).HasProperty(CSubMesh::PROPERTY_SELECTED) ? 1 : 0;
    }
    state.ResumeTiming();
  }
  state.counters["islands"] = mesh.GetIslandsNB();
  state.counters["verts"] = mesh.GetVertsNB();
  state.counters["selected"] = selected;
  state.counters["classes"] = classes;
}

void BM_SelectSimilar(benchmark::State& state) { RunTopoCopy(state, "SelectSimilarIsland"); }
void BM_CopyCoordinates(benchmark::State& state) { RunTopoCopy(state, "CopyCoordinates"); }

}  // namespace

BENCHMARK(BM_SelectSimilar)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CopyCoordinates)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
