#pragma once

namespace NTZR {

class CSubMesh;

// Whether two of the island's UV triangles (hole fillers included) overlap
// by more than a touch. NGeomTools::FindOverlappedTris is exact, so the two
// ends of a strip laid around a hole, which an unfold makes meet only to
// within its numerical residual, pass there for a crossing; here every
// triangle it finds is drawn in toward its incentre, each edge by a
// millionth of the island's UV extent, and only a pair that still overlaps
// counts. A triangle whose inradius is below that tolerance has no inside to
// overlap with; one with a corner that is not a finite number keeps the
// exact test. Triangles on a common corner count like any other pair: where
// the fan round a border corner winds past a full turn, no triangle flips,
// yet the first and the last of the fan lie over each other.
bool OverlapsItselfBeyondTouching(const CSubMesh& island);

}  // namespace NTZR
