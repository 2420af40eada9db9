#pragma once

namespace NTZR {

class CSubMesh;

// Whether two of the island's UV triangles (hole fillers included) overlap
// by more than a touch. NGeomTools::FindOverlappedTris is exact, so the two
// ends of a strip laid around a hole, which meet to within a rounding error,
// pass there for a crossing; here every triangle it finds is drawn in toward
// its incentre, each edge by a billionth of the island's UV extent, and only
// a pair that still overlaps counts. A triangle whose inradius is below that
// tolerance has no inside to overlap with; one with a corner that is not a
// finite number keeps the exact test.
bool OverlapsItselfBeyondTouching(const CSubMesh& island);

}  // namespace NTZR
