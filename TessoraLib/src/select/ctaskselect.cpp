/*
 * Runs one selection step as an undoable task. The constructor turns the given values into
 * parameters and derives the task's name and undo flags from them; Do validates, copies the
 * anchors, lets Select dispatch to the selector of the kind, then builds the result and closes the
 * undo capture. The anchors live in the document's "DataSelect" node, and the ids copied by Do are
 * what Undo and the rollback write back. Hiding islands and exporting the edge selection read the
 * flags the selectors leave behind, so both must follow them.
 */
#include "select/ctaskselect.h"

#include <string>
#include <vector>

#include "engine/cmeshio.h"
#include "engine/ctessora.h"
#include "engine/recordbuild.h"
#include "mesh/cedgeuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "select/autoseamparams.h"
#include "select/selectionsources.h"
#include "select/selectorsupport.h"
#include "value/cex.h"

namespace NTZR {

namespace {

using namespace NSelectorSupport;

// Node of the task's own tree; the constructor adds it, and GetParams and GetParamsForWrite depend
// on it being there.
constexpr char kParams[] = "Params";
// Node of the mesh's tree, not of the task's.
constexpr char kDataSelect[] = "DataSelect";

// The name from the modes: each test on its own, a later match replacing an
// earlier one.
std::string TaskName(const CVal& params) {
  // This default has no trailing space, the mode names below do. With "Select" and "Mirror" both
  // on and "Highlight" off, the name ends as "Mirror ".
  std::string name = "Select";
  const bool highlight = params.IsEnabled("Highlight");
  if (params.IsEnabled("Select")) name = highlight ? "Highlight " : "Select ";
  if (params.IsEnabled("DeSelect")) name = highlight ? "Unhighlight " : "Deselect ";
  if (params.IsEnabled("Mirror")) name = highlight ? "Mirror highlight " : "Mirror ";
  return name;
}

// Decides from the parameters alone which records the undo capture must cover, so every kind of
// data a selector can write needs its flag here. Island groups add no flag of their own: Do
// records "Mesh.RootGroup" for them instead.
std::int32_t UndoFlags(const CTaskSelectParams& params) {
  std::int32_t flags = CTask::UNDO_FLAGS;
  // "ApplyUV" makes the ExtremitiesFinder source write UVWs, which the flag records alone would
  // not bring back.
  if (params.Exists("ExtremitiesFinder") && params.Exists("ExtremitiesFinder.ApplyUV") &&
      params.GetBoolByPath("ExtremitiesFinder.ApplyUV")) {
    flags |= CTask::UNDO_UVS;
  }
  switch (params.GetPrimType()) {
    case PRIMTYPE_VERTEX:
      flags |= CTask::UNDO_VERTS;
      break;
    case PRIMTYPE_EDGE:
      flags |= CTask::UNDO_EDGES;
      break;
    case PRIMTYPE_TRIANGLE:
    case PRIMTYPE_POLYGON:
      flags |= CTask::UNDO_TRIS;
      break;
    case PRIMTYPE_ISLAND:
      flags |= CTask::UNDO_ISLANDS;
      break;
    default:
      break;
  }
  // Automatic hiding changes the visible flag of islands, so a vertex, edge, triangle or polygon
  // run needs the island records as well; an island run already has them from the switch.
  const PRIMTYPES kind = params.GetPrimType();
  if (kind != PRIMTYPE_ISLAND && kind != PRIMTYPE_ISLANDGROUP &&
      params.IsEnabled("AutoHideIslands")) {
    flags |= CTask::UNDO_ISLANDS;
  }
  return flags;
}

// Relies on the enumerators from vertex to island group being contiguous. A new kind placed
// between them passes here and, without a case of its own in Select, is refused only there, after
// CTask::Do has run.
bool IsSupportedKind(PRIMTYPES kind) {
  return kind >= PRIMTYPE_VERTEX && kind <= PRIMTYPE_ISLANDGROUP;
}

[[noreturn]] void ThrowUnsupportedKind() {
  NTZR_THROW_CODE_EX("Unsupported primType for select method");
}

// "IDs" of a vertex run as UV vertex ids of UV set 0 of the last imported
// file, turned into mesh vertex ids: every polygon of the set that uses an id
// gives the mesh vertex at the corner where it does.
std::vector<int> TranslateImportedUVIDs(CTessora& lib, const std::vector<int>& ids) {
  // GetUVSet throws when the record has no set; a null pointer and a set without polygons then
  // share one error message.
  CMeshIO& record = lib.GetMeshIO();
  const CMeshIO::CUVSet* first = nullptr;
  try {
    first = &record.GetUVSet(0);
  } catch (const CCodeEx&) {
    // No set at all: handled as an empty one below.
  }
  if (first == nullptr || first->UVPolygons.empty()) {
    throw CEx(
        "Select: \"InterpretIDsUsingOriginalUVWPolys\" needs the UV set of an imported file, and "
        "no file has been imported");
  }
  const CMeshIO::CUVSet& set = *first;
  // All ids are tested before any is translated, so a single bad one refuses the whole run instead
  // of being dropped as out-of-range ids of an edge list are.
  for (const int id : ids) {
    if (!InRange(id, static_cast<std::uint32_t>(set.UVW.size()))) {
      throw CEx(
          "Select: \"IDs\" holds " + std::to_string(id) +
          ", which is no UV vertex of the imported file (\"InterpretIDsUsingOriginalUVWPolys\")");
    }
  }
  std::vector<std::uint32_t> vertIDs;
  NRecordBuild::ImportedUVIDsToVertIDs(ids, record, vertIDs, lib.GetMesh(), 0);
  return std::vector<int>(vertIDs.begin(), vertIDs.end());
}

// Automatic hiding: only the islands holding a selected edge stay visible;
// with no edge selected every island shows.
void AutoHideIslands(CMultiMeshUV& mesh) {
  // Works in two passes, first collecting which islands hold a selected edge, then writing
  // visibility. With islands 0, 1 and 2 and one selected edge in island 1, island 1 is shown and
  // the other two are hidden.
  const std::uint32_t islandsNB = mesh.GetIslandsNB();
  std::vector<bool> holdsSelected(islandsNB, false);
  bool any = false;
  const std::vector<SDoubleSubID>& edgeIslands = mesh.GetEdgeGlobIDToDoubleSubID();
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    if (!mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_SELECTED)) continue;
    // Set before the island lookup, so a selected edge counts even when it has no valid island
    // index.
    any = true;
    const std::int32_t i = IslandOf(edgeIslands, e);
    if (i >= 0 && static_cast<std::uint32_t>(i) < islandsNB) holdsSelected[i] = true;
  }
  for (std::uint32_t i = 0; i < islandsNB; ++i) {
    const bool visible = !any || holdsSelected[i];
    // Taken for writing only when it changes (a write advances its stamps).
    if (static_cast<const CMultiMeshUV&>(mesh).GetIsland(i).HasProperty(
            CSubMesh::PROPERTY_VISIBLE) == visible) {
      continue;
    }
    if (visible) {
      mesh.GetIsland(i).SetProperty(CSubMesh::PROPERTY_VISIBLE);
    } else {
      mesh.GetIsland(i).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
    }
  }
}

bool IsAutoSource(const CTaskSelectParams& params) {
  return FirstEnabledSource(params, params.GetPrimType()) == "Auto";
}

}  // namespace

// The base starts with a plain name and plain flags because the real ones depend on "Params",
// which exists only after Add; both are replaced at the end of the body.
CTaskSelect::CTaskSelect(CRef given) : CTask(UNDO_FLAGS, "Select", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskSelectParams(given ? *given : *empty)), true);
  const CTaskSelectParams& params = GetParams();
  GetStringRefByPath("Name") = TaskName(params);
  SetUndoFlags(UndoFlags(params));
}

// Copies the anchor ids and the taken mark along with the base, so that a clone of a task that has
// run can still put the anchors back.
CTaskSelect::CTaskSelect(const CTaskSelect& other)
    : CTask(other), m_anchorsTaken(other.m_anchorsTaken) {
  m_anchors.SetAnchorID(other.m_anchors.GetAnchorID());
  m_anchors.SetHighlightedID(other.m_anchors.GetHighlightedID());
}

CTaskSelect::~CTaskSelect() = default;

CVal* CTaskSelect::Clone() const { return new CTaskSelect(*this); }

// The cast is to a reference, so a "Params" node of another type throws std::bad_cast rather than
// giving a null pointer.
const CTaskSelectParams& CTaskSelect::GetParams() const {
  return dynamic_cast<const CTaskSelectParams&>(*GetNode(kParams));
}

CTaskSelectParams& CTaskSelect::GetParamsForWrite() {
  return dynamic_cast<CTaskSelectParams&>(*GetNodeForWrite(kParams));
}

// The kind is tested first because the chain of sources depends on it, and only the settings of
// the source that will act get their special check. The id translation comes last, so "IDs" is
// replaced only in parameters that passed every other test.
void CTaskSelect::CheckAndPrepareParams(CTessora& lib, CTaskSelectParams& params) {
  const PRIMTYPES kind = params.GetPrimType();
  if (!IsSupportedKind(kind)) ThrowUnsupportedKind();
  const std::string_view source = FirstEnabledSource(params, kind);
  if (source == "Auto") {
    CheckAutoSeamParams(params);
    if (params.GetWorkingSetPrimType() == PRIMTYPE_POLYGON)
      throw CEx("Polygons type are not allowed for this task");
  }
  if (source == "Network") CheckNetworkParams(params);
  if (source == "ExtremitiesFinder") CheckExtremitiesParams(params);
  NSelectionSources::CheckSourceParams(params, kind, source);
  if (kind == PRIMTYPE_VERTEX && params.IsEnabled("InterpretIDsUsingOriginalUVWPolys")) {
    params.Add("IDs", NewVal(TranslateImportedUVIDs(lib, ReadIDs(params))));
  }
}

void CTaskSelect::Do(CTessora& lib) {
  // Bad input is refused while nothing has changed.
  CheckAndPrepareParams(lib, GetParamsForWrite());
  // Comes after the checks and before any selector, so that the state it captures is the one
  // before the change.
  CTask::Do(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  // A reference to the document's node, handed on to the selectors; the ids must be copied out
  // now, before a selector overwrites them.
  CDataSelect& anchors = dynamic_cast<CDataSelect&>(*mesh.GetNodeForWrite(kDataSelect));
  m_anchors.SetAnchorID(anchors.GetAnchorID());
  m_anchors.SetHighlightedID(anchors.GetHighlightedID());

  // Set only once both ids are copied: RestoreBeforeCapture reads it to avoid writing default ids
  // into the document after a refused run.
  m_anchorsTaken = true;

  CTaskSelectParams& params = GetParamsForWrite();
  // Group selection lives in the value tree, outside the flag capture.
  const bool groups = params.GetPrimType() == PRIMTYPE_ISLANDGROUP;
  // The undo and redo records must bracket Select, one holding the groups before the change and
  // the other those after it.
  if (groups) AddUndoData(lib, "Mesh.RootGroup");
  Select(lib, params, anchors);
  if (groups) AddRedoData(lib, "Mesh.RootGroup");

  CRef result;
  if (params.IsEnabled("ReturnEdgesSel")) {
    result = NewValOfType(TYPE_TABLE);
    result->Add("EdgeSelection", NewVal(GetEdgeSelectionAsPolySides(lib.GetMesh())));
  }
  // A cancelled Auto run still selected the seams it had cut: the user keeps
  // them (undoable) but must know they are not the whole answer.
  if (IsAutoSource(params) && lib.IsCancelled()) {
    // The table may already exist with the edge selection in it; the warning is then added beside
    // that entry.
    if (!result) result = NewValOfType(TYPE_TABLE);
    result->Add("Warning.Msg",
                NewVal("The automatic seams stopped early: only the seams found before the "
                       "cancel are selected."));
    result->Add("Warning.Code", NewVal(0));
  }
  if (result) SetResult(result);
  // Stays last. When something above throws, the capture is still open, and RestoreBeforeCapture
  // closes it.
  EndUndoCapture(lib);
}

void CTaskSelect::Select(CTessora& lib, CTaskSelectParams& params, CDataSelect& anchors) {
  CMultiMeshUV& mesh = lib.GetMesh();
  CProgress& progress = lib.GetState().Progress;
  switch (params.GetPrimType()) {
    case PRIMTYPE_VERTEX:
      SelectVerts(progress, mesh, params, anchors);
      break;
    case PRIMTYPE_EDGE:
      SelectEdges(progress, mesh, params, anchors);
      break;
    case PRIMTYPE_TRIANGLE:
      SelectTris(mesh, params);
      break;
    case PRIMTYPE_POLYGON:
      SelectPolys(mesh, params);
      break;
    case PRIMTYPE_ISLAND:
      SelectIslands(mesh, params);
      break;
    case PRIMTYPE_ISLANDGROUP:
      SelectGroups(mesh, params, anchors);
      break;
    default:
      // Reachable because Select is a public static that can be called without
      // CheckAndPrepareParams.
      ThrowUnsupportedKind();
  }
  // Hiding goes by the selected edges whatever kind was run, so a vertex run keeps visible the
  // islands whose edges are selected at this point. A highlight run leaves visibility alone.
  if (params.IsEnabled("AutoHideIslands") && !params.IsEnabled("Highlight")) {
    AutoHideIslands(mesh);
  }
}

// Uses the pair layout that an edge run reads with "EdgesAsPolyAndPolySideIDs": an edge found at
// position 2 of polygon 5 gives 5, 2. Entries are pushed two at a time, so the length is even.
std::vector<int> CTaskSelect::GetEdgeSelectionAsPolySides(const CMultiMeshUV& mesh) {
  std::vector<int> pairs;
  const auto isReal = [&](std::uint32_t t) {
    return !mesh.GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN);
  };
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (!edge.HasProperty(CEdgeUV::PROPERTY_SELECTED) ||
        edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) {
      continue;
    }
    std::uint32_t side = kNoID;
    if (edge.GetTrisNB() >= 1 && isReal(edge.GetTriID(0))) {
      side = edge.GetTriID(0);
    } else if (edge.GetTrisNB() >= 2 && isReal(edge.GetTriID(1))) {
      side = edge.GetTriID(1);
    }
    // An edge with only fill-in triangles among its first two has no real side and gives no pair.
    if (side == kNoID) continue;
    const std::uint32_t p = mesh.GetTri(side).GetPolyID();
    if (p == kNoID || p >= mesh.GetPolysNB()) continue;
    const std::uint32_t position = mesh.GetPoly(p).FindEdge(e);
    pairs.push_back(static_cast<int>(p));
    pairs.push_back(position == kNoID ? -1 : static_cast<int>(position));
  }
  return pairs;
}

// Must write back the same two ids that Do and the copy constructor carry over; an anchor value
// added to one of these places is needed in all of them.
void CTaskSelect::RestoreAnchors(CTessora& lib) const {
  CDataSelect& anchors = dynamic_cast<CDataSelect&>(*lib.GetMesh().GetNodeForWrite(kDataSelect));
  anchors.SetAnchorID(m_anchors.GetAnchorID());
  anchors.SetHighlightedID(m_anchors.GetHighlightedID());
}

// Needs a task whose Do has copied the anchors, as it does not test m_anchorsTaken.
void CTaskSelect::Undo(CTessora& lib) {
  RestoreAnchors(lib);
  CTask::Undo(lib);
}

// Also has to cope with a run refused before the capture began: there are then no flag records to
// shrink and no anchors to restore.
void CTaskSelect::RestoreBeforeCapture(CTessora& lib) {
  // The capture keeps every flag word until the after capture shrinks it to
  // the changed ones; restoring all of them would strip the highlight of the
  // whole mesh.
  if (GetFlagRecords() != nullptr) EndUndoCapture(lib);
  CTask::RestoreBeforeCapture(lib);
  if (m_anchorsTaken) RestoreAnchors(lib);
}

}  // namespace NTZR
