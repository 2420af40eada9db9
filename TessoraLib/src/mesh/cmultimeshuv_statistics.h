#pragma once

namespace NTZR {

class CMultiMeshUV;

// The whole-mesh measures of the document, children of its table computed
// when read ("Mesh.AreaUV", "Mesh.Quality.TotalBorderLUV"):
//
//   "Quality"            table, recomputed on every read:
//     "TotalBorderLUV", "TotalBorderL3D"  UVW / XYZ length of the frontier
//                                         edges (edges with one triangle)
//     "NumSelectedVert"  int              selected vertices
//     "SMinus", "SPlus"  mean of the triangle stretch values (each island's
//                        "TrisS" over "SAvg") below 1 / at or above 1
//     "NegativeUVArea"   sum of the signed UV areas of flipped triangles
//     "PolygonPerimeterSum3D"  sum of the polygons' XYZ perimeters
//   "NonFillInPolysNB"   int     polygons that do not fill a hole
//   "BBox3D", "BBoxUV"   box3d   union of the islands' boxes
//   "Area3D", "AreaUV"   double  sum of the islands' areas
//   "SMax", "SMin"       double  largest max / smallest min |stretch| of an
//                                island (0 / the largest double without one)
//   "SAvg"               double  islands' mean capped stretch weighted by their
//                                UV area
//   "SNormMin", "SNormMax"  double  "SMin" and "SMax" taken over SAvg
//   "SQ"                 double  smallest sqrt(min / max) stretch of an island
//   "SizeInMem"          int     the mesh's memory estimate
//
// The topology-driven values depend on "PolygonVertIDs", the island-driven
// ones on the matching measure of every island; "Quality" has no dependency.
// Nothing guards a zero "SAvg": "SNormMin", "SNormMax" and the stretch means
// of "Quality" then follow the floating-point rules (infinities, NaN).
namespace NMeshStatistics {

// Adds the measures above to mesh's table, after its other children. The
// existing "Quality" table (the mesh makes it among its first children)
// becomes the computed one in its place; any other existing key is replaced
// where it stands.
void Add(CMultiMeshUV& mesh);

}  // namespace NMeshStatistics
}  // namespace NTZR
