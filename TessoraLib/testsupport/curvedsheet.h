#pragma once

// Curved grid sheets of any size, for benchmarks that scale a mesh up.
#include <cstdint>
#include <vector>

#include "mesh/cmvector.h"
#include "value/cvector3.h"

namespace NTZRBench {

using SPolygons = std::vector<NTZR::CMVector<4, std::uint32_t>>;

// columns x rows cells of side `cell` in a gently curved sheet, as quads or
// as two triangles each.
void MakeGrid(std::uint32_t columns, std::uint32_t rows, double cell, bool quads,
              std::vector<NTZR::CVector3>& positions, SPolygons& polygons);

}  // namespace NTZRBench
