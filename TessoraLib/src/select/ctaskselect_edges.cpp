// The edge selector of the select task: the fullest of the six, with walks,
// paths, picking and the anchors that later edge selections start from.
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cdatasym.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/cvertexuv.h"
#include "select/ctaskselect.h"
#include "select/selectionsources.h"
#include "select/selectorsupport.h"
#include "value/cex.h"

namespace NTZR {

namespace {

using namespace NSelectorSupport;

constexpr std::uint32_t kSelected = CEdgeUV::PROPERTY_SELECTED;
constexpr std::uint32_t kHighlighted = CEdgeUV::PROPERTY_HIGHLIGHTED;

// The edges holding each mark before the selector changes anything.
struct SEdgeSnapshot {
  // Emptied by a reset, so later steps read it as the old selection that survived, not as the one
  // found at the start.
  std::vector<std::uint32_t> Selected;
  // Serves as the candidates of the "Highlighted" source and as the list of old highlights to
  // remove.
  std::vector<std::uint32_t> Highlighted;
  std::vector<std::uint32_t> SelectMark;
  std::vector<std::uint32_t> SymSelected;
};

// One pass in ascending id order, so each list is sorted and free of duplicates; an edge with
// several marks enters several lists.
SEdgeSnapshot TakeSnapshot(const CMultiMeshUV& mesh) {
  SEdgeSnapshot snapshot;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const std::uint32_t flags = mesh.GetEdge(e).GetProperties();
    if ((flags & kSelected) != 0) snapshot.Selected.push_back(e);
    if ((flags & kHighlighted) != 0) snapshot.Highlighted.push_back(e);
    if ((flags & CEdgeUV::PROPERTY_SELECT_MARK) != 0) snapshot.SelectMark.push_back(e);
    if ((flags & CEdgeUV::PROPERTY_SYM_SELECTED) != 0) snapshot.SymSelected.push_back(e);
  }
  return snapshot;
}

// "IDs", read as (polygon, side) pairs with "EdgesAsPolyAndPolySideIDs":
// pairs naming no polygon or side are dropped, as is a trailing odd entry.
std::vector<int> ReadEdgeIDs(const CMultiMeshUV& mesh, const CVal& params) {
  const std::vector<int> given = ReadIDs(params);
  // Plain ids are returned untested, which is why the sources check the range of each id again.
  if (!params.IsEnabled("EdgesAsPolyAndPolySideIDs")) return given;
  std::vector<int> ids;
  // Testing k + 1 against the size drops an odd last entry and also copes with an empty list,
  // where size minus one would wrap around. Given 4, 1, 7, the pair (4, 1) becomes side 1 of
  // polygon 4 and the 7 is ignored.
  for (std::size_t k = 0; k + 1 < given.size(); k += 2) {
    const int p = given[k];
    const int side = given[k + 1];
    if (!InRange(p, mesh.GetPolysNB())) continue;
    const CPolyUV& poly = mesh.GetPoly(static_cast<std::uint32_t>(p));
    if (!InRange(side, poly.GetEdgesNB())) continue;
    ids.push_back(static_cast<int>(poly.GetEdgeID(static_cast<std::uint32_t>(side))));
  }
  return ids;
}

// The number of selected edges meeting at v.
std::uint32_t CountSelectedEdges(const CVertexUV& v) {
  std::uint32_t count = 0;
  for (std::uint32_t k = 0; k < v.GetEdgesNB(); ++k) {
    if (v.GetEdge(k).HasProperty(kSelected)) ++count;
  }
  return count;
}

// Adds one edge beyond each loose end. In a chain of edges 10, 11, 12 with only 11 selected, both
// ends count 1 and the candidates are 10 and 12; with 11 and 12 selected, their shared vertex
// counts 2 and gives nothing. No flag changes here, so the selection grows by one step per run.
void AppendGrow(const CMultiMeshUV& mesh, std::vector<std::uint32_t>& candidates) {
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (!edge.HasProperty(kSelected)) continue;
    for (std::uint32_t end = 0; end < 2; ++end) {
      const CVertexUV& v = edge.GetVert(end);
      if (v.GetEdgesNB() == 0 || CountSelectedEdges(v) != 1) continue;
      // Without an opposite edge at this vertex the chain cannot go on, and this end adds nothing.
      const std::uint32_t next = v.GetOppositeEdgeID(e);
      if (next != kNoID) candidates.push_back(next);
    }
  }
}

// Names the end edges of the selected chains: of 10, 11, 12 all selected it gives 10 and 12. A
// lone selected edge is loose at both ends but is added once. The flags stay as they are, so the
// selection shrinks only when the mode deselects these candidates.
void AppendUnGrow(const CMultiMeshUV& mesh, std::vector<std::uint32_t>& candidates) {
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (!edge.HasProperty(kSelected)) continue;
    if (CountSelectedEdges(edge.GetVert(0)) == 1 || CountSelectedEdges(edge.GetVert(1)) == 1) {
      candidates.push_back(e);
    }
  }
}

}  // namespace

// Flags are changed in place while candidates are gathered and applied, so each step depends on
// the ones before it: the snapshot must precede the reset, the filters must precede the mode, and
// the mirror marks need the selection as it was before the mode acted.
void CTaskSelect::SelectEdges(CProgress& progress, CMultiMeshUV& mesh, CTaskSelectParams& params,
                              CDataSelect& anchors) {
  const std::uint32_t edgesNB = mesh.GetEdgesNB();
  const EMode mode = ReadMode(params);
  const bool highlight = params.IsEnabled("Highlight");
  const bool keepHighlighted = params.IsEnabled("KeepHighlighted");
  const bool highlighted = params.IsEnabled("Highlighted");

  // 1. Snapshot, 2. ids.
  SEdgeSnapshot snapshot = TakeSnapshot(mesh);
  const std::vector<int> ids = ReadEdgeIDs(mesh, params);

  // 3. Reset.
  const bool resetIfUnselected =
      params.IsEnabled("ResetBeforeIfUnselected") && !ids.empty() && InRange(ids[0], edgesNB) &&
      !mesh.GetEdge(static_cast<std::uint32_t>(ids[0])).HasProperty(kSelected);
  // The conditional reset looks at the first id alone: if edge 8 comes first and is not selected,
  // the old selection goes; if it is selected, the selection stays.
  if (params.IsEnabled("ResetBefore") || resetIfUnselected) {
    for (const std::uint32_t e : snapshot.Selected) mesh.GetEdge(e).ClearProperty(kSelected);
    // Without this the seeds below and the mirror marks in step 12 would still count edges that
    // are no longer selected. "Grow" and "UnGrow" read the live flags and so find nothing after a
    // reset either.
    snapshot.Selected.clear();
  }

  // 4. A path without a start starts from the last picked edge.
  if (params.IsEnabled("ShortestPath") && !params.Exists("ShortestPath.StartID")) {
    // The anchor is -1 when the last edge run that set it had no usable id. The value goes into
    // the parameters because AppendShortestPath is given its start through them.
    const std::int32_t start = highlighted ? anchors.GetHighlightedID() : anchors.GetAnchorID();
    params.Add("ShortestPath.StartID", NewVal(static_cast<int>(start)));
  }

  // 5. Candidates.
  std::vector<std::uint32_t> candidates;
  // An empty source leaves the candidates empty, yet the run goes on: the reset, the removal of
  // old highlights and the anchors still take effect.
  const std::string_view source = FirstEnabledSource(params, PRIMTYPE_EDGE);
  // Called after the reset, so with "Selected" it returns only what the reset left. 64-bit values
  // hold both the unsigned ids of the snapshot and negative given ids, which the range test in
  // each caller then drops.
  const auto seeds = [&]() {
    std::vector<std::int64_t> out;
    if (params.IsEnabled("Selected")) {
      out.assign(snapshot.Selected.begin(), snapshot.Selected.end());
    } else {
      out.assign(ids.begin(), ids.end());
    }
    return out;
  };
  if (source == "All") {
    for (std::uint32_t e = 0; e < edgesNB; ++e) candidates.push_back(e);
  } else if (source == "List") {
    for (const int id : ids) {
      if (InRange(id, edgesNB)) candidates.push_back(static_cast<std::uint32_t>(id));
    }
  } else if (source == "Loop") {
    for (const std::int64_t seed : seeds()) {
      if (!InRange(seed, edgesNB)) continue;
      NSelectionSources::AppendEdgeLoop(mesh, params, static_cast<std::uint32_t>(seed), candidates);
    }
  } else if (source == "ShortestPath") {
    NSelectionSources::AppendShortestPath(mesh, params, candidates);
  } else if (source == "Highlighted") {
    for (const std::uint32_t e : snapshot.Highlighted) {
      // Taking a highlighted edge uses up its highlight even with "KeepHighlighted", which governs
      // only the removal in step 9.
      mesh.GetEdge(e).ClearProperty(kHighlighted);
      candidates.push_back(e);
    }
  } else if (source == "Arc") {
    for (const int id : ids) {
      if (!InRange(id, edgesNB)) continue;
      NSelectionSources::AppendEdgeArc(mesh, params, static_cast<std::uint32_t>(id), candidates);
    }
  } else if (source == "Parallel") {
    for (const std::int64_t seed : seeds()) {
      if (!InRange(seed, edgesNB)) continue;
      NSelectionSources::AppendEdgeRing(mesh, static_cast<std::uint32_t>(seed), candidates);
    }
  } else if (source == kPickingSource) {
    NSelectionSources::AppendPicked(mesh, params, PRIMTYPE_EDGE, candidates);
  } else if (source == "Border") {
    for (std::uint32_t e = 0; e < edgesNB; ++e) {
      if (mesh.GetEdge(e).IsFrontier()) candidates.push_back(e);
    }
  } else if (source == "PolyGroups") {
    ForEachPolyGroupBorderEdge(mesh, params.GetStringsByPath("PolyGroups"),
                               [&](std::uint32_t e) { candidates.push_back(e); });
  } else if (source == "SmoothingGroups" || source == "Materials" || source == "Objects") {
    ForEachAttributeBorderEdge(mesh, ReadAttributeSource(mesh, params, source),
                               [&](std::uint32_t e) { candidates.push_back(e); });
  } else if (source == "Grow") {
    AppendGrow(mesh, candidates);
  } else if (source == "UnGrow") {
    AppendUnGrow(mesh, candidates);
  } else if (source == "Network") {
    const CRef workingSet = GetWorkingSubMeshes(mesh, params.GetWorkingSetPrimType());
    // SelectNetwork and SelectAutoSeams return whole lists, so they may replace the candidates,
    // still empty at this point.
    candidates = SelectNetwork(*workingSet, progress, mesh, params);
  } else if (source == "Auto") {
    candidates = SelectAutoSeams(progress, mesh, params);
  } else if (!source.empty()) {
    // Refuses a source that is enabled but has no branch here. The reset may already have cleared
    // flags by then, so the caller has to roll the run back.
    NSelectionSources::RefuseUnavailableSource(source);
  }

  // 6. Island filters, 7. never a polygon diagonal.
  FilterByIsland(mesh, params, mesh.GetEdgeGlobIDToDoubleSubID(), candidates);
  // "All" takes in diagonals too. Removing them once, after every source, gives the selection, the
  // highlight and the mirror marks the same clean-cut list.
  std::erase_if(candidates, [&](std::uint32_t e) {
    return mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR);
  });

  // 8. Mode, 9. highlight.
  for (const std::uint32_t e : candidates) ApplyMode(mode, mesh.GetEdge(e), kSelected);
  // Old highlights go before new ones are set; in the other order an edge that is in both lists
  // would lose its highlight.
  if (!keepHighlighted) {
    for (const std::uint32_t e : snapshot.Highlighted) mesh.GetEdge(e).ClearProperty(kHighlighted);
  }
  if (highlight) {
    for (const std::uint32_t e : candidates) mesh.GetEdge(e).SetProperty(kHighlighted);
  }

  // 10. The other side of a cut shows that this side is selected.
  for (std::uint32_t e = 0; e < edgesNB; ++e) {
    // Each edge writes the mark of its sister, not its own. With 4 and 9 as sisters and only 4
    // selected, the pass over 4 marks 9 and the pass over 9 clears the mark of 4. Only selection
    // flags are read and only sister marks written, so the order of the edges does not matter.
    CEdgeUV& edge = mesh.GetEdge(e);
    const std::uint32_t sister = edge.GetSisterEdgeID();
    if (sister == kNoID || sister >= edgesNB) {
      // An edge without a valid sister gets no write from another side, so a leftover mark is
      // removed here.
      edge.ClearProperty(CEdgeUV::PROPERTY_SISTER_SELECTED);
    } else if (edge.HasProperty(kSelected)) {
      mesh.GetEdge(sister).SetProperty(CEdgeUV::PROPERTY_SISTER_SELECTED);
    } else {
      mesh.GetEdge(sister).ClearProperty(CEdgeUV::PROPERTY_SISTER_SELECTED);
    }
  }

  // 11. Second highlight mark.
  if (!keepHighlighted) {
    for (const std::uint32_t e : snapshot.SelectMark) {
      mesh.GetEdge(e).ClearProperty(CEdgeUV::PROPERTY_SELECT_MARK);
    }
  }

  // 12. Mirror marks: those of the old selection, then the candidates'.
  for (const std::uint32_t e : snapshot.SymSelected) {
    mesh.GetEdge(e).ClearProperty(CEdgeUV::PROPERTY_SYM_SELECTED);
  }
  const CDataSym& dataSym = dynamic_cast<const CDataSym&>(*mesh.Get("DataSym"));
  const std::vector<int>& symMap = dataSym.GetSymMap();
  // With an empty map the old mirror marks have been cleared and no new ones are set.
  if (!symMap.empty()) {
    // The surviving old selection is marked first, to give the mode its starting state. If edge 3
    // with mirror 8 was selected and is now deselected, this loop marks 8 and the next one clears
    // it; swapped, 8 would stay marked.
    for (const std::uint32_t e : snapshot.Selected) {
      const std::uint32_t mirror = dataSym.GetSymEdgeID(symMap, e);
      if (mirror != kNoID) mesh.GetEdge(mirror).SetProperty(CEdgeUV::PROPERTY_SYM_SELECTED);
    }
    for (const std::uint32_t e : candidates) {
      const std::uint32_t mirror = dataSym.GetSymEdgeID(symMap, e);
      if (mirror != kNoID) ApplyMode(mode, mesh.GetEdge(mirror), CEdgeUV::PROPERTY_SYM_SELECTED);
    }
  }

  // 13. Anchors.
  std::int32_t anchor = -1;
  const std::int32_t endID = params.GetShortestPathEndID();
  // The end of a path wins over the first id, so that the next path can continue where this one
  // stopped. With neither in range the anchor becomes -1, replacing the earlier one.
  if (params.Exists("ShortestPath.EndID") && InRange(endID, edgesNB)) {
    anchor = endID;
  } else if (!ids.empty() && InRange(ids[0], edgesNB)) {
    anchor = ids[0];
  }
  // A highlight run touches only the highlighted id, so previewing a path does not move the anchor
  // that selections start from.
  if (highlight) {
    anchors.SetHighlightedID(anchor);
  } else {
    anchors.SetAnchorID(anchor);
  }
  if (highlighted) {
    // Replaces what was just stored: with highlighted id 12 and no ids given, the anchor is first
    // set to -1 and then to 12.
    anchors.SetAnchorID(anchors.GetHighlightedID());
    // The id may be -1. A valid one gets its highlight back, since taking the highlighted edges as
    // candidates or step 9 may have removed it.
    if (InRange(anchors.GetHighlightedID(), edgesNB)) {
      mesh.GetEdge(static_cast<std::uint32_t>(anchors.GetHighlightedID()))
          .SetProperty(kHighlighted);
    }
  }
}

}  // namespace NTZR
