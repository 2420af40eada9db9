// The unfold task (flattening, layout from angles, optimiser) on every island
// of real meshes and of generated curved sheets of about 1k, 10k, 100k and 1M
// triangles, each run with 1 and with 15 OpenMP threads. Runs through
// CTessora::Do as the application does (undo capture included) with the
// unfold defaults and "TriangleFlips" on.
//
// Prints CSV on stdout, one header line and one line per island and thread
// count, in a fixed column order so that runs can be compared line by line:
//   mesh         case name (OBJ file cut along its UV seams, or sheet_<n>)
//   island       island id in the document
//   triangles    triangles of the island
//   threads      OpenMP threads of the run
//   time_s       wall time of the task, seconds
//   aqs, aqp     angle quality of the worst and of the mean corner
//   sqs, sqp     stretch quality: sqrt(min/max) and sqrt(meanBelow/meanAbove)
//   flips_before, flips_after  triangles running clockwise in UV
//   area_error   |UV area / 3D area - 1|
//   opt_iterations  the optimiser's "Iterations" (the task's default)
//   mix_achieved    the layout's "MixAcheived" (below 1 the optimiser starts
//                   earlier and runs more passes)
//   peak_mb      the process's resident high-water mark during the run
//   status       ok, closed, out_of_domain, warning or bijection_failed
//   wait_policy  OMP_WAIT_POLICY of the run ("default" when unset)
//
// On a machine shared with other work, run with OMP_WAIT_POLICY=passive:
// with the default policy the idle OpenMP threads spin between parallel
// loops and take the cores from the serial factorisations (measured here
// with the machine loaded: an island of 5k triangles took 17 s on 15
// threads against 0.9 s with passive waiting).
//
// Usage: unfold_bench [max_triangles [min_island_triangles [case]]]: cases
// above max_triangles (1M by default) are left out, and so are islands below
// min_island_triangles (100 by default: the many tiny islands of the
// UV-seam cuts time only the task's fixed cost); case runs one case alone.
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/curvedsheet.h"
#include "unfold/cfvector.h"
#include "unfold/ctaskunfold.h"
#include "unfold/noptimize.h"
#include "value/cprogress.h"
#include "value/cval.h"

#include "testsupport/islanduvs.h"
#include "testsupport/objuvseams.h"

namespace {

using namespace NTZR;

struct SCase {
  std::string name;
  std::uint64_t triangles;  // about, for the size limit
  std::function<NTZRTest::SObjSoup()> soup;
};

// A curved sheet of about `triangles` triangles (a disk with one outline).
NTZRTest::SObjSoup Sheet(std::uint64_t triangles) {
  const auto cells = std::uint32_t(std::lround(std::sqrt(double(triangles) / 2.0)));
  NTZRTest::SObjSoup soup;
  NTZRBench::MakeGrid(cells, cells, 1.0 / cells, false, soup.positions, soup.polygons);
  for (CVector3& p : soup.positions) p.z = 0.3 * (p.x * p.x + p.y * p.y);
  return soup;
}

std::vector<SCase> Cases() {
  std::vector<SCase> cases;
  for (const char* file : {"pizza_uv.obj", "suzanne_uv.obj", "spot_quadrangulated.obj"}) {
    cases.push_back({file, 0, [file] { return NTZRTest::CutAtUVSeams(file); }});
  }
  // One island with holes: every hole stays open.
  cases.push_back(
      {"stanford_bunny.obj", 70000, [] { return NTZRTest::ReadObjSoup("stanford_bunny.obj"); }});
  for (const std::uint64_t n : {1000ull, 10000ull, 100000ull, 1000000ull}) {
    cases.push_back({"sheet_" + std::to_string(n), n, [n] { return Sheet(n); }});
  }
  return cases;
}

std::uint32_t CountFlips(const CSubMesh& island) {
  std::unordered_set<std::uint32_t> flipped;
  return NOptimize::FindFlippedTris(island, NTZRTest::InterleavedUVs(island), flipped);
}

std::uint32_t g_minIslandTriangles = 100;

std::string WaitPolicy() {
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  return policy != nullptr && *policy != 0 ? policy : "default";
}

void RunIsland(CTessora& lib, const std::string& mesh, std::uint32_t id, int threads) {
  CSubMesh& island = lib.GetMesh().GetIsland(id);
  if (island.GetTrisNB() < g_minIslandTriangles) return;
  const std::uint32_t flipsBefore = CountFlips(island);
  CRef given = NewValOfType(CVal::TYPE_TABLE);
  given->Add("IDs", NewVal(std::vector<int>{int(id)}));
  given->Add("TriangleFlips", NewVal(true));
  CRef task(new CTaskUnfold(*given));
  const int iterations =
      static_cast<const CTaskUnfold&>(*task).GetParams().GetIntByPath("Iterations");

  omp_set_num_threads(threads);
  NTZRBench::ResetPeakMemory();
  CDataRepport report;
  const auto start = std::chrono::steady_clock::now();
  CRef result = lib.Do(task, report);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double peakMB = NTZRBench::ReadStatusKB("VmHWM") / 1024.0;

  // The task's per-island entries are not in its result; ask the island.
  const CSubMesh& done = lib.GetMesh().GetIsland(id);
  const std::vector<double> angles = done.GetDoublesByPath("ADMin_ADMax_AQS_AQP");
  const std::vector<double> stretch = done.GetDoublesByPath("Stretch");
  const double area3D = done.GetDoubleByPath("Area3D");
  const double areaUV = done.GetDoubleByPath("AreaUV");
  const std::uint32_t flipsAfter = CountFlips(done);

  std::string status = "ok";
  double mix = 1.0;
  if (result->Exists("IslandClosed") && result->GetBoolByPath("IslandClosed")) status = "closed";
  if (result->Exists("OutOfPreIterations")) status = "out_of_domain";
  if (result->Exists("Warning")) status = "warning";
  if (result->Exists("MixAcheived")) mix = result->GetDoubleByPath("MixAcheived");
  if (result->Exists("BijectionFailedIslandIDs")) {
    // The list covers every island the check looked at; only this one counts.
    for (const int failed : result->GetIntsByPath("BijectionFailedIslandIDs")) {
      if (failed == int(id)) status = "bijection_failed";
    }
  }
  std::printf("%s,%u,%u,%d,%.4f,%.6f,%.6f,%.6f,%.6f,%u,%u,%.3e,%d,%.4f,%.1f,%s,%s\n", mesh.c_str(),
              id, done.GetTrisNB(), threads, seconds, angles[2], angles[3], stretch[5], stretch[6],
              flipsBefore, flipsAfter, area3D > 0.0 ? std::abs(areaUV / area3D - 1.0) : 0.0,
              iterations, mix, peakMB, status.c_str(), WaitPolicy().c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t maxTriangles =
      argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::uint64_t(1000000);
  if (argc > 2) g_minIslandTriangles = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
  const std::string only = argc > 3 ? argv[3] : "";
  std::printf(
      "mesh,island,triangles,threads,time_s,aqs,aqp,sqs,sqp,flips_before,flips_after,"
      "area_error,opt_iterations,mix_achieved,peak_mb,status,wait_policy\n");
  for (const SCase& c : Cases()) {
    if (c.triangles > maxTriangles || (!only.empty() && c.name != only)) continue;
    const NTZRTest::SObjSoup soup = c.soup();
    for (const int threads : {1, 15}) {
      // A fresh document per thread count: both runs start from the same UVs.
      CTessora lib;
      CProgress progress;
      lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
      const std::uint32_t islands = lib.GetMesh().GetIslandsNB();
      for (std::uint32_t i = 0; i < islands; ++i) RunIsland(lib, c.name, i, threads);
    }
  }
  return 0;
}
