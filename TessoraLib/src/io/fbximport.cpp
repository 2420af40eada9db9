#include "io/fbximport.h"

#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "io/scenefileio.h"
#include "value/cex.h"

namespace NTZR {

namespace {

using CPolygon = CMeshIO::CPolygon;

// Gives the polygons from key on the text, unless the entry in force there
// already gives it: one entry per run keeps the maps (and the OBJ lines
// written from them) small.
void SetFrom(CMeshIO::CPolygonMap& map, std::uint32_t key, const std::string& text) {
  if (!map.empty() && map.rbegin()->first < key && map.rbegin()->second == text) return;
  map[key] = text;
}

// Appends the mesh's polygons to polygons, each corner given as its control
// point id plus offset: for a list stored per control point.
void AppendControlPointPolygons(const CSceneFile::CMesh& mesh, std::uint32_t offset,
                                std::vector<CPolygon>& polygons) {
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    CPolygon polygon;
    for (int k = 0; k < mesh.GetPolygonSize(p); ++k) {
      polygon.Append(offset +
                     static_cast<std::uint32_t>(mesh.PolygonVertices[mesh.PolygonStarts[p] + k]));
    }
    polygons.push_back(std::move(polygon));
  }
}

// The record's normals for a mesh, by the mapping of its first normal layer.
void ImportNormals(CMeshIO& record, const CSceneFile::CMesh& mesh,
                   const CSceneFile::CMatrix& transform, std::uint32_t positionCount) {
  if (mesh.Normals.empty()) return;
  const CSceneFile::CVectorLayer& layer = mesh.Normals[0];
  const std::uint32_t normalOffset = static_cast<std::uint32_t>(record.Normals.size());
  const int polygonCount = mesh.GetPolygonCount();
  // The direct entry at position, through the index array unless direct.
  auto lookUp = [&](std::size_t position) {
    std::size_t entry = position;
    if (layer.Reference != CSceneFile::EReference::Direct) {
      entry = position < layer.Index.size() ? static_cast<std::size_t>(layer.Index[position])
                                            : layer.Direct.size();
    }
    return entry < layer.Direct.size() ? layer.Direct[entry] : CVector3{0, 0, 0};
  };
  if (layer.Mapping == CSceneFile::EMapping::ByControlPoint) {
    for (std::uint32_t v = 0; v < positionCount; ++v) {
      record.Normals.push_back(CSceneFile::TransformNormal(transform, lookUp(v)));
    }
    AppendControlPointPolygons(mesh, normalOffset, record.NormalPolygons);
  } else if (layer.Mapping == CSceneFile::EMapping::ByPolygonVertex) {
    // One normal per corner, whichever the reference: an indexed layer is
    // looked up at the corner's running position like a direct one.
    std::size_t corner = 0;
    for (int p = 0; p < polygonCount; ++p) {
      CPolygon normals;
      for (int k = 0; k < mesh.GetPolygonSize(p); ++k, ++corner) {
        const CVector3 n = CSceneFile::TransformNormal(transform, lookUp(corner));
        normals.Append(static_cast<std::uint32_t>(record.Normals.size()));
        record.Normals.emplace_back(static_cast<float>(n.x), static_cast<float>(n.y),
                                    static_cast<float>(n.z));
      }
      record.NormalPolygons.push_back(std::move(normals));
    }
  } else {
    record.Normals.resize(record.Normals.size() + positionCount, CVector3{0, 0, 0});
  }
}

void ImportMaterials(CMeshIO& record, const CSceneFile::CNode& node, std::uint32_t polygonOffset) {
  const CSceneFile::CMesh& mesh = *node.Mesh;
  if (mesh.Materials.empty()) return;
  const CSceneFile::CIntegerLayer& layer = mesh.Materials[0];
  if (layer.Reference == CSceneFile::EReference::Direct || layer.Index.empty()) return;
  for (std::size_t i = 0; i < layer.Index.size(); ++i) {
    const int material = layer.Index[i];
    if (material >= 0 && material < static_cast<int>(node.Materials.size())) {
      SetFrom(record.Materials, polygonOffset + static_cast<std::uint32_t>(i),
              node.Materials[material].Name);
    }
  }
}

void ImportSmoothing(CMeshIO& record, CSceneFile::CMesh& mesh, std::uint32_t polygonOffset) {
  if (mesh.Smoothing.empty() || mesh.Smoothing[0].Mapping == CSceneFile::EMapping::ByEdge) {
    // Changes the kept scene's mesh: its export then carries the groups.
    mesh.ComputeSmoothingFromNormals();
  }
  const CSceneFile::CIntegerLayer& layer = mesh.Smoothing[0];
  if (layer.Mapping != CSceneFile::EMapping::ByPolygon) return;
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    std::size_t entry = 0;
    switch (layer.Reference) {
      case CSceneFile::EReference::IndexToDirect:
        entry = static_cast<std::size_t>(p) < layer.Index.size()
                    ? static_cast<std::size_t>(layer.Index[p])
                    : layer.Direct.size();
        break;
      case CSceneFile::EReference::Direct:
        entry = static_cast<std::size_t>(p);
        break;
      case CSceneFile::EReference::Index:
        entry = 0;
        break;
    }
    if (entry >= layer.Direct.size()) continue;
    SetFrom(record.SmoothingGroups, polygonOffset + static_cast<std::uint32_t>(p),
            std::to_string(layer.Direct[entry]));
  }
}

// Returns 0, or 3 when the layer names a UV vertex it does not hold.
int ImportUVSets(CMeshIO& record, const CSceneFile::CMesh& mesh, std::uint32_t positionOffset) {
  const int polygonCount = mesh.GetPolygonCount();
  const std::uint32_t positionCount = static_cast<std::uint32_t>(mesh.ControlPoints.size());
  for (CMeshIO::CUVSet& set : record.UVSets) {
    const std::uint32_t uvOffset = static_cast<std::uint32_t>(set.UVW.size());
    const CSceneFile::CVectorLayer* layer = mesh.FindUVSet(set.Name);
    if (layer && layer->Mapping == CSceneFile::EMapping::ByControlPoint) {
      throw CEx(
          "FBX file contains an unsupported mapping mode: FbxGeometryElement::eByControlPoint");
    }
    if (layer && layer->Mapping == CSceneFile::EMapping::ByPolygonVertex &&
        layer->Reference == CSceneFile::EReference::Direct) {
      throw CEx("FBX file contains an unsupported reference mode: FbxGeometryElement::eDirect");
    }
    if (layer && layer->Mapping == CSceneFile::EMapping::ByPolygonVertex) {
      // Index and index-to-direct alike: the index array, walked corner by
      // corner, points into the direct array.
      set.UVW.resize(uvOffset + layer->Direct.size(), CVector3{0, 0, 0});
      for (std::size_t d = 0; d < layer->Direct.size(); ++d) {
        set.UVW[uvOffset + d] = {layer->Direct[d].x, layer->Direct[d].y, 0.0};
      }
      std::size_t position = 0;
      for (int p = 0; p < polygonCount; ++p) {
        CPolygon uvs;
        for (int k = 0; k < mesh.GetPolygonSize(p); ++k, ++position) {
          if (position >= layer->Index.size()) {
            // Past the end of the index array: no UV given, FinishImport
            // gives the corner one, so polygon and UV polygon stay aligned.
            uvs.Append(CMeshIO::kAbsentID);
            continue;
          }
          const int index = layer->Index[position];
          if (index < 0 || static_cast<std::size_t>(index) >= layer->Direct.size()) return 3;
          uvs.Append(uvOffset + static_cast<std::uint32_t>(index));
        }
        set.UVPolygons.push_back(std::move(uvs));
      }
    } else {
      // No usable layer of that name: the UVs are the mesh's positions.
      set.UVW.insert(set.UVW.end(), record.Positions.begin() + positionOffset,
                     record.Positions.begin() + positionOffset + positionCount);
      AppendControlPointPolygons(mesh, uvOffset, set.UVPolygons);
    }
    set.UVVertexPolygons.clear();
  }
  return 0;
}

// The file's axes and unit turned into metres with Y up, right-handed: the
// frame OBJ readers take, and the one the scene's own tools show it in.
std::array<double, 9> FrameOf(const CSceneFile::SAxisSystem& axes) {
  if (!axes.Known) return CMeshIO::kIdentityFrame;
  const auto valid = [](int axis) { return axis >= 0 && axis <= 2; };
  if (!valid(axes.UpAxis) || !valid(axes.FrontAxis) || !valid(axes.CoordAxis) ||
      axes.UpAxis == axes.FrontAxis || axes.UpAxis == axes.CoordAxis ||
      axes.FrontAxis == axes.CoordAxis || !(axes.UnitScaleFactor > 0) ||
      !std::isfinite(axes.UnitScaleFactor)) {
    return CMeshIO::kIdentityFrame;
  }
  // One unit is UnitScaleFactor centimetres.
  const double metres = axes.UnitScaleFactor / 100.0;
  std::array<double, 9> frame{};
  frame[0 * 3 + axes.CoordAxis] = (axes.CoordAxisSign < 0 ? -1 : 1) * metres;
  frame[1 * 3 + axes.UpAxis] = (axes.UpAxisSign < 0 ? -1 : 1) * metres;
  frame[2 * 3 + axes.FrontAxis] = (axes.FrontAxisSign < 0 ? -1 : 1) * metres;
  return frame;
}

// The diffuse colour of every material of node and its descendants, the
// first of a name winning.
void CollectMaterialColours(const CSceneFile::CNode& node,
                            std::map<std::string, CVector3>& colours) {
  std::deque<const CSceneFile::CNode*> queue{&node};
  while (!queue.empty()) {
    const CSceneFile::CNode* at = queue.front();
    queue.pop_front();
    for (const CSceneFile::CMaterial& material : at->Materials) {
      colours.emplace(material.Name, material.Diffuse);
    }
    for (const auto& child : at->Children) queue.push_back(child.get());
  }
}

}  // namespace

int ImportFBXNode(CMeshIO& record, CSceneFile::CNode& node, const std::string& parentPath,
                  int depth) {
  if (node.Name.find('/') != std::string::npos) return IMPORT_SLASH_IN_NODE_NAME;
  const std::string path =
      depth == 0 ? std::string() : (depth == 1 ? node.Name : parentPath + "/" + node.Name);

  if (node.Mesh) {
    CSceneFile::CMesh& mesh = *node.Mesh;
    if (mesh.ControlPoints.empty()) return IMPORT_NO_CONTROL_POINTS;
    const std::uint32_t positionOffset = static_cast<std::uint32_t>(record.Positions.size());
    const std::uint32_t polygonOffset = static_cast<std::uint32_t>(record.Polygons.size());
    const std::uint32_t pointCount = static_cast<std::uint32_t>(mesh.ControlPoints.size());
    const CSceneFile::CMatrix transform = node.GetGlobalTransform();
    for (const CVector3& point : mesh.ControlPoints) {
      record.Positions.push_back(CSceneFile::TransformPoint(transform, point));
    }
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
      CPolygon polygon;
      for (int k = 0; k < mesh.GetPolygonSize(p); ++k) {
        const int vertex = mesh.PolygonVertices[mesh.PolygonStarts[p] + k];
        // A corner past the control points is bad file data.
        if (vertex < 0 || static_cast<std::uint32_t>(vertex) >= pointCount) {
          return IMPORT_BAD_XYZ_ID;
        }
        polygon.Append(positionOffset + static_cast<std::uint32_t>(vertex));
      }
      record.Polygons.push_back(std::move(polygon));
    }
    ImportNormals(record, mesh, transform, pointCount);
    if (mesh.GetPolygonCount() > 0) record.Objects[polygonOffset] = path;
    ImportMaterials(record, node, polygonOffset);
    ImportSmoothing(record, mesh, polygonOffset);
    const int uvResult = ImportUVSets(record, mesh, positionOffset);
    if (uvResult != 0) return uvResult;
  }

  for (const auto& child : node.Children) {
    const int result = ImportFBXNode(record, *child, path, depth + 1);
    if (result != 0) return result;
  }
  return IMPORT_SUCCESS;
}

int ImportFBX(CMeshIO& record, const std::string& path, std::string* detail) {
  record.Clear();
  CSceneFile::EReadError error = CSceneFile::EReadError::None;
  std::string message;
  std::unique_ptr<CSceneFile> scene = ReadSceneFile(path, error, message);
  if (detail) *detail = message;
  if (!scene) {
    switch (error) {
      case CSceneFile::EReadError::CannotOpen:
        return IMPORT_CANNOT_OPEN;
      case CSceneFile::EReadError::UnsupportedVersion:
        return IMPORT_UNSUPPORTED_VERSION;
      default:
        return IMPORT_UNEXPECTED_FORMAT;
    }
  }
  const int result = ImportScene(record, std::move(scene));
  if ((result == IMPORT_SUCCESS || result == IMPORT_UVS_FROM_POSITIONS) &&
      record.Polygons.empty()) {
    // A file that reads as a scene without a single polygon (a camera, a
    // skeleton, an empty document) is no mesh to work on: an empty success
    // would replace the open document with nothing.
    record.Clear();
    if (detail) *detail = path + ": the file holds no polygon.";
    return IMPORT_UNEXPECTED_FORMAT;
  }
  return result;
}

int ImportScene(CMeshIO& record, std::unique_ptr<CSceneFile> scene) {
  record.Clear();
  record.KeptScene = std::move(scene);
  CSceneFile::CNode& root = *record.KeptScene->Root;

  // Every UV set name of every mesh, root first, then level by level. The
  // first mesh's first layer is the map the file renders with: it becomes the
  // first set, the one the document edits; the others follow in name order.
  std::set<std::string> names;
  std::string active;
  std::deque<const CSceneFile::CNode*> queue{&root};
  while (!queue.empty()) {
    const CSceneFile::CNode* node = queue.front();
    queue.pop_front();
    if (node->Mesh) {
      for (const CSceneFile::CVectorLayer& layer : node->Mesh->UVSets) names.insert(layer.Name);
      if (active.empty() && !node->Mesh->UVSets.empty()) active = node->Mesh->UVSets[0].Name;
    }
    for (const auto& child : node->Children) queue.push_back(child.get());
  }
  if (names.empty()) names.insert("Default");
  if (!active.empty()) record.AddUVSet(active);
  for (const std::string& name : names) {
    if (name != active) record.AddUVSet(name);
  }

  const int result = ImportFBXNode(record, root, std::string(), 0);
  record.FileToMetresYUp = FrameOf(record.KeptScene->Axes);
  CollectMaterialColours(root, record.MaterialColours);
  if (result != IMPORT_SUCCESS) {
    record.KeptScene.reset();
    return result;
  }
  for (std::size_t s = 0; s < record.UVSets.size(); ++s) record.FinishImport(s);
  bool replaced = false;
  for (std::size_t s = 0; s < record.UVSets.size(); ++s) {
    if (record.UVSets[s].UVW.size() < record.Positions.size()) {
      record.CopyXYZToUVSet(s);
      replaced = true;
    }
  }
  return replaced ? IMPORT_UVS_FROM_POSITIONS : IMPORT_SUCCESS;
}

}  // namespace NTZR
