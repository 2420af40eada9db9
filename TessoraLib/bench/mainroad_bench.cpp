// The main road at growing sizes: import of an OBJ file with UVs, automatic
// seams (the Auto Seams panel's request for one master tool at its
// defaults), Cut along them, Unfold and Optimize every island, the panel's
// island groups and Pack into the tile, and Save as OBJ, each step timed
// through the library object as the application runs it. The meshes are one shared scan subdivided
// to about 200k, 400k, 800k and 1.6M triangles: midpoint subdivision (each triangle into four) for
// the factors of four, and for the doublings between them each edge of a matching of the triangles
// split with both its triangles (each pair into four, the mesh stays closed and conforming).
//
// Prints one row per size (triangles, then the wall seconds of each step)
// and, last, each step's growth exponent: the slope of log time over log
// triangles fitted by least squares. n log n over 200k to 1.6M triangles
// is an exponent of about 1.08; a step above about 1.15 grows faster than
// that.
//
// Run with OMP_WAIT_POLICY=passive; the largest size takes minutes. Usage:
//   mainroad_bench [--tool=Mosaic] [--mesh=armadillo.obj] [--import-and-save]
//                  [triangles ...]
// Without sizes: 200000 400000 800000 1600000. --import-and-save leaves out
// the steps between (their times print as 0), to follow the file steps'
// growth in a minute.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "edit/ctaskislandgroups.h"
#include "engine/cdatarepport.h"
#include "engine/cmeshio.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "io/objfile.h"
#include "mesh/cmultimeshuv.h"
#include "pack/ctaskpack.h"
#include "testsupport/autoseamendtoend.h"
#include "testsupport/objsubdivision.h"
#include "testsupport/objtestreader.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/ctaskunfold.h"
#include "value/cval.h"

namespace {

namespace fs = std::filesystem;
using NTZR::CRef;
using NTZRTest::SObjSoup;

const char* const kStepNames[] = {"import", "auto", "cut", "unfold", "optimize", "pack", "save"};
constexpr int kSteps = 7;

// Splits the shared edge of each pair of a greedy matching of neighbouring
// triangles: both become two, so every matched triangle counts twice (a
// closed scan nearly doubles), and the mesh stays conforming (no edge is
// split on one side only). Polygons other than triangles are kept.
SObjSoup SplitMatchedEdges(const SObjSoup& soup) {
  SObjSoup out;
  out.positions = soup.positions;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::size_t>> edgeFaces;
  const auto key = [](std::uint32_t a, std::uint32_t b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
  };
  for (std::size_t f = 0; f < soup.polygons.size(); ++f) {
    if (soup.polygons[f].size() != 3) continue;
    for (int k = 0; k < 3; ++k) {
      edgeFaces[key(soup.polygons[f][k], soup.polygons[f][(k + 1) % 3])].push_back(f);
    }
  }
  std::vector<bool> matched(soup.polygons.size(), false);
  // The matched edge of each face, as its corner k (edge k to k + 1) and the
  // new midpoint.
  std::vector<std::pair<int, std::uint32_t>> split(soup.polygons.size(), {-1, 0});
  for (std::size_t f = 0; f < soup.polygons.size(); ++f) {
    if (soup.polygons[f].size() != 3 || matched[f]) continue;
    for (int k = 0; k < 3 && !matched[f]; ++k) {
      const std::uint32_t a = soup.polygons[f][k];
      const std::uint32_t b = soup.polygons[f][(k + 1) % 3];
      const std::vector<std::size_t>& faces = edgeFaces[key(a, b)];
      if (faces.size() != 2) continue;
      const std::size_t g = faces[0] == f ? faces[1] : faces[0];
      if (matched[g]) continue;
      const auto midpoint = static_cast<std::uint32_t>(out.positions.size());
      out.positions.push_back((soup.positions[a] + soup.positions[b]) * 0.5);
      matched[f] = matched[g] = true;
      split[f] = {k, midpoint};
      for (int j = 0; j < 3; ++j) {
        const std::uint32_t c = soup.polygons[g][j];
        const std::uint32_t d = soup.polygons[g][(j + 1) % 3];
        if (key(c, d) == key(a, b)) split[g] = {j, midpoint};
      }
    }
  }
  for (std::size_t f = 0; f < soup.polygons.size(); ++f) {
    const auto& polygon = soup.polygons[f];
    if (split[f].first < 0) {
      out.polygons.push_back(polygon);
      continue;
    }
    const int k = split[f].first;
    const std::uint32_t a = polygon[k];
    const std::uint32_t b = polygon[(k + 1) % 3];
    const std::uint32_t c = polygon[(k + 2) % 3];
    const std::uint32_t m = split[f].second;
    out.polygons.push_back(NTZRTest::MakePolygons({{a, m, c}})[0]);
    out.polygons.push_back(NTZRTest::MakePolygons({{m, b, c}})[0]);
  }
  return out;
}

// The scan grown to about triangles: factors of four, then one doubling
// when that comes nearer.
SObjSoup GrowScan(const std::string& fileName, double triangles) {
  SObjSoup soup = NTZRTest::ReadObjSoup(fileName);
  while (4.0 * static_cast<double>(soup.polygons.size()) <= triangles * 1.4) {
    soup = NTZRTest::SubdivideMidpoints(soup);
  }
  if (static_cast<double>(soup.polygons.size()) * 1.4 < triangles) soup = SplitMatchedEdges(soup);
  return soup;
}

// The soup as an OBJ file whose UVs are its positions.
void WriteScan(const SObjSoup& soup, const fs::path& file) {
  NTZR::CMeshIO record;
  record.Positions = soup.positions;
  record.Polygons = soup.polygons;
  NTZR::CMeshIO::CUVSet& set = record.GetUVSetForWrite(record.AddUVSet("Default"));
  set.UVW = soup.positions;
  set.UVPolygons = soup.polygons;
  if (NTZR::WriteOBJ(record, file, 0) != 0) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Do(NTZR::CTessora& lib, NTZR::CTask* task) {
  NTZR::CDataRepport report;
  const CRef result = lib.Do(CRef(task), report);
  if (NTZR::NTaskResult::HasError(result)) {
    const std::string message = NTZR::NTaskResult::GetErrorMsg(result);
    throw std::runtime_error(message.substr(0, message.find('\n')));
  }
}

CRef FileParams(const fs::path& path, const char* mode) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NTZR::NewVal(path.string()));
  if (mode != nullptr) params->Add(mode, NTZR::NewVal(true));
  return params;
}

CRef AllIslandsParams(const NTZR::CMultiMeshUV& mesh) {
  std::vector<int> ids;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) ids.push_back(static_cast<int>(i));
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("IDs", NTZR::NewVal(ids));
  return params;
}

struct SRow {
  double Triangles = 0.0;
  double Seconds[kSteps] = {};
};

// Automatic seams, cut, unfold, optimize and pack, timed into row.
void RunMiddleSteps(NTZR::CTessora& lib, NTZRTest::EMasterTool tool, SRow& row) {
  NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  const NTZRTest::SAutoSeamRun seams =
      NTZRTest::RunAutoSeamsAndCut(lib, NTZRTest::PanelSelectParams(tool));
  row.Seconds[1] = seams.Seconds[0];
  row.Seconds[2] = seams.Seconds[1];
  row.Seconds[3] = Seconds([&] {
    CRef unfold = AllIslandsParams(mesh);
    unfold->Add("TriangleFlips", NTZR::NewVal(true));
    Do(lib, new NTZR::CTaskUnfold(*unfold));
  });
  row.Seconds[4] = Seconds([&] {
    CRef optimize = AllIslandsParams(mesh);
    optimize->Add("TriangleFlips", NTZR::NewVal(true));
    Do(lib, new NTZR::CTaskOptimize(optimize));
  });
  row.Seconds[5] = Seconds([&] {
    // The panel's two island-group requests put the islands into the tile.
    CRef byBox = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    byBox->Add("Mode", NTZR::NewVal("DistributeInTilesByBBox"));
    Do(lib, new NTZR::CTaskIslandGroups(byBox));
    CRef evenly = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    evenly->Add("Mode", NTZR::NewVal("DistributeInTilesEvenly"));
    evenly->Add("UseTileLocks", NTZR::NewVal(true));
    evenly->Add("UseIslandLocks", NTZR::NewVal(true));
    Do(lib, new NTZR::CTaskIslandGroups(evenly));
    CRef pack = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    pack->Add("Translate", NTZR::NewVal(true));
    Do(lib, new NTZR::CTaskPack(pack));
  });
}

SRow RunRoad(const fs::path& file, NTZRTest::EMasterTool tool, bool importAndSave) {
  SRow row;
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  row.Seconds[0] =
      Seconds([&] { Do(lib, new NTZR::CTaskImport(FileParams(file, "File.XYZUVW"))); });
  row.Triangles = lib.GetMesh().GetTrisNB();
  if (!importAndSave) RunMiddleSteps(lib, tool, row);
  const fs::path saved = file.string() + ".saved.obj";
  row.Seconds[6] = Seconds([&] { Do(lib, new NTZR::CTaskExport(FileParams(saved, nullptr))); });
  std::error_code ignored;
  fs::remove(saved, ignored);
  return row;
}

// The least-squares slope of log seconds over log triangles.
double FitExponent(const std::vector<SRow>& rows, int step) {
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (const SRow& row : rows) {
    const double x = std::log(row.Triangles);
    const double y = std::log(std::max(row.Seconds[step], 1e-6));
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double n = static_cast<double>(rows.size());
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

NTZRTest::EMasterTool FindTool(const std::string& name) {
  for (const NTZRTest::EMasterTool tool : NTZRTest::kMasterTools) {
    if (name == NTZRTest::MasterToolName(tool)) return tool;
  }
  throw std::runtime_error("no master tool " + name);
}

}  // namespace

int main(int argc, char** argv) {
  std::string toolName = "Mosaic";
  std::string meshName = "armadillo.obj";
  std::vector<double> sizes;
  bool importAndSave = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--import-and-save") {
      importAndSave = true;
    } else if (arg.rfind("--tool=", 0) == 0) {
      toolName = arg.substr(7);
    } else if (arg.rfind("--mesh=", 0) == 0) {
      meshName = arg.substr(7);
    } else {
      sizes.push_back(std::stod(arg));
    }
  }
  if (sizes.empty()) sizes = {200000, 400000, 800000, 1600000};
  try {
    const NTZRTest::EMasterTool tool = FindTool(toolName);
    std::printf("%s, %s: triangles", meshName.c_str(), toolName.c_str());
    for (const char* name : kStepNames) std::printf(",%s_s", name);
    std::printf("\n");
    std::vector<SRow> rows;
    for (const double size : sizes) {
      const fs::path file = fs::temp_directory_path() /
                            ("tessora_mainroad_bench_" + std::to_string(::getpid()) + ".obj");
      WriteScan(GrowScan(meshName, size), file);
      rows.push_back(RunRoad(file, tool, importAndSave));
      std::error_code ignored;
      fs::remove(file, ignored);
      std::printf("%.0f", rows.back().Triangles);
      for (const double s : rows.back().Seconds) std::printf(",%.2f", s);
      std::printf("\n");
      std::fflush(stdout);
    }
    if (rows.size() >= 2) {
      std::printf("exponent");
      for (int step = 0; step < kSteps; ++step) std::printf(",%.2f", FitExponent(rows, step));
      std::printf("\n");
    }
  } catch (const std::exception& error) {
    std::printf("failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
