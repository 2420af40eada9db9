#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cmeshelements.h"
#include "mesh/cmvector.h"
#include "value/cval.h"
#include "value/cvector3.h"
#include "value/primtypes.h"

namespace NTZR {

class CProgress;
class CTopoErrors;

// One triangle of a polygon's triangulation: its corner vertex ids in the
// polygon's own winding, and for each side k (corner k to corner k + 1) a
// slot telling what the mesh has there: an edge id when the side is a side of
// the polygon and the mesh already has an edge joining the two vertices,
// NEW_SIDE when it is a side still to be made, INTERIOR_EDGE when it is a
// diagonal inside the polygon.
struct SPolyTri {
  static constexpr std::uint32_t NEW_SIDE = kNoID;
  static constexpr std::uint32_t INTERIOR_EDGE = 0xFFFFFFFEu;

  std::uint32_t corners[3] = {kNoID, kNoID, kNoID};
  std::uint32_t slots[3] = {kNoID, kNoID, kNoID};
};

// The triangulated polygon mesh the whole library works on: vertices with
// their 3D position (XYZ) and texture coordinates (UVW), edges, triangles and
// polygons, all referring to each other by index (CMeshElements holds the
// arrays). It is also a table of the value tree, whose children give read
// access to its topology errors and to flat index and coordinate arrays:
//   "Errors"           CTopoErrors  problems of the last build, cut, weld, check
//   "PolygonSizes"     ints         corner count of each own (non-FILLIN)
//                                   polygon, recomputed at every read
//   "PolygonVertIDs"   ints         their corners, concatenated; its stamp is the
//                                   topology stamp, moved by TouchTopology
//   "TriangleVertIDs"  ints         corners of every non-FILLIN triangle
//   "UVCoords"         doubles      U, V, W of every vertex
// The polygon arrays cover the first "NonFillInPolysNB" polygons: an int under
// the mesh that the document mesh provides (reading them without it is the
// value tree's path error).
//
// Ids are dense: a record's id is its index, except after CollapseEdge, which
// leaves dead records (id -1) in place. Not thread-safe: one task at a time
// changes a mesh. Between changes, parallel loops may read its records from
// several threads (corner queries fill the records' caches safely).
class CMeshUV : public CVal, public CMeshElements {
 public:
  // ---- Lifecycle -------------------------------------------------------------

  // An empty mesh with its five children.
  CMeshUV();
  // A deep copy (Assign): no record is shared, the copy has no errors.
  CMeshUV(const CMeshUV& source);
  ~CMeshUV() override;

  // Assigning a value assigns the value part only (the table); Assign copies a
  // whole mesh.
  using CVal::operator=;
  CVal* Clone() const override;

  // Makes this mesh a copy of source: the table (deep), no errors, and every
  // record copied and owned by this mesh. Moves the topology stamp.
  virtual void Assign(const CMeshUV& source);
  // Estimated bytes of the records, for the undo budget.
  virtual std::uint32_t GetSizeInMem() const;
  // Called when UVs changed wholesale; nothing here (the document mesh drops
  // its island values). OnVertUVChanged and OnVertXYZChanged come from
  // CMeshElements.
  virtual void OnUVsChanged();

  // ---- Queries (unchecked ids) ----------------------------------------------

  std::vector<CEdgeUV>& GetEdgesArray() { return m_edges; }
  const std::vector<CEdgeUV>& GetEdgesArray() const { return m_edges; }
  // Sum of the corner (side) counts of all polygons.
  std::uint32_t GetPolyCornersNB() const;
  // The first edge of vertex a's list that joins a and b (either direction),
  // or -1.
  std::uint32_t FindEdge(std::uint32_t a, std::uint32_t b) const;
  // The child "Errors", after a refresh of the mesh.
  const CTopoErrors& GetTopoErrors() const;
  // The child "Errors" taken for writing (stamps advance).
  CTopoErrors& GetTopoErrorsForWrite();
  // Number of vertices, edges, triangles (property word holds every bit of
  // mask) or polygons (CPolyUV::HasProperty). Other kinds throw CEx with an
  // empty message.
  std::uint32_t CountWithProperty(PRIMTYPES kind, std::uint32_t mask) const;
  // The same, counting only records that have none of the bits of exclude
  // (polygons: not HasAnyProperty(exclude)).
  std::uint32_t CountWithPropertyExcluding(PRIMTYPES kind, std::uint32_t mask,
                                           std::uint32_t exclude) const;
  // Unselected triangles around the corners of every visible selected
  // triangle, in id and corner order, duplicates kept.
  void GetSelectionGrowTris(std::vector<std::uint32_t>& out) const;
  // The rim of the visible selection: a selected triangle once for a frontier
  // or opening edge, and once more when it touches a visible unselected
  // neighbour.
  void GetSelectionBorderTris(std::vector<std::uint32_t>& out) const;

  // ---- Element primitives ----------------------------------------------------
  // Each of these moves the topology stamp.

  // A vertex with UVW = XYZ = position, visible, no edges; returns its id.
  std::uint32_t AddVert(const CVector3& position);
  // A copy of the record (properties, coordinates and lists kept) with the
  // next id, owned by this mesh.
  std::uint32_t AddVert(const CVertexUV& vertex);
  // An edge a -> b with properties extraFlags | visible | frontier, listed by
  // a then b (a == b lists it twice at a).
  std::uint32_t AddEdge(std::uint32_t a, std::uint32_t b, std::uint32_t extraFlags);
  // A triangle on edges e0, e1, e2 of the given polygon, properties
  // extraFlags | visible, listed by the three edges in that order. With
  // flipIfInconsistent, it is flipped when one of its edges then shows an
  // orientation conflict.
  std::uint32_t AddTri(std::uint32_t e0, std::uint32_t e1, std::uint32_t e2, std::uint32_t polygon,
                       std::uint32_t extraFlags, bool flipIfInconsistent);
  // Marks the topology changed: moves the stamp of "PolygonVertIDs" (and of
  // the mesh), which derived values elsewhere depend on.
  void TouchTopology();
  // SortEdges then RebuildTriIDs on every vertex in id order; lets their
  // non-manifold errors through.
  void RefreshVertAdjacency();

  // ---- Building and healing --------------------------------------------------

  // Replaces the topology with the polygons over the positions, repairing
  // what it can and recording each repair in "Errors". Returns 0; throws a
  // copy of "Errors" (a CTopoErrors) when the mesh cannot be healed, for
  // instance when a polygon names a vertex past the positions: that polygon
  // is left out and recorded as TOPOCODE_UNREPAIRABLE with its existing corners, and the
  // rest is built. Throws CEx only for more positions than 32-bit ids hold.
  int Build(CProgress& progress, const std::vector<CVector3>& positions,
            const std::vector<CMVector<4, std::uint32_t>>& polygons);
  // Replaces the topology with polygons triangulated by the caller: for an
  // n-gon the next 3n - 6 entries of corners. No healing. Returns 0; throws
  // CEx on invalid input.
  int BuildTriangulated(CProgress& progress, const std::vector<CVector3>& positions,
                        const std::vector<CMVector<4, std::uint32_t>>& polygons,
                        const std::vector<std::uint32_t>& corners);
  // Triangulates the polygon over ids and adds it with its triangles and new
  // edges. Returns the polygon id, or -1 when no triangulation exists (then
  // nothing is added).
  std::uint32_t AddAndTriangulatePolygon(const CMVector<4, std::uint32_t>& ids, bool fillIn,
                                         bool flipIfInconsistent,
                                         CMVector<2, std::uint32_t>& triIds,
                                         CMVector<6, std::uint32_t>& newEdges);
  // Adds the polygon over ids with its given triangulation (three corners per
  // triangle). Returns the polygon id; throws CEx on invalid input.
  std::uint32_t AddPolygon(const CMVector<4, std::uint32_t>& ids,
                           const CMVector<6, std::uint32_t>& corners, bool fillIn);
  // Flips triangles so that each edge-connected manifold patch is oriented
  // like its lowest-id triangle.
  void OrientTris();
  // Splits the listed edges (in full mode only those with an orientation
  // conflict, recording them in "Errors"; otherwise it is the cut) and then
  // the vertices into their edge-connected fans.
  void CheckEdges(const std::vector<std::uint32_t>& edgeIds, bool full);

  // ---- Polygon triangulation --------------------------------------------------

  // Cuts the polygon over ids (XYZ positions of mesh) into n - 2 triangles:
  // ear clipping in the polygon's plane, else the best strip or fan. False
  // when there is no usable triangulation.
  static bool Triangulate(const CMeshUV& mesh, const CMVector<4, std::uint32_t>& ids,
                          std::vector<SPolyTri>& out);
  // Every strip and fan of the polygon; keeps the usable one with the largest
  // smallest angle. False when none is usable.
  static bool TriangulateFallback(const CMeshUV& mesh, const CMVector<4, std::uint32_t>& ids,
                                  std::vector<SPolyTri>& out);
  // Strip (variant < n) or fan (variant >= n) number variant of the polygon,
  // with positions the corners' XYZ; smallestAngle receives its smallest
  // corner angle. Returns whether it needs an interior edge the mesh already
  // has (then it is not usable).
  static bool MakeTriangulationVariant(const CMeshUV& mesh, std::uint32_t variant,
                                       const CMVector<4, std::uint32_t>& ids,
                                       std::vector<SPolyTri>& out,
                                       const CMVector<4, const CVector3*>& positions,
                                       double& smallestAngle);

  // ---- Checks -----------------------------------------------------------------

  // Appends a fatal error to "Errors" for every defect that would break the
  // later algorithms (edges without or with too many triangles, disagreeing
  // orientation, unflagged open edges, open triangles and polygons). Clears
  // nothing first and throws nothing of its own.
  void CheckTopology();
  // Cross-checks every record against its neighbours; a tagged text of what
  // does not match, empty when nothing is wrong.
  std::string CheckConsistency() const;

  // ---- Deletion and welding --------------------------------------------------
  // The arrays stay dense: the last record moves into the hole and every
  // reference to it is rewritten.

  // Removes a vertex without edges; throws CCodeEx otherwise. Does not move
  // the topology stamp.
  void DelVert(std::uint32_t v);
  // Removes an edge without triangles (and, when asked, its ends once they
  // have no edge left); throws CCodeEx otherwise. Returns the old id of the
  // edge moved into the hole, or -1.
  std::uint32_t DelEdge(std::uint32_t e, bool deleteIsolatedVerts);
  // Removes a triangle, and when asked the edges it leaves without triangles
  // and the vertices those leave without edges. Returns the old id of the
  // triangle moved into the hole, or -1. Vertex triangle lists are left for
  // RefreshVertAdjacency.
  std::uint32_t DelTri(std::uint32_t t, bool deleteEmptiedEdges, bool deleteIsolatedVerts);
  // Removes a polygon with its triangles, and the edges and vertices they
  // leave unused.
  void DelPoly(std::uint32_t p);
  // Detaches an edge from its two vertices and marks it dead (id -1); the
  // arrays and the topology stamp stay.
  void UnlinkEdge(std::uint32_t e);
  // Joins each listed edge with one triangle back to its sister: the sister
  // side's vertices and edges are merged into this side and deleted.
  void WeldEdges(const std::vector<std::uint32_t>& edges);

  // ---- Edge collapse ---------------------------------------------------------

  // Contracts edge e by merging vertexToRemove into the edge's other end. The
  // triangles on e disappear and their side edges on the removed side merge
  // into their partners. Removed records stay in place, dead (id -1); polygons
  // and vertex triangle lists are left as they were, and the topology stamp
  // does not move. Returns true; throws CCodeEx for a dead edge or a vertex
  // that is not an end of e, CEx when a side edge is dead.
  bool CollapseEdge(std::uint32_t e, std::uint32_t vertexToRemove);

  // ---- Selection queries (cmeshuv_selectionqueries.cpp) -----------------------
  // Ids are global ids of live records; only the seeds of GetVertDistances
  // are range-checked.

  // out (emptied first) receives the triangles of in whose flags hold every
  // bit of mask (keep true) or not all of them (keep false). A mask of 0
  // matches every triangle. out may be in itself (filtered in place).
  static void FilterTrisByProperty(std::unordered_set<std::uint32_t>& out, const CMeshUV& mesh,
                                   const std::unordered_set<std::uint32_t>& in, std::uint32_t mask,
                                   bool keep);
  // out (emptied first) receives every triangle around the listed vertices,
  // each once.
  static void GetTrisOfVerts(const CMeshUV& mesh, const std::unordered_set<std::uint32_t>& verts,
                             std::unordered_set<std::uint32_t>& out);
  // Shortest edge-path lengths from the seeds (Dijkstra), along edges that
  // are not polygon diagonals (CEdgeUV::PROPERTY_POLY_INTERIOR), measured in
  // XYZ or UV. out: one entry per vertex record; seeds 0; a vertex whose
  // shortest distance is at most maxDistance gets it exactly and is expanded;
  // a vertex reached only beyond maxDistance keeps a finite value above
  // maxDistance (an upper bound: it is not expanded); an unreached vertex
  // keeps the largest double. A seed that is no vertex id throws CCodeEx
  // before out changes.
  static void GetVertDistances(const CMeshUV& mesh, const std::vector<std::uint32_t>& seeds,
                               std::vector<double>& out, bool xyz, double maxDistance);

 private:
  // The two halves of Assign that touch the records.
  void ClearElements();
  void CopyElements(const CMeshUV& source);

  // The polygon record over ids, whose sides are edges already: a polygon
  // without corners is an empty record.
  std::uint32_t AppendPolygonRecord(const CMVector<4, std::uint32_t>& ids, bool fillIn);
  // The second half of AddAndTriangulatePolygon: adds the polygon over ids
  // with records as Triangulate gives them for the mesh as it is now.
  std::uint32_t AddTriangulatedPolygon(const CMVector<4, std::uint32_t>& ids, bool fillIn,
                                       bool flipIfInconsistent,
                                       const std::vector<SPolyTri>& records,
                                       CMVector<2, std::uint32_t>& triIds,
                                       CMVector<6, std::uint32_t>& newEdges);
  // Triangulate for every polygon that has at least three corners, all of
  // them vertices of the mesh, run in parallel on a mesh with no edges yet:
  // records of polygon j at starts[j] .. starts[j + 1] in out, none when
  // ok[j] is 0. Sides come as NEW_SIDE.
  static void TriangulateWithoutEdges(const CMeshUV& mesh,
                                      const std::vector<CMVector<4, std::uint32_t>>& polygons,
                                      std::vector<SPolyTri>& out, std::vector<std::size_t>& starts,
                                      std::vector<std::uint8_t>& ok);
};

}  // namespace NTZR
