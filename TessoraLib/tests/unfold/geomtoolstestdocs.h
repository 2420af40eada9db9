#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "value/cprogress.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cmvector.h"
#include "mesh/objtestreader.h"
#include "mesh/testdocuments.h"
#include "value/cvector3.h"

// Documents for the tests of the shared geometric routines: built through the
// document's own build, so islands, hole filling and flags are the real ones.
namespace NTZRTest {

inline std::unique_ptr<NTZR::CMultiMeshUV> BuildDocument(
    const std::vector<NTZR::CVector3>& positions,
    const std::vector<std::vector<std::uint32_t>>& polygons) {
  std::vector<NTZR::CMVector<4, std::uint32_t>> loops;
  for (const auto& polygon : polygons) {
    NTZR::CMVector<4, std::uint32_t> loop;
    for (const std::uint32_t id : polygon) loop.Append(id);
    loops.push_back(loop);
  }
  auto mesh = std::make_unique<NTZR::CMultiMeshUV>(nullptr);
  NTZR::CProgress progress;
  mesh->BuildFromPolygons(progress, positions, loops);
  return mesh;
}

// A shared mesh file, built as a document (UVW = XYZ, as the build leaves it).
inline std::unique_ptr<NTZR::CMultiMeshUV> LoadDocument(const std::string& fileName) {
  const SObjSoup soup = ReadObjSoup(fileName);
  auto mesh = std::make_unique<NTZR::CMultiMeshUV>(nullptr);
  NTZR::CProgress progress;
  mesh->BuildFromPolygons(progress, soup.positions, soup.polygons);
  return mesh;
}

// An n x n grid of unit quads in the plane z = 0, vertex (i, j) at index
// i + j (n + 1).
inline std::unique_ptr<NTZR::CMultiMeshUV> BuildQuadGrid(std::uint32_t n) {
  return BuildDocument(GridPositions(n, [](std::uint32_t, std::uint32_t) { return 0.0; }),
                       GridQuads(n));
}

}  // namespace NTZRTest
