#pragma once

#include <cstdint>
#include <vector>

#include "engine/ctask.h"
#include "engine/selectparams.h"
#include "mesh/cmultimeshuv.h"
#include "select/ctaskselectwalks.h"
#include "value/cref.h"

namespace NTZR {

class CProgress;
class CTessora;

// The library task "Select": the one operation that changes which elements of
// the document are selected or highlighted. One primitive kind per run
// ("PrimType": Vertex, Edge, Triangle, Polygon, Island, IslandGroup); the
// candidates come from the first enabled source of the kind's chain (ids,
// lists, walks, paths, picking, groups, materials, ...), are filtered by
// their islands, then selected, deselected or toggled ("Select", "DeSelect",
// "Mirror", the first enabled acting) and optionally highlighted; the mirror
// and cut-sister marks follow.
//
// Name: "Select", or from the modes ("Select ", "Deselect ", "Mirror ", and
// with "Highlight" "Highlight ", "Unhighlight ", "Mirror highlight "), the
// later test winning. Undo: element flag words of the kind's records, plus
// the island flags with "AutoHideIslands"; island groups record
// "Mesh.RootGroup"; the document's anchors ("DataSelect") are copied at the
// start and put back by Undo and by the rollback of a failed run.
//
// Bad input is refused with CEx before anything changes: an unsupported
// kind ("Unsupported primType for select method"), bad "Auto" settings
// (CheckAutoSeamParams) or an "Auto" working set of polygons, a "Network" factor that is not a
// number from 0 to 1, bad "ExtremitiesFinder" settings, and "InterpretIDsUsingOriginalUVWPolys"
// without an imported UV set or with ids that set lacks. A failure after the change started
// (polygon "Highlighted") is rolled back by the library object.
//
// Threads: built on the posting thread, run on the worker; the picking
// source runs OpenMP loops of its own.
//
// The walks and paths (CTaskSelectWalks) are the task's own statics.
class CTaskSelect : public CTask, public CTaskSelectWalks {
 public:
  // Builds "Params" from given over the select declarations (a null handle
  // gives the defaults); throws the schema's errors ("Error: The parameter
  // '<key>' is not recognized.") for unknown keys.
  explicit CTaskSelect(CRef given);
  CTaskSelect(const CTaskSelect& other);
  ~CTaskSelect() override;

  CVal* Clone() const override;
  void Do(CTessora& lib) override;
  // The anchors first, then the base undo.
  void Undo(CTessora& lib) override;
  // Only the changed flag words go back (a rollback must not strip the
  // highlight of untouched elements), then the anchors.
  void RestoreBeforeCapture(CTessora& lib) override;

  const CTaskSelectParams& GetParams() const;
  CTaskSelectParams& GetParamsForWrite();
  const CDataSelect& GetAnchorCopy() const { return m_anchors; }

  // The dispatch by primitive kind; throws CCodeEx "Unsupported primType for
  // select method" for any other kind.
  static void Select(CTessora& lib, CTaskSelectParams& params, CDataSelect& anchors);

  // The selectors, one per kind. They change flags (and, for edges, the
  // anchors) and propagate every exception.
  static void SelectEdges(CProgress& progress, CMultiMeshUV& mesh, CTaskSelectParams& params,
                          CDataSelect& anchors);
  static void SelectVerts(CProgress& progress, CMultiMeshUV& mesh, CTaskSelectParams& params,
                          CDataSelect& anchors);
  static void SelectTris(CMultiMeshUV& mesh, CTaskSelectParams& params);
  static void SelectPolys(CMultiMeshUV& mesh, CTaskSelectParams& params);
  static void SelectIslands(CMultiMeshUV& mesh, CTaskSelectParams& params);
  static void SelectGroups(CMultiMeshUV& mesh, CTaskSelectParams& params, CDataSelect& anchors);

  // The final edge selection as (polygon, side) pairs, flattened in edge
  // order: every edge with bit 2 and not 0x40, seen from its first real
  // (not fill-in) triangle among its first two; -1 as side when the polygon
  // does not list the edge.
  static std::vector<int> GetEdgeSelectionAsPolySides(const CMultiMeshUV& mesh);

  // Refuses, before anything changes, what the selectors cannot do with
  // these parameters (see the class comment). With
  // "InterpretIDsUsingOriginalUVWPolys" on a vertex run, "IDs" becomes the
  // translated vertex ids.
  static void CheckAndPrepareParams(CTessora& lib, CTaskSelectParams& params);

  // ---- Working sets and the computed sources over them -------------------------

  // The sub-meshes the Network and ExtremitiesFinder sources work on, as a new
  // table with entries "0", "1", ... in order. Island: the selected visible
  // islands, or every visible one when none is selected. Vertex, Edge,
  // Triangle: one patch (CSubMeshPropSet) per connected group of the
  // triangles of the polygons whose vertices (Vertex) or sides (Edge, a side
  // with 0x40 counting as selected) are all visible and selected, or of the
  // visible selected triangles (Triangle). Any other kind, or no such
  // triangle: every visible island. Island entries are the document's own
  // islands, shared, not copies.
  static CRef GetWorkingSubMeshes(CMultiMeshUV& mesh, PRIMTYPES kind);

  // The Network source: in each sub-mesh of workingSet, the seam network
  // (CAutoTools::FindNetwork) joining its seeds, turned into document edge
  // ids and concatenated in working-set order; with the mesh's
  // "SymPlane.Enabled" only edges on the first side of the plane stay. Seeds:
  // the sub-mesh's vertices with bit 2 ("Network.UseVertSel") or bit 4
  // ("Network.UseVertHighlighted"), else the document vertex ids of "IDs"
  // that lie in the sub-mesh (the others are dropped). A sub-mesh with fewer
  // than two seeds gives nothing. progress runs from 0 to 1 over the
  // sub-meshes.
  static std::vector<std::uint32_t> SelectNetwork(const CVal& workingSet, CProgress& progress,
                                                  CMultiMeshUV& mesh,
                                                  const CTaskSelectParams& params);

  // The ExtremitiesFinder source: each sub-mesh of workingSet is contracted
  // (CAutoTools::ContractMesh, tolerance "DivEpsilon", at most "IteMax"
  // iterations) and its tips on the contracted shape are found
  // (CAutoTools::FindExtremities with "T0", "T1", "SmartSel"); document
  // vertex ids concatenated in working-set order. With "ApplyUV" every vertex
  // of the sub-mesh takes its contracted position (relative to the centre of
  // the sub-mesh's 3D box) as its UVW. With the mesh's "SymPlane.Enabled"
  // only vertices on the first side of the plane stay. progress runs from 0
  // to 1 over the sub-meshes. Throws CEx naming the key for bad settings
  // (CAutoTools::ReadExtremitySettings) before anything changes.
  static std::vector<std::uint32_t> FindExtremities(const CVal& workingSet, CProgress& progress,
                                                    CMultiMeshUV& mesh,
                                                    const CTaskSelectParams& params);

  // ---- Automatic seams (ctaskselect_autoseams.cpp) -------------------------------

  // The Auto source: the working set (WorkingSetPrimType, FilterIslandSelected,
  // FilterIslandVisible) is extracted from mesh with "ProtectMapName" as a
  // new working mesh (progress 0 to 0.1), cut by AutoSeams (0.1 to 1), and
  // the document edge ids of its seams returned. mesh is not cut.
  static std::vector<std::uint32_t> SelectAutoSeams(CProgress& progress, CMultiMeshUV& mesh,
                                                    CTaskSelectParams& params);

  // The automatic seam pipeline: builds the seam steps that the keys under
  // "Auto" switch on, runs them with one CSerialSegment over work (an
  // extracted working mesh whose parent is the document mesh and which holds
  // "CreationInfo.PolyIDToParentPolyIDs"), which is cut in place, and returns
  // the document edge ids of the cut edges, each once, in no particular
  // order. At "Auto.LogLevel" 2 or more each step's timing line
  // (CSegStep::PrintTiming) goes to the log after the run, in one message.
  // A cancel ends the run early with the seams found so far. Step and
  // runner exceptions pass through; a working mesh without the id list
  // throws the value tree's path error.
  static std::vector<std::uint32_t> AutoSeams(CMultiMeshUV& work, CProgress& progress,
                                              CVal& params);

  // Throws CEx naming the key when a "Network" factor (LoopFactor,
  // SharpFactor, SymPlaneFactor) is not a finite number in [0, 1].
  static void CheckNetworkParams(const CTaskSelectParams& params);
  // Throws CEx naming the key for bad "ExtremitiesFinder" settings.
  static void CheckExtremitiesParams(const CTaskSelectParams& params);

 private:
  void RestoreAnchors(CTessora& lib) const;

  CDataSelect m_anchors;
  // Whether Do copied the document's anchors (a run refused before that has
  // nothing to put back).
  bool m_anchorsTaken = false;
};

}  // namespace NTZR
