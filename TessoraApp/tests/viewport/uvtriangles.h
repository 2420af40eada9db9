#pragma once

#include <cstdint>
#include <optional>

#include "mesh/cmultimeshuv.h"
#include "value/cvector3.h"

namespace NTZRAppTest {

// The UVW centroid of a triangle of the mesh.
NTZR::CVector3 UVCentroid(const NTZR::CMultiMeshUV& mesh, std::uint32_t triangle);
// The drawn (not fill-in) triangle with the largest UV area, of the island
// when one is given: a point well inside an island to aim the mouse at.
std::uint32_t FindLargestUVTriangle(const NTZR::CMultiMeshUV& mesh,
                                    std::optional<std::uint32_t> island = std::nullopt);

}  // namespace NTZRAppTest
