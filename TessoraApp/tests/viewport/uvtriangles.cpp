/*
 * Finds a triangle and a point inside it by scanning the mesh's UV corners, which are read afresh
 * on each call.
 */
#include "viewport/uvtriangles.h"

#include <cmath>

#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"

namespace NTZRAppTest {

namespace {

NTZR::CVector3 Corner(const NTZR::CMultiMeshUV& mesh, std::uint32_t triangle, std::uint32_t k) {
  return mesh.GetVert(mesh.GetTri(triangle).GetVertID(k)).GetUVW();
}

}  // namespace

NTZR::CVector3 UVCentroid(const NTZR::CMultiMeshUV& mesh, std::uint32_t triangle) {
  return (Corner(mesh, triangle, 0) + Corner(mesh, triangle, 1) + Corner(mesh, triangle, 2)) / 3.0;
}

std::uint32_t FindLargestUVTriangle(const NTZR::CMultiMeshUV& mesh,
                                    std::optional<std::uint32_t> island) {
  std::uint32_t largest = 0;
  // Below any real area, so even a zero-area triangle can be chosen; if none qualifies, the result
  // stays 0.
  double largestArea = -1.0;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    if (island && mesh.GetTriGlobIDToDoubleSubID()[t].IslandID != std::int32_t(*island)) continue;
    if (mesh.GetTri(t).HasProperty(NTZR::CTriUV::PROPERTY_FILLIN)) continue;
    const NTZR::CVector3 a = Corner(mesh, t, 0), b = Corner(mesh, t, 1), c = Corner(mesh, t, 2);
    // Twice the area, enough for comparing: corners (0,0), (1,0), (0,1) give 1. The absolute value
    // lets clockwise triangles compete equally.
    const double area = std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
    if (area > largestArea) {
      largestArea = area;
      largest = t;
    }
  }
  return largest;
}

}  // namespace NTZRAppTest
