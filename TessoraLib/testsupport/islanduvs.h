#pragma once

// The UVs of a document or an island, as the tests compare them and as the
// optimiser's checks take them.
#include <cstdint>
#include <vector>

#include "unfold/cfvector.h"
#include "value/cvector3.h"

namespace NTZR {
class CSubMesh;
}

namespace NTZRTest {

// The UVWs of the vertices of a document or an island, in id order.
template <class Mesh>
std::vector<NTZR::CVector3> UVsOf(const Mesh& mesh) {
  std::vector<NTZR::CVector3> uvs;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) uvs.push_back(mesh.GetVert(v).GetUVW());
  return uvs;
}

// The island's UVs interleaved (u0, v0, u1, v1, ...) in sub-id order.
NTZR::CFVector InterleavedUVs(const NTZR::CSubMesh& island);

// How many of the island's triangles x (interleaved, sub-id order) turns
// over, as the optimiser's checks count them.
std::uint32_t CountFlips(const NTZR::CSubMesh& island, const NTZR::CFVector& x);

}  // namespace NTZRTest
