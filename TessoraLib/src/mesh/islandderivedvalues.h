#pragma once

#include <vector>

#include "value/cbox3d.h"

namespace NTZR {

class CSubMesh;

// The measures an island publishes as derived children of its table, read by
// path ("Islands.3.AreaUV", "Islands.3.Genus.Euler") by packing, display, the
// statistics, the island panels and scripts. Each is recomputed on the first
// read after one of its sources moved:
//
//   "BBox3D"               box3d    XYZ box of the island's vertices
//   "TrisArea3D"           doubles  per triangle sub-id: unsigned XYZ area
//   "Area3D"               double   sum of "TrisArea3D"
//   "BBoxUV"               box3d    UVW box of the island's vertices
//   "TrisAreaUV"           doubles  per triangle: UVW area, signed (negative
//                                   when flipped) when the island is flat in W
//   "AreaUV"               double   sum of |"TrisAreaUV"|
//   "TrisS"                doubles  per triangle: signed sqrt(UV area / XYZ
//                                   area), the largest double for no XYZ area
//   "Stretch"              doubles  the seven statistics of "TrisS"
//   "ADMin_ADMax_AQS_AQP"  doubles  the four angle-distortion measures
//   "OverlappedTriIDs"     ints     global ids of the triangles overlapping
//                                   another triangle of the island in UV, in
//                                   no defined order
//   "Genus"                table    ints "Euler", "EulerHoles", "Genus"
//
// The sources are the island's change markers "3DCoords" and "UVCoords"
// (moved by the mesh on every vertex change), or a sibling measure. "Genus"
// has none: it is recomputed on every read, and a path read such as
// "Genus.Euler" refreshes it on the way.
//
// Triangles are reached through the island's virtual GetTrisNB and GetTri,
// so a property set measures its own patch.
namespace NIslandDerivedValues {

// Adds the measures above to island's table in that order. An entry already
// under one of the keys is replaced where it stands, so the order of the
// children is kept. Throws CVal::CExNotATable when island is not a table.
void Add(CSubMesh& island);

// The island's "BBox3D" (xyz) or "BBoxUV", and its "Area3D" (xyz) or
// "AreaUV": read from its children once it has made them, computed the same
// way on the spot before, so that a sum over every island of a document makes
// no island's children.
CBox3D ReadBox(const CSubMesh& island, bool xyz);
double ReadArea(const CSubMesh& island, bool xyz);
// The same for "TrisS" (each triangle's signed stretch) and "Stretch" (its
// seven statistics).
std::vector<double> ReadTriangleStretch(const CSubMesh& island);
std::vector<double> ReadStretch(const CSubMesh& island);

}  // namespace NIslandDerivedValues
}  // namespace NTZR
