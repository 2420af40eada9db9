// The import task end to end on a file of a million triangles with UVs: the
// OBJ read, the 3D build, the build of the UV set's document and the
// hand-over to the library object, as a file import from the application
// runs it ("File.XYZUVW"), and the 3D-only import ("File.XYZ"), also over a
// document already loaded (which the import replaces for good). Also the
// export task writing the same document back to OBJ, and writing an FBX file
// of the same grid with two UV sets back into its own node tree (the source
// re-read, its UV layers replaced, the file written): time per triangle of
// the two writers side by side, bytes written per second and peak memory;
// and the FBX import of the same grid, whose arrays are all checked first.
//
// The file is a gently curved grid (1,001,112 triangles) with UVs, made once
// in the temporary folder and removed at the end. A second file holds ten
// million vertices and one triangle (about 200 MB of positions that build
// almost nothing): the import's own overhead per byte read. Peak memory is
// the growth of the resident high-water mark (VmHWM) over the resident size
// before the call, after a reset through /proc/self/clear_refs, also given
// per byte of the file; beside it the heap bytes per triangle of the record
// the library keeps of the file for export.
//
// Hostile and broken inputs beside it: soups of 100,000 and 2,000,000
// unconnected triangles (one island each; peak memory per island), a face of
// 10,000 corners over three vertices imported and unfolded, and the broken
// dragon scan (duplicate faces, non-manifold edges) subdivided twice next to
// the clean bunny subdivided twice, for the time per triangle of healing, and
// the two shared files as they stand (what a user's load reads).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/cmeshio.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "io/fbxexport.h"
#include "io/objfile.h"
#include "mesh/cmultimeshuv.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objsubdivision.h"
#include "testsupport/objtestreader.h"
#include "unfold/ctaskunfold.h"
#include "value/cval.h"

namespace {

namespace fs = std::filesystem;
using NTZR::CMeshIO;
using NTZR::CRef;
using NTZRBench::ReadStatusKB;
using NTZRBench::ResetPeakMemory;

fs::path MillionTrianglePath() {
  return fs::temp_directory_path() / ("tessora_import_bench_" + std::to_string(::getpid()) + ".obj");
}

const fs::path& MillionTriangleFile() {
  static const fs::path path = [] {
    const fs::path file = MillionTrianglePath();
    CMeshIO record;
    NTZRBench::MakeGrid(708, 707, 0.01, false, record.Positions, record.Polygons);
    CMeshIO::CUVSet& set = record.GetUVSetForWrite(record.AddUVSet("Default"));
    for (std::uint32_t j = 0; j <= 707; ++j) {
      for (std::uint32_t i = 0; i <= 708; ++i) {
        set.UVW.emplace_back(std::round(1e6 * i / 708.0) / 1e6, std::round(1e6 * j / 707.0) / 1e6,
                             0.0);
      }
    }
    set.UVPolygons = record.Polygons;
    if (WriteOBJ(record, file, 0) != 0) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return file;
  }();
  return path;
}

fs::path TenMillionVerticesPath() {
  return fs::temp_directory_path() /
         ("tessora_import_bench_v_" + std::to_string(::getpid()) + ".obj");
}

const fs::path& TenMillionVerticesFile() {
  static const fs::path path = [] {
    const fs::path file = TenMillionVerticesPath();
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return file;
    }
    for (std::uint32_t i = 0; i < 10000000; ++i) {
      std::fprintf(out, "v %.6f %.6f %.6f\n", (i % 1000) * 0.001, (i / 1000 % 1000) * 0.001,
                   (i / 1000000) * 0.1);
    }
    std::fprintf(out, "f 1 2 1001\n");
    std::fclose(out);
    return file;
  }();
  return path;
}

fs::path SoupPath(std::int64_t triangles) {
  return fs::temp_directory_path() / ("tessora_import_bench_soup_" + std::to_string(::getpid()) +
                                      "_" + std::to_string(triangles) + ".obj");
}

// triangles unconnected triangles, each its own island: the import's cost
// per island.
fs::path SoupFile(std::int64_t triangles) {
  const fs::path file = SoupPath(triangles);
  if (fs::exists(file)) return file;
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return file;
  }
  for (std::int64_t t = 0; t < triangles; ++t) {
    const double x = static_cast<double>(t % 1000);
    const double y = static_cast<double>(t / 1000);
    std::fprintf(out, "v %g %g 0\nv %g %g 0\nv %g %g 0\n", x, y, x + 0.5, y, x, y + 0.5);
  }
  for (std::int64_t t = 0; t < triangles; ++t) {
    std::fprintf(out, "f %lld %lld %lld\n", static_cast<long long>(3 * t + 1),
                 static_cast<long long>(3 * t + 2), static_cast<long long>(3 * t + 3));
  }
  std::fclose(out);
  return file;
}

fs::path SubdividedPath(const std::string& fileName) {
  return fs::temp_directory_path() /
         ("tessora_import_bench_" + std::to_string(::getpid()) + "_" + fileName);
}

// A shared mesh subdivided twice (each triangle into sixteen), written as OBJ:
// the broken dragon keeps its duplicate faces and non-manifold edges, each
// now many; the clean bunny is the same kind of scan without them.
fs::path SubdividedFile(const std::string& fileName) {
  const fs::path file = SubdividedPath(fileName);
  if (fs::exists(file)) return file;
  NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(fileName);
  for (int round = 0; round < 2; ++round) soup = NTZRTest::SubdivideMidpoints(soup);
  CMeshIO record;
  record.Positions = soup.positions;
  record.Polygons = soup.polygons;
  CMeshIO::CUVSet& set = record.GetUVSetForWrite(record.AddUVSet("Default"));
  set.UVW = soup.positions;
  set.UVPolygons = soup.polygons;
  if (WriteOBJ(record, file, 0) != 0) std::fprintf(stderr, "cannot write %s\n", file.c_str());
  return file;
}

CRef ImportParams(const fs::path& path, const char* mode) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NTZR::NewVal(path.string()));
  params->Add(mode, NTZR::NewVal(true));
  return params;
}

// The heap bytes the island records of mesh hold, with the entries of the
// islands' table: what dropping them gives back (the mesh is left without
// islands, fit only for destruction). The handles' counts, 8 bytes each, go
// back to their own pool and are not in the figure.
std::size_t HeapFreedByDroppingTheIslands(NTZR::CMultiMeshUV& mesh) {
  const std::size_t before = mallinfo2().uordblks;
  mesh.Remove("Islands");
  const std::size_t after = mallinfo2().uordblks;
  return before > after ? before - after : 0;
}

// The heap bytes the record kept for export holds: what dropping it gives
// back. Its lists are large blocks, which the allocator maps apart.
std::size_t HeapFreedByDroppingTheRecord(NTZR::CTessora& lib) {
  const auto heapBytes = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = heapBytes();
  lib.GetMeshIO() = NTZR::CMeshIO();
  const std::size_t after = heapBytes();
  return before > after ? before - after : 0;
}

// overLoaded: the import replaces a document of the same file already
// loaded, as a second file import from the application does.
void ImportFile(benchmark::State& state, const fs::path& path, const char* mode, bool overLoaded) {
  double peakKB = 0;
  std::uint32_t tris = 0;
  std::uint32_t islands = 0;
  std::size_t islandBytes = 0;
  std::size_t recordBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto lib = std::make_unique<NTZR::CTessora>();
    if (overLoaded) {
      NTZR::CDataRepport report;
      lib->Do(CRef(new NTZR::CTaskImport(ImportParams(path, mode))), report);
    }
    ResetPeakMemory();
    const long before = ReadStatusKB("VmRSS");
    state.ResumeTiming();
    NTZR::CDataRepport report;
    const CRef result = lib->Do(CRef(new NTZR::CTaskImport(ImportParams(path, mode))), report);
    state.PauseTiming();
    peakKB = static_cast<double>(ReadStatusKB("VmHWM") - before);
    if (NTZR::NTaskResult::HasError(result)) {
      state.SkipWithError(NTZR::NTaskResult::GetErrorMsg(result).c_str());
    }
    tris = lib->GetMesh().GetTrisNB();
    islands = lib->GetMesh().GetIslandsNB();
    islandBytes = HeapFreedByDroppingTheIslands(lib->GetMesh());
    recordBytes = HeapFreedByDroppingTheRecord(*lib);
    lib.reset();
    state.ResumeTiming();
  }
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["tris"] = tris;
  state.counters["peakMB"] = peakKB / 1024.0;
  state.counters["peak_per_file_byte"] = 1024.0 * peakKB / static_cast<double>(bytes);
  state.counters["islands"] = islands;
  state.counters["peak_per_island"] = 1024.0 * peakKB / std::max(1u, islands);
  state.counters["island_record_bytes"] =
      static_cast<double>(islandBytes) / std::max(1u, islands);
  state.counters["file_record_bytes_per_tri"] =
      static_cast<double>(recordBytes) / std::max(1u, tris);
  state.counters["perTri"] = NTZRBench::TimePerTriangle(tris);
}

void Import(benchmark::State& state, const char* mode, bool overLoaded) {
  ImportFile(state, MillionTriangleFile(), mode, overLoaded);
}

void ImportSoup(benchmark::State& state) {
  ImportFile(state, SoupFile(state.range(0)), "File.XYZUVW", false);
}

// A face of 10,000 corners over the three vertices of a triangle: imported,
// then its island unfolded, timed together.
void ImportAndUnfoldLongFace(benchmark::State& state) {
  const fs::path file = fs::temp_directory_path() /
                        ("tessora_import_bench_face_" + std::to_string(::getpid()) + ".obj");
  {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) {
      state.SkipWithError("cannot write the file");
      return;
    }
    std::fprintf(out, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf");
    for (int i = 0; i < 10000; ++i) std::fprintf(out, " %d", 1 + i % 3);
    std::fprintf(out, "\n");
    std::fclose(out);
  }
  double peakKB = 0;
  NTZRBench::RunMeasuringPeak(state, [&](auto stop) {
    NTZR::CTessora lib;
    NTZR::CDataRepport report;
    const CRef imported =
        lib.Do(CRef(new NTZR::CTaskImport(ImportParams(file, "File.XYZ"))), report);
    CRef given = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    given->Add("IDs", NTZR::NewVal(std::vector<int>{0}));
    const CRef unfolded = lib.Do(CRef(new NTZR::CTaskUnfold(*given)), report);
    peakKB = static_cast<double>(stop());
    if (NTZR::NTaskResult::HasError(imported) || NTZR::NTaskResult::HasError(unfolded)) {
      state.SkipWithError("import or unfold failed");
    }
  });
  state.counters["peakMB"] = peakKB / 1024.0;
  fs::remove(file);
}

void ImportSubdivided(benchmark::State& state, const char* fileName) {
  ImportFile(state, SubdividedFile(fileName), "File.XYZUVW", false);
}

// The shared file as it stands, as the application's file import reads it.
void ImportShared(benchmark::State& state, const char* fileName) {
  ImportFile(state, NTZRTest::MeshPath(fileName), "File.XYZUVW", false);
}

void ImportTenMillionVertices(benchmark::State& state) {
  ImportFile(state, TenMillionVerticesFile(), "File.XYZ", false);
}

void ExportOBJ(benchmark::State& state) {
  const fs::path& path = MillionTriangleFile();
  NTZR::CTessora lib;
  NTZR::CDataRepport report;
  lib.Do(CRef(new NTZR::CTaskImport(ImportParams(path, "File.XYZUVW"))), report);
  const fs::path target = path.string() + ".exported.obj";
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NTZR::NewVal(target.string()));
  for (auto _ : state) {
    const CRef result = lib.Do(CRef(new NTZR::CTaskExport(params)), report);
    if (NTZR::NTaskResult::HasError(result)) state.SkipWithError("export failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(target)));
  state.counters["perTri"] = NTZRBench::TimePerTriangle(lib.GetMesh().GetTrisNB());
  fs::remove(target);
}

fs::path MillionTriangleFbxPath() {
  return fs::temp_directory_path() /
         ("tessora_import_bench_" + std::to_string(::getpid()) + ".fbx");
}

// The grid as a binary FBX file with the UV sets "Default" and "Second".
const fs::path& MillionTriangleFbxFile() {
  static const fs::path path = [] {
    const fs::path file = MillionTriangleFbxPath();
    CMeshIO record;
    if (ReadOBJ(record, MillionTriangleFile()) != 0) std::fprintf(stderr, "cannot read the grid\n");
    CMeshIO::CUVSet& second = record.GetUVSetForWrite(record.AddUVSet("Second"));
    second.UVW = record.UVSets[0].UVW;
    for (NTZR::CVector3& uv : second.UVW) uv = {uv.y, uv.x, 0.0};
    second.UVPolygons = record.UVSets[0].UVPolygons;
    if (ExportFBX(record, file.string(), "", "", true) != 0) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
    }
    return file;
  }();
  return path;
}

void ImportFBX(benchmark::State& state) {
  ImportFile(state, MillionTriangleFbxFile(), "File.XYZUVW", false);
}

void ExportFBXWriteBack(benchmark::State& state) {
  const fs::path& path = MillionTriangleFbxFile();
  NTZR::CTessora lib;
  NTZR::CDataRepport report;
  const CRef imported =
      lib.Do(CRef(new NTZR::CTaskImport(ImportParams(path, "File.XYZUVW"))), report);
  if (NTZR::NTaskResult::HasError(imported)) {
    state.SkipWithError(NTZR::NTaskResult::GetErrorMsg(imported).c_str());
    return;
  }
  const fs::path target = path.string() + ".exported.fbx";
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NTZR::NewVal(target.string()));
  double peakKB = 0;
  NTZRBench::RunMeasuringPeak(state, [&](auto stop) {
    const CRef result = lib.Do(CRef(new NTZR::CTaskExport(params)), report);
    peakKB = static_cast<double>(stop());
    if (NTZR::NTaskResult::HasError(result) || (result && result->Exists("Warning"))) {
      state.SkipWithError("export failed or wrote no write-back");
    }
  });
  const std::uint32_t tris = lib.GetMesh().GetTrisNB();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(target)));
  state.counters["tris"] = tris;
  state.counters["peakMB"] = peakKB / 1024.0;
  state.counters["perTri"] = NTZRBench::TimePerTriangle(tris);
  fs::remove(target);
}

}  // namespace

BENCHMARK_CAPTURE(Import, XYZUVW_1M, "File.XYZUVW", false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Import, XYZ_1M, "File.XYZ", false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Import, XYZ_1M_OverLoaded, "File.XYZ", true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ExportOBJ)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImportFBX)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExportFBXWriteBack)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImportTenMillionVertices)->Unit(benchmark::kMillisecond)->Iterations(1);
// 20,000 to 500,000 islands (what the program's import of the same soups is
// set against), and the 2,000,000 of a 16 MB soup (run it alone: several GB).
BENCHMARK(ImportSoup)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(500000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ImportSubdivided, BrokenDragon, "dragon_res4_broken.obj")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ImportSubdivided, CleanBunny, "stanford_bunny.obj")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ImportShared, BrokenDragon, "dragon_res4_broken.obj")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ImportShared, CleanBunny, "stanford_bunny.obj")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ImportAndUnfoldLongFace)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove(MillionTrianglePath(), ignored);
  fs::remove(TenMillionVerticesPath(), ignored);
  fs::remove(MillionTriangleFbxPath(), ignored);
  for (const std::int64_t triangles : {20000, 100000, 500000, 2000000}) fs::remove(SoupPath(triangles), ignored);
  for (const char* name : {"dragon_res4_broken.obj", "stanford_bunny.obj"}) {
    fs::remove(SubdividedPath(name), ignored);
  }
  return 0;
}
