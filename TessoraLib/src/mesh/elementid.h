#pragma once

#include <cstdint>

namespace NTZR {

// Mesh elements refer to each other by their index in the mesh's arrays. The
// id with all bits set means "none", or "not computed" in the corner caches.
inline constexpr std::uint32_t kNoID = 0xFFFFFFFFu;

class CMeshElements;
class CVertexUV;
class CEdgeUV;
class CTriUV;
class CPolyUV;

}  // namespace NTZR
