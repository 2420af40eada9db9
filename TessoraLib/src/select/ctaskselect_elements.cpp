// The vertex, triangle, polygon, island and island-group selectors of the
// select task: the edge selector's frame (reset, one source, island filters,
// mode, highlight, marks) with the sources and flags of each kind.
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cdatasym.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "select/ctaskselect.h"
#include "select/selectionsources.h"
#include "select/selectorsupport.h"
#include "value/cex.h"

namespace NTZR {

namespace {

using namespace NSelectorSupport;

// Vertices keep a plain flag word: the per-mask operations of the other
// records, for ApplyMode.
class CVertexFlags {
 public:
  // The wrapper keeps a reference and no copy of the flags, so even a temporary such as
  // CVertexFlags(mesh.GetVert(v)) changes the vertex itself. It must not outlive that vertex.
  explicit CVertexFlags(CVertexUV& vertex) : m_vertex(vertex) {}
  // Every bit of mask has to be set: a flag word of 0x1 asked for 0x3 gives 0x1, which differs
  // from 0x3, so the answer is false.
  bool HasProperty(std::uint32_t mask) const { return (m_vertex.GetProperties() & mask) == mask; }
  void SetProperty(std::uint32_t mask) { m_vertex.SetProperties(m_vertex.GetProperties() | mask); }
  void ClearProperty(std::uint32_t mask) {
    m_vertex.SetProperties(m_vertex.GetProperties() & ~mask);
  }

 private:
  CVertexUV& m_vertex;
};

// Islands have no toggle of their own.
class CIslandFlags {
 public:
  // Forwards to the island's own flag calls, so that ApplyMode meets the same three operations
  // here as on CVertexFlags.
  explicit CIslandFlags(CSubMesh& island) : m_island(island) {}
  void SetProperty(std::uint32_t mask) { m_island.SetProperty(mask); }
  void ClearProperty(std::uint32_t mask) { m_island.ClearProperty(mask); }
  bool HasProperty(std::uint32_t mask) const { return m_island.HasProperty(mask); }

 private:
  CSubMesh& m_island;
};

// The cast is to a reference, so a "DataSym" node of another type raises std::bad_cast instead of
// yielding a null pointer.
const CDataSym& DataSymOf(const CMultiMeshUV& mesh) {
  return dynamic_cast<const CDataSym&>(*mesh.Get("DataSym"));
}

// The reset of the vertex, triangle, polygon and island kinds: with
// "ResetBefore", or with "ResetBeforeIfUnselected" when the first id names an
// element that is not selected.
bool WantsReset(const CVal& params, const std::vector<int>& ids, std::uint32_t count,
                const std::function<bool(std::uint32_t)>& isSelected) {
  if (params.IsEnabled("ResetBefore")) return true;
  // Only the first id decides. With ids {7, 3} and ten elements, a selected 7 means no reset,
  // whatever the state of 3. An empty list never resets on this path, and the range test has to
  // precede isSelected, which indexes the mesh with the id.
  return params.IsEnabled("ResetBeforeIfUnselected") && !ids.empty() && InRange(ids[0], count) &&
         !isSelected(static_cast<std::uint32_t>(ids[0]));
}

// Ids outside the mesh are dropped without an error, while order and repeats are kept: {2, 99, 2}
// with a count of 10 appends 2 and 2.
void AppendListed(const std::vector<int>& ids, std::uint32_t count,
                  std::vector<std::uint32_t>& candidates) {
  for (const int id : ids) {
    if (InRange(id, count)) candidates.push_back(static_cast<std::uint32_t>(id));
  }
}

void AppendAll(std::uint32_t count, std::vector<std::uint32_t>& candidates) {
  for (std::uint32_t i = 0; i < count; ++i) candidates.push_back(i);
}

}  // namespace

// ---- Vertices ------------------------------------------------------------------------

void CTaskSelect::SelectVerts(CProgress& progress, CMultiMeshUV& mesh, CTaskSelectParams& params,
                              CDataSelect& anchors) {
  (void)anchors;
  constexpr std::uint32_t kSelected = CVertexUV::PROPERTY_SELECTED;
  constexpr std::uint32_t kHighlighted = CVertexUV::PROPERTY_HIGHLIGHTED;
  const std::uint32_t vertsNB = mesh.GetVertsNB();
  const std::vector<int> ids = ReadIDs(params);
  // Reads the flags as they stand at the time of the call: before the reset in WantsReset, after
  // it in Grow and UnGrow, and after the mode in the mirror pass at the end.
  const auto isSelected = [&](std::uint32_t v) {
    return (mesh.GetVert(v).GetProperties() & kSelected) != 0;
  };
  // The reset comes before the source is read, so sources that start from the selection see the
  // cleared flags: Grow after a reset finds no selected vertex and adds nothing. Highlights are
  // not touched here, so the "Highlighted" source still works after a reset.
  if (WantsReset(params, ids, vertsNB, isSelected)) {
    for (std::uint32_t v = 0; v < vertsNB; ++v)
      CVertexFlags(mesh.GetVert(v)).ClearProperty(kSelected);
  }

  std::vector<std::uint32_t> candidates;
  // Turns border edges into vertices. Edges that meet share an end, so edges 1-2 and 2-3 append 1,
  // 2, 2, 3.
  const auto appendEnds = [&](std::uint32_t e) {
    candidates.push_back(mesh.GetEdge(e).GetVertID(0));
    candidates.push_back(mesh.GetEdge(e).GetVertID(1));
  };
  // One source is served per call, by the single branch that matches its name. The branches fill
  // candidates with document vertex ids and leave the selected flag alone; the mode further down
  // is what changes it.
  const std::string_view source = FirstEnabledSource(params, PRIMTYPE_VERTEX);
  if (source == "All") {
    AppendAll(vertsNB, candidates);
  } else if (source == "List") {
    AppendListed(ids, vertsNB, candidates);
  } else if (source == "ShortestPath") {
    NSelectionSources::AppendShortestPath(mesh, params, candidates);
  } else if (source == "Highlighted") {
    for (std::uint32_t v = 0; v < vertsNB; ++v) {
      CVertexFlags flags(mesh.GetVert(v));
      if (!flags.HasProperty(kHighlighted)) continue;
      // Collecting a highlighted vertex also uses up its highlight. "KeepHighlighted" therefore
      // does not preserve it; it comes back only if "Highlight" is enabled and the vertex passes
      // the island filter.
      flags.ClearProperty(kHighlighted);
      candidates.push_back(v);
    }
  } else if (source == kPickingSource) {
    NSelectionSources::AppendPicked(mesh, params, PRIMTYPE_VERTEX, candidates);
  } else if (source == "Grow") {
    // Takes each selected vertex and the far end of each of its edges. Because nothing is marked
    // during the loop, the growth stops at one ring: on a chain 1-2-3 with only 1 selected, the
    // list is 1 and 2, not 3.
    for (std::uint32_t v = 0; v < vertsNB; ++v) {
      if (!isSelected(v)) continue;
      candidates.push_back(v);
      const CVertexUV& vertex = mesh.GetVert(v);
      for (std::uint32_t k = 0; k < vertex.GetEdgesNB(); ++k) {
        candidates.push_back(vertex.GetEdge(k).GetOtherVert(v).GetID());
      }
    }
  } else if (source == "UnGrow") {
    // Collects the rim of the selection, meaning selected vertices with at least one unselected
    // neighbour. These are already selected, so the selection shrinks only under a mode that
    // clears them.
    for (std::uint32_t v = 0; v < vertsNB; ++v) {
      if (!isSelected(v)) continue;
      const CVertexUV& vertex = mesh.GetVert(v);
      for (std::uint32_t k = 0; k < vertex.GetEdgesNB(); ++k) {
        if (!isSelected(vertex.GetEdge(k).GetOtherVert(v).GetID())) {
          candidates.push_back(v);
          // One unselected neighbour is enough; leaving the loop here keeps the vertex from being
          // listed once per such neighbour.
          break;
        }
      }
    }
  } else if (source == "PolyGroups") {
    // The borders of the named groups, as the edge selector takes them (not
    // every smoothing-group border, whatever the names).
    ForEachPolyGroupBorderEdge(mesh, params.GetStringsByPath("PolyGroups"), appendEnds);
  } else if (source == "SmoothingGroups" || source == "Materials" || source == "Objects") {
    ForEachAttributeBorderEdge(mesh, ReadAttributeSource(mesh, params, source), appendEnds);
  } else if (source == "Border") {
    for (std::uint32_t v = 0; v < vertsNB; ++v) {
      if (!mesh.GetVert(v).IsInterior()) candidates.push_back(v);
    }
  } else if (source == "ExtremitiesFinder") {
    // The working set is built from the flags left by the reset above. The local reference keeps
    // its table alive while FindExtremities works on it.
    const CRef workingSet = GetWorkingSubMeshes(mesh, params.GetWorkingSetPrimType());
    candidates = FindExtremities(*workingSet, progress, mesh, params);
  } else if (!source.empty()) {
    // A named source without a branch above ends here. An empty name means that no source is
    // enabled, which is accepted: the list stays empty, and the steps below still clear highlights
    // and rebuild the symmetry marks.
    NSelectionSources::RefuseUnavailableSource(source);
  }

  // Filtering comes before both the mode and the highlight, so the two act on the same vertices.
  // The map passed must be the one indexed by the kind of id in candidates, here vertices.
  FilterByIsland(mesh, params, mesh.GetVertGlobIDToDoubleSubID(), candidates);
  const EMode mode = ReadMode(params);
  for (const std::uint32_t v : candidates) {
    CVertexFlags flags(mesh.GetVert(v));
    ApplyMode(mode, flags, kSelected);
  }
  // Old highlights go before the new ones are set. In the reverse order this loop would wipe the
  // highlight that "Highlight" gives the candidates.
  if (!params.IsEnabled("KeepHighlighted")) {
    for (std::uint32_t v = 0; v < vertsNB; ++v) {
      CVertexFlags(mesh.GetVert(v)).ClearProperty(kHighlighted);
    }
  }
  if (params.IsEnabled("Highlight")) {
    for (const std::uint32_t v : candidates)
      CVertexFlags(mesh.GetVert(v)).SetProperty(kHighlighted);
  }

  // The symmetry marks are rebuilt from nothing on each call. Clearing them before the test for an
  // empty map ensures that marks from an earlier selection do not stay behind when there is no
  // symmetry map.
  for (std::uint32_t v = 0; v < vertsNB; ++v) {
    CVertexFlags(mesh.GetVert(v)).ClearProperty(CVertexUV::PROPERTY_SYM_SELECTED);
  }
  const std::vector<int>& symMap = DataSymOf(mesh).GetSymMap();
  if (symMap.empty()) return;
  // Goes over the whole final selection, not just the candidates, because vertices selected by
  // earlier calls need their mirror marked too.
  for (std::uint32_t v = 0; v < vertsNB; ++v) {
    if (!isSelected(v)) continue;
    const std::uint32_t mirror = CDataSym::GetSymVertID(symMap, v);
    // A vertex can have no mirror, reported as kNoID, and the bound keeps an id past the end of
    // the mesh from being used as an index.
    if (mirror != kNoID && mirror < vertsNB) {
      CVertexFlags(mesh.GetVert(mirror)).SetProperty(CVertexUV::PROPERTY_SYM_SELECTED);
    }
  }
}

// ---- Triangles and polygons ----------------------------------------------------------

namespace {

// The candidates of the triangle (kind Triangle) and polygon (Polygon)
// chains, as triangle or polygon ids.
std::vector<std::uint32_t> FaceCandidates(CMultiMeshUV& mesh, CTaskSelectParams& params,
                                          PRIMTYPES kind, const std::vector<int>& ids) {
  const bool tris = kind == PRIMTYPE_TRIANGLE;
  const std::uint32_t count = tris ? mesh.GetTrisNB() : mesh.GetPolysNB();
  std::vector<std::uint32_t> candidates;
  // Grow and UnGrow are answered in triangles by the mesh, so for polygons each triangle is
  // replaced by its owner. A polygon with two triangles in the result is appended twice.
  const auto appendTriQuery = [&](const std::vector<std::uint32_t>& found) {
    for (const std::uint32_t t : found) {
      candidates.push_back(tris ? t : mesh.GetTri(t).GetPolyID());
    }
  };
  // The opposite conversion: for triangles, a matching polygon is replaced by its own triangles.
  // Slots holding kNoID are unused and are skipped, so a polygon with two valid slots adds two
  // ids.
  const auto appendPoly = [&](std::uint32_t p) {
    if (!tris) {
      candidates.push_back(p);
      return;
    }
    const CMVector<4, std::uint32_t> polyTris = mesh.GetPoly(p).GetTriIDs();
    for (std::uint32_t k = 0; k < polyTris.size(); ++k) {
      if (polyTris[k] != kNoID) candidates.push_back(polyTris[k]);
    }
  };
  const std::string_view source = FirstEnabledSource(params, kind);
  if (source == "All") {
    AppendAll(count, candidates);
  } else if (source == "List") {
    AppendListed(ids, count, candidates);
  } else if (source == "Grow") {
    std::vector<std::uint32_t> found;
    // Relies on the selected flags already held by the mesh, so a reset made by the caller
    // beforehand decides what there is to grow from.
    mesh.GetSelectionGrowTris(found);
    appendTriQuery(found);
  } else if (source == "UnGrow") {
    std::vector<std::uint32_t> found;
    mesh.GetSelectionBorderTris(found);
    appendTriQuery(found);
  } else if (source == "Highlighted") {
    if (!tris) throw CEx("Selection Highlight unimplemented for polygons");
    for (std::uint32_t t = 0; t < count; ++t) {
      CTriUV& tri = mesh.GetTri(t);
      if (!tri.HasProperty(CTriUV::PROPERTY_HIGHLIGHTED)) continue;
      // As with vertices, being collected consumes the highlight, whether or not "KeepHighlighted"
      // is enabled.
      tri.ClearProperty(CTriUV::PROPERTY_HIGHLIGHTED);
      candidates.push_back(t);
    }
  } else if (source == "PolyGroups") {
    ForEachPolyGroupPoly(mesh, params.GetStringsByPath("PolyGroups"), appendPoly);
  } else if (source == "SmoothingGroups" || source == "Materials" || source == "Objects") {
    const SPolyValueSource values = ReadAttributeSource(mesh, params, source);
    if (tris) {
      for (std::uint32_t t = 0; t < count; ++t) {
        const std::uint32_t p = mesh.GetTri(t).GetPolyID();
        // The value table may be shorter than the polygon list; a triangle whose polygon has no
        // entry matches nothing.
        if (p >= values.PerPoly.size()) continue;
        for (const int wanted : values.Wanted) {
          if (wanted == values.PerPoly[p]) candidates.push_back(t);
        }
      }
    } else if (source != "SmoothingGroups" || values.PerPoly.size() == mesh.GetPolysNB()) {
      // Smoothing groups only count when every polygon has one.
      ForEachMatchingPoly(mesh, values, appendPoly);
    }
  } else if (source == kPickingSource) {
    NSelectionSources::AppendPicked(mesh, params, kind, candidates);
  }
  // This is an addition to the chain above and not one of its branches. It runs whichever source
  // was used, even none, and receives the list gathered so far.
  if (params.IsEnabled("PolyArea")) {
    NSelectionSources::AppendPolyAreaGrowth(mesh, params, kind, candidates);
  }
  return candidates;
}

}  // namespace

void CTaskSelect::SelectTris(CMultiMeshUV& mesh, CTaskSelectParams& params) {
  constexpr std::uint32_t kSelected = CTriUV::PROPERTY_SELECTED;
  constexpr std::uint32_t kHighlighted = CTriUV::PROPERTY_HIGHLIGHTED;
  const std::uint32_t trisNB = mesh.GetTrisNB();
  const std::vector<int> ids = ReadIDs(params);
  // The ids are triangle ids here, so "ResetBeforeIfUnselected" looks at the one triangle named
  // first, not at its whole polygon.
  if (WantsReset(params, ids, trisNB,
                 [&](std::uint32_t t) { return mesh.GetTri(t).HasProperty(kSelected); })) {
    for (std::uint32_t t = 0; t < trisNB; ++t) mesh.GetTri(t).ClearProperty(kSelected);
  }

  std::vector<std::uint32_t> candidates = FaceCandidates(mesh, params, PRIMTYPE_TRIANGLE, ids);
  // A triangle stands for its polygon.
  mesh.ExpandTrisToPolys(candidates);
  // Runs after the expansion, so triangles added for the sake of their polygon are filtered as
  // well, and the mode and the highlight see the same final list.
  FilterByIsland(mesh, params, mesh.GetTriGlobIDToDoubleSubID(), candidates);
  const EMode mode = ReadMode(params);
  for (const std::uint32_t t : candidates) ApplyMode(mode, mesh.GetTri(t), kSelected);
  if (!params.IsEnabled("KeepHighlighted")) {
    for (std::uint32_t t = 0; t < trisNB; ++t) mesh.GetTri(t).ClearProperty(kHighlighted);
  }
  if (params.IsEnabled("Highlight")) {
    for (const std::uint32_t t : candidates) mesh.GetTri(t).SetProperty(kHighlighted);
  }

  for (std::uint32_t t = 0; t < trisNB; ++t) {
    mesh.GetTri(t).ClearProperty(CTriUV::PROPERTY_SYM_SELECTED);
  }
  const CDataSym& dataSym = DataSymOf(mesh);
  const std::vector<int>& symMap = dataSym.GetSymMap();
  if (symMap.empty()) return;
  for (std::uint32_t t = 0; t < trisNB; ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    // A selected triangle that already carries the mark is passed over. If 5 and 9 mirror each
    // other and both are selected, 5 marks 9, then 9 is skipped and 5 stays unmarked. SelectVerts
    // has no such test and marks both.
    if (!tri.HasProperty(kSelected) || tri.HasProperty(CTriUV::PROPERTY_SYM_SELECTED)) continue;
    const std::uint32_t mirror = dataSym.GetSymTriID(symMap, t);
    if (mirror != kNoID && mirror < trisNB) {
      mesh.GetTri(mirror).SetProperty(CTriUV::PROPERTY_SYM_SELECTED);
    }
  }
}

// Follows the same order as the triangle selector up to the mode, but has no step for highlights
// or symmetry marks.
void CTaskSelect::SelectPolys(CMultiMeshUV& mesh, CTaskSelectParams& params) {
  constexpr std::uint32_t kSelected = CPolyUV::PROPERTY_SELECTED;
  const std::uint32_t polysNB = mesh.GetPolysNB();
  const std::vector<int> ids = ReadIDs(params);
  if (WantsReset(params, ids, polysNB,
                 [&](std::uint32_t p) { return mesh.GetPoly(p).HasProperty(kSelected); })) {
    for (std::uint32_t p = 0; p < polysNB; ++p) mesh.GetPoly(p).ClearProperty(kSelected);
  }

  std::vector<std::uint32_t> candidates = FaceCandidates(mesh, params, PRIMTYPE_POLYGON, ids);
  FilterByIsland(mesh, params, mesh.GetPolyGlobIDToDoubleSubID(), candidates);
  const EMode mode = ReadMode(params);
  for (const std::uint32_t p : candidates) {
    CPolyUV& poly = mesh.GetPoly(p);
    // Select always sets the flag, and Mirror sets it only on an unselected polygon. A selected
    // polygon under Mirror gives false here and is cleared below, which makes the toggle.
    const bool select =
        mode == EMode::Select || (mode == EMode::Mirror && !poly.HasProperty(kSelected));
    // Has to be tested before the branch: under None, select is false, and the polygon would
    // otherwise be cleared.
    if (mode == EMode::None) continue;
    if (select) {
      poly.SetProperty(kSelected);
    } else {
      poly.ClearProperty(kSelected);
    }
  }
}

// ---- Islands -------------------------------------------------------------------------

void CTaskSelect::SelectIslands(CMultiMeshUV& mesh, CTaskSelectParams& params) {
  const std::uint32_t islandsNB = mesh.GetIslandsNB();
  const std::vector<int> ids = ReadIDs(params);
  const auto island = [&](std::uint32_t i) -> CSubMesh& { return mesh.GetIsland(i); };
  // Islands are taken for writing only when a flag of theirs changes: a
  // write advances their stamps, which their derived values follow.
  const auto has = [&](std::uint32_t i, std::uint32_t flag) {
    // The cast to const picks the read-only GetIsland, so that asking for a flag does not count as
    // a write.
    return static_cast<const CMultiMeshUV&>(mesh).GetIsland(i).HasProperty(flag);
  };
  if (WantsReset(params, ids, islandsNB,
                 [&](std::uint32_t i) { return has(i, CSubMesh::PROPERTY_SELECTED); })) {
    for (std::uint32_t i = 0; i < islandsNB; ++i) {
      if (has(i, CSubMesh::PROPERTY_SELECTED)) island(i).ClearProperty(CSubMesh::PROPERTY_SELECTED);
    }
  }

  std::vector<std::uint32_t> candidates;
  const std::vector<SDoubleSubID>& polyIslands = mesh.GetPolyGlobIDToDoubleSubID();
  const auto appendIslandOfPoly = [&](std::uint32_t p) {
    // A negative result means that the polygon belongs to no island, and nothing is appended for
    // it.
    const std::int32_t i = IslandOf(polyIslands, p);
    if (i >= 0) candidates.push_back(static_cast<std::uint32_t>(i));
  };
  const std::string_view source = FirstEnabledSource(params, PRIMTYPE_ISLAND);
  if (source == "All") {
    AppendAll(islandsNB, candidates);
  } else if (source == "List") {
    AppendListed(ids, islandsNB, candidates);
  } else if (source == "PolyGroups") {
    ForEachPolyGroupPoly(mesh, params.GetStringsByPath("PolyGroups"), appendIslandOfPoly);
  } else if (source == "SmoothingGroups" || source == "Materials" || source == "Objects") {
    ForEachMatchingPoly(mesh, ReadAttributeSource(mesh, params, source), appendIslandOfPoly);
  } else if (source == kPickingSource) {
    NSelectionSources::AppendPicked(mesh, params, PRIMTYPE_ISLAND, candidates);
  }

  // The candidates are islands already, so visibility is read from each one directly instead of
  // through an element-to-island map as in FilterByIsland. Hidden islands drop out before the mode
  // and the highlight.
  if (params.IsEnabled("FilterIslandVisible")) {
    std::erase_if(candidates, [&](std::uint32_t i) { return !has(i, CSubMesh::PROPERTY_VISIBLE); });
  }
  const EMode mode = ReadMode(params);
  for (const std::uint32_t i : candidates) {
    CIslandFlags flags(island(i));
    ApplyMode(mode, flags, CSubMesh::PROPERTY_SELECTED);
  }
  if (!params.IsEnabled("KeepHighlighted")) {
    for (std::uint32_t i = 0; i < islandsNB; ++i) {
      if (has(i, CSubMesh::PROPERTY_HIGHLIGHTED)) {
        island(i).ClearProperty(CSubMesh::PROPERTY_HIGHLIGHTED);
      }
    }
  }
  if (params.IsEnabled("Highlight")) {
    for (const std::uint32_t i : candidates) island(i).SetProperty(CSubMesh::PROPERTY_HIGHLIGHTED);
  }
}

// ---- Island groups -------------------------------------------------------------------

namespace {

// A group and its descendants, each before its children.
void CollectGroups(CVal& group, std::vector<CVal*>& out) {
  // The list holds plain pointers into the tree, which stays the owner. Groups must not be added
  // or removed while such a list is in use.
  out.push_back(&group);
  if (!group.Exists("Children")) return;
  CTable& children = group.GetTableRefByPath("Children");
  for (std::size_t k = 0; k < children.Size(); ++k) CollectGroups(*children.At(k), out);
}

// The group named name inside group's sub-tree (not group itself): its
// direct children first, then depth-first inside each child.
CVal* FindGroup(CVal& group, const std::string& name) {
  // Names are compared with the keys of the "Children" table. If A contains X, X contains T, and
  // A's sibling B also contains T, a search from their parent returns the T under X, because A's
  // sub-tree is finished before B's is entered.
  if (!group.Exists("Children")) return nullptr;
  CTable& children = group.GetTableRefByPath("Children");
  for (std::size_t k = 0; k < children.Size(); ++k) {
    if (children.GetEntry(k).key == name) return children.At(k).Get();
  }
  for (std::size_t k = 0; k < children.Size(); ++k) {
    if (CVal* found = FindGroup(*children.At(k), name)) return found;
  }
  return nullptr;
}

}  // namespace

void CTaskSelect::SelectGroups(CMultiMeshUV& mesh, CTaskSelectParams& params,
                               CDataSelect& anchors) {
  (void)anchors;
  // The groups are reached through this one node taken for writing; the pointers gathered below
  // lead into it and are used to change the flags.
  CVal& root = *mesh.GetNodeForWrite("RootGroup");
  std::vector<CVal*> all;
  CollectGroups(root, all);
  // Only "ResetBefore" is honoured for groups. They are chosen by name, not by id, so there is no
  // first id to test.
  if (params.IsEnabled("ResetBefore")) {
    for (CVal* group : all) ClearTopoStableSelected(*group);
  }
  std::vector<CVal*> candidates;
  // "All" wins over "Names" and includes the root itself. The root cannot be reached by name,
  // since FindGroup looks only below the group it is given.
  if (params.IsEnabled("All")) {
    candidates = all;
  } else if (params.Exists("Names")) {
    for (const std::string& name : params.GetStringsByPath("Names")) {
      // A name that matches no group is skipped without an error, and one that occurs several
      // times in the tree yields just the first match.
      if (CVal* group = FindGroup(root, name)) candidates.push_back(group);
    }
  }
  const EMode mode = ReadMode(params);
  for (CVal* group : candidates) {
    // The same rule as for polygons: Select sets, Mirror toggles, None leaves the group alone, and
    // any other mode clears.
    const bool select =
        mode == EMode::Select || (mode == EMode::Mirror && !IsTopoStableSelected(*group));
    if (mode == EMode::None) continue;
    if (select) {
      SetTopoStableSelected(*group);
    } else {
      ClearTopoStableSelected(*group);
    }
  }
}

}  // namespace NTZR
