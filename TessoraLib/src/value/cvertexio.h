#pragma once

#include <vector>

#include "value/cvector3.h"

namespace NTZR {

// One vertex to move: its target UVW (or a displacement, when the writer adds
// it to the current position), the vertex's island index and sub-id there,
// and a blend weight in [0, 1] that weighted transforms consume. A default
// record names no vertex.
struct CVertexIO {
  CVector3 xyz;
  int SubMeshID = -1;
  int SubVertID = -1;
  double weight = 1.0;
};

// An ordered record set; a vertex may occur in it more than once.
using CVertexIOs = std::vector<CVertexIO>;

}  // namespace NTZR
