#pragma once

#include "unfold/cfvector.h"

namespace NTZR {

class CSubMesh;

// Mends the flipped triangles of a layout where they are, leaving the rest
// of it as it is: the vertices of the flipped triangles and a few rings
// around them are placed again as convex combinations of their neighbours
// (mean value weights of the 3D surface, Floater, "Mean value coordinates",
// CAGD 2003), the ring beyond held where the layout put it. A convex
// combination map inside a fixed boundary is flip-free when that boundary is
// convex (Tutte 1963, Floater 2003); the ring around a small fold in an
// otherwise sound layout nearly always is, and when it is not the region
// grows (1, 2, 4, ... rings) until the layout is flip-free or the region
// would take more than a quarter of the island's vertices. A layout with
// more than a tenth of its triangles flipped is not mended at all: its
// folds are its shape, not a local accident; nor is an island with handles,
// on which a layout free of flips can still lie over itself.
//
// Unlike a convex combination map of the whole island with its outline on a
// circle, the mend keeps the layout's own shape, so that an island with many
// holes or much curvature is not squeezed into a few triangles at the middle.
//
// island: a whole island (hole fillers included, which count as triangles
// here too). positions: 2 GetVertsNB() entries (u, v per vertex sub-id),
// written. Vertices of the outline and of frontier loops that were not
// filled never move. Returns true when positions end without a flipped
// triangle (true at once when they had none); false leaves positions as
// they came. Runs on the library worker.
bool MendFlipsLocally(const CSubMesh& island, CFVector& positions);

// Whether the island is a disk, holes allowed (filled or open): the
// condition under which a layout free of flips with an outline that does
// not cross itself cannot lie over itself. Runs on the calling thread.
bool IsDiskWithHoles(const CSubMesh& island);

}  // namespace NTZR
