// OBJ reading and writing throughput (MB/s of file text) and peak memory on
// a file of a million triangles with UVs, beside Assimp's OBJ import of the
// same file in the same run, and on the largest shared OBJ meshes.
//
// The million-triangle file is a gently curved grid with UVs, numbers
// written with six decimals as modelling programs export them; it is made
// once in the temporary folder and removed at the end.
//
// Peak memory is the growth of the process's resident high-water mark
// (VmHWM) over the resident size before the call, after a reset through
// /proc/self/clear_refs: the record (or Assimp's scene) and all temporaries.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <assimp/Importer.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/cmeshio.h"
#include "io/objfile.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/meshfolder.h"

namespace {

namespace fs = std::filesystem;
using NTZR::CMeshIO;
using NTZRBench::RunMeasuringPeak;

double RoundTo6Decimals(double value) { return std::round(value * 1e6) / 1e6; }

// A grid of columns x rows quads split in two triangles, UVs on a square.
CMeshIO MakeGridRecord(std::uint32_t columns, std::uint32_t rows) {
  CMeshIO record;
  std::vector<NTZR::CVector3> positions;
  NTZRBench::SPolygons polygons;
  NTZRBench::MakeGrid(columns, rows, 0.01, false, positions, polygons);
  for (NTZR::CVector3& p : positions) {
    p.Set(RoundTo6Decimals(p.x + 0.0001234 * std::sin(p.y * 37.0)), RoundTo6Decimals(p.y),
          RoundTo6Decimals(p.z));
  }
  record.Positions = positions;
  record.Polygons = polygons;
  CMeshIO::CUVSet& set = record.GetUVSetForWrite(record.AddUVSet("Default"));
  set.UVW.reserve(positions.size());
  for (std::uint32_t j = 0; j <= rows; ++j) {
    for (std::uint32_t i = 0; i <= columns; ++i) {
      set.UVW.emplace_back(RoundTo6Decimals(static_cast<double>(i) / columns),
                           RoundTo6Decimals(static_cast<double>(j) / rows), 0.0);
    }
  }
  set.UVPolygons = polygons;
  return record;
}

// The million-triangle file, written once.
const fs::path& MillionTriangleFile() {
  static const fs::path path = [] {
    const fs::path file =
        fs::temp_directory_path() / ("tessora_obj_bench_" + std::to_string(::getpid()) + ".obj");
    const CMeshIO record = MakeGridRecord(708, 707);  // 1,001,112 triangles
    if (WriteOBJ(record, file, 0) != 0) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return file;
  }();
  return path;
}

void ReportFile(benchmark::State& state, const fs::path& path, double peakKB, std::size_t tris) {
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["tris"] = static_cast<double>(tris);
  state.counters["peakMB"] = peakKB / 1024.0;
}

std::size_t CountTriangles(const CMeshIO& record) {
  std::size_t tris = 0;
  for (const auto& polygon : record.Polygons) tris += polygon.size() >= 3 ? polygon.size() - 2 : 0;
  return tris;
}

void ReadOurs(benchmark::State& state, const fs::path& path) {
  double peakKB = 0;
  std::size_t tris = 0;
  RunMeasuringPeak(state, [&](const auto& stopTimingAndReadPeakKB) {
    CMeshIO record;
    const int code = ReadOBJ(record, path);
    if (code != 0 && code != 7) state.SkipWithError("read failed");
    peakKB = static_cast<double>(stopTimingAndReadPeakKB());
    tris = CountTriangles(record);
  });
  ReportFile(state, path, peakKB, tris);
}

void ReadAssimp(benchmark::State& state, const fs::path& path) {
  double peakKB = 0;
  std::size_t tris = 0;
  RunMeasuringPeak(state, [&](const auto& stopTimingAndReadPeakKB) {
    Assimp::Importer importer;
    // No post-processing: the plain parse into Assimp's scene.
    const aiScene* scene = importer.ReadFile(path.string(), 0);
    if (scene == nullptr) state.SkipWithError(importer.GetErrorString());
    peakKB = static_cast<double>(stopTimingAndReadPeakKB());
    tris = 0;
    for (unsigned m = 0; scene != nullptr && m < scene->mNumMeshes; ++m) {
      for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; ++f) {
        tris += scene->mMeshes[m]->mFaces[f].mNumIndices - 2;
      }
    }
  });
  ReportFile(state, path, peakKB, tris);
}

void Write(benchmark::State& state, const fs::path& source) {
  CMeshIO record;
  ReadOBJ(record, source);
  const fs::path target = source.string() + ".written.obj";
  double peakKB = 0;
  RunMeasuringPeak(state, [&](const auto& stopTimingAndReadPeakKB) {
    if (WriteOBJ(record, target, 0) != 0) state.SkipWithError("write failed");
    peakKB = static_cast<double>(stopTimingAndReadPeakKB());
  });
  ReportFile(state, target, peakKB, CountTriangles(record));
  fs::remove(target);
}

void BM_ReadOBJ_1MTris(benchmark::State& state) { ReadOurs(state, MillionTriangleFile()); }
void BM_AssimpReadOBJ_1MTris(benchmark::State& state) { ReadAssimp(state, MillionTriangleFile()); }
void BM_WriteOBJ_1MTris(benchmark::State& state) {
  const fs::path target = MillionTriangleFile().string() + ".copy.obj";
  fs::copy_file(MillionTriangleFile(), target, fs::copy_options::overwrite_existing);
  Write(state, target);
  fs::remove(target);
}

const fs::path kShared[] = {"pizza_uv.obj", "stanford_bunny.obj", "armadillo.obj"};

void BM_ReadOBJ_Shared(benchmark::State& state) {
  ReadOurs(state, fs::path(NTZRTest::MeshFolder()) / kShared[state.range(0)]);
  state.SetLabel(kShared[state.range(0)].string());
}
void BM_AssimpReadOBJ_Shared(benchmark::State& state) {
  ReadAssimp(state, fs::path(NTZRTest::MeshFolder()) / kShared[state.range(0)]);
  state.SetLabel(kShared[state.range(0)].string());
}

BENCHMARK(BM_ReadOBJ_1MTris)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_AssimpReadOBJ_1MTris)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WriteOBJ_1MTris)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadOBJ_Shared)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AssimpReadOBJ_Shared)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  fs::remove(MillionTriangleFile(), error);
  return 0;
}
