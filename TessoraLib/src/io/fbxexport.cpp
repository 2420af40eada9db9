#include "io/fbxexport.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "io/atomicfilewriter.h"
#include "io/fbxbinarywriter.h"
#include "io/fbxnodetree.h"
#include "io/fbxwriteback.h"
#include "io/scenefileio.h"
#include "value/cex.h"

namespace NTZR {

namespace {

// The record's lists disagree: the file would not be readable.
constexpr int kInconsistentRecord = 9;

// Splits at '/' (an empty path gives one empty piece).
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    pieces.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return pieces;
}

CSceneFile::CNode* FindNode(CSceneFile::CNode& root, const std::string& path) {
  if (path.empty()) return &root;
  CSceneFile::CNode* node = &root;
  for (const std::string& piece : SplitPath(path)) {
    CSceneFile::CNode* next = nullptr;
    for (const auto& child : node->Children) {
      if (child->Name == piece) {
        next = child.get();
        break;
      }
    }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

// Refills the kept scene's UV layers from the record.
void ReplaceKeptUVs(CMeshIO& record, bool recycle) {
  CSceneFile& scene = *record.KeptScene;
  for (const auto& [path, polygons] : record.GetObjectPolygons()) {
    CSceneFile::CNode* node = FindNode(*scene.Root, path);
    if (!node) throw CEx("Saved FBX data doesn't match to the loaded one (1).");
    if (!node->Mesh) throw CEx("Saved FBX data doesn't match to the loaded one (2).");
    CSceneFile::CMesh& mesh = *node->Mesh;
    // The layers are laid by polygon vertex: the object's polygons must be
    // the mesh's, or the file would hold layers of the wrong length.
    bool matches = static_cast<int>(polygons.size()) == mesh.GetPolygonCount();
    for (std::size_t p = 0; matches && p < polygons.size(); ++p) {
      matches = polygons[p] < record.Polygons.size() &&
                static_cast<int>(record.Polygons[polygons[p]].size()) ==
                    mesh.GetPolygonSize(static_cast<int>(p));
    }
    if (!matches) throw CEx("Saved FBX data doesn't match to the loaded one (3).");

    for (const CMeshIO::CUVSet& set : record.UVSets) {
      CSceneFile::CVectorLayer* layer = mesh.FindUVSet(set.Name);
      if (!layer) {
        const int unmatched = FindUnmatchedUVElement(record, mesh);
        if (recycle && unmatched >= 0) {
          layer = &mesh.UVSets[unmatched];
          layer->Name = set.Name;
        } else {
          mesh.UVSets.emplace_back();
          layer = &mesh.UVSets.back();
          layer->Name = set.Name;
        }
      }
      layer->Direct.clear();
      layer->Index.clear();
      layer->Mapping = CSceneFile::EMapping::ByPolygonVertex;
      layer->Reference = CSceneFile::EReference::IndexToDirect;
      std::unordered_map<std::uint32_t, int> numbers;
      for (const std::uint32_t polygon : polygons) {
        const std::uint32_t corners = record.Polygons[polygon].size();
        if (polygon >= set.UVPolygons.size() || set.UVPolygons[polygon].size() != corners) {
          throw CEx("Saved FBX data doesn't match to the loaded one (3).");
        }
        for (std::uint32_t k = 0; k < corners; ++k) {
          const std::uint32_t uv = set.UVPolygons[polygon][k];
          if (uv >= set.UVW.size())
            throw CEx("Saved FBX data doesn't match to the loaded one (3).");
          const auto [entry, added] = numbers.emplace(uv, static_cast<int>(layer->Direct.size()));
          if (added) layer->Direct.emplace_back(set.UVW[uv].x, set.UVW[uv].y, 0.0);
          layer->Index.push_back(entry->second);
        }
      }
    }
    for (int unmatched = FindUnmatchedUVElement(record, mesh); unmatched >= 0;
         unmatched = FindUnmatchedUVElement(record, mesh)) {
      mesh.UVSets.erase(mesh.UVSets.begin() + unmatched);
    }
  }
}

// The polygon's normal by Newell's method, of the polygon's area in length.
CVector3 AreaNormal(const CMeshIO& record, const CMeshIO::CPolygon& polygon) {
  CVector3 normal{0, 0, 0};
  for (std::uint32_t k = 0; k < polygon.size(); ++k) {
    const CVector3& a = record.Positions[polygon[k]];
    const CVector3& b = record.Positions[polygon[(k + 1) % polygon.size()]];
    normal +=
        CVector3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
  }
  return normal * 0.5;
}

CVector3 Unit(CVector3 vector) {
  const double length = vector.Length();
  if (length > 0) vector *= 1.0 / length;
  return vector;
}

// One normal per corner, polygon after polygon: at a vertex, the
// area-weighted mean of the polygons there in the corner's smoothing group;
// a polygon in no group (0) has its own normal at every corner. The
// positions must be checked already.
std::vector<CVector3> SmoothingGroupNormals(const CMeshIO& record) {
  const std::vector<int> groups = record.SmoothingGroups.empty()
                                      ? std::vector<int>(record.Polygons.size(), 0)
                                      : record.GetPolygonSmoothingGroups();
  std::vector<CVector3> faces(record.Polygons.size());
  std::unordered_map<std::uint64_t, CVector3> sums;
  const auto key = [](std::uint32_t vertex, int group) {
    return (static_cast<std::uint64_t>(vertex) << 32) | static_cast<std::uint32_t>(group);
  };
  for (std::size_t p = 0; p < record.Polygons.size(); ++p) {
    faces[p] = AreaNormal(record, record.Polygons[p]);
    if (groups[p] == 0) continue;
    for (std::uint32_t k = 0; k < record.Polygons[p].size(); ++k) {
      sums[key(record.Polygons[p][k], groups[p])] += faces[p];
    }
  }
  std::vector<CVector3> corners;
  for (std::size_t p = 0; p < record.Polygons.size(); ++p) {
    const CMeshIO::CPolygon& polygon = record.Polygons[p];
    for (std::uint32_t k = 0; k < polygon.size(); ++k) {
      corners.push_back(Unit(groups[p] == 0 ? faces[p] : sums[key(polygon[k], groups[p])]));
    }
  }
  return corners;
}

// A one-mesh scene of the record; nullptr (with code set) when its lists
// disagree.
std::unique_ptr<CSceneFile> BuildScene(const CMeshIO& record, int& code) {
  auto scene = std::make_unique<CSceneFile>("fbxFileScene");
  auto node = std::make_unique<CSceneFile::CNode>();
  node->Name = "meshNode0";
  node->Mesh = std::make_unique<CSceneFile::CMesh>();
  CSceneFile::CMesh& mesh = *node->Mesh;
  mesh.Name = "mesh0";
  // The scene says metres and Y up: a record read from a scene file in other
  // axes or units is turned into those, as the OBJ writer does.
  const bool reframe = record.FileToMetresYUp != CMeshIO::kIdentityFrame;
  mesh.ControlPoints = record.Positions;
  if (reframe) {
    for (CVector3& point : mesh.ControlPoints) point = record.PositionInMetresYUp(point);
  }

  const std::size_t polygonCount = record.Polygons.size();
  std::vector<int> corners;
  for (const CMeshIO::CPolygon& polygon : record.Polygons) {
    corners.clear();
    for (std::uint32_t k = 0; k < polygon.size(); ++k) {
      if (polygon[k] >= record.Positions.size()) {
        code = kInconsistentRecord;
        return nullptr;
      }
      corners.push_back(static_cast<int>(polygon[k]));
    }
    mesh.AddPolygon(corners);
  }

  // Normals only when every polygon has its normal polygon: a layer by
  // polygon vertex must have one entry per corner.
  bool normalsFit = !record.Normals.empty() && record.NormalPolygons.size() == polygonCount;
  for (std::size_t p = 0; normalsFit && p < polygonCount; ++p) {
    normalsFit = record.NormalPolygons[p].size() == record.Polygons[p].size();
  }
  if (normalsFit) {
    CSceneFile::CVectorLayer normals;
    normals.Mapping = CSceneFile::EMapping::ByPolygonVertex;
    normals.Reference = CSceneFile::EReference::Direct;
    for (const CMeshIO::CPolygon& polygon : record.NormalPolygons) {
      for (std::uint32_t k = 0; k < polygon.size(); ++k) {
        normals.Direct.push_back(polygon[k] < record.Normals.size() ? record.Normals[polygon[k]]
                                                                    : CVector3{0, 0, 0});
      }
    }
    mesh.Normals.push_back(std::move(normals));
  } else {
    // Without normals other tools would shade the mesh smooth: every corner
    // gets the normal its smoothing group gives, and polygons in no group
    // (all of them when the record has no groups) their own, so that they
    // stay flat.
    CSceneFile::CVectorLayer normals;
    normals.Mapping = CSceneFile::EMapping::ByPolygonVertex;
    normals.Reference = CSceneFile::EReference::Direct;
    normals.Direct = SmoothingGroupNormals(record);
    mesh.Normals.push_back(std::move(normals));
    if (record.SmoothingGroups.empty()) {
      CSceneFile::CIntegerLayer smoothing;
      smoothing.Mapping = CSceneFile::EMapping::ByPolygon;
      smoothing.Reference = CSceneFile::EReference::Direct;
      smoothing.Direct.assign(polygonCount, 0);
      mesh.Smoothing.push_back(std::move(smoothing));
    }
  }
  if (reframe) {
    for (CVector3& normal : mesh.Normals.back().Direct) normal = record.NormalInMetresYUp(normal);
  }

  // One material entry is a material too: every polygon it covers keeps it.
  if (!record.Materials.empty()) {
    const std::vector<std::string> names = record.GetMaterialNames();
    for (std::size_t m = 1; m < names.size(); ++m) {
      CSceneFile::CMaterial material;
      material.Name = names[m];
      material.Emissive = {0, 0, 0};
      material.Ambient = {1, 0, 0};
      const auto colour = record.MaterialColours.find(names[m]);
      material.Diffuse =
          colour != record.MaterialColours.end() ? colour->second : CVector3{1, 1, 1};
      node->Materials.push_back(std::move(material));
    }
    CSceneFile::CIntegerLayer materials;
    materials.Mapping = CSceneFile::EMapping::ByPolygon;
    materials.Reference = CSceneFile::EReference::IndexToDirect;
    for (std::size_t m = 0; m + 1 < names.size(); ++m)
      materials.Direct.push_back(static_cast<int>(m));
    for (const int material : record.GetPolygonMaterials()) materials.Index.push_back(material - 1);
    mesh.Materials.push_back(std::move(materials));
  }

  if (!record.SmoothingGroups.empty()) {
    CSceneFile::CIntegerLayer smoothing;
    smoothing.Mapping = CSceneFile::EMapping::ByPolygon;
    smoothing.Reference = CSceneFile::EReference::Direct;
    smoothing.Direct = record.GetPolygonSmoothingGroups();
    mesh.Smoothing.push_back(std::move(smoothing));
  }

  for (const CMeshIO::CUVSet& set : record.UVSets) {
    if (set.UVPolygons.size() != polygonCount) {
      code = kInconsistentRecord;
      return nullptr;
    }
    CSceneFile::CVectorLayer layer;
    layer.Name = set.Name;
    layer.Mapping = CSceneFile::EMapping::ByPolygonVertex;
    layer.Reference = CSceneFile::EReference::IndexToDirect;
    for (const CVector3& uvw : set.UVW) layer.Direct.emplace_back(uvw.x, uvw.y, 0.0);
    for (std::size_t p = 0; p < polygonCount; ++p) {
      const CMeshIO::CPolygon& uvs = set.UVPolygons[p];
      if (uvs.size() != record.Polygons[p].size()) {
        code = kInconsistentRecord;
        return nullptr;
      }
      for (std::uint32_t k = 0; k < uvs.size(); ++k) {
        if (uvs[k] >= set.UVW.size()) {
          code = kInconsistentRecord;
          return nullptr;
        }
        layer.Index.push_back(static_cast<int>(uvs[k]));
      }
    }
    mesh.UVSets.push_back(std::move(layer));
  }
  scene->Root->AddChild(std::move(node));
  return scene;
}

// The export result for a writer status.
int CodeFromStatus(int status) {
  switch (status) {
    case 1:
      return 3;
    case 2:
      return 8;
    case 3:
      return 9;
    case 4:
      return 11;
    case 5:
      return 12;
    case 6:
      return 7;
    case 7:
      return 10;
    default:
      return 0;
  }
}

// The source file changed since it was read: a scene of our own is written.
constexpr int kSourceChanged = -1;
// The source file cannot be followed: the writer's "invalid file".
constexpr int kSourceUnreadable = 10;

// The binary FBX file of the kept scene's source file with the record's UV
// sets in it, in bytes. Returns 0; kSourceChanged (message says so) when the
// file is gone or its size or time differ from when it was read;
// kSourceUnreadable (message says why) when its node tree cannot be read.
// Throws the mismatch exceptions of ReplaceTreeUVs.
int EncodeSourceTree(const CMeshIO& record, const CSceneFile& scene, const std::string& fileVersion,
                     bool recycle, const std::string& comment, std::string& bytes,
                     std::string& message) {
  const std::string& source = scene.SourcePath;
  SSourceStamp stamp;
  if (!GetSourceStamp(source, stamp) || stamp.Size != scene.SourceSize ||
      stamp.Time != scene.SourceTime) {
    message = "The file " + source +
              " changed since it was read: a fresh scene was written from the document, without "
              "what that file holds besides its meshes.";
    return kSourceChanged;
  }
  std::string content(static_cast<std::size_t>(stamp.Size), '\0');
  {
    std::ifstream file(source, std::ios::binary);
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file || file.gcount() != static_cast<std::streamsize>(content.size())) {
      message = "The file " + source + " cannot be read again.";
      return kSourceChanged;
    }
  }
  SFbxTree tree;
  std::string reason;
  if (!ReadFbxTree(source, content, tree, reason)) {
    message = source + ": " + reason + ". Nothing was written.";
    return kSourceUnreadable;
  }
  content.clear();
  content.shrink_to_fit();
  ReplaceTreeUVs(record, tree, recycle, comment);
  // Unless another version is asked for, the file stays in its own, which
  // the tools that made it may need.
  const bool ownVersion = fileVersion.empty() && tree.Version >= 7100 && tree.Version <= 7700 &&
                          tree.Version % 100 == 0;
  bytes = EncodeFbxTree(tree, ownVersion ? tree.Version : GetFbxBinaryVersion(fileVersion));
  return 0;
}

}  // namespace

int FindUnmatchedUVElement(const CMeshIO& record, const CSceneFile::CMesh& mesh) {
  for (std::size_t i = 0; i < mesh.UVSets.size(); ++i) {
    if (record.FindUVSet(mesh.UVSets[i].Name) < 0) return static_cast<int>(i);
  }
  return -1;
}

int ExportFBX(CMeshIO& record, const std::string& path, const std::string& fileVersion,
              const std::string& formatDescription, bool recycle, std::string* note) {
  if (note) note->clear();
  // The writers below walk the sets themselves, some in parallel: a set that
  // shares the positions gets lists of its own first.
  for (std::size_t s = 0; s < record.UVSets.size(); ++s) record.GetUVSet(s);
  std::unique_ptr<CSceneFile> built;
  CSceneFile* scene = record.KeptScene.get();
  const std::string comment = std::string("File written by ") + "LIBTESSORA" +
                              ". Compilation :" + __DATE__ + "," + __TIME__;

  // A scene read from an FBX file goes back into that file's own node tree,
  // so that what we never read (cameras, lights, animation, skinning,
  // textures, custom properties, units and axes) comes back as it was.
  std::string bytes;
  if (scene && !scene->SourcePath.empty()) {
    if (GetFbxBinaryVersion(fileVersion) == 0)
      return CodeFromStatus(CSceneFile::kWriteInvalidFileVersion);
    std::string message;
    const int tree =
        EncodeSourceTree(record, *scene, fileVersion, recycle, comment, bytes, message);
    if (tree == kSourceChanged) {
      if (note) *note = message;
    } else if (tree != 0) {
      if (note) *note = message;
      return tree;
    }
  }
  if (bytes.empty()) {
    if (scene && scene->SourcePath.empty()) {
      ReplaceKeptUVs(record, recycle);
    } else {
      // No scene, or one whose file changed since: a fresh scene.
      int code = 0;
      built = BuildScene(record, code);
      if (!built) return code;
      scene = built.get();
    }
    scene->Comment = comment;
  }

  const std::vector<CSceneFile::CFormat>& formats = GetSceneWriterFormats();
  int writer = -1;
  for (std::size_t f = 0; f < formats.size(); ++f) {
    if (formats[f].Description == formatDescription) {
      writer = static_cast<int>(f);
      break;
    }
  }
  // An unknown version fails before any file is touched.
  if (GetFbxBinaryVersion(fileVersion) == 0)
    return CodeFromStatus(CSceneFile::kWriteInvalidFileVersion);

  if (bytes.empty()) {
    std::string message;
    const int status = EncodeSceneFile(*scene, writer, fileVersion, bytes, message);
    if (status != CSceneFile::kWriteSuccess) return CodeFromStatus(status);
  }
  // Through our own writer, so that a full disk, a read-only file or a
  // folder are told apart as for OBJ files.
  return WriteWholeFile(path, {bytes});
}

std::string BuildFormatFilter(const std::vector<CSceneFile::CFormat>& formats,
                              const std::set<std::string>& leftOut, bool withPatterns) {
  std::string filter;
  for (const CSceneFile::CFormat& format : formats) {
    std::vector<std::string> kept;
    for (const std::string& extension : format.Extensions) {
      if (!leftOut.count(extension)) kept.push_back(extension);
    }
    if (kept.empty()) continue;
    filter += format.Description + "|";
    if (withPatterns) {
      for (std::size_t e = 0; e < kept.size(); ++e) filter += (e ? ";*." : "*.") + kept[e];
      filter += "|";
    }
  }
  if (!filter.empty()) filter.pop_back();
  return filter;
}

std::vector<std::string> ListFormatDescriptions(const std::vector<CSceneFile::CFormat>& formats,
                                                const std::set<std::string>& leftOut) {
  std::vector<std::string> descriptions;
  for (const CSceneFile::CFormat& format : formats) {
    for (const std::string& extension : format.Extensions) {
      if (!leftOut.count(extension)) {
        descriptions.push_back(format.Description);
        break;
      }
    }
  }
  return descriptions;
}

int FindFormatIndex(const std::vector<CSceneFile::CFormat>& formats,
                    const std::set<std::string>& leftOut, const std::string& extension) {
  int position = 0;
  for (const CSceneFile::CFormat& format : formats) {
    bool kept = false, matches = false;
    for (const std::string& own : format.Extensions) {
      if (leftOut.count(own)) continue;
      kept = true;
      matches = matches || own == extension;
    }
    if (!kept) continue;
    if (matches) return position;
    ++position;
  }
  return -1;
}

std::string GetReaderFilter(const std::set<std::string>& leftOut, bool withPatterns) {
  return BuildFormatFilter(CSceneFile::GetReaderFormats(), leftOut, withPatterns);
}

std::string GetWriterFilter(const std::set<std::string>& leftOut, bool withPatterns) {
  return BuildFormatFilter(GetSceneWriterFormats(), leftOut, withPatterns);
}

std::vector<std::string> GetWriterFormats(const std::set<std::string>& leftOut) {
  return ListFormatDescriptions(GetSceneWriterFormats(), leftOut);
}

int GetWriterFormatIndex(const std::set<std::string>& leftOut, const std::string& extension) {
  return FindFormatIndex(GetSceneWriterFormats(), leftOut, extension);
}

}  // namespace NTZR
