/*
 * Gives the two vertex-move notifications empty default bodies for derived meshes to override.
 */
#include "mesh/cmeshelements.h"

namespace NTZR {

void CMeshElements::OnVertUVChanged(std::uint32_t) {}

void CMeshElements::OnVertXYZChanged(std::uint32_t) {}

}  // namespace NTZR
