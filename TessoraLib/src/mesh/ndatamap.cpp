/*
 * Moves the values of named maps between one array in the mesh and separate arrays in its islands,
 * converts them between per-vertex and per-corner form, and copies them to another mesh. A "Data"
 * child on the map's entry in "Maps" decides where the values live: with it they are in the mesh,
 * ordered by global id; without it each island keeps its own array under the map's name, ordered
 * by sub-id. Operations start with ReadInfo, and the transfers then go through GatherIsland or
 * DistributeToIsland. An island without an entry stands for default values.
 */
#include "mesh/ndatamap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "mesh/cdatamap.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/cex.h"
#include "value/paramschema.h"

namespace NTZR::NDataMap {

namespace {

namespace NKeys = NParamSchema::NDataMap;

const std::string kPolygonNode = "PolygonNode";
const std::string kDataKey(CVal::DeclaredName(NKeys::kData));

enum class EKind { Vertex, Polygon, PolygonNode };

// What every operation reads of a map first.
struct SMapInfo {
  EKind kind = EKind::Vertex;
  std::string kindName;
  std::size_t size = 1;
  double defaultValue = 0.0;
  bool meshBased = false;
};

// Reads the description without judging the kind: info.kind stays Vertex until CheckKind has run,
// so code that uses it must call that first. A map without a Size has one value per element, and
// one without a default value uses 0.
SMapInfo ReadInfo(const CVal& map) {
  SMapInfo info;
  info.kindName = map.GetStringByPath(NKeys::kPrimType);
  if (map.Exists(CVal::DeclaredName(NKeys::kSize))) {
    const int size = map.GetIntByPath(NKeys::kSize);
    // Values are laid out Size per element; a size below 1 has no layout.
    if (size < 1) throw CEx("The map Size must be at least 1, not " + std::to_string(size));
    info.size = static_cast<std::size_t>(size);
  }
  if (map.Exists(CVal::DeclaredName(NKeys::kDefaultValue))) {
    info.defaultValue = map.GetDoubleByPath(NKeys::kDefaultValue);
  }
  // The presence of the key alone decides this, so an empty "Data" array still counts as stored in
  // the mesh.
  info.meshBased = map.Exists(kDataKey);
  return info;
}

// The kind, refusing the kinds the maps do not know.
EKind CheckKind(SMapInfo& info) {
  if (info.kindName == kPrimTypeVertex) {
    info.kind = EKind::Vertex;
  } else if (info.kindName == kPrimTypePolygon) {
    info.kind = EKind::Polygon;
  } else if (info.kindName == kPolygonNode) {
    info.kind = EKind::PolygonNode;
  } else {
    NTZR_THROW_CODE_EX("The PrimType is not handled: " + info.kindName);
  }
  return info.kind;
}

// The handle of map name in "Maps" (names are keys, never paths).
const CRef& FindMap(const CMultiMeshUV& mesh, const std::string& name) {
  const CTable& maps = mesh.GetTableByPath("Maps");
  const int index = maps.Find(name);
  if (index < 0) throw CVal::CExNotFound(name);
  return maps.At(static_cast<std::size_t>(index));
}

// PolygonNode would fall into the polygon count here and in the two helpers below, so callers rule
// that kind out beforehand.
std::uint32_t MeshElementsNB(const CMultiMeshUV& mesh, EKind kind) {
  return kind == EKind::Vertex ? mesh.GetVertsNB() : mesh.GetPolysNB();
}

std::uint32_t IslandElementsNB(const CSubMesh& island, EKind kind) {
  return kind == EKind::Vertex ? island.GetVertsNB() : island.GetPolysNB();
}

std::uint32_t IslandElementGlobalID(const CSubMesh& island, EKind kind, std::uint32_t j) {
  return kind == EKind::Vertex ? island.GetVert(j).GetID() : island.GetPoly(j).GetID();
}

// The island's own entry of the map, or null. An island whose children were
// never made has none, and looking would make them.
const CVal* FindIslandEntry(const CSubMesh& island, const std::string& name) {
  if (island.HasDeferredChildren()) return nullptr;
  const CTable& table = island.GetTable();
  const int index = table.Find(name);
  return index < 0 ? nullptr : table.At(static_cast<std::size_t>(index)).Get();
}

// Writes the island's values into data (global layout, Size per element).
void GatherIsland(const CSubMesh& island, const SMapInfo& info, const std::vector<double>& values,
                  std::vector<double>& data) {
  const std::uint32_t count = IslandElementsNB(island, info.kind);
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::size_t global = IslandElementGlobalID(island, info.kind, j);
    for (std::size_t l = 0; l < info.size; ++l) {
      const std::size_t from = j * info.size + l;
      const std::size_t to = global * info.size + l;
      if (from < values.size() && to < data.size()) data[to] = values[from];
    }
  }
}

// One island's step of the move to the islands.
void DistributeToIsland(CSubMesh& island, const SMapInfo& info, const std::vector<double>& data,
                        const std::string& name) {
  const std::uint32_t count = IslandElementsNB(island, info.kind);
  std::vector<double> values(static_cast<std::size_t>(count) * info.size, info.defaultValue);
  bool differs = false;
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::size_t global = IslandElementGlobalID(island, info.kind, j);
    for (std::size_t l = 0; l < info.size; ++l) {
      const std::size_t from = global * info.size + l;
      if (from >= data.size()) continue;
      double& value = values[j * info.size + l];
      value = data[from];
      // A NaN never equals the default, so it is kept as data.
      if (!(value == info.defaultValue)) differs = true;
    }
  }
  if (differs) {
    island.Add(name, NewVal(values));
  } else if (!island.HasDeferredChildren()) {
    island.Remove(name);
  }
}

// A fresh "Data" of count values, declared as the schema declares it.
void DeclareData(CVal& map, std::size_t count, double value) {
  map.Remove(kDataKey);
  CVal::AddFormatted(map, NKeys::kData);
  map.GetDoublesRefByPath(kDataKey).assign(count, value);
}

CVal& MapsForWrite(CMultiMeshUV& mesh) { return *mesh.GetNodeForWrite("Maps"); }

}  // namespace

// For a map stored in the mesh this returns the stored handle itself, so changing the result
// changes the mesh's map. For an island-based map it builds a separate one and leaves the mesh and
// its islands as they were. PolygonNode is refused only in the second case, where values would
// have to be gathered.
CRef GetMeshBased(const CMultiMeshUV& mesh, const std::string& name) {
  const CRef& stored = FindMap(mesh, name);
  SMapInfo info = ReadInfo(*stored);
  if (info.meshBased) return stored;
  if (CheckKind(info) == EKind::PolygonNode) {
    throw CEx("Transfer PolygonNode data from island(s) to mesh is not yet supported.");
  }
  CRef map(new CDataMap(CVal::FLAG_ADD_DEFAULT));
  static_cast<CVal&>(*map) = *stored;
  // The array starts at full size with the default value, which covers the elements of islands
  // without an entry.
  DeclareData(*map, static_cast<std::size_t>(MeshElementsNB(mesh, info.kind)) * info.size,
              info.defaultValue);
  std::vector<double>& data = map->GetDoublesRefByPath(kDataKey);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    if (const CVal* entry = FindIslandEntry(island, name)) {
      GatherIsland(island, info, entry->GetDoublesConstRef(), data);
    }
  }
  return map;
}

// All checks come before the first island is touched, so a refused map leaves the mesh unchanged.
void MoveToIslands(CMultiMeshUV& mesh, const std::string& name) {
  const CRef map = FindMap(mesh, name);
  SMapInfo info = ReadInfo(*map);
  CheckKind(info);
  if (!info.meshBased) {
    throw CEx("Cannot move the map to islands since map data is not present in mesh.");
  }
  if (info.kind == EKind::PolygonNode) {
    throw CEx("Transfer PolygonNode data from mesh to island(s) is not yet supported.");
  }
  // "Data" is removed only after the last island has its share, since its absence is what marks
  // the map as island-based.
  const std::vector<double> data = map->GetDoublesByPath(kDataKey);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    DistributeToIsland(mesh.GetIsland(i), info, data, name);
  }
  map->Remove(kDataKey);
}

// The reverse of MoveToIslands: islands are emptied as they are gathered, and defaults that were
// not stored there come back from the prefilled array.
void MoveToMesh(CMultiMeshUV& mesh, const std::string& name) {
  const CRef map = FindMap(mesh, name);
  SMapInfo info = ReadInfo(*map);
  CheckKind(info);
  if (info.meshBased) throw CEx("Cannot move the map to mesh: The map is already inside the mesh");
  if (info.kind == EKind::PolygonNode) {
    throw CEx("Transfer PolygonNode data from island(s) to mesh is not supported.");
  }
  std::vector<double> data(static_cast<std::size_t>(MeshElementsNB(mesh, info.kind)) * info.size,
                           info.defaultValue);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    CSubMesh& island = mesh.GetIsland(i);
    if (const CVal* entry = FindIslandEntry(island, name)) {
      // The entry belongs to the island's table, so gathering has to come before the removal.
      GatherIsland(island, info, entry->GetDoublesConstRef(), data);
      island.Remove(name);
    }
  }
  // Declared empty because the gathered array replaces the contents on the next line.
  DeclareData(*map, 0, 0.0);
  map->GetDoublesRefByPath(kDataKey) = std::move(data);
}

void MoveAllToIslands(CMultiMeshUV& mesh) {
  const CTable& maps = mesh.GetTableByPath("Maps");
  // Names are collected first so that the walk over "Maps" has ended before the moves start
  // changing its entries. A PolygonNode map in the list makes its move throw, and the maps before
  // it stay moved.
  std::vector<std::string> names;
  for (auto it = maps.begin(); it != maps.end(); ++it) {
    if ((*it)->Exists(kDataKey)) names.push_back(it.Key());
  }
  for (const std::string& name : names) MoveToIslands(mesh, name);
}

void MoveAllToMesh(CMultiMeshUV& mesh) {
  const CTable& maps = mesh.GetTableByPath("Maps");
  std::vector<std::string> names;
  for (auto it = maps.begin(); it != maps.end(); ++it) {
    if (!(*it)->Exists(kDataKey)) names.push_back(it.Key());
  }
  for (const std::string& name : names) MoveToMesh(mesh, name);
}

// Gives one island its share of a mesh-based map and, unlike MoveToIslands, keeps the map's
// "Data", so it can be repeated for other islands.
void CopyDataToIsland(CSubMesh& island, const CRef& map, const std::string& name) {
  SMapInfo info = ReadInfo(*map);
  CheckKind(info);
  if (!info.meshBased) {
    throw CEx("Cannot move the map to the island since it is currently island based.");
  }
  if (info.kind == EKind::PolygonNode) {
    throw CEx("Transfer PolygonNode data from mesh to island(s) is not yet supported.");
  }
  DistributeToIsland(island, info, map->GetDoublesByPath(kDataKey), name);
}

// Repeats each vertex's values at every polygon corner that uses it, in polygon order and then
// corner order. Two triangles sharing an edge turn 4 vertex elements into 6 corner elements. The
// given map is left unchanged, as the result is a clone.
CRef ConvertVertexMapToPolyNodeMap(const CMultiMeshUV& mesh, const CRef& map) {
  const SMapInfo info = ReadInfo(*map);
  if (info.kindName != kPrimTypeVertex) NTZR_THROW_CODE_EX("The map is not a Vertex map.");
  const std::vector<double> data = map->GetDoublesByPath(kDataKey);
  CRef result(map->Clone());
  result->GetStringRefByPath(NKeys::kPrimType) = kPolygonNode;
  std::vector<double> corners(static_cast<std::size_t>(mesh.GetPolyCornersNB()) * info.size, 0.0);
  // Runs on across polygons and counts corners, not values, hence the multiplication by Size
  // below.
  std::size_t i = 0;
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& poly = mesh.GetPoly(p);
    for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c, ++i) {
      const std::size_t v = poly.GetVertID(c);
      for (std::size_t l = 0; l < info.size; ++l) {
        const std::size_t from = v * info.size + l;
        corners[i * info.size + l] = from < data.size() ? data[from] : info.defaultValue;
      }
    }
  }
  result->GetDoublesRefByPath(kDataKey) = std::move(corners);
  return result;
}

// Gives each vertex the mean of the values at its corners: corners with 2, 4 and 6 make 4. Each of
// the Size components is averaged on its own.
CRef ConvertPolyNodeMapToVertexMap(const CMultiMeshUV& mesh, const CRef& map) {
  const SMapInfo info = ReadInfo(*map);
  if (info.kindName != kPolygonNode) NTZR_THROW_CODE_EX("The map is not a PolygonNode map.");
  if (!info.meshBased)
    throw CEx("The Data map must be stored inside the mesh for being extracted.");
  const std::vector<double> source = map->GetDoublesByPath(kDataKey);
  const std::size_t vertsNB = mesh.GetVertsNB();
  std::vector<double> values(vertsNB * info.size, 0.0);
  std::vector<std::uint32_t> counters(vertsNB, 0);
  // Counts single values here, moving on by Size per corner.
  std::size_t i = 0;
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& poly = mesh.GetPoly(p);
    if ((poly.GetProperties() & CPolyUV::PROPERTY_FILLIN) != 0) continue;
    if (i + static_cast<std::size_t>(poly.GetEdgesNB()) * info.size > source.size()) {
      // Reading on would take values of no corner: the map no longer fits
      // this topology, and averaging garbage would corrupt it silently.
      throw CEx("The PolygonNode map has fewer values than the mesh's polygon corners.");
    }
    for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c) {
      const std::size_t v = poly.GetVertID(c);
      ++counters[v];
      for (std::size_t l = 0; l < info.size; ++l) values[v * info.size + l] += source[i++];
    }
  }
  for (std::size_t v = 0; v < vertsNB; ++v) {
    // A single corner is already its own mean, and a count of 0 would divide by zero.
    if (counters[v] <= 1) continue;
    for (std::size_t l = 0; l < info.size; ++l) values[v * info.size + l] /= counters[v];
  }
  CRef result(map->Clone());
  result->GetStringRefByPath(NKeys::kPrimType) = kPrimTypeVertex;
  result->GetDoublesRefByPath(kDataKey) = std::move(values);
  return result;
}

CRef ConvertVertexMapsToPolyNodeMaps(const CMultiMeshUV& mesh) {
  CRef table = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  const CTable& maps = mesh.GetTableByPath("Maps");
  for (auto it = maps.begin(); it != maps.end(); ++it) {
    const CRef& map = *it;
    // The kind is tested before the data, so an island-based map of another kind is skipped and
    // does not raise the error below.
    if (map->GetStringByPath(NKeys::kPrimType) != kPrimTypeVertex) continue;
    if (!map->Exists(kDataKey)) {
      throw CEx("The Data map must be stored inside the mesh for being extracted.");
    }
    table->GetTableRef().Add(it.Key(), ConvertVertexMapToPolyNodeMap(mesh, map), true);
  }
  return table;
}

void ConvertPolyNodeMapsToVertexMaps(CMultiMeshUV& mesh, const CRef& table) {
  // Every map is converted before the first one is stored, so an entry that throws leaves the
  // mesh's maps as they were.
  std::vector<std::pair<std::string, CRef>> converted;
  const CTable& entries = table->GetTable();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    converted.emplace_back(it.Key(), ConvertPolyNodeMapToVertexMap(mesh, *it));
  }
  CTable& maps = MapsForWrite(mesh).GetTableRef();
  for (const auto& [name, map] : converted) maps.Add(name, map, true);
}

// ids[i] names the source polygon that destination polygon i came from; a negative id means none,
// and its elements get no value from the source. An island-based source map is gathered into a
// temporary one first, so both storage forms take the same path.
void Copy(const CMultiMeshUV& source, CMultiMeshUV& destination, const std::vector<int>& ids,
          const std::string& name) {
  const CRef& stored = FindMap(source, name);
  SMapInfo info = ReadInfo(*stored);
  if (CheckKind(info) == EKind::PolygonNode) {
    throw CEx("Transfer PolygonNode data from island(s) to mesh is not yet supported.");
  }
  const bool wasMeshBased = info.meshBased;
  const CRef meshBased = GetMeshBased(source, name);
  const std::vector<double> data = meshBased->GetDoublesByPath(kDataKey);
  // The clone is needed because GetMeshBased may have returned the source's own map, whose data
  // would otherwise be overwritten below.
  CRef copy(meshBased->Clone());
  const std::size_t size = info.size;
  std::vector<double> values;
  // Vertices have no id list of their own, so they are paired through the corners of matching
  // polygons: corner j of one with corner j of the other. A destination vertex shared by several
  // polygons is written once for each, and the last one wins.
  if (info.kind == EKind::Vertex) {
    values.assign(static_cast<std::size_t>(destination.GetVertsNB()) * size, info.defaultValue);
    const std::size_t polys = std::min<std::size_t>(ids.size(), destination.GetPolysNB());
    for (std::size_t i = 0; i < polys; ++i) {
      if (ids[i] < 0 || static_cast<std::uint32_t>(ids[i]) >= source.GetPolysNB()) continue;
      const CPolyUV& from = source.GetPoly(static_cast<std::uint32_t>(ids[i]));
      const CPolyUV& to = destination.GetPoly(static_cast<std::uint32_t>(i));
      const std::uint32_t corners = std::min(from.GetEdgesNB(), to.GetEdgesNB());
      for (std::uint32_t j = 0; j < corners; ++j) {
        const std::size_t v = from.GetVertID(j);
        const std::size_t w = to.GetVertID(j);
        for (std::size_t l = 0; l < size; ++l) {
          if (v * size + l < data.size()) values[w * size + l] = data[v * size + l];
        }
      }
    }
  } else {
    // Polygon values follow ids directly: with Size 2, ids 5 and -1 give source values 10 and 11,
    // then two defaults.
    values.assign(ids.size() * size, info.defaultValue);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] < 0) continue;
      const std::size_t p = static_cast<std::size_t>(ids[i]);
      for (std::size_t l = 0; l < size; ++l) {
        if (p * size + l < data.size()) values[i * size + l] = data[p * size + l];
      }
    }
  }
  copy->GetDoublesRefByPath(kDataKey) = std::move(values);
  MapsForWrite(destination).GetTableRef().Add(name, copy, true);
  // Restores the storage form of the source. The copy has to be in "Maps" with its "Data" first,
  // because MoveToIslands looks it up by name and refuses a map without data.
  if (!wasMeshBased) MoveToIslands(destination, name);
}

}  // namespace NTZR::NDataMap
