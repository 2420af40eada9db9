/*
 * Turns a scene file into a tree of CNode objects by way of Assimp, and supplies the mesh and
 * matrix operations for such a tree. Read imports the file on a thread with a stack of fixed size,
 * turns away trees nested too deep, and lets CSceneConverter walk the rest. Where the caller
 * passes the file's own mesh data, the converter uses it to bring back UV names, polygon order and
 * control points; otherwise it welds equal positions. The importer owns the Assimp scene, so
 * conversion has to finish while the importer is alive.
 */
#include "platform/scenefile.h"

#include <assimp/config.h>
#include <assimp/importerdesc.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <assimp/BaseImporter.h>
#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <pthread.h>

namespace NTZR {

namespace {

using SFileMesh = CSceneFile::SFileMesh;

// ---------------------------------------------------------------------------
// Assimp scene -> our scene.

CSceneFile::CMatrix FromAssimp(const aiMatrix4x4& m) {
  // Both sides are row by row with the translation in the fourth column, so the elements go over
  // in reading order.
  return {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
          m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
}

// Compared by bytes, so equality agrees with the hash and a slot can carry the bits of an integer,
// even where they form a NaN. As bytes -0 and +0 differ, so coordinates pass through CleanZero
// first.
struct SFloatKey {
  float x, y, z;
  bool operator==(const SFloatKey& other) const {
    return std::memcmp(this, &other, sizeof(SFloatKey)) == 0;
  }
};
struct SFloatKeyHash {
  std::size_t operator()(const SFloatKey& key) const {
    std::uint32_t bits[3];
    std::memcpy(bits, &key, sizeof(bits));
    std::size_t hash = bits[0];
    hash = hash * 0x9E3779B97F4A7C15ull ^ bits[1];
    hash = hash * 0x9E3779B97F4A7C15ull ^ bits[2];
    // Folds the high bits, where the multiplications mix best, into the low ones.
    return hash ^ (hash >> 29);
  }
};

// -0 and +0 are one position.
float CleanZero(float value) { return value == 0.0f ? 0.0f : value; }

std::string MaterialName(const aiMaterial& material) {
  aiString name;
  material.Get(AI_MATKEY_NAME, name);
  return name.C_Str();
}

// Macros such as AI_MATKEY_COLOR_DIFFUSE expand to key, type and index together, which is why the
// calls seem to pass fewer arguments.
CVector3 MaterialColour(const aiMaterial& material, const char* key, unsigned type, unsigned index,
                        const CVector3& fallback) {
  aiColor3D colour;
  if (material.Get(key, type, index, colour) != aiReturn_SUCCESS) return fallback;
  return {colour.r, colour.g, colour.b};
}

// Serves one conversion and only refers to the Assimp scene and the file's mesh data, so both must
// outlive it. ConvertChildren recurses over the nodes, AddNode makes one of ours, and
// ConvertMeshes merges all Assimp meshes of that node into a single CMesh.
class CSceneConverter {
 public:
  CSceneConverter(const aiScene& scene, const std::map<std::string, SFileMesh>& fileMeshes)
      : m_scene(scene), m_fileMeshes(fileMeshes) {}

  // The carried transform goes in front of each direct child's own. It is the file root's on the
  // first call and the identity further down, because an added node already stores its transform
  // and applying it again would count it twice.
  void ConvertChildren(const aiNode& source, const CSceneFile::CMatrix& carried,
                       CSceneFile::CNode& target) {
    for (unsigned c = 0; c < source.mNumChildren; ++c) {
      const aiNode* child = source.mChildren[c];
      CSceneFile::CMatrix transform =
          CSceneFile::Multiply(carried, FromAssimp(child->mTransformation));
      // Assimp's helper nodes for pivots carry only a transform: fold them
      // into the node below, whose name is the file's.
      while (std::strstr(child->mName.C_Str(), "$AssimpFbx$") != nullptr &&
             child->mNumMeshes == 0 && child->mNumChildren == 1) {
        // Folding needs exactly one child to take over the transform, so a helper with several
        // children stays a node. The upper matrix stands on the left: helper P above node N gives
        // P * N.
        child = child->mChildren[0];
        transform = CSceneFile::Multiply(transform, FromAssimp(child->mTransformation));
      }
      CSceneFile::CNode& added = AddNode(*child, transform, target);
      ConvertChildren(*child, CSceneFile::Identity(), added);
    }
  }

  // A node of target named and meshed like source, without its children.
  CSceneFile::CNode& AddNode(const aiNode& source, const CSceneFile::CMatrix& transform,
                             CSceneFile::CNode& target) {
    auto node = std::make_unique<CSceneFile::CNode>();
    // Must be set before ConvertMeshes runs, which looks up the file's mesh data under this name.
    node->Name = source.mName.C_Str();
    node->LocalTransform = transform;
    ConvertMeshes(source, *node);
    return target.AddChild(std::move(node));
  }

 private:
  // The steps build on each other: collect the parts, settle the UV layers, number the materials,
  // put the faces in order, then emit the corners. Positions, normals, UVs and materials are all
  // appended in that one face order, so no step may reorder the faces later.
  void ConvertMeshes(const aiNode& source, CSceneFile::CNode& node) {
    if (source.mNumMeshes == 0) return;
    auto mesh = std::make_unique<CSceneFile::CMesh>();
    std::vector<const aiMesh*> parts;
    for (unsigned m = 0; m < source.mNumMeshes; ++m) {
      // A mesh number outside the scene's list is dropped rather than followed.
      if (source.mMeshes[m] < m_scene.mNumMeshes)
        parts.push_back(m_scene.mMeshes[source.mMeshes[m]]);
    }
    if (parts.empty()) return;
    mesh->Name = parts[0]->mName.C_Str();

    // Normals are kept only if every part has them: they are stored one per corner, and a part
    // without them would shift the entries of all later corners.
    bool allNormals = true;
    // One more than the highest channel in use. With channels 0 and 2 present there are three
    // layers, and layer 1 is filled with (0, 0).
    unsigned channelCount = 0;
    for (const aiMesh* part : parts) {
      allNormals = allNormals && part->HasNormals();
      for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c) {
        if (part->HasTextureCoords(c)) channelCount = std::max(channelCount, c + 1);
      }
    }
    const auto fileMesh = m_fileMeshes.find(node.Name);
    for (unsigned c = 0; c < channelCount; ++c) {
      // The name comes from the first part that has one, then from the file's mesh data, then from
      // the number: channel 0 falls back to UVChannel_1.
      CSceneFile::CVectorLayer layer;
      for (const aiMesh* part : parts) {
        if (part->HasTextureCoords(c) && part->HasTextureCoordsName(c) &&
            part->GetTextureCoordsName(c)->length > 0) {
          layer.Name = part->GetTextureCoordsName(c)->C_Str();
          break;
        }
      }
      if (layer.Name.empty() && fileMesh != m_fileMeshes.end()) {
        const auto name = fileMesh->second.UVNames.find(static_cast<int>(c));
        if (name != fileMesh->second.UVNames.end()) layer.Name = name->second;
      }
      if (layer.Name.empty()) layer.Name = "UVChannel_" + std::to_string(c + 1);
      mesh->UVSets.push_back(std::move(layer));
    }
    CSceneFile::CVectorLayer normals;
    normals.Mapping = CSceneFile::EMapping::ByPolygonVertex;
    normals.Reference = CSceneFile::EReference::Direct;
    CSceneFile::CIntegerLayer materials;
    std::map<unsigned, int> nodeMaterial;  // scene material -> node material index

    // From exact position to control point index; used only when the file's own control points
    // cannot be.
    std::unordered_map<SFloatKey, int, SFloatKeyHash> welded;
    // Per UV set: (control point, u, v) -> direct index.
    std::vector<std::unordered_map<SFloatKey, int, SFloatKeyHash>> uvIds(channelCount);
    std::vector<int> corners;
    std::vector<int> partMaterials;
    for (const aiMesh* part : parts) {
      // Stays -1 for a part without a material of the file's. The reference is good only within
      // this pass, since the next emplace_back may move the elements.
      int& material = partMaterials.emplace_back(-1);
      if (part->mMaterialIndex < m_scene.mNumMaterials) {
        const aiMaterial& source = *m_scene.mMaterials[part->mMaterialIndex];
        const std::string name = MaterialName(source);
        // Assimp's stand-in for "no material" is not the file's.
        if (name != AI_DEFAULT_MATERIAL_NAME) {
          // Parts that share a scene material also share one entry in the node's list.
          const auto found = nodeMaterial.find(part->mMaterialIndex);
          if (found != nodeMaterial.end()) {
            material = found->second;
          } else {
            material = static_cast<int>(node.Materials.size());
            nodeMaterial.emplace(part->mMaterialIndex, material);
            CSceneFile::CMaterial entry;
            entry.Name = name;
            // A colour the material lacks keeps the value a new CMaterial starts with.
            entry.Emissive = MaterialColour(source, AI_MATKEY_COLOR_EMISSIVE, entry.Emissive);
            entry.Ambient = MaterialColour(source, AI_MATKEY_COLOR_AMBIENT, entry.Ambient);
            entry.Diffuse = MaterialColour(source, AI_MATKEY_COLOR_DIFFUSE, entry.Diffuse);
            node.Materials.push_back(std::move(entry));
          }
        }
      }
    }
    std::vector<std::pair<std::size_t, unsigned>> faces;  // (part, face), in file order
    for (std::size_t p = 0; p < parts.size(); ++p) {
      for (unsigned f = 0; f < parts[p]->mNumFaces; ++f) faces.emplace_back(p, f);
    }
    // Has to come before FileCorners, which compares faces and file polygons pairwise in this
    // order.
    if (fileMesh != m_fileMeshes.end()) RestoreFileOrder(parts, fileMesh->second, faces);
    // The file's own control points, when its polygons are Assimp's faces
    // corner for corner; welding by position would join split edges and
    // coincident vertices of separate parts.
    const std::vector<int>* fileCorners = nullptr;
    std::vector<int> cornerPoints;
    if (fileMesh != m_fileMeshes.end() &&
        FileCorners(parts, fileMesh->second, faces, cornerPoints)) {
      fileCorners = &cornerPoints;
      mesh->ControlPoints = fileMesh->second.ControlPoints;
    }
    // Runs over the corners of all faces, in step with the list FileCorners filled.
    std::size_t cornerIndex = 0;
    for (const auto& [partIndex, f] : faces) {
      const aiMesh* part = parts[partIndex];
      const int material = partMaterials[partIndex];
      const aiFace& face = part->mFaces[f];
      corners.clear();
      for (unsigned k = 0; k < face.mNumIndices; ++k) {
        const unsigned v = face.mIndices[k];
        // Cannot upset cornerIndex: FileCorners refuses a mesh in which any face names a vertex
        // out of range, so skipping happens only while welding.
        if (v >= part->mNumVertices) continue;
        int controlPoint = 0;
        if (fileCorners) {
          controlPoint = (*fileCorners)[cornerIndex++];
        } else {
          const aiVector3D& p = part->mVertices[v];
          // Welding is exact, without a tolerance. A cube that arrives as 24 vertices, four per
          // side, comes back to 8 control points.
          const SFloatKey key{CleanZero(p.x), CleanZero(p.y), CleanZero(p.z)};
          const auto [entry, added] =
              welded.emplace(key, static_cast<int>(mesh->ControlPoints.size()));
          if (added) mesh->ControlPoints.emplace_back(p.x, p.y, p.z);
          controlPoint = entry->second;
        }
        corners.push_back(controlPoint);
        if (allNormals) {
          const aiVector3D& n = part->mNormals[v];
          normals.Direct.emplace_back(n.x, n.y, n.z);
        }
        for (unsigned c = 0; c < channelCount; ++c) {
          CSceneFile::CVectorLayer& layer = mesh->UVSets[c];
          float u = 0, w = 0;
          if (part->HasTextureCoords(c)) {
            u = part->mTextureCoords[c][v].x;
            w = part->mTextureCoords[c][v].y;
          }
          float pointBits = 0;
          // The control point number travels as raw bits in a float slot. With it in the key,
          // corners share a UV entry only when they share the control point too, even if their
          // coordinates are equal.
          std::memcpy(&pointBits, &controlPoint, sizeof(float));
          const SFloatKey uvKey{pointBits, CleanZero(u), CleanZero(w)};
          const auto [uvEntry, uvAdded] =
              uvIds[c].emplace(uvKey, static_cast<int>(layer.Direct.size()));
          if (uvAdded) layer.Direct.emplace_back(u, w, 0.0);
          layer.Index.push_back(uvEntry->second);
        }
      }
      // Called even when every corner was skipped, so that polygons and material entries stay one
      // to one.
      mesh->AddPolygon(corners);
      materials.Index.push_back(material);
    }
    if (allNormals) mesh->Normals.push_back(std::move(normals));
    if (!node.Materials.empty()) {
      // Direct becomes 0, 1, 2 and so on, so a polygon's Index entry is itself a position in
      // node.Materials, or -1 for none.
      for (int m = 0; m < static_cast<int>(node.Materials.size()); ++m) {
        materials.Direct.push_back(m);
      }
      mesh->Materials.push_back(std::move(materials));
    }
    node.Mesh = std::move(mesh);
  }

  // The file's control point of every corner of faces, in order, when the
  // file's polygons and Assimp's faces agree corner for corner: the same
  // polygon sizes, and every corner's position the file's (as Assimp holds
  // it, in single precision). False otherwise.
  static bool FileCorners(const std::vector<const aiMesh*>& parts, const SFileMesh& file,
                          const std::vector<std::pair<std::size_t, unsigned>>& faces,
                          std::vector<int>& corners) {
    corners.clear();
    if (file.ControlPoints.empty() || file.PolygonVertexIndex.empty()) return false;
    corners.reserve(file.PolygonVertexIndex.size());
    const std::size_t pointCount = file.ControlPoints.size();
    std::size_t next = 0;
    for (const auto& [partIndex, f] : faces) {
      const aiMesh* part = parts[partIndex];
      const aiFace& face = part->mFaces[f];
      for (unsigned k = 0; k < face.mNumIndices; ++k) {
        if (next >= file.PolygonVertexIndex.size()) return false;
        const std::int32_t stored = file.PolygonVertexIndex[next++];
        // The last corner of a polygon is stored as -(index + 1).
        const bool last = stored < 0;
        // A triangle stored as 4, 7, -10 names points 4, 7 and 9. Widening to 64 bits first keeps
        // the negation of the smallest 32-bit value from overflowing.
        const std::int64_t point = last ? -std::int64_t{stored} - 1 : stored;
        // The end mark must fall on the face's last corner and on no other, which is how polygon
        // sizes are compared.
        if (last != (k + 1 == face.mNumIndices)) return false;
        const unsigned v = face.mIndices[k];
        if (point >= static_cast<std::int64_t>(pointCount) || v >= part->mNumVertices) {
          return false;
        }
        const CVector3& own = file.ControlPoints[static_cast<std::size_t>(point)];
        const aiVector3D& seen = part->mVertices[v];
        // The file's double is rounded first, because 0.1 as a double never equals 0.1 as a float.
        // A NaN matches nothing and so ends in false.
        if (static_cast<float>(own.x) != seen.x || static_cast<float>(own.y) != seen.y ||
            static_cast<float>(own.z) != seen.z) {
          return false;
        }
        corners.push_back(static_cast<int>(point));
      }
    }
    // File corners left over mean that the two lists do not describe the same polygons.
    return next == file.PolygonVertexIndex.size();
  }

  // Assimp splits a mesh into one part per material, each in the order of
  // the material's first polygon, and keeps the file's order only within a
  // part: with the file's material of every polygon, the file's polygon
  // order comes back. Left as it is when the counts do not agree.
  static void RestoreFileOrder(const std::vector<const aiMesh*>& parts, const SFileMesh& file,
                               std::vector<std::pair<std::size_t, unsigned>>& faces) {
    if (parts.size() < 2 || !file.HasPolygonMaterials ||
        file.PolygonMaterials.size() != faces.size()) {
      return;
    }
    std::map<std::int32_t, std::size_t> partOfMaterial;
    std::vector<unsigned> next(parts.size(), 0);
    std::vector<std::pair<std::size_t, unsigned>> ordered;
    ordered.reserve(faces.size());
    for (const std::int32_t material : file.PolygonMaterials) {
      // A material seen for the first time takes the next part number, while emplace leaves a
      // known one as it is. Materials 5, 2, 5 over two parts give the faces (0,0), (1,0), (0,1).
      const std::size_t part =
          partOfMaterial.emplace(material, partOfMaterial.size()).first->second;
      // Leaves faces untouched, as they are replaced only after every polygon has found its place.
      // Since the totals agree, a run without overrun uses each face exactly once.
      if (part >= parts.size() || next[part] >= parts[part]->mNumFaces) return;
      ordered.emplace_back(part, next[part]++);
    }
    faces = std::move(ordered);
  }

  const aiScene& m_scene;
  const std::map<std::string, SFileMesh>& m_fileMeshes;
};

std::string Lowercase(std::string text) {
  // Changes ASCII letters only, whatever the locale; the bytes of multi-byte characters pass
  // through.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The readers of the exchange formats a scene file may come in: FBX, and
// Collada, DXF, 3DS and BVH. Assimp's many others (OFF, PLY, STL, ...) are
// never offered a file: their headers' counts go straight to allocations.
bool IsSceneFormat(const aiImporterDesc& description) {
  static const std::set<std::string> kExtensions = {"fbx", "dae", "dxf", "3ds", "bvh"};
  // Assimp lists a reader's extensions in one string separated by spaces, and a single match keeps
  // the reader.
  std::istringstream extensions(description.mFileExtensions ? description.mFileExtensions : "");
  std::string extension;
  while (extensions >> extension) {
    if (kExtensions.count(Lowercase(extension))) return true;
  }
  return false;
}

// Leaves only the scene-format readers registered in importer.
void KeepOnlySceneFormats(Assimp::Importer& importer) {
  // Collected first and removed afterwards, because unregistering a reader shifts the indices this
  // loop runs on.
  std::vector<Assimp::BaseImporter*> others;
  for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
    const aiImporterDesc* description = importer.GetImporterInfo(i);
    if (!description || !IsSceneFormat(*description)) others.push_back(importer.GetImporter(i));
  }
  for (Assimp::BaseImporter* other : others) {
    // A reader taken off the list is no longer the importer's to delete.
    if (importer.UnregisterLoader(other) == aiReturn_SUCCESS) delete other;
  }
}

// The depth of the deepest node below root (root itself: 0), walked without
// recursion; stops counting past limit.
int NodeDepth(const aiNode& root, int limit) {
  int deepest = 0;
  std::vector<std::pair<const aiNode*, int>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    // One node past the limit answers the question: with a limit of 100, a far deeper tree gives
    // 101.
    if (deepest > limit) break;
    for (unsigned c = 0; c < node->mNumChildren; ++c) {
      if (node->mChildren[c]) pending.emplace_back(node->mChildren[c], depth + 1);
    }
  }
  return deepest;
}

// Runs work on a thread of its own with a stack of stackBytes and waits for
// it; rethrows what work throws. The readers recurse once per level of a
// file's nesting: a stack set here, rather than whatever the calling thread
// has, is what the nesting limit is measured against.
void RunWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  // Lives on the caller's stack, which the new thread may use because the caller does not leave
  // before pthread_join returns.
  struct SContext {
    const std::function<void()>* Job;
    std::exception_ptr Failure;
  } context{&work, nullptr};
  auto entry = [](void* argument) -> void* {
    auto* job = static_cast<SContext*>(argument);
    try {
      (*job->Job)();
    } catch (...) {
      // An exception that left the thread's entry function would end the process, so it is kept
      // here and thrown again on the calling thread.
      job->Failure = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = pthread_attr_init(&attributes) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
              pthread_create(&thread, &attributes, entry, &context) == 0;
    // The attributes matter only while the thread is being created, so they can go whether or not
    // that worked.
    pthread_attr_destroy(&attributes);
  }
  if (!started) throw std::runtime_error("Cannot start the scene file reader's thread.");
  pthread_join(thread, nullptr);
  // Read only after the join, when the thread can no longer write to it.
  if (context.Failure) std::rethrow_exception(context.Failure);
}

// The FBX global settings the scene library hands over as scene metadata;
// not known unless every one of them is there.
CSceneFile::SAxisSystem ReadAxisSystem(const aiScene& source) {
  CSceneFile::SAxisSystem axes;
  const aiMetadata* data = source.mMetaData;
  if (!data) return axes;
  // Gives false when the key is absent or its value is not a 32-bit integer. An entry without data
  // is passed over.
  const auto integer = [&](const char* key, int& value) {
    for (unsigned i = 0; i < data->mNumProperties; ++i) {
      if (std::strcmp(data->mKeys[i].C_Str(), key) != 0 || !data->mValues[i].mData) continue;
      if (data->mValues[i].mType != AI_INT32) return false;
      value = *static_cast<const std::int32_t*>(data->mValues[i].mData);
      return true;
    }
    return false;
  };
  // Like integer, but takes a double or a float, so the factor is found in either precision.
  const auto number = [&](const char* key, double& value) {
    for (unsigned i = 0; i < data->mNumProperties; ++i) {
      if (std::strcmp(data->mKeys[i].C_Str(), key) != 0 || !data->mValues[i].mData) continue;
      if (data->mValues[i].mType == AI_DOUBLE) {
        value = *static_cast<const double*>(data->mValues[i].mData);
      } else if (data->mValues[i].mType == AI_FLOAT) {
        value = *static_cast<const float*>(data->mValues[i].mData);
      } else {
        return false;
      }
      return true;
    }
    return false;
  };
  axes.Known =
      integer("UpAxis", axes.UpAxis) && integer("UpAxisSign", axes.UpAxisSign) &&
      integer("FrontAxis", axes.FrontAxis) && integer("FrontAxisSign", axes.FrontAxisSign) &&
      integer("CoordAxis", axes.CoordAxis) && integer("CoordAxisSign", axes.CoordAxisSign) &&
      number("UnitScaleFactor", axes.UnitScaleFactor);
  // The chain stops at the first key that fails, with earlier fields already filled. Starting
  // afresh keeps a half-read axis system from getting out.
  if (!axes.Known) axes = CSceneFile::SAxisSystem();
  return axes;
}

// Copies the subtree, recursing once per level. Parent links are not copied: AddChild sets them
// anew, so they point into the copy.
std::unique_ptr<CSceneFile::CNode> CloneNode(const CSceneFile::CNode& source) {
  auto node = std::make_unique<CSceneFile::CNode>();
  node->Name = source.Name;
  node->LocalTransform = source.LocalTransform;
  if (source.Mesh) node->Mesh = std::make_unique<CSceneFile::CMesh>(*source.Mesh);
  node->Materials = source.Materials;
  for (const auto& child : source.Children) node->AddChild(CloneNode(*child));
  return node;
}

}  // namespace

// ---------------------------------------------------------------------------

void CSceneFile::CMesh::AddPolygon(const std::vector<int>& controlPoints) {
  PolygonVertices.insert(PolygonVertices.end(), controlPoints.begin(), controlPoints.end());
  // Records where the next polygon begins, so polygon p runs from PolygonStarts[p] up to
  // PolygonStarts[p + 1]. A quad added after one triangle moves the end from 3 to 7.
  PolygonStarts.push_back(static_cast<int>(PolygonVertices.size()));
}

// Gives the first layer of that name, or null when there is none.
CSceneFile::CVectorLayer* CSceneFile::CMesh::FindUVSet(const std::string& name) {
  for (CVectorLayer& layer : UVSets) {
    if (layer.Name == name) return &layer;
  }
  return nullptr;
}

const CSceneFile::CVectorLayer* CSceneFile::CMesh::FindUVSet(const std::string& name) const {
  // The cast only reaches the overload above, which changes nothing, and the result is const
  // again.
  return const_cast<CMesh*>(this)->FindUVSet(name);
}

// Derives smoothing groups from the first normal layer. Polygons linked through edges whose two
// sides agree in their normals share a group number, counted from 1; a polygon without such an
// edge gets 0. So two triangles with equal normals along their common edge both get 1, and a third
// with normals of its own stays at 0.
void CSceneFile::CMesh::ComputeSmoothingFromNormals() {
  // Only a per-edge first layer is replaced; one with another mapping is kept as it stands.
  if (!Smoothing.empty() && Smoothing[0].Mapping != EMapping::ByEdge) return;
  const int polygonCount = GetPolygonCount();
  CIntegerLayer layer;
  layer.Mapping = EMapping::ByPolygon;
  layer.Reference = EReference::Direct;
  layer.Direct.assign(static_cast<std::size_t>(std::max(polygonCount, 0)), 0);

  // The normal of a corner, or nullptr when the layer cannot say.
  const CVectorLayer* normals = Normals.empty() ? nullptr : &Normals[0];
  // Turns the corner into a position by the layer's mapping, then goes through Index unless the
  // entries are direct. Any position out of range gives nullptr, which sameNormal counts as
  // different, so the edge stays hard.
  auto cornerNormal = [&](int corner) -> const CVector3* {
    if (!normals) return nullptr;
    int position = -1;
    if (normals->Mapping == EMapping::ByPolygonVertex) {
      position = corner;
    } else if (normals->Mapping == EMapping::ByControlPoint) {
      position = PolygonVertices[corner];
    } else {
      return nullptr;
    }
    if (normals->Reference != EReference::Direct) {
      if (position < 0 || position >= static_cast<int>(normals->Index.size())) return nullptr;
      position = normals->Index[position];
    }
    if (position < 0 || position >= static_cast<int>(normals->Direct.size())) return nullptr;
    return &normals->Direct[position];
  };
  auto sameNormal = [](const CVector3* a, const CVector3* b) {
    // The bound is on the square, so the two normals may lie up to 1e-5 apart.
    return a && b && (*a - *b).SquaredLength() <= 1e-10;
  };

  // Every polygon side: its edge (low, high control point), the polygon and
  // its corners at the low and the high end; sorted so that the sides of one
  // edge are neighbours.
  struct SSide {
    int low, high, polygon, cornerA, cornerB;
  };
  std::vector<SSide> sides;
  sides.reserve(PolygonVertices.size());
  for (int p = 0; p < polygonCount; ++p) {
    const int start = PolygonStarts[p], size = GetPolygonSize(p);
    for (int k = 0; k < size; ++k) {
      // The last corner wraps to the first: in a quad starting at 8, the last side runs from
      // corner 11 to corner 8.
      const int a = start + k, b = start + (k + 1) % size;
      const int va = PolygonVertices[a], vb = PolygonVertices[b];
      // A side between two corners on one control point has no extent and is no edge.
      if (va == vb) continue;
      // Neighbouring polygons often run their common edge in opposite directions. Ordering the
      // ends gives both the same key, and the corners are swapped along with them.
      if (va < vb) {
        sides.push_back({va, vb, p, a, b});
      } else {
        sides.push_back({vb, va, p, b, a});
      }
    }
  }
  std::sort(sides.begin(), sides.end(), [](const SSide& x, const SSide& y) {
    return x.low != y.low ? x.low < y.low
                          : (x.high != y.high ? x.high < y.high : x.polygon < y.polygon);
  });
  // Union of polygons across smooth edges.
  std::vector<int> parent(layer.Direct.size());
  // Each polygon starts as the root of a group of its own.
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  // Climbs to the root and, on the way, links each polygon it visits to its grandparent, which
  // keeps later climbs short.
  auto find = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  // Kept apart from the groups, because a root alone does not tell a lone polygon from one that
  // was joined.
  std::vector<bool> hasSmoothEdge(parent.size(), false);
  // Each pass takes one run of sides with equal ends, from first up to but not including next.
  for (std::size_t first = 0, next = 0; first < sides.size(); first = next) {
    next = first + 1;
    while (next < sides.size() && sides[next].low == sides[first].low &&
           sides[next].high == sides[first].high) {
      ++next;
    }
    // Only an edge between exactly two polygons can be smooth.
    if (next - first != 2) continue;
    const SSide& one = sides[first];
    const SSide& two = sides[first + 1];
    // Both cornerA lie on the edge's low control point and both cornerB on its high one, so the
    // normals compared belong to the same end.
    if (one.polygon == two.polygon ||
        !sameNormal(cornerNormal(one.cornerA), cornerNormal(two.cornerA)) ||
        !sameNormal(cornerNormal(one.cornerB), cornerNormal(two.cornerB))) {
      continue;
    }
    hasSmoothEdge[one.polygon] = hasSmoothEdge[two.polygon] = true;
    parent[find(one.polygon)] = find(two.polygon);
  }
  // Numbers the groups by their first polygon: roots 4, 4, 2 become 1, 1, 2.
  std::map<int, int> groupOfRoot;
  for (int p = 0; p < polygonCount; ++p) {
    if (!hasSmoothEdge[p]) continue;
    const int root = find(p);
    const auto [entry, added] = groupOfRoot.emplace(root, static_cast<int>(groupOfRoot.size()) + 1);
    layer.Direct[p] = entry->second;
  }
  if (Smoothing.empty()) {
    Smoothing.push_back(std::move(layer));
  } else {
    Smoothing[0] = std::move(layer);
  }
}

CSceneFile::CMatrix CSceneFile::Identity() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The product a * b lets b act on a point first, so a parent's matrix goes on the left.
CSceneFile::CMatrix CSceneFile::Multiply(const CMatrix& a, const CMatrix& b) {
  CMatrix result{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      result[r * 4 + c] = sum;
    }
  }
  return result;
}

// Takes the point's fourth coordinate as 1 and leaves the last row of m out, so it suits affine
// matrices only.
CVector3 CSceneFile::TransformPoint(const CMatrix& m, const CVector3& p) {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

// Keeps a normal perpendicular to its surface under uneven scaling. A scale of 2 along x turns
// (1,1,0) towards (1,2,0), not (2,1,0), and the result is brought to unit length.
CVector3 CSceneFile::TransformNormal(const CMatrix& m, const CVector3& n) {
  // Cofactor matrix of the 3x3 part: the inverse transpose up to the
  // determinant, whose magnitude the normalisation removes.
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9],
               i = m[10];
  const double determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  CVector3 result;
  // A flattening matrix has no inverse, so the plain 3x3 part is applied instead.
  if (determinant == 0.0 || !std::isfinite(determinant)) {
    result = {a * n.x + b * n.y + c * n.z, d * n.x + e * n.y + f * n.z,
              g * n.x + h * n.y + i * n.z};
  } else {
    // The cofactors equal the inverse transpose times the determinant, so a mirroring matrix would
    // turn the normal round; the sign undoes that.
    const double sign = determinant < 0 ? -1.0 : 1.0;
    result = CVector3{(e * i - f * h) * n.x + (f * g - d * i) * n.y + (d * h - e * g) * n.z,
                      (c * h - b * i) * n.x + (a * i - c * g) * n.y + (b * g - a * h) * n.z,
                      (b * f - c * e) * n.x + (c * d - a * f) * n.y + (a * e - b * d) * n.z} *
             sign;
  }
  const double length = result.Length();
  // A zero or non-finite length cannot be divided by, so such a vector goes back unscaled.
  return length > 0 && std::isfinite(length) ? result * (1.0 / length) : result;
}

// Climbs to the root with each ancestor multiplied on the left, giving root * parent * node.
// Nothing is stored, so every call pays for the whole climb.
CSceneFile::CMatrix CSceneFile::CNode::GetGlobalTransform() const {
  CMatrix transform = LocalTransform;
  for (const CNode* node = Parent; node; node = node->Parent) {
    transform = Multiply(node->LocalTransform, transform);
  }
  return transform;
}

// Takes ownership of the child. Its parent link is a plain pointer to this node, which must
// therefore not move while it has children. The returned reference survives later additions, since
// Children holds pointers.
CSceneFile::CNode& CSceneFile::CNode::AddChild(std::unique_ptr<CNode> child) {
  child->Parent = this;
  Children.push_back(std::move(child));
  return *Children.back();
}

// A new scene has an empty root at once, so Read can hang nodes below it without a check.
CSceneFile::CSceneFile(std::string name) : Name(std::move(name)), Root(std::make_unique<CNode>()) {
  Root->Name = "RootNode";
}

CSceneFile::~CSceneFile() = default;

// A deep copy: the root made by the constructor gives way to a copy of the whole tree. The members
// are listed by hand, so a new one needs its own line here.
std::unique_ptr<CSceneFile> CSceneFile::Clone() const {
  auto clone = std::make_unique<CSceneFile>(Name);
  clone->Comment = Comment;
  clone->Root = CloneNode(*Root);
  clone->SourcePath = SourcePath;
  clone->SourceSize = SourceSize;
  clone->SourceTime = SourceTime;
  clone->Axes = Axes;
  return clone;
}

std::unique_ptr<CSceneFile> CSceneFile::Read(const std::string& path, EReadError& error,
                                             std::string& message) {
  // Without the file's mesh data, control points come from welding and faces stay in Assimp's
  // order.
  return Read(path, {}, error, message);
}

// The map is keyed by node name. On success error is None and message is empty; a file that cannot
// be opened or read gives null with both set.
std::unique_ptr<CSceneFile> CSceneFile::Read(const std::string& path,
                                             const std::map<std::string, SFileMesh>& fileMeshes,
                                             EReadError& error, std::string& message) {
  error = EReadError::None;
  message.clear();
  {
    // Opened only to tell a file that cannot be opened from one that cannot be understood.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
      error = EReadError::CannotOpen;
      message = "Cannot open the file: " + path;
      return nullptr;
    }
  }
  std::unique_ptr<CSceneFile> scene;
  // Runs on the reader's thread but writes scene, error and message directly, which works because
  // the calling thread does nothing but wait meanwhile.
  auto read = [&] {
    Assimp::Importer importer;
    KeepOnlySceneFormats(importer);
    // One node per file node, with its pivots folded into its transform.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ALL_GEOMETRY_LAYERS, true);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_WEIGHTS, false);
    // No post-processing at all: joining identical vertices would compare
    // only the first UV set and cut the seams of the others.
    const aiScene* source = importer.ReadFile(path, 0);
    if (!source || !source->mRootNode) {
      const std::string reason = importer.GetErrorString();
      const std::string lower = Lowercase(reason);
      // Assimp explains a failure only in words, so the word "version" in its text is what
      // separates an unsupported version from a damaged file.
      error = lower.find("version") != std::string::npos ? EReadError::UnsupportedVersion
                                                         : EReadError::BadFile;
      message =
          reason.empty() ? "The file cannot be read as a scene: " + path : path + ": " + reason;
      return;
    }
    // Our own walks over the node tree recurse once per level.
    if (NodeDepth(*source->mRootNode, kMaxNesting) > kMaxNesting) {
      error = EReadError::TooDeep;
      message = path + ": the scene's nodes are nested more than " + std::to_string(kMaxNesting) +
                " levels deep.";
      return;
    }
    // Until here scene is null, which is how the early returns above report their failure.
    scene = std::make_unique<CSceneFile>(path);
    scene->Axes = ReadAxisSystem(*source);
    CSceneConverter converter(*source, fileMeshes);
    // Our root does not take this transform, so it is handed to the nodes placed directly below.
    const CMatrix rootTransform = FromAssimp(source->mRootNode->mTransformation);
    if (source->mRootNode->mNumMeshes > 0) {
      // Formats without a node tree put their meshes on the root: they
      // become a child, so that our root stays empty as in the files we
      // write.
      converter.AddNode(*source->mRootNode, rootTransform, *scene->Root);
    }
    // The file root's children become siblings of the mesh node added above, not its children, so
    // each of them takes the root transform exactly once.
    converter.ConvertChildren(*source->mRootNode, rootTransform, *scene->Root);
  };
  try {
    RunWithStack(kReaderStackBytes, read);
  } catch (const std::bad_alloc&) {
    // The failure may come halfway through the conversion, and a partly built tree must not be
    // returned.
    scene.reset();
    error = EReadError::BadFile;
    message = path + ": not enough memory to read the scene.";
  } catch (const std::exception& failure) {
    scene.reset();
    error = EReadError::BadFile;
    message = path + ": " + failure.what();
  }
  return scene;
}

// Counts what the importer finds without converting it. Contents is reset first, so a failed read
// leaves no counts from an earlier file.
bool CSceneFile::ReadContents(const std::string& path, SContents& contents) {
  contents = SContents();
  bool read = false;
  try {
    RunWithStack(kReaderStackBytes, [&] {
      Assimp::Importer importer;
      KeepOnlySceneFormats(importer);
      const aiScene* scene = importer.ReadFile(path, 0);
      if (!scene) return;
      contents.Meshes = scene->mNumMeshes;
      contents.Cameras = scene->mNumCameras;
      contents.Lights = scene->mNumLights;
      contents.Animations = scene->mNumAnimations;
      read = true;
    });
  } catch (const std::exception&) {
    return false;
  }
  return read;
}

const std::vector<CSceneFile::CFormat>& CSceneFile::GetReaderFormats() {
  // Built on the first call from the same reduced reader list that Read uses, so the formats named
  // are those Read offers a file to. Initialisation of a local static runs once, even when several
  // threads call together.
  static const std::vector<CFormat> formats = [] {
    std::vector<CFormat> list;
    Assimp::Importer importer;
    KeepOnlySceneFormats(importer);
    for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
      const aiImporterDesc* description = importer.GetImporterInfo(i);
      if (!description || !description->mFileExtensions) continue;
      CFormat format;
      format.Description = description->mName;
      std::istringstream extensions(description->mFileExtensions);
      std::string extension;
      while (extensions >> extension) format.Extensions.push_back(extension);
      if (!format.Extensions.empty()) list.push_back(std::move(format));
    }
    return list;
  }();
  return formats;
}

}  // namespace NTZR
