// The Full AUTO road in the library, as the Auto Seams panel runs it: the
// select task's Auto source with the request the panel sends for each master
// tool at its defaults (NTZRTest::PanelSelectParams), then Cut along the
// selected seams, Unfold and Optimize every island (flip guard on), the
// panel's island-group requests and Pack; on the shared meshes (OBJ files
// read as the tests read them, FBX files through the import task) and on
// hard cases made in code. Prints per mesh and tool:
//   islands       islands after the cut
//   nondisk       of them, islands with a handle left or closed (the unfold
//                 cannot lay those out without folding)
//   nonmanifold   islands with a side of more than two polygons
//   seam          total 3D seam length over the square root of the 3D area
//   l2, linf      Sander et al.'s L2 and L-inf stretch (each island's UVs
//                 scaled to its 3D area; L2 over the mesh, L-inf the largest
//                 triangle's)
//   island_l2_max, island_l2_mean  the largest and the mean per-island L2
//   angle_deg     mean angle error, degrees
//   flips         triangles running clockwise in UV
//   ovl_in        overlapping UV triangle pairs inside islands
//   ovl_between   border crossings and containments between islands
//   flips_u, ovl_in_u  the same inside islands after the unfold, before the
//                 optimiser
//   failed        islands the unfold named in "BijectionFailedIslandIDs"
//   zero_uv       triangles without UV area
//   packing       sum of UV areas over the square of the layout box's side
//   auto_s .. pack_s, total_s   wall seconds of each stage and in all
// With --timings, each seam step's timing line (CSegStep::PrintTiming); with
// --stretch-control, the panel's "Stretch Control" on (Pelt, Mosaic and
// Sharp Edges; the unfold with both guards, as the panel sends it); with
// --seams-only, the selection and the cut alone (the layout columns stay
// 0): the seam time of a mesh whose layout measures take long; with
// --panel-unfold, the unfold and optimise as the panel sends them at the
// default preferences (no flip guard, one unfold, NTZRTest::RunPanelFullAuto)
// instead of the guarded road above, and with --panel-unfold=flips the same
// with the Unwrap panel's "Prevent Triangle Flips" ticked ("TriangleFlips").
// With --start, the selection, the cut and the start the unfold hands the
// optimiser (Unfold with "TriangleFlips" and "Iterations" -1, which lays
// the islands out as the guarded road does and stops there), with its own
// columns:
//   start_flips     triangles running clockwise, hole fillers included
//   start_min_area  the smallest UV over 3D area ratio of a triangle, each
//                   island's UVs scaled to its 3D area (minAreaRatio)
//   start_s         wall seconds of that unfold
//
// Run with OMP_WAIT_POLICY=passive on a shared machine; it takes minutes,
// so narrow it down. Usage:
//   autoseams_bench [--tools=Pelt,Mosaic,...|Preset] [--timings] [--stretch-control]
//                   [--seams-only] [--panel-unfold[=flips]] [--start]
//                   [mesh ...]
// A mesh argument keeps the meshes whose name contains it (shared file
// names, or the generated: hole_plate_g100, sphere_300_holes,
// disk_1000_holes, duplicates_fins, mixed_orientation). Without one every
// mesh runs; without --tools every master tool ("Preset" is the documented
// preset, NTZRTest::AutoSeamPreset).
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/autoseamendtoend.h"
#include "testsupport/hardcasemeshes.h"
#include "testsupport/islanduvs.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "unfold/ctaskunfold.h"
#include "value/cval.h"

namespace {

using NTZRTest::EMasterTool;

struct SBenchMesh {
  std::string Name;
  std::function<void(NTZR::CTessora&)> Build;
};

std::vector<SBenchMesh> AllMeshes() {
  std::vector<SBenchMesh> meshes;
  for (const std::string& file : NTZRTest::MeshFileNames(".obj")) {
    if (file == NTZRTest::kMissingMeshFolderCase) continue;
    meshes.push_back({file, [file](NTZR::CTessora& lib) { NTZRTest::BuildDocument(lib, file); }});
  }
  // The scene files through the import task, as the application reads them.
  for (const std::string& file : NTZRTest::MeshFileNames(".fbx")) {
    if (file == NTZRTest::kMissingMeshFolderCase) continue;
    meshes.push_back({file, [file](NTZR::CTessora& lib) { NTZRTest::ImportDocument(lib, file); }});
  }
  for (const char* name : NTZRTest::kHardCaseNames) {
    meshes.push_back({name, [name](NTZR::CTessora& lib) {
                        BuildSoup(lib.GetMesh(), NTZRTest::HardCase(name));
                      }});
  }
  return meshes;
}

struct STool {
  std::string Name;
  std::function<NTZR::CRef()> Request;
};

std::vector<STool> AllTools(bool stretchControl) {
  std::vector<STool> tools;
  for (const EMasterTool tool : NTZRTest::kMasterTools) {
    tools.push_back({NTZRTest::MasterToolName(tool), [tool, stretchControl] {
                       return NTZRTest::PanelSelectParams(tool, stretchControl);
                     }});
  }
  tools.push_back({"Preset", [] {
                     NTZR::CRef select = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
                     select->Add("PrimType", NTZR::NewVal("Edge"));
                     select->Add("Select", NTZR::NewVal(true));
                     select->Add("ResetBefore", NTZR::NewVal(true));
                     select->Add("Auto", NTZRTest::AutoSeamPreset());
                     return select;
                   }});
  return tools;
}

// Which unfold road the layout takes: the guarded one of RunFullAuto, or the
// panel's request without or with its flip guard.
enum class EUnfoldRoad { Guarded, Panel, PanelTriangleFlips };

NTZRTest::SAutoSeamRun RunRoad(NTZR::CTessora& lib, const STool& tool, bool stretchControl,
                               bool seamsOnly, EUnfoldRoad road) {
  if (seamsOnly) return NTZRTest::RunAutoSeamsAndCut(lib, tool.Request());
  if (road == EUnfoldRoad::Guarded)
    return NTZRTest::RunFullAuto(lib, tool.Request(), stretchControl);
  return NTZRTest::RunPanelFullAuto(lib, tool.Request(), road == EUnfoldRoad::PanelTriangleFlips);
}

void RunOne(const SBenchMesh& mesh, const STool& tool, bool timings, bool stretchControl,
            bool seamsOnly, EUnfoldRoad road) {
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  mesh.Build(lib);
  const std::uint32_t tris = lib.GetMesh().GetTrisNB();
  const NTZRTest::SAutoSeamRun run = RunRoad(lib, tool, stretchControl, seamsOnly, road);
  double total = 0.0;
  for (const double s : run.Seconds) total += s;
  std::printf(
      "%s,%s,%u,%u,%u,%u,%.2f,%.4f,%.3g,%.4f,%.4f,%.3f,%u,%u,%u,%u,%u,%zu,%u,%.3f,"
      "%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f\n",
      mesh.Name.c_str(), tool.Name.c_str(), tris, run.Islands, run.NonDiskIslands,
      run.NonManifoldIslands, run.SeamLengthRatio, run.L2Stretch, run.LinfStretch,
      run.WorstIslandL2, run.MeanIslandL2, run.AngleErrorDegrees, run.Flips, run.OverlappingPairs,
      run.IslandOverlaps, run.FlipsAfterUnfold, run.OverlappingPairsAfterUnfold,
      run.BijectionFailedIslandIDs.size(), run.ZeroAreaUV, run.PackingEfficiency, run.Seconds[0],
      run.Seconds[1], run.Seconds[2], run.Seconds[3], run.Seconds[4], run.Seconds[5], total);
  if (timings) std::printf("%s", run.StepTimings.c_str());
  std::fflush(stdout);
}

// The start the guarded road's unfold hands the optimiser, measured over
// every island.
void RunStart(const SBenchMesh& mesh, const STool& tool) {
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  mesh.Build(lib);
  NTZRTest::RunAutoSeamsAndCut(lib, tool.Request());
  NTZR::CMultiMeshUV& document = lib.GetMesh();
  const NTZR::CRef unfold = NTZRTest::StartUnfoldRequest(lib);
  const double start = omp_get_wtime();
  NTZR::CDataRepport report;
  const NTZR::CRef result = lib.Do(NTZR::CRef(new NTZR::CTaskUnfold(*unfold)), report);
  const double seconds = omp_get_wtime() - start;
  // Figures of UVs the unfold never made would pass for its start.
  if (NTZR::NTaskResult::HasError(result)) {
    throw std::runtime_error(NTZR::NTaskResult::GetErrorMsg(result));
  }
  std::uint32_t flips = 0;
  double smallest = 1.0;
  for (std::uint32_t i = 0; i < document.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = document.GetIsland(i);
    const NTZR::CFVector uvs = NTZRTest::InterleavedUVs(island);
    flips += NTZRTest::CountFlips(island, uvs);
    smallest = std::min(smallest, NTZRTest::MeasureLayout(island, uvs).minAreaRatio);
  }
  std::printf("%s,%s,%u,%u,%.3g,%.2f\n", mesh.Name.c_str(), tool.Name.c_str(),
              document.GetIslandsNB(), flips, smallest, seconds);
  std::fflush(stdout);
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    parts.push_back(text.substr(start, comma - start));
  parts.push_back(text.substr(start));
  return parts;
}

bool Keeps(const std::vector<std::string>& filters, const std::string& name, bool exact) {
  if (filters.empty()) return true;
  for (const std::string& filter : filters) {
    if (exact ? name == filter : name.find(filter) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> meshFilters;
  std::vector<std::string> toolFilters;
  bool timings = false;
  bool stretchControl = false;
  bool seamsOnly = false;
  bool startOnly = false;
  EUnfoldRoad road = EUnfoldRoad::Guarded;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--tools=", 0) == 0) {
      toolFilters = SplitCommas(arg.substr(8));
    } else if (arg == "--timings") {
      timings = true;
    } else if (arg == "--stretch-control") {
      stretchControl = true;
    } else if (arg == "--seams-only") {
      seamsOnly = true;
    } else if (arg == "--start") {
      startOnly = true;
    } else if (arg == "--panel-unfold") {
      road = EUnfoldRoad::Panel;
    } else if (arg == "--panel-unfold=flips") {
      road = EUnfoldRoad::PanelTriangleFlips;
    } else {
      meshFilters.push_back(arg);
    }
  }
  // The master tools unless asked otherwise; the preset only by name.
  if (toolFilters.empty()) {
    for (const EMasterTool tool : NTZRTest::kMasterTools)
      toolFilters.push_back(NTZRTest::MasterToolName(tool));
  }
  if (startOnly) {
    std::printf("mesh,tool,islands,start_flips,start_min_area,start_s (threads %d)\n",
                omp_get_max_threads());
  } else {
    std::printf(
      "mesh,tool,triangles,islands,nondisk,nonmanifold,seam,l2,linf,island_l2_max,island_l2_mean,"
      "angle_deg,flips,ovl_in,ovl_between,flips_u,ovl_in_u,failed,zero_uv,packing,auto_s,cut_s,"
      "unfold_s,optimize_s,groups_s,pack_s,total_s "
      "(threads %d)\n",
      omp_get_max_threads());
  }
  const std::vector<STool> tools = AllTools(stretchControl);
  for (const SBenchMesh& mesh : AllMeshes()) {
    if (!Keeps(meshFilters, mesh.Name, false)) continue;
    for (const STool& tool : tools) {
      if (!Keeps(toolFilters, tool.Name, true)) continue;
      try {
        if (startOnly) {
          RunStart(mesh, tool);
        } else {
          RunOne(mesh, tool, timings, stretchControl, seamsOnly, road);
        }
      } catch (const std::exception& error) {
        std::printf("%s,%s,failed: %s\n", mesh.Name.c_str(), tool.Name.c_str(), error.what());
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
