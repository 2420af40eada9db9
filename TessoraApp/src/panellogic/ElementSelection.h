#pragma once

#include <cstdint>
#include <vector>

#include "value/primtypes.h"

namespace NTZR {
class CMultiMeshUV;
}

// Whether the user has something of the kind selected, the test by which the
// unwrap and seams commands choose between the selection and the element
// under the pointer: for Island a visible selected island; for Vertex, Edge
// and Triangle a visible selected element of a visible island. It stops at
// the first one it meets, so a large selection costs no list. Any other kind
// gives false. GUI thread.
bool HasVisibleSelectedElements(const NTZR::CMultiMeshUV& mesh, NTZR::PRIMTYPES kind);

// The ids of what the user has selected of the kind, the list the hide and
// isolate commands name: for Island the visible selected islands; for
// Vertex, Edge and Triangle the visible selected elements of the visible
// islands, island by island. Any other kind gives none. GUI thread.
std::vector<std::uint32_t> GetVisibleSelectedElements(const NTZR::CMultiMeshUV& mesh,
                                                      NTZR::PRIMTYPES kind);
