#include "io/fbxwriteback.h"

#include <exception>
#include <map>
#include <set>
#include <unordered_map>

#include "value/cex.h"

namespace NTZR {

namespace {

const char kNoNode[] = "Saved FBX data doesn't match to the loaded one (1).";
const char kNoMesh[] = "Saved FBX data doesn't match to the loaded one (2).";
const char kMismatch[] = "Saved FBX data doesn't match to the loaded one (3).";

std::int64_t FirstInteger(const SFbxRecord& record) {
  std::vector<std::int64_t> values;
  if (record.Properties.empty() || !ReadIntegers(record.Properties[0], values)) return -1;
  return values[0];
}

// "Name\0\1Class" -> "Name"; the text form "Class::Name" was turned into the
// binary one when the tree was read.
std::string ObjectName(const SFbxRecord& object) {
  if (object.Properties.size() < 2) return std::string();
  const std::string text = ReadText(object.Properties[1]);
  const std::size_t separator = text.find(std::string("\0\1", 2));
  return separator == std::string::npos ? text : text.substr(0, separator);
}

std::string ChildText(const SFbxRecord& record, const char* name) {
  const SFbxRecord* child = record.Find(name);
  return child && !child->Properties.empty() ? ReadText(child->Properties[0]) : std::string();
}

SFbxRecord MakeRecord(const std::string& name, std::vector<std::string> properties) {
  SFbxRecord record;
  record.Name = name;
  record.Properties = std::move(properties);
  return record;
}

// Sets the child name of record to one property, adding it when missing.
void SetChild(SFbxRecord& record, const std::string& name, std::string property) {
  if (SFbxRecord* child = record.Find(name)) {
    child->Properties = {std::move(property)};
    child->Children.clear();
  } else {
    record.Children.push_back(MakeRecord(name, {std::move(property)}));
  }
}

struct SObjects {
  std::unordered_map<std::int64_t, SFbxRecord*> Models, Geometries;
  std::unordered_map<std::int64_t, std::int64_t> ParentOfModel;
  std::unordered_map<std::int64_t, std::int64_t> GeometryOfModel;
};

SObjects CollectObjects(SFbxTree& tree) {
  SObjects objects;
  for (SFbxRecord& section : tree.Top) {
    if (section.Name != "Objects") continue;
    for (SFbxRecord& object : section.Children) {
      if (object.Name == "Model") objects.Models[FirstInteger(object)] = &object;
      if (object.Name == "Geometry") objects.Geometries[FirstInteger(object)] = &object;
    }
  }
  for (const SFbxRecord& section : tree.Top) {
    if (section.Name != "Connections") continue;
    for (const SFbxRecord& link : section.Children) {
      if (link.Properties.size() < 3 || ReadText(link.Properties[0]) != "OO") continue;
      std::vector<std::int64_t> child, parent;
      if (!ReadIntegers(link.Properties[1], child) || !ReadIntegers(link.Properties[2], parent)) {
        continue;
      }
      if (objects.Models.count(child[0])) {
        objects.ParentOfModel.emplace(child[0], parent[0]);
      } else if (objects.Geometries.count(child[0]) && objects.Models.count(parent[0])) {
        objects.GeometryOfModel.emplace(parent[0], child[0]);
      }
    }
  }
  return objects;
}

// The import's path of every model: names from below the root down to it.
// A model whose parents do not lead to the root (or loop) has none.
std::map<std::string, std::int64_t> ModelPaths(const SObjects& objects) {
  std::map<std::string, std::int64_t> paths;
  for (const auto& [id, model] : objects.Models) {
    std::string path = ObjectName(*model);
    std::int64_t at = id;
    bool reached = false;
    for (std::size_t steps = 0; steps <= objects.Models.size(); ++steps) {
      const auto parent = objects.ParentOfModel.find(at);
      if (parent == objects.ParentOfModel.end()) break;
      if (parent->second == 0) {
        reached = true;
        break;
      }
      const auto above = objects.Models.find(parent->second);
      if (above == objects.Models.end()) break;
      path = ObjectName(*above->second) + "/" + path;
      at = parent->second;
    }
    if (reached) paths.emplace(path, id);  // the first of two equal paths
  }
  return paths;
}

// The sizes of the geometry's polygons.
std::vector<std::uint32_t> PolygonSizes(const SFbxRecord& geometry) {
  std::vector<std::uint32_t> sizes;
  const SFbxRecord* corners = geometry.Find("PolygonVertexIndex");
  std::vector<std::int64_t> values;
  if (!corners || corners->Properties.empty() || !ReadIntegers(corners->Properties[0], values)) {
    return sizes;
  }
  std::uint32_t size = 0;
  for (const std::int64_t value : values) {
    ++size;
    if (value < 0) {
      sizes.push_back(size);
      size = 0;
    }
  }
  return sizes;
}

// The "LayerElementUV" record of one set on one object.
SFbxRecord BuildUVElement(SFbxRecord element, int index, const CMeshIO& record,
                          const CMeshIO::CUVSet& set, const std::vector<std::uint32_t>& polygons,
                          std::size_t cornerCount, bool compress) {
  element.Name = "LayerElementUV";
  element.Properties = {MakeIntProperty(index)};
  if (!element.Find("Version"))
    element.Children.push_back(MakeRecord("Version", {MakeIntProperty(101)}));
  SetChild(element, "Name", MakeTextProperty(set.Name));
  SetChild(element, "MappingInformationType", MakeTextProperty("ByPolygonVertex"));
  SetChild(element, "ReferenceInformationType", MakeTextProperty("IndexToDirect"));
  std::vector<double> direct;
  std::vector<std::int32_t> indices;
  indices.reserve(cornerCount);
  // The element's number of each UV vertex, -1 before its first use.
  std::vector<std::int32_t> numbers(set.UVW.size(), -1);
  for (const std::uint32_t polygon : polygons) {
    const std::uint32_t corners = record.Polygons[polygon].size();
    if (polygon >= set.UVPolygons.size() || set.UVPolygons[polygon].size() != corners) {
      throw CEx(kMismatch);
    }
    const CMeshIO::CPolygon& uvs = set.UVPolygons[polygon];
    for (std::uint32_t k = 0; k < corners; ++k) {
      const std::uint32_t uv = uvs[k];
      if (uv >= set.UVW.size()) throw CEx(kMismatch);
      std::int32_t& number = numbers[uv];
      if (number < 0) {
        number = static_cast<std::int32_t>(direct.size() / 2);
        direct.push_back(set.UVW[uv].x);
        direct.push_back(set.UVW[uv].y);
      }
      indices.push_back(number);
    }
  }
  SetChild(element, "UV", MakeDoublesProperty(direct, compress));
  SetChild(element, "UVIndex", MakeIntsProperty(indices, compress));
  return element;
}

// Which record set refills each of the geometry's own UV elements, in their
// order: the set of the element's name; with recycle, an element no set is
// named after takes the first set the geometry lacks; -1 for an element whose
// set is gone. Sets that found no element go after them, in record order.
// A set the file has on other geometries is neither recycled nor added here:
// this geometry never had it (its UVs in it are its positions, made up by
// the import).
struct SElementPlan {
  std::vector<int> SetOfElement;
  std::vector<int> AddedSets;
};

SElementPlan PlanElements(const CMeshIO& record, const std::vector<SFbxRecord>& old,
                          const std::set<std::string>& sourceNames, bool recycle) {
  SElementPlan plan;
  std::vector<bool> placed(record.UVSets.size(), false);
  for (const SFbxRecord& element : old) {
    const int set = static_cast<int>(record.FindUVSet(ChildText(element, "Name")));
    // A name seen twice on one geometry: the first element keeps the set.
    const bool free = set >= 0 && !placed[static_cast<std::size_t>(set)];
    plan.SetOfElement.push_back(free ? set : -1);
    if (free) placed[static_cast<std::size_t>(set)] = true;
  }
  for (std::size_t s = 0; s < record.UVSets.size(); ++s) {
    if (placed[s] || sourceNames.count(record.UVSets[s].Name)) continue;
    std::size_t e = 0;
    while (recycle && e < old.size() &&
           (plan.SetOfElement[e] >= 0 || record.FindUVSet(ChildText(old[e], "Name")) >= 0)) {
      ++e;
    }
    if (recycle && e < old.size()) {
      plan.SetOfElement[e] = static_cast<int>(s);
    } else {
      plan.AddedSets.push_back(static_cast<int>(s));
    }
  }
  return plan;
}

void ReplaceGeometryUVs(const CMeshIO& record, SFbxRecord& geometry,
                        const std::set<std::string>& sourceNames, bool recycle,
                        const std::vector<std::uint32_t>& polygons) {
  // New arrays take the form the geometry's own are stored in: deflated, or
  // plain for a file whose writer chose speed over size.
  const SFbxRecord* corners = geometry.Find("PolygonVertexIndex");
  const bool compress = !corners || corners->Properties.empty() ||
                        corners->Properties[0].size() < 9 || corners->Properties[0][5] != 0;
  // The geometry's own elements in their order, and where they stood: other
  // tools take element 0 as the map they render with, so the source's order
  // (and with it its active set) stays; sets added here go after them.
  std::vector<SFbxRecord> old;
  std::vector<std::int64_t> oldIndex;
  std::size_t insertAt = std::string::npos;
  std::vector<SFbxRecord> kept;
  for (SFbxRecord& child : geometry.Children) {
    if (child.Name == "LayerElementUV") {
      if (insertAt == std::string::npos) insertAt = kept.size();
      oldIndex.push_back(FirstInteger(child));
      old.push_back(std::move(child));
    } else {
      kept.push_back(std::move(child));
    }
  }
  const SElementPlan plan = PlanElements(record, old, sourceNames, recycle);
  // Each element to build: the source's record it refills (empty for an
  // added set) and its set.
  std::vector<std::pair<SFbxRecord, int>> builds;
  // The element index each source element index now has (none when dropped).
  std::map<std::int64_t, int> newIndex;
  // Elements that go onto the layer of their index: added ones, and kept
  // ones whose index changed.
  std::vector<int> toPlace;
  for (std::size_t e = 0; e < old.size(); ++e) {
    const int set = plan.SetOfElement[e];
    if (set < 0) continue;
    const int index = static_cast<int>(builds.size());
    newIndex.emplace(oldIndex[e], index);
    if (oldIndex[e] != index) toPlace.push_back(index);
    builds.emplace_back(std::move(old[e]), set);
  }
  for (const int set : plan.AddedSets) {
    toPlace.push_back(static_cast<int>(builds.size()));
    builds.emplace_back(SFbxRecord(), set);
  }
  std::size_t cornerCount = 0;
  for (const std::uint32_t polygon : polygons) cornerCount += record.Polygons[polygon].size();
  // The sets are renumbered side by side; a mismatch in any is thrown as
  // the first one met in element order.
  std::vector<SFbxRecord> elements(builds.size());
  std::vector<std::exception_ptr> failures(builds.size());
  const auto buildCount = static_cast<std::int64_t>(builds.size());
#pragma omp parallel for schedule(dynamic, 1) if (buildCount > 1 && cornerCount > 65536)
  for (std::int64_t b = 0; b < buildCount; ++b) {
    const auto at = static_cast<std::size_t>(b);
    try {
      elements[at] = BuildUVElement(std::move(builds[at].first), static_cast<int>(b), record,
                                    record.UVSets[static_cast<std::size_t>(builds[at].second)],
                                    polygons, cornerCount, compress);
    } catch (...) {
      failures[at] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  if (insertAt == std::string::npos) {
    insertAt = kept.size();
    for (std::size_t c = 0; c < kept.size(); ++c) {
      if (kept[c].Name == "Layer") {
        insertAt = c;
        break;
      }
    }
  }
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(insertAt),
              std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end()));

  // The layers keep the entries of the elements that kept their index where
  // they stand; a dropped or moved element's entry goes, and each moved or
  // added element goes on the layer of its index (a missing layer is added),
  // so that element 0 stays on layer 0, the one other tools render with.
  std::size_t lastLayer = std::string::npos;
  std::map<std::int64_t, std::size_t> layerAt;
  for (std::size_t c = 0; c < kept.size(); ++c) {
    SFbxRecord& layer = kept[c];
    if (layer.Name != "Layer") continue;
    lastLayer = c;
    layerAt.emplace(FirstInteger(layer), c);
    std::vector<SFbxRecord> entries;
    for (SFbxRecord& entry : layer.Children) {
      if (entry.Name == "LayerElement" && ChildText(entry, "Type") == "LayerElementUV") {
        const SFbxRecord* typed = entry.Find("TypedIndex");
        const auto kept = newIndex.find(typed ? FirstInteger(*typed) : -1);
        if (kept == newIndex.end() || kept->second != kept->first) continue;
      }
      entries.push_back(std::move(entry));
    }
    layer.Children = std::move(entries);
  }
  for (const int s : toPlace) {
    auto at = layerAt.find(static_cast<std::int64_t>(s));
    if (at == layerAt.end()) {
      SFbxRecord layer = MakeRecord("Layer", {MakeIntProperty(static_cast<int>(s))});
      layer.Children.push_back(MakeRecord("Version", {MakeIntProperty(100)}));
      const std::size_t position = lastLayer == std::string::npos ? kept.size() : lastLayer + 1;
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(position), std::move(layer));
      for (auto& [index, where] : layerAt) {
        if (where >= position) ++where;
      }
      lastLayer = position;
      at = layerAt.emplace(static_cast<std::int64_t>(s), position).first;
    }
    SFbxRecord entry = MakeRecord("LayerElement", {});
    entry.Children.push_back(MakeRecord("Type", {MakeTextProperty("LayerElementUV")}));
    entry.Children.push_back(MakeRecord("TypedIndex", {MakeIntProperty(static_cast<int>(s))}));
    kept[at->second].Children.push_back(std::move(entry));
  }
  geometry.Children = std::move(kept);
}

// The names of the UV elements of every geometry of the file.
std::set<std::string> CollectUVNames(const SObjects& objects) {
  std::set<std::string> names;
  for (const auto& [id, geometry] : objects.Geometries) {
    for (const SFbxRecord& child : geometry->Children) {
      if (child.Name == "LayerElementUV") names.insert(ChildText(child, "Name"));
    }
  }
  return names;
}

void SetComment(SFbxTree& tree, const std::string& comment) {
  for (SFbxRecord& section : tree.Top) {
    if (section.Name != "FBXHeaderExtension") continue;
    SFbxRecord* info = section.Find("SceneInfo");
    SFbxRecord* meta = info ? info->Find("MetaData") : nullptr;
    if (meta) SetChild(*meta, "Comment", MakeTextProperty(comment));
  }
}

}  // namespace

void ReplaceTreeUVs(const CMeshIO& record, SFbxTree& tree, bool recycle,
                    const std::string& comment) {
  SObjects objects = CollectObjects(tree);
  const std::map<std::string, std::int64_t> paths = ModelPaths(objects);
  const std::set<std::string> sourceNames = CollectUVNames(objects);
  for (const auto& [path, polygons] : record.GetObjectPolygons()) {
    const auto model = paths.find(path);
    if (model == paths.end()) throw CEx(kNoNode);
    const auto geometryId = objects.GeometryOfModel.find(model->second);
    if (geometryId == objects.GeometryOfModel.end()) throw CEx(kNoMesh);
    SFbxRecord& geometry = *objects.Geometries.at(geometryId->second);
    const std::vector<std::uint32_t> sizes = PolygonSizes(geometry);
    bool matches = sizes.size() == polygons.size();
    for (std::size_t p = 0; matches && p < polygons.size(); ++p) {
      matches =
          polygons[p] < record.Polygons.size() && record.Polygons[polygons[p]].size() == sizes[p];
    }
    if (!matches) throw CEx(kMismatch);
    ReplaceGeometryUVs(record, geometry, sourceNames, recycle, polygons);
  }
  SetComment(tree, comment);
}

}  // namespace NTZR
