#pragma once

// A copy of an island's UVWs, for a step that may have to be undone.
#include <vector>

#include "value/cvector3.h"

namespace NTZR {

class CSubMesh;

// The UVW of each vertex of island, by vertex sub-id.
std::vector<CVector3> SaveUVWs(const CSubMesh& island);

// Puts back UVWs that SaveUVWs took from island (one per vertex sub-id) and
// tells the island its UVs changed.
void RestoreUVWs(CSubMesh& island, const std::vector<CVector3>& saved);

}  // namespace NTZR
