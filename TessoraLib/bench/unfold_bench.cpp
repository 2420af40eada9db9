// The unfold task (flattening, layout from angles, optimiser) on every island
// of real meshes and of generated open surfaces, each run with 1 and with 15
// OpenMP threads. Runs through CTessora::Do as the application does (undo
// capture included).
//
// Every island is unfolded four ways, each in a document of its own built
// from the same soup: flattening and layout only ("Iterations" -1), the
// task's defaults with the flip guard off and on ("TriangleFlips"), and then
// 10 more optimiser iterations ("Optimize", "Iterations" 10) after the
// guarded unfold. Each prints one CSV line, in a fixed column order so that
// runs can be compared line by line:
//   mesh         case name (OBJ file cut along its UV seams, or generated)
//   island       island id in the document
//   triangles    triangles of the island
//   threads      OpenMP threads of the run
//   stage        flatten, unfold, unfold_guarded or optimize10
//   time_s       wall time of the task, seconds
//   passes       optimiser passes actually run (0 for flatten)
//   mean_sd, p99_sd  area-weighted mean and 99th percentile of the
//                symmetric Dirichlet energy (4 = isometric)
//   l2_stretch   Sander et al.'s L2 stretch (1 = isometric)
//   angle_deg    mean angle error, degrees
//   flips        triangles running clockwise in UV
//   overlaps     pairs of triangles sharing no corner whose insides meet
//   collapsed    triangles with 3D area left with (almost) none in UV
//   mix_achieved the layout's "MixAcheived"
//   peak_mb      the process's resident high-water mark during the run
//   status       ok, closed, out_of_domain, warning or bijection_failed
//   wait_policy  OMP_WAIT_POLICY of the run ("default" when unset)
// The optimiser's own time is the unfold's minus the flatten line's.
// Distortion figures are taken with the UVs scaled to the 3D area and over
// the island's own triangles (hole fillers left out).
//
// On a machine shared with other work, run with OMP_WAIT_POLICY=passive:
// with the default policy the idle OpenMP threads spin between parallel
// loops and take the cores from the serial factorisations (measured here
// with the machine loaded: an island of 5k triangles took 17 s on 15
// threads against 0.9 s with passive waiting).
//
// Usage: unfold_bench [max_triangles [min_island_triangles [case [threads]]]]:
// cases above max_triangles (1M by default) are left out, and so are islands
// below min_island_triangles (100 by default: the many tiny islands of the
// UV-seam cuts time only the task's fixed cost); case runs one case alone;
// threads runs that thread count alone.
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/generatedislands.h"
#include "testsupport/hardmeshes.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/objuvseams.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/ctaskunfold.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using namespace NTZR;

struct SCase {
  std::string name;
  std::uint64_t triangles;  // about, for the size limit
  std::function<NTZRTest::SObjSoup()> soup;
  bool cutIntoQuadrants = false;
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
  cases.push_back(
      {"armadillo_quadrants", 52000, [] { return NTZRTest::ReadObjSoup("armadillo.obj"); }, true});
  cases.push_back({"saddle_20k", 20000, [] { return NTZRTest::SaddleSheet(100); }});
  cases.push_back({"hemisphere_20k", 20000, [] { return NTZRTest::Hemisphere(128, 80); }});
  cases.push_back({"cone_20k", 20000, [] { return NTZRTest::Cone(128, 80, 2.0); }});
  cases.push_back({"holes_121", 5000, [] { return NTZRTest::SheetWithHoles(48); }});
  // Inputs that are not clean surfaces: many holes, broken topology, faces
  // wound both ways.
  cases.push_back(
      {"sphere_300_holes_pelt", 5000, [] { return NTZRTest::SphereWithHoles(300, true); }});
  cases.push_back({"sphere_300_holes", 5000, [] { return NTZRTest::SphereWithHoles(300, false); }});
  cases.push_back({"disk_1000_holes", 20000, [] { return NTZRTest::DiskWithHoles(1000); }});
  cases.push_back(
      {"duplicates_and_fins", 5000, [] { return NTZRTest::HemisphereWithDuplicatesAndFins(); }});
  cases.push_back(
      {"mixed_orientation", 3200, [] { return NTZRTest::SheetWithMixedOrientation(40); }});
  for (const char* file : {"dragon_res4_broken.obj", "motor_cad_broken.obj", "beetle.obj",
                           "blobby_shuffled_orientation.obj"}) {
    cases.push_back({std::string(file) + "_quadrants", 60000,
                     [file] { return NTZRTest::ReadObjSoup(file); }, true});
  }
  for (const std::uint64_t n : {1000ull, 10000ull, 100000ull, 1000000ull}) {
    cases.push_back({"sheet_" + std::to_string(n), n, [n] { return Sheet(n); }});
  }
  return cases;
}

std::uint32_t g_minIslandTriangles = 100;

std::string WaitPolicy() {
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  return policy != nullptr && *policy != 0 ? policy : "default";
}

// A document of its own per stage, all built from the same soup.
std::unique_ptr<CTessora> Build(const SCase& c, const NTZRTest::SObjSoup& soup) {
  auto lib = std::make_unique<CTessora>();
  CProgress progress;
  lib->GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  if (c.cutIntoQuadrants) NTZRTest::CutIntoQuadrants(lib->GetMesh());
  return lib;
}

void Print(const std::string& mesh, std::uint32_t id, int threads, const char* stage,
           double seconds, int passes, const CSubMesh& island, const CVal& result) {
  const NTZRTest::SLayoutMeasures m = NTZRTest::MeasureLayout(island);
  std::string status = "ok";
  double mix = 1.0;
  if (result.Exists("IslandClosed") && result.GetBoolByPath("IslandClosed")) status = "closed";
  if (result.Exists("OutOfPreIterations")) status = "out_of_domain";
  if (result.Exists("Warning")) status = "warning";
  if (result.Exists("MixAcheived")) mix = result.GetDoubleByPath("MixAcheived");
  if (result.Exists("BijectionFailedIslandIDs")) {
    // The list covers every island the check looked at; only this one counts.
    for (const int failed : result.GetIntsByPath("BijectionFailedIslandIDs")) {
      if (failed == int(id)) status = "bijection_failed";
    }
  }
  std::printf("%s,%u,%u,%d,%s,%.4f,%d,%.4f,%.4f,%.5f,%.4f,%u,%u,%u,%.4f,%.1f,%s,%s\n", mesh.c_str(),
              id, m.triangles, threads, stage, seconds, passes, m.meanDirichlet, m.p99Dirichlet,
              m.l2Stretch, m.meanAngleErrorDegrees, m.flips, m.overlappingPairs, m.collapsed, mix,
              NTZRBench::ReadStatusKB("VmHWM") / 1024.0, status.c_str(), WaitPolicy().c_str());
  std::fflush(stdout);
}

int PassesOf(const CVal& result, const char* key) {
  return result.Exists(key) ? result.GetIntByPath(key) : 0;
}

// Runs task on lib, timed; returns the seconds and leaves its result in out.
double Run(CTessora& lib, CRef task, CRef& out) {
  NTZRBench::ResetPeakMemory();
  CDataRepport report;
  const auto start = std::chrono::steady_clock::now();
  out = lib.Do(task, report);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

CRef UnfoldOf(std::uint32_t id, int iterations, bool guard) {
  CRef given = NewValOfType(CVal::TYPE_TABLE);
  given->Add("IDs", NewVal(std::vector<int>{int(id)}));
  if (iterations != 1) given->Add("Iterations", NewVal(iterations));
  if (guard) given->Add("TriangleFlips", NewVal(true));
  return CRef(new CTaskUnfold(*given));
}

void RunCase(const SCase& c, const NTZRTest::SObjSoup& soup, int threads) {
  omp_set_num_threads(threads);
  const auto flat = Build(c, soup);
  const auto plain = Build(c, soup);
  const auto guarded = Build(c, soup);
  const std::uint32_t islands = flat->GetMesh().GetIslandsNB();
  for (std::uint32_t id = 0; id < islands; ++id) {
    if (flat->GetMesh().GetIsland(id).GetTrisNB() < g_minIslandTriangles) continue;
    CRef result;
    double seconds = Run(*flat, UnfoldOf(id, -1, false), result);
    Print(c.name, id, threads, "flatten", seconds, 0, flat->GetMesh().GetIsland(id), *result);
    seconds = Run(*plain, UnfoldOf(id, 1, false), result);
    Print(c.name, id, threads, "unfold", seconds, PassesOf(*result, "OptimizerPasses"),
          plain->GetMesh().GetIsland(id), *result);
    seconds = Run(*guarded, UnfoldOf(id, 1, true), result);
    Print(c.name, id, threads, "unfold_guarded", seconds, PassesOf(*result, "OptimizerPasses"),
          guarded->GetMesh().GetIsland(id), *result);
    CRef given = NewValOfType(CVal::TYPE_TABLE);
    given->Add("IDs", NewVal(std::vector<int>{int(id)}));
    given->Add("Iterations", NewVal(10));
    given->Add("TriangleFlips", NewVal(true));
    seconds = Run(*guarded, CRef(new CTaskOptimize(given)), result);
    Print(c.name, id, threads, "optimize10", seconds, PassesOf(*result, "OptimizerPasses"),
          guarded->GetMesh().GetIsland(id), *result);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t maxTriangles =
      argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::uint64_t(1000000);
  if (argc > 2) g_minIslandTriangles = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
  const std::string only = argc > 3 ? argv[3] : "";
  const int onlyThreads = argc > 4 ? std::atoi(argv[4]) : 0;
  std::printf(
      "mesh,island,triangles,threads,stage,time_s,passes,mean_sd,p99_sd,l2_stretch,angle_deg,"
      "flips,overlaps,collapsed,mix_achieved,peak_mb,status,wait_policy\n");
  for (const SCase& c : Cases()) {
    if (c.triangles > maxTriangles || (!only.empty() && c.name != only)) continue;
    const NTZRTest::SObjSoup soup = c.soup();
    for (const int threads : {1, 15}) {
      if (onlyThreads == 0 || threads == onlyThreads) RunCase(c, soup, threads);
    }
  }
  return 0;
}
