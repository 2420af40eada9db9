// The automatic seams end to end on the shared meshes, as a user runs them:
// the select task's Auto source with the documented preset
// (NTZRTest::AutoSeamPreset), then Cut along the selected seams, Unfold and
// Optimize every island (flip guard on) and Pack. Prints per mesh:
//   islands       islands after the cut
//   seam          total 3D seam length over the square root of the 3D area
//   l2            Sander et al.'s L2 stretch over the mesh, sqrt(sum A3 (s1^-2 +
//                 s2^-2) / 2 / sum A3), each island's UVs scaled to its 3D area
//   angle_deg     area-weighted mean angle error, degrees
//   flips         triangles running clockwise in UV
//   overlaps      overlapping UV triangle pairs inside islands, plus border
//                 crossings and containments between islands
//   packing       sum of UV areas over the square of the layout box's side
//   auto_s .. pack_s, total_s   wall seconds of each stage and in all
//   s_per_mtri    total seconds per million triangles
// followed by each seam step's timing line (CSegStep::PrintTiming).
//
// Run with OMP_WAIT_POLICY=passive on a shared machine. Usage:
// autoseams_bench [mesh.obj ...]; without arguments the meshes of the
// end-to-end check.
#include <omp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "testsupport/autoseamendtoend.h"
#include "testsupport/testdocuments.h"

namespace {

const std::vector<std::string> kMeshes = {
    "stanford_bunny.obj", "armadillo.obj", "spot_quadrangulated.obj",
    "wingnut.obj",        "tr12j_cad.obj", "blobby_shuffled_orientation.obj"};

void RunMesh(const std::string& name) {
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildDocument(lib, name);
  const std::uint32_t tris = lib.GetMesh().GetTrisNB();
  const NTZRTest::SAutoSeamRun run =
      NTZRTest::RunAutoSeamsEndToEnd(lib, NTZRTest::AutoSeamPreset());
  double total = 0.0;
  for (const double s : run.Seconds) total += s;
  std::printf("%s,%u,%u,%.2f,%.4f,%.3f,%u,%u,%.3f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.1f,%d\n",
              name.c_str(), tris, run.Islands, run.SeamLengthRatio, run.L2Stretch,
              run.AngleErrorDegrees, run.Flips, run.OverlappingPairs + run.IslandOverlaps,
              run.PackingEfficiency, run.Seconds[0], run.Seconds[1], run.Seconds[2], run.Seconds[3],
              run.Seconds[4], total, total * 1e6 / tris, omp_get_max_threads());
  std::printf("%s", run.StepTimings.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> meshes(argv + 1, argv + argc);
  if (meshes.empty()) meshes = kMeshes;
  std::printf(
      "mesh,triangles,islands,seam,l2,angle_deg,flips,overlaps,packing,auto_s,cut_s,unfold_s,"
      "optimize_s,pack_s,total_s,s_per_mtri,threads\n");
  for (const std::string& mesh : meshes) {
    try {
      RunMesh(mesh);
    } catch (const std::exception& error) {
      std::printf("%s,failed: %s\n", mesh.c_str(), error.what());
    }
  }
  return 0;
}
