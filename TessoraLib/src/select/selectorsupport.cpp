/*
 * Reads what a select run asks for from the parameter table and turns group, material, object and
 * smoothing-group requests into element ids. Attribute requests go through ReadAttributeSource,
 * whose per-polygon and wanted values then feed the polygon or the border-edge visitor; polygon
 * groups are looked up by name in the mesh instead. The visitors can report the same id more than
 * once, so a callback must cope with repeats. FilterByIsland thins a finished id list in place by
 * the flags of the islands.
 */
#include "select/selectorsupport.h"

#include <unordered_set>

#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"

namespace NTZR::NSelectorSupport {

const std::vector<std::string_view>& SourceChain(PRIMTYPES kind) {
  // List order is priority: with both "List" and "Grow" enabled, an edge run takes "List".
  static const std::vector<std::string_view> edges = {
      "All",      "List",         "Loop",   "ShortestPath", "Highlighted",     "Arc",
      "Parallel", kPickingSource, "Border", "PolyGroups",   "SmoothingGroups", "Materials",
      "Objects",  "Grow",         "UnGrow", "Auto",         "Network"};
  static const std::vector<std::string_view> verts = {
      "All",     "List",   "ShortestPath",     "Highlighted",     kPickingSource,
      "Grow",    "UnGrow", "PolyGroups",       "SmoothingGroups", "Materials",
      "Objects", "Border", "ExtremitiesFinder"};
  static const std::vector<std::string_view> faces = {"All",
                                                      "List",
                                                      "Grow",
                                                      "UnGrow",
                                                      "Highlighted",
                                                      "PolyGroups",
                                                      "SmoothingGroups",
                                                      "Materials",
                                                      "Objects",
                                                      kPickingSource};
  static const std::vector<std::string_view> islands = {
      "All", "List", "PolyGroups", "SmoothingGroups", "Materials", "Objects", kPickingSource};
  static const std::vector<std::string_view> groups = {"All"};
  switch (kind) {
    case PRIMTYPE_EDGE:
      return edges;
    case PRIMTYPE_VERTEX:
      return verts;
    case PRIMTYPE_TRIANGLE:
    case PRIMTYPE_POLYGON:
      return faces;
    case PRIMTYPE_ISLAND:
      return islands;
    default:
      return groups;
  }
}

std::string_view FirstEnabledSource(const CVal& params, PRIMTYPES kind) {
  for (const std::string_view source : SourceChain(kind)) {
    if (params.IsEnabled(source)) return source;
  }
  return {};
}

EMode ReadMode(const CVal& params) {
  if (params.IsEnabled("Select")) return EMode::Select;
  if (params.IsEnabled("DeSelect")) return EMode::DeSelect;
  if (params.IsEnabled("Mirror")) return EMode::Mirror;
  return EMode::None;
}

// The ids come back as given, negative ones included, so they need InRange before they are used as
// unsigned indices.
std::vector<int> ReadIDs(const CVal& params) {
  return params.Exists("IDs") ? params.GetIntsByPath("IDs") : std::vector<int>();
}

std::vector<int> NameIndices(const CMultiMeshUV& mesh, const char* namesKey,
                             const std::vector<std::string>& names) {
  std::vector<int> indices;
  if (!mesh.Exists(namesKey)) return indices;
  const std::vector<std::string> known = mesh.GetStringsByPath(namesKey);
  // Results follow the order of the request: known names {wood, steel, wood} and request {steel,
  // wood, glass} give {1, 0}.
  for (const std::string& name : names) {
    for (std::size_t i = 0; i < known.size(); ++i) {
      if (known[i] == name) {
        indices.push_back(static_cast<int>(i));
        break;
      }
    }
  }
  return indices;
}

SPolyValueSource ReadAttributeSource(const CMultiMeshUV& mesh, const CVal& params,
                                     std::string_view key) {
  SPolyValueSource source;
  const auto perPoly = [&](const char* listKey) {
    // A mesh without the list gives an empty PerPoly, which makes the visitors below find no
    // polygon instead of failing.
    return mesh.Exists(listKey) ? mesh.GetIntsByPath(listKey) : std::vector<int>();
  };
  if (key == "SmoothingGroups") {
    source.PerPoly = perPoly("SmoothingGroupsPolyIDs");
    // Smoothing groups are asked for by value, while materials and objects are asked for by name
    // and must become indices to compare with the per-polygon numbers.
    source.Wanted = params.GetIntsByPath("SmoothingGroups");
  } else if (key == "Materials") {
    source.PerPoly = perPoly("MaterialsPolyIDs");
    source.Wanted = NameIndices(mesh, "MaterialsNames", params.GetStringsByPath("Materials"));
  } else {
    // A key other than the two above lands here and is read as "Objects".
    source.PerPoly = perPoly("ObjectsPolyIDs");
    source.Wanted = NameIndices(mesh, "ObjectsNames", params.GetStringsByPath("Objects"));
  }
  return source;
}

bool GetSidePolys(const CMultiMeshUV& mesh, std::uint32_t e, std::uint32_t& a, std::uint32_t& b) {
  const CEdgeUV& edge = mesh.GetEdge(e);
  // An edge with one triangle has no second polygon to read. On false a and b keep their old
  // values, so callers must test the result first.
  if (edge.GetTrisNB() < 2 || (edge.GetProperties() & CEdgeUV::PROPERTY_POLY_INTERIOR) != 0) {
    return false;
  }
  // With more than two triangles on the edge, the first two decide.
  a = edge.GetPolyID(0);
  b = edge.GetPolyID(1);
  return true;
}

void ForEachAttributeBorderEdge(const CMultiMeshUV& mesh, const SPolyValueSource& source,
                                const std::function<void(std::uint32_t)>& visit) {
  const std::size_t listed = source.PerPoly.size();
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    // The list may be shorter than the polygon count; an edge with a side beyond it has no value
    // to compare.
    if (!GetSidePolys(mesh, e, a, b) || a >= listed || b >= listed) continue;
    const int va = source.PerPoly[a];
    const int vb = source.PerPoly[b];
    if (va == vb) continue;
    for (const int wanted : source.Wanted) {
      // For sides 3 and 5, Wanted {3} visits the edge once and {3, 5} visits it twice.
      if (wanted == va || wanted == vb) visit(e);
    }
  }
}

namespace {

// The polygon ids of group name, or null when the mesh has no such group.
// Group names are file text: looked up as plain keys, never as paths.
const CVal* FindPolyGroup(const CMultiMeshUV& mesh, const std::string& name) {
  if (!mesh.Exists("PolyGroups")) return nullptr;
  const CTable& groups = mesh.GetTableByPath("PolyGroups");
  for (std::size_t i = 0; i < groups.Size(); ++i) {
    const CTable::CEntry& entry = groups.GetEntry(i);
    // An entry of the right name but another type is passed over, since the callers read the
    // result as an integer list. The pointer is borrowed; the caller does not own the value.
    if (entry.key == name && entry.value && entry.value->GetType() == CVal::TYPE_INTS) {
      return entry.value.Get();
    }
  }
  return nullptr;
}

}  // namespace

void ForEachPolyGroupBorderEdge(const CMultiMeshUV& mesh, const std::vector<std::string>& names,
                                const std::function<void(std::uint32_t)>& visit) {
  for (const std::string& name : names) {
    std::unordered_set<std::uint32_t> inside;
    if (const CVal* group = FindPolyGroup(mesh, name)) {
      for (const int p : group->GetInts()) {
        // Without the sign test, -1 would turn into 4294967295 in the cast.
        if (p >= 0) inside.insert(static_cast<std::uint32_t>(p));
      }
    }
    // With nothing inside, no edge can have exactly one side in the group, so the edge scan is
    // spared.
    if (inside.empty()) continue;
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
      std::uint32_t a = 0;
      std::uint32_t b = 0;
      if (!GetSidePolys(mesh, e, a, b)) continue;
      if ((inside.count(a) != 0) != (inside.count(b) != 0)) visit(e);
    }
  }
}

void ForEachPolyGroupPoly(const CMultiMeshUV& mesh, const std::vector<std::string>& names,
                          const std::function<void(std::uint32_t)>& visit) {
  for (const std::string& name : names) {
    const CVal* group = FindPolyGroup(mesh, name);
    if (group == nullptr) continue;
    for (const int p : group->GetInts()) {
      if (InRange(p, mesh.GetPolysNB())) visit(static_cast<std::uint32_t>(p));
    }
  }
}

void ForEachMatchingPoly(const CMultiMeshUV& mesh, const SPolyValueSource& source,
                         const std::function<void(std::uint32_t)>& visit) {
  // The shorter of the two bounds the loop: 12 listed values on a mesh of 10 polygons test ids 0
  // to 9.
  const std::size_t count = std::min<std::size_t>(source.PerPoly.size(), mesh.GetPolysNB());
  for (std::size_t p = 0; p < count; ++p) {
    for (const int wanted : source.Wanted) {
      if (wanted == source.PerPoly[p]) visit(static_cast<std::uint32_t>(p));
    }
  }
}

std::int32_t IslandOf(const std::vector<SDoubleSubID>& table, std::uint32_t id) {
  return id < table.size() ? table[id].IslandID : -1;
}

void FilterByIsland(const CMultiMeshUV& mesh, const CVal& params,
                    const std::vector<SDoubleSubID>& table, std::vector<std::uint32_t>& ids) {
  const auto keep = [&](std::uint32_t flag) {
    std::vector<std::uint32_t> kept;
    kept.reserve(ids.size());
    for (const std::uint32_t id : ids) {
      const std::int32_t island = IslandOf(table, id);
      if (island >= 0 && static_cast<std::uint32_t>(island) < mesh.GetIslandsNB() &&
          mesh.GetIsland(static_cast<std::uint32_t>(island)).HasProperty(flag)) {
        kept.push_back(id);
      }
    }
    ids.swap(kept);
  };
  // With both filters enabled an island needs both flags, as the second pass works on what the
  // first left. With neither, the ids stay untouched, even those without an island.
  if (params.IsEnabled("FilterIslandVisible")) keep(CSubMesh::PROPERTY_VISIBLE);
  if (params.IsEnabled("FilterIslandSelected")) keep(CSubMesh::PROPERTY_SELECTED);
}

}  // namespace NTZR::NSelectorSupport
