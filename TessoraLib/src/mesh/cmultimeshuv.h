#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/cmeshuv.h"
#include "mesh/cmvector.h"
#include "value/cref.h"
#include "value/ctable.h"
#include "value/cval.h"
#include "value/cvector2.h"
#include "value/cvector3.h"

namespace NTZR {

class CProgress;
class CSubMesh;
class CTransform2;

// Where an element sits among the islands: the island's index (its key in
// "Islands") and the element's sub-id in that island's table of its kind.
// (-1, -1) for an element that no island holds.
struct SDoubleSubID {
  std::int32_t IslandID = -1;
  std::int32_t SubID = -1;
};

// What the select task keeps between selections: the element it picked last
// (anchor) and the one it highlighted last, -1 for none. A value of type none;
// the select task clones it into its undo state.
class CDataSelect : public CVal {
 public:
  CDataSelect() : CVal(TYPE_NONE, FLAG_NONE) {}
  CDataSelect(const CDataSelect& other) = default;
  ~CDataSelect() override;

  // A CDataSelect with the same value part and ids, and no parent.
  CVal* Clone() const override;

  std::int32_t GetAnchorID() const { return m_anchor; }
  void SetAnchorID(std::int32_t id) { m_anchor = id; }
  std::int32_t GetHighlightedID() const { return m_highlighted; }
  void SetHighlightedID(std::int32_t id) { m_highlighted = id; }

 private:
  std::int32_t m_anchor = -1;
  std::int32_t m_highlighted = -1;
};

// The document mesh: the mesh every task works on (the library's "Mesh"), and
// temporary meshes made by extraction and the automatic seams. It is the
// triangulated mesh of CMeshUV plus what makes it a document, all children of
// its value table and so reachable by path ("Mesh.Islands.3.AreaUV",
// "Mesh.RootGroup.TopoStable.Pack.MarginSize"):
//   "Islands"          the islands (CSubMesh) under "0", "1", ...
//   "DataSelect"       the select task's state (CDataSelect)
//   "DataSym", "SymPlane"          symmetry map and plane
//   "RayTraceXYZ", "RayTraceUVW"   ray-cast scenes
//   "MaterialsNames", "MaterialsPolyIDs", "ObjectsNames", "ObjectsPolyIDs",
//   "SmoothingGroupsPolyIDs", "PolyGroups"   filled by the import
//   "Maps"             per-element data maps: "Density", "Pin", "Protect"
//   "RootGroup"        root of the island-group tree, with the packing defaults
//   "CreationInfo"     where an extracted mesh came from
//   "Quality", "NonFillInPolysNB", "BBox3D", "Area3D", "BBoxUV", "AreaUV",
//   "SMax", "SMin", "SAvg", "SNormMin", "SNormMax", "SQ", "SizeInMem"
//                      statistics, computed when read
//
// Besides the tree it keeps flat id tables, rebuilt with the islands:
// TriGroupIDs (per island, its triangles: position = triangle sub-id) and,
// per element kind, global id -> (island, sub-id). The islands translate
// through them, so they hold no per-element allocation of their own.
//
// Vertex moves reach the islands through the notifications below, which
// advance the islands' change markers, and reach registered property sets
// too.
//
// Threads: used on the library worker only; takes no lock. Parallel loops of
// other subsystems read records and islands through it.
class CMultiMeshUV : public CMeshUV {
 public:
  // One island's triangles, inline up to two: a soup of unconnected
  // triangles has one island per triangle.
  using CTriGroup = CMVector<2, std::uint32_t>;

  // ---- Lifecycle -------------------------------------------------------------

  // A new, empty document under parent (null is ignored; a parent that is not
  // a table throws CEx "Trying to add parent table which is not a TABLE"),
  // with all its children and defaults.
  explicit CMultiMeshUV(CVal* parent);
  // A deep copy: tree, records and id tables. Property sets registered with
  // src stay with src.
  CMultiMeshUV(const CMultiMeshUV& src);
  ~CMultiMeshUV() override;

  using CVal::operator=;
  CVal* Clone() const override;

  // Makes this mesh a copy of source (tree and records, as CMeshUV does) and,
  // when source is a document mesh too, of its id tables; otherwise the
  // tables are emptied, so they never describe another topology.
  void Assign(const CMeshUV& source) override;
  // The records' estimate plus the id tables (pair tables of polygons and the
  // registrations not counted).
  std::uint32_t GetSizeInMem() const override;

  // ---- Change notifications --------------------------------------------------

  // Every island, then every registered sub-mesh, is told that UVs changed.
  void OnUVsChanged() override;
  // The vertex's island (none for a vertex that no island holds) and the
  // registered sub-meshes holding the vertex are told that its UVW changed.
  void OnVertUVChanged(std::uint32_t vertex) override;
  // The same for its XYZ.
  void OnVertXYZChanged(std::uint32_t vertex) override;

  // ---- Islands ---------------------------------------------------------------

  std::uint32_t GetIslandsNB() const;
  // Entry i of "Islands", taken for writing (stamps advance). An index past
  // the end throws CVal::CExBadArrayIndex; an entry that is not an island
  // throws std::bad_cast.
  CSubMesh& GetIsland(std::uint32_t i);
  CSubMesh& GetSubMesh(std::uint32_t i) { return GetIsland(i); }
  // Entry i read without writing, refreshed first.
  const CSubMesh& GetIsland(std::uint32_t i) const;
  const CSubMesh& GetSubMesh(std::uint32_t i) const { return GetIsland(i); }
  // The handle of entry i (index-checked).
  const CRef& GetIslandRef(std::uint32_t i) const;
  // Entry i with its key; i must be below GetIslandsNB (not checked).
  const CTable::CEntry& GetIslandEntry(std::uint32_t i) const;

  // Island i's triangle list: its length, and the record at position k.
  std::uint32_t GetTriGroupSize(std::uint32_t i) const {
    return static_cast<std::uint32_t>(TriGroupIDs[i].size());
  }
  CTriUV& GetTriOfGroup(std::uint32_t i, std::uint32_t k) { return GetTri(TriGroupIDs[i][k]); }
  const CTriUV& GetTriOfGroup(std::uint32_t i, std::uint32_t k) const {
    return GetTri(TriGroupIDs[i][k]);
  }

  // The id tables, read-only.
  const std::vector<CTriGroup>& GetTriGroupIDs() const { return TriGroupIDs; }
  const std::vector<SDoubleSubID>& GetVertGlobIDToDoubleSubID() const {
    return VertGlobIDToDoubleSubID;
  }
  const std::vector<SDoubleSubID>& GetTriGlobIDToDoubleSubID() const {
    return TriGlobIDToDoubleSubID;
  }
  const std::vector<SDoubleSubID>& GetEdgeGlobIDToDoubleSubID() const {
    return EdgeGlobIDToDoubleSubID;
  }
  const std::vector<SDoubleSubID>& GetPolyGlobIDToDoubleSubID() const {
    return PolyGlobIDToDoubleSubID;
  }

  // ---- Registered sub-meshes -------------------------------------------------

  // A property set registers itself while it lives, so that vertex changes
  // reach its change markers too.
  void RegisterSubMesh(CSubMesh* subMesh);
  // Removes the first entry equal to subMesh (nothing when absent).
  void UnregisterSubMesh(CSubMesh* subMesh);
  const std::vector<CSubMesh*>& GetRegisteredSubMeshes() const { return RegisteredSubMeshes; }

  // ---- Other operations ------------------------------------------------------

  // Applies t to the UVW of every island's vertices, island by island.
  void TransformIslandsUV(const CTransform2& t);
  // The same for the listed islands, in list order.
  void TransformIslandsUV(const CTransform2& t, const std::vector<std::uint32_t>& islands);
  // The int "SizeInMem" (recomputed after a topology change).
  int GetSizeInMemValue() const;

  // ---- Island rebuild and id tables (cmultimeshuv_rebuild.cpp) ----------------

  // Replaces TriGroupIDs by the triangle groups (triangles joined across
  // edges with exactly two triangles), ordered by their smallest triangle.
  void ComputeTriGroups();
  // Rebuilds TriGroupIDs, "Islands" and the four pair tables from nothing,
  // hands fillHoles to every island's BuildOpenings, then checks the
  // topology (throws a copy of "Errors" as CTopoErrors on a fatal or unrepairable
  // error).
  void RebuildIslands(bool fillHoles);
  // The consistency report of the records followed by that of the id tables.
  std::string CheckConsistency();
  // out becomes a new table holding one property set per connected patch of
  // tris.
  void CreateSubMeshPropSets(CRef& out, const std::vector<std::uint32_t>& tris);

  // ---- Building (cmultimeshuv_build.cpp) -------------------------------------

  // Builds the document from positions and polygons: healing, edge checks,
  // island rebuild with holes filled, degenerate triangles nudged. Returns 0;
  // failures are exceptions.
  int BuildFromPolygons(CProgress& progress, const std::vector<CVector3>& positions,
                        const std::vector<CMVector<4, std::uint32_t>>& polygons);
  // The same from positions of the caller's that are needed no longer: they
  // are freed once the records hold them, before the islands are made.
  int BuildFromPolygons(CProgress& progress, std::vector<CVector3>&& positions,
                        const std::vector<CMVector<4, std::uint32_t>>& polygons);
  // Its first part, the healing and the edge checks, with progress up to
  // 0.9: the topology without islands, for a document that serves only as
  // the reference of another (the 3D topology behind an import's UV sets).
  int BuildTopologyFromPolygons(CProgress& progress, const std::vector<CVector3>& positions,
                                const std::vector<CMVector<4, std::uint32_t>>& polygons);
  // The same from the caller's triangulation (3n - 6 corner ids per n-gon),
  // without healing; fillHoles goes to the island rebuild.
  int BuildFromTriangulatedPolygons(CProgress& progress, const std::vector<CVector3>& positions,
                                    const std::vector<CMVector<4, std::uint32_t>>& polygons,
                                    const std::vector<std::uint32_t>& triangulation,
                                    bool fillHoles);

  // ---- Cut and weld (cmultimeshuv_cutweld.cpp) ---------------------------------

  // Cuts (cut true) or welds the listed edges (global ids of existing
  // edges), then rebuilds the islands, handing fillHoles to the rebuild.
  // Cutting splits every listed edge that is not a polygon diagonal and has
  // two or more triangles into one edge per triangle (sisters when there
  // were two); welding merges every listed border edge with its sister. Each
  // new island takes the flags, a copy of the "TopoStable" settings and the
  // group of the old island that held its first (smallest) triangle; the
  // islands around the listed edges get CSubMesh::PROPERTY_CUT_WELD.
  // Progress goes 0, 0.1, 0.5, 1. An edge id out of range or dead is
  // refused with CEx before anything changes. Any later failure (e.g. a
  // CTopoErrors copy of "Errors" when the changed topology holds a fatal or
  // TOPOCODE_UNREPAIRABLE error) restores the document as it was before the call, with
  // "Errors" emptied, and is re-thrown.
  virtual void CutOrWeld(CProgress& progress, const std::vector<std::uint32_t>& edges, bool cut,
                         bool fillHoles);

  // ---- Selection queries (cmultimeshuv_selection.cpp) -------------------------
  // Every query picks islands with the island filter (GetIslandIDs), then
  // looks inside them, and empties its output first. Element flags: vertices,
  // edges and triangles hold 1 visible and 2 selected; polygons answer through
  // CPolyUV::HasProperty (2 some triangle selected, 4 some triangle visible).

  // True when some island is both visible and selected.
  bool HasVisibleSelectedIslands() const;
  // The island filter: out receives, in index order, the islands that are
  // selected (when filterSelected) and visible (when filterVisible). With
  // filterSelected and allIfNoneSelected and no visible selected island, the
  // selection is ignored and false is returned. Otherwise returns
  // HasVisibleSelectedIslands().
  bool GetIslandIDs(std::vector<std::uint32_t>& out, bool filterSelected, bool filterVisible,
                    bool allIfNoneSelected) const;
  // Island: the filtered islands. Vertex, Edge, Triangle: global ids of the
  // visible selected elements of those islands, island by island in sub-id
  // order. Other kinds: nothing.
  void GetPrimIDs(std::vector<std::uint32_t>& out, PRIMTYPES kind, bool filterSelected,
                  bool filterVisible, bool allIfNoneSelected) const;
  // Vertex ids of the visible (and with selectedOnly selected) elements of a
  // kind: an edge gives VA, VB; a triangle or polygon its corners; an island
  // all its vertices. Duplicates are kept.
  // Vertex, Edge and Triangle elements of one island are read by several
  // OpenMP threads from 4096 elements on; the order stays the serial one.
  void GetVertIDsOfPrims(std::vector<std::uint32_t>& out, PRIMTYPES kind, bool filterSelected,
                         bool filterVisible, bool allIfNoneSelected, bool selectedOnly) const;
  // The UV positions (u and v of the UVW) of the vertices GetVertIDsOfPrims
  // lists, in its order, read in the same walk: what a frame of the
  // selection is computed from.
  void GetUVsOfPrims(std::vector<CVector2>& out, PRIMTYPES kind, bool filterSelected,
                     bool filterVisible, bool allIfNoneSelected, bool selectedOnly) const;
  // The same walk for the elements whose flags hold mask (islands: the island
  // flags); Polygon, Default and IslandGroup give nothing.
  void GetVertIDsOfPrimsWithProperty(std::vector<std::uint32_t>& out, PRIMTYPES kind,
                                     std::uint32_t mask, bool filterSelected, bool filterVisible,
                                     bool allIfNoneSelected) const;
  // Triangle ids: Triangle, those whose flags hold mask; Island, every
  // triangle of the islands whose flags hold mask; IslandGroup nothing.
  // Default, Vertex, Edge and Polygon throw CEx "Not yet implemented" once an
  // island passes the filter.
  void GetPrimIDsWithProperty(std::vector<std::uint32_t>& out, PRIMTYPES kind, std::uint32_t mask,
                              bool filterSelected, bool filterVisible,
                              bool allIfNoneSelected) const;
  // Box (XYZ when xyz, else UVW) of the vertices of the selected elements;
  // with none selected and allIfNoneSelected (kinds other than Island), of
  // every visible element. Invalid when there is nothing.
  void GetPrimsBBox(CBox3D& box, bool xyz, PRIMTYPES kind, bool filterSelected, bool filterVisible,
                    bool allIfNoneSelected) const;
  // Box of the elements whose flags hold mask; with none and
  // allIfNoneSelected, of every element of the kind in the filtered islands.
  void GetPrimsBBoxWithProperty(CBox3D& box, bool xyz, PRIMTYPES kind, std::uint32_t mask,
                                bool filterSelected, bool filterVisible,
                                bool allIfNoneSelected) const;
  // Union of the "BBox3D" (xyz) or "BBoxUV" of the visible islands, only the
  // selected ones when selectedOnly and some visible island is selected.
  void GetIslandsBBox(CBox3D& box, bool xyz, bool selectedOnly) const;
  // Union of the boxes of the listed islands; an index past "Islands" throws
  // CVal::CExBadArrayIndex.
  void GetIslandsBBoxOf(CBox3D& box, const std::vector<std::uint32_t>& islands, bool xyz) const;
  // Replaces the triangle list by every triangle of the polygons it touches,
  // each once, in no particular order.
  void ExpandTrisToPolys(std::vector<std::uint32_t>& tris) const;

  // ---- Extracting a sub-mesh (cmultimeshuv_extract.cpp) -----------------------

  // Bit flags of ExtractMultiMesh, combinable.
  enum CREATE_MODES : std::uint32_t {
    // Of islands of symmetry type 2 or 3, only the polygons on the positive
    // side (their triangle on side 0 has CTriUV::PROPERTY_SYM_POSITIVE).
    CREATE_SYM_HALF = 1,
    // Hole-filling polygons are taken too.
    CREATE_WITH_FILLIN = 2,
    // The new mesh's island rebuild fills holes.
    CREATE_FILL_HOLES = 4,
  };
  // A new, independent document mesh (parent link to this mesh, not held by
  // it) made of the polygons of the filtered islands (GetIslandIDs with
  // allIfNoneSelected) that pass the mode's filters and the selection test of
  // kind: Vertex, Edge, Triangle need all of the polygon's elements of that
  // kind visible and selected; Default, Island and IslandGroup take every
  // polygon; Polygon throws CCodeEx "Polygons type are not allowed for this
  // task" at the first polygon reached. Its vertices follow this mesh's UV
  // connectivity, with UVW and XYZ of their source vertices; it gets a copy
  // of "SymPlane", the listed data maps (NDataMap::Copy) and
  // "CreationInfo" (source polygon and symmetry type per polygon, the mode).
  // progress receives the build's progress. Build, rebuild and data-map
  // exceptions pass through.
  CRef ExtractMultiMesh(CProgress& progress, PRIMTYPES kind, bool filterSelected,
                        bool filterVisible, CREATE_MODES mode,
                        const std::vector<std::string>& mapNames);

 protected:
  friend class CSubMesh;  // hole filling appends to the id tables

  // Property sets alive on this mesh; not owned.
  std::vector<CSubMesh*> RegisteredSubMeshes;
  // Per island, its global triangle ids; the position is the triangle's
  // sub-id.
  std::vector<CTriGroup> TriGroupIDs;
  // Global id -> (island, sub-id), one entry per element.
  std::vector<SDoubleSubID> VertGlobIDToDoubleSubID;
  std::vector<SDoubleSubID> TriGlobIDToDoubleSubID;
  std::vector<SDoubleSubID> EdgeGlobIDToDoubleSubID;
  std::vector<SDoubleSubID> PolyGlobIDToDoubleSubID;

 private:
  void AddChildren();
  void AddRootGroup();
  void AddStatistics();
};

// The document mesh an element record links to, for the records' sub-id
// readers. Throws CCodeEx when the link is null or a plain CMeshUV, which
// keeps no islands.
const CMultiMeshUV& GetDocumentMeshOf(const CMeshElements* mesh);

}  // namespace NTZR
