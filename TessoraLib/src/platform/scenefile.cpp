#include "platform/scenefile.h"

#include <assimp/config.h>
#include <assimp/importerdesc.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/fbxbinarywriter.h"

namespace NTZR {

namespace {

// ---------------------------------------------------------------------------
// A minimal walk over an FBX file's node tree. Assimp drops the UV set names
// of a mesh that it splits by material, and the order of its polygons across
// the materials, so both are looked up in the file itself: per model name,
// the names of its geometry's UV layers by layer element index and the
// material of each polygon. Other arrays are skipped, never decoded.

struct SPeekNode {
  std::string Name;
  std::vector<std::string> Strings;    // string properties, in order
  std::vector<std::int64_t> Integers;  // integer properties, in order
  // The values of an uncompressed int array of a "Materials" record.
  std::vector<std::int32_t> Materials;
  bool HasMaterials = false;
  std::vector<SPeekNode> Children;
};

class CBinaryPeek {
 public:
  explicit CBinaryPeek(const std::string& bytes) : m_bytes(bytes) {}

  // False when the file is not binary FBX or is malformed.
  bool Parse(std::vector<SPeekNode>& top) {
    static const char kMagic[] = "Kaydara FBX Binary  ";
    if (m_bytes.size() < 27 || m_bytes.compare(0, 20, kMagic) != 0) return false;
    std::uint32_t version = 0;
    std::memcpy(&version, m_bytes.data() + 23, 4);
    m_wide = version >= 7500;
    std::size_t position = 27;
    return ParseList(position, m_bytes.size(), top, 0);
  }

 private:
  bool ReadUnsigned(std::size_t& position, std::uint64_t& value, bool wide) {
    const std::size_t size = wide ? 8 : 4;
    if (position + size > m_bytes.size()) return false;
    if (wide) {
      std::memcpy(&value, m_bytes.data() + position, 8);
    } else {
      std::uint32_t narrow = 0;
      std::memcpy(&narrow, m_bytes.data() + position, 4);
      value = narrow;
    }
    position += size;
    return true;
  }

  bool ParseList(std::size_t& position, std::size_t end, std::vector<SPeekNode>& nodes, int depth) {
    if (depth > 64) return false;
    while (position < end) {
      std::uint64_t endOffset = 0, propertyCount = 0, propertyBytes = 0;
      if (!ReadUnsigned(position, endOffset, m_wide) ||
          !ReadUnsigned(position, propertyCount, m_wide) ||
          !ReadUnsigned(position, propertyBytes, m_wide) || position >= m_bytes.size()) {
        return false;
      }
      const std::size_t nameLength = static_cast<unsigned char>(m_bytes[position++]);
      if (endOffset == 0) return true;  // the null record closing the list
      if (endOffset > end || position + nameLength > endOffset) return false;
      SPeekNode node;
      node.Name = m_bytes.substr(position, nameLength);
      position += nameLength;
      if (propertyBytes > endOffset - position) return false;
      const std::size_t propertiesEnd = position + propertyBytes;
      for (std::uint64_t p = 0; p < propertyCount; ++p) {
        if (!ParseProperty(position, propertiesEnd, node)) return false;
      }
      position = propertiesEnd;
      if (position < endOffset && !ParseList(position, endOffset, node.Children, depth + 1)) {
        return false;
      }
      position = endOffset;
      nodes.push_back(std::move(node));
    }
    return true;
  }

  bool ParseProperty(std::size_t& position, std::size_t end, SPeekNode& node) {
    if (position >= end) return false;
    const char type = m_bytes[position++];
    auto fixed = [&](std::size_t size) {
      if (position + size > end) return false;
      position += size;
      return true;
    };
    switch (type) {
      case 'C':
      case 'B':
        return fixed(1);
      case 'Y':
        return fixed(2);
      case 'F':
        return fixed(4);
      case 'D':
        return fixed(8);
      case 'I': {
        if (position + 4 > end) return false;
        std::int32_t value = 0;
        std::memcpy(&value, m_bytes.data() + position, 4);
        node.Integers.push_back(value);
        return fixed(4);
      }
      case 'L': {
        if (position + 8 > end) return false;
        std::int64_t value = 0;
        std::memcpy(&value, m_bytes.data() + position, 8);
        node.Integers.push_back(value);
        return fixed(8);
      }
      case 'S':
      case 'R': {
        std::uint64_t length = 0;
        if (!ReadUnsigned(position, length, false) || position + length > end) return false;
        if (type == 'S') node.Strings.push_back(m_bytes.substr(position, length));
        position += length;
        return true;
      }
      case 'f':
      case 'd':
      case 'l':
      case 'i':
      case 'b': {
        std::uint64_t count = 0, encoding = 0, bytes = 0;
        if (!ReadUnsigned(position, count, false) || !ReadUnsigned(position, encoding, false) ||
            !ReadUnsigned(position, bytes, false)) {
          return false;
        }
        // Only material indices are read; compressed ones are left alone.
        if (type == 'i' && node.Name == "Materials" && encoding == 0 && bytes == count * 4 &&
            position + bytes <= end) {
          node.Materials.resize(count);
          if (count) std::memcpy(node.Materials.data(), m_bytes.data() + position, bytes);
          node.HasMaterials = true;
        }
        return fixed(bytes);
      }
      default:
        return false;
    }
  }

  const std::string& m_bytes;
  bool m_wide = false;
};

// The same walk over an ASCII FBX 7 file ("Key: value, value { ... }"
// records, ';' comments, arrays as "*count { a: values }").
class CTextPeek {
 public:
  explicit CTextPeek(const std::string& text) : m_text(text) {}

  bool Parse(std::vector<SPeekNode>& top) {
    while (true) {
      SkipBlanks();
      if (m_position >= m_text.size()) return true;
      if (!ParseNode(top, 0)) return false;
    }
  }

 private:
  void SkipBlanks() {
    while (m_position < m_text.size()) {
      const char c = m_text[m_position];
      if (c == ';') {
        while (m_position < m_text.size() && m_text[m_position] != '\n') ++m_position;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
        ++m_position;
      } else {
        return;
      }
    }
  }

  static bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '|' || c == '-' || c == '+' || c == '.';
  }

  std::string ReadWord() {
    const std::size_t start = m_position;
    while (m_position < m_text.size() && IsWordCharacter(m_text[m_position])) ++m_position;
    return m_text.substr(start, m_position - start);
  }

  // A key is a word directly followed by ':'.
  bool AtKey() {
    std::size_t end = m_position;
    while (end < m_text.size() && IsWordCharacter(m_text[end])) ++end;
    return end > m_position && end < m_text.size() && m_text[end] == ':';
  }

  bool ParseNode(std::vector<SPeekNode>& nodes, int depth) {
    if (depth > 64 || !AtKey()) return false;
    SPeekNode node;
    node.Name = ReadWord();
    ++m_position;  // ':'
    std::vector<std::int64_t> values;
    while (true) {
      SkipBlanks();
      if (m_position >= m_text.size() || m_text[m_position] == '}' || AtKey()) break;
      const char c = m_text[m_position];
      if (c == '{') {
        ++m_position;
        while (true) {
          SkipBlanks();
          if (m_position >= m_text.size()) return false;
          if (m_text[m_position] == '}') {
            ++m_position;
            break;
          }
          if (!ParseNode(node.Children, depth + 1)) return false;
        }
        break;
      }
      if (c == '"') {
        const std::size_t close = m_text.find('"', m_position + 1);
        if (close == std::string::npos) return false;
        node.Strings.push_back(m_text.substr(m_position + 1, close - m_position - 1));
        m_position = close + 1;
      } else if (c == '*') {
        ++m_position;  // an array's count: its values follow in "a"
        ReadWord();
      } else {
        const std::string word = ReadWord();
        if (word.empty()) return false;
        std::int64_t value = 0;
        const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (failure == std::errc() && end == word.data() + word.size()) {
          node.Integers.push_back(value);
          values.push_back(value);
        }
      }
    }
    if (node.Name == "Materials") {
      const SPeekNode* array = nullptr;
      for (const SPeekNode& child : node.Children) {
        if (child.Name == "a") array = &child;
      }
      const std::vector<std::int64_t>& source = array ? array->Integers : values;
      node.Materials.assign(source.begin(), source.end());
      node.HasMaterials = true;
    }
    nodes.push_back(std::move(node));
    return true;
  }

  const std::string& m_text;
  std::size_t m_position = 0;
};

// "Name\0\1Class" (binary) or "Class::Name" (ASCII) -> "Name".
std::string StripClass(const std::string& text, const std::string& type) {
  const std::size_t separator = text.find(std::string("\0\1", 2));
  if (separator != std::string::npos) return text.substr(0, separator);
  const std::string prefix = type + "::";
  return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

const SPeekNode* FindChild(const SPeekNode& node, const std::string& name) {
  for (const SPeekNode& child : node.Children) {
    if (child.Name == name) return &child;
  }
  return nullptr;
}

// What the FBX file says of a model's geometry that Assimp drops.
struct SFileMesh {
  // UV set name by layer element index.
  std::map<int, std::string> UVNames;
  // The material index of every polygon, in the file's polygon order, when
  // the file gives them by polygon (binary: uncompressed).
  std::vector<std::int32_t> PolygonMaterials;
  bool HasPolygonMaterials = false;
};

// Model name -> its geometry's SFileMesh, from a binary or ASCII FBX 7 file
// whatever its name; empty for any other file.
std::map<std::string, SFileMesh> PeekFileMeshes(const std::string& path) {
  std::map<std::string, SFileMesh> result;
  std::ifstream file(path, std::ios::binary);
  char magic[20] = {};
  // Other formats are not read a second time.
  const bool binary =
      file.read(magic, sizeof(magic)) && std::memcmp(magic, "Kaydara FBX Binary  ", 20) == 0;
  if (!binary && std::memcmp(magic, "; FBX 7", 7) != 0) return result;
  file.clear();
  file.seekg(0);
  std::ostringstream content;
  content << file.rdbuf();
  const std::string bytes = content.str();
  std::vector<SPeekNode> top;
  if (binary ? !CBinaryPeek(bytes).Parse(top) : !CTextPeek(bytes).Parse(top)) return result;
  std::map<std::int64_t, SFileMesh> geometries;
  std::map<std::int64_t, std::string> modelNames;
  std::vector<std::pair<std::int64_t, std::int64_t>> links;
  for (const SPeekNode& section : top) {
    if (section.Name == "Objects") {
      for (const SPeekNode& object : section.Children) {
        if (object.Integers.empty() || object.Strings.empty()) continue;
        if (object.Name == "Geometry") {
          SFileMesh& mesh = geometries[object.Integers[0]];
          for (const SPeekNode& element : object.Children) {
            if (element.Integers.empty()) continue;
            if (element.Name == "LayerElementUV") {
              const SPeekNode* name = FindChild(element, "Name");
              if (name && !name->Strings.empty()) {
                mesh.UVNames[static_cast<int>(element.Integers[0])] = name->Strings[0];
              }
            } else if (element.Name == "LayerElementMaterial" && element.Integers[0] == 0) {
              const SPeekNode* mapping = FindChild(element, "MappingInformationType");
              const SPeekNode* materials = FindChild(element, "Materials");
              if (mapping && !mapping->Strings.empty() && mapping->Strings[0] == "ByPolygon" &&
                  materials && materials->HasMaterials) {
                mesh.PolygonMaterials = materials->Materials;
                mesh.HasPolygonMaterials = true;
              }
            }
          }
        } else if (object.Name == "Model") {
          modelNames[object.Integers[0]] = StripClass(object.Strings[0], "Model");
        }
      }
    } else if (section.Name == "Connections") {
      for (const SPeekNode& link : section.Children) {
        if (link.Strings.empty() || link.Strings[0] != "OO" || link.Integers.size() < 2) continue;
        links.emplace_back(link.Integers[0], link.Integers[1]);
      }
    }
  }
  std::set<std::string> repeated;
  for (const auto& [child, parent] : links) {
    const auto geometry = geometries.find(child);
    const auto model = modelNames.find(parent);
    if (geometry == geometries.end() || model == modelNames.end()) continue;
    // Two models of one name: which is which is unknown, use neither.
    if (!result.emplace(model->second, geometry->second).second) repeated.insert(model->second);
  }
  for (const std::string& name : repeated) result.erase(name);
  return result;
}

// ---------------------------------------------------------------------------
// Assimp scene -> our scene.

CSceneFile::CMatrix FromAssimp(const aiMatrix4x4& m) {
  return {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
          m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
}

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

CVector3 MaterialColour(const aiMaterial& material, const char* key, unsigned type, unsigned index,
                        const CVector3& fallback) {
  aiColor3D colour;
  if (material.Get(key, type, index, colour) != aiReturn_SUCCESS) return fallback;
  return {colour.r, colour.g, colour.b};
}

class CSceneConverter {
 public:
  CSceneConverter(const aiScene& scene, std::map<std::string, SFileMesh> fileMeshes)
      : m_scene(scene), m_fileMeshes(std::move(fileMeshes)) {}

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
    node->Name = source.mName.C_Str();
    node->LocalTransform = transform;
    ConvertMeshes(source, *node);
    return target.AddChild(std::move(node));
  }

 private:
  void ConvertMeshes(const aiNode& source, CSceneFile::CNode& node) {
    if (source.mNumMeshes == 0) return;
    auto mesh = std::make_unique<CSceneFile::CMesh>();
    std::vector<const aiMesh*> parts;
    for (unsigned m = 0; m < source.mNumMeshes; ++m) {
      if (source.mMeshes[m] < m_scene.mNumMeshes)
        parts.push_back(m_scene.mMeshes[source.mMeshes[m]]);
    }
    if (parts.empty()) return;
    mesh->Name = parts[0]->mName.C_Str();

    bool allNormals = true;
    unsigned channelCount = 0;
    for (const aiMesh* part : parts) {
      allNormals = allNormals && part->HasNormals();
      for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c) {
        if (part->HasTextureCoords(c)) channelCount = std::max(channelCount, c + 1);
      }
    }
    const auto fileMesh = m_fileMeshes.find(node.Name);
    for (unsigned c = 0; c < channelCount; ++c) {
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

    std::unordered_map<SFloatKey, int, SFloatKeyHash> welded;
    // Per UV set: (control point, u, v) -> direct index.
    std::vector<std::unordered_map<SFloatKey, int, SFloatKeyHash>> uvIds(channelCount);
    std::vector<int> corners;
    std::vector<int> partMaterials;
    for (const aiMesh* part : parts) {
      int& material = partMaterials.emplace_back(-1);
      if (part->mMaterialIndex < m_scene.mNumMaterials) {
        const aiMaterial& source = *m_scene.mMaterials[part->mMaterialIndex];
        const std::string name = MaterialName(source);
        // Assimp's stand-in for "no material" is not the file's.
        if (name != AI_DEFAULT_MATERIAL_NAME) {
          const auto found = nodeMaterial.find(part->mMaterialIndex);
          if (found != nodeMaterial.end()) {
            material = found->second;
          } else {
            material = static_cast<int>(node.Materials.size());
            nodeMaterial.emplace(part->mMaterialIndex, material);
            CSceneFile::CMaterial entry;
            entry.Name = name;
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
    if (fileMesh != m_fileMeshes.end()) RestoreFileOrder(parts, fileMesh->second, faces);
    for (const auto& [partIndex, f] : faces) {
      const aiMesh* part = parts[partIndex];
      const int material = partMaterials[partIndex];
      const aiFace& face = part->mFaces[f];
      corners.clear();
      for (unsigned k = 0; k < face.mNumIndices; ++k) {
        const unsigned v = face.mIndices[k];
        if (v >= part->mNumVertices) continue;
        const aiVector3D& p = part->mVertices[v];
        const SFloatKey key{CleanZero(p.x), CleanZero(p.y), CleanZero(p.z)};
        const auto [entry, added] =
            welded.emplace(key, static_cast<int>(mesh->ControlPoints.size()));
        if (added) mesh->ControlPoints.emplace_back(p.x, p.y, p.z);
        const int controlPoint = entry->second;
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
          std::memcpy(&pointBits, &controlPoint, sizeof(float));
          const SFloatKey uvKey{pointBits, CleanZero(u), CleanZero(w)};
          const auto [uvEntry, uvAdded] =
              uvIds[c].emplace(uvKey, static_cast<int>(layer.Direct.size()));
          if (uvAdded) layer.Direct.emplace_back(u, w, 0.0);
          layer.Index.push_back(uvEntry->second);
        }
      }
      mesh->AddPolygon(corners);
      materials.Index.push_back(material);
    }
    if (allNormals) mesh->Normals.push_back(std::move(normals));
    if (!node.Materials.empty()) {
      for (int m = 0; m < static_cast<int>(node.Materials.size()); ++m) {
        materials.Direct.push_back(m);
      }
      mesh->Materials.push_back(std::move(materials));
    }
    node.Mesh = std::move(mesh);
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
      const std::size_t part =
          partOfMaterial.emplace(material, partOfMaterial.size()).first->second;
      if (part >= parts.size() || next[part] >= parts[part]->mNumFaces) return;
      ordered.emplace_back(part, next[part]++);
    }
    faces = std::move(ordered);
  }

  const aiScene& m_scene;
  std::map<std::string, SFileMesh> m_fileMeshes;
};

std::string Lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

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
  PolygonStarts.push_back(static_cast<int>(PolygonVertices.size()));
}

CSceneFile::CVectorLayer* CSceneFile::CMesh::FindUVSet(const std::string& name) {
  for (CVectorLayer& layer : UVSets) {
    if (layer.Name == name) return &layer;
  }
  return nullptr;
}

const CSceneFile::CVectorLayer* CSceneFile::CMesh::FindUVSet(const std::string& name) const {
  return const_cast<CMesh*>(this)->FindUVSet(name);
}

void CSceneFile::CMesh::ComputeSmoothingFromNormals() {
  if (!Smoothing.empty() && Smoothing[0].Mapping != EMapping::ByEdge) return;
  const int polygonCount = GetPolygonCount();
  CIntegerLayer layer;
  layer.Mapping = EMapping::ByPolygon;
  layer.Reference = EReference::Direct;
  layer.Direct.assign(static_cast<std::size_t>(std::max(polygonCount, 0)), 0);

  // The normal of a corner, or nullptr when the layer cannot say.
  const CVectorLayer* normals = Normals.empty() ? nullptr : &Normals[0];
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
      const int a = start + k, b = start + (k + 1) % size;
      const int va = PolygonVertices[a], vb = PolygonVertices[b];
      if (va == vb) continue;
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
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  auto find = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::vector<bool> hasSmoothEdge(parent.size(), false);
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
    if (one.polygon == two.polygon ||
        !sameNormal(cornerNormal(one.cornerA), cornerNormal(two.cornerA)) ||
        !sameNormal(cornerNormal(one.cornerB), cornerNormal(two.cornerB))) {
      continue;
    }
    hasSmoothEdge[one.polygon] = hasSmoothEdge[two.polygon] = true;
    parent[find(one.polygon)] = find(two.polygon);
  }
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

CVector3 CSceneFile::TransformPoint(const CMatrix& m, const CVector3& p) {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

CVector3 CSceneFile::TransformNormal(const CMatrix& m, const CVector3& n) {
  // Cofactor matrix of the 3x3 part: the inverse transpose up to the
  // determinant, whose magnitude the normalisation removes.
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9],
               i = m[10];
  const double determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  CVector3 result;
  if (determinant == 0.0 || !std::isfinite(determinant)) {
    result = {a * n.x + b * n.y + c * n.z, d * n.x + e * n.y + f * n.z,
              g * n.x + h * n.y + i * n.z};
  } else {
    const double sign = determinant < 0 ? -1.0 : 1.0;
    result = CVector3{(e * i - f * h) * n.x + (f * g - d * i) * n.y + (d * h - e * g) * n.z,
                      (c * h - b * i) * n.x + (a * i - c * g) * n.y + (b * g - a * h) * n.z,
                      (b * f - c * e) * n.x + (c * d - a * f) * n.y + (a * e - b * d) * n.z} *
             sign;
  }
  const double length = result.Length();
  return length > 0 && std::isfinite(length) ? result * (1.0 / length) : result;
}

CSceneFile::CMatrix CSceneFile::CNode::GetGlobalTransform() const {
  CMatrix transform = LocalTransform;
  for (const CNode* node = Parent; node; node = node->Parent) {
    transform = Multiply(node->LocalTransform, transform);
  }
  return transform;
}

CSceneFile::CNode& CSceneFile::CNode::AddChild(std::unique_ptr<CNode> child) {
  child->Parent = this;
  Children.push_back(std::move(child));
  return *Children.back();
}

CSceneFile::CSceneFile(std::string name) : Name(std::move(name)), Root(std::make_unique<CNode>()) {
  Root->Name = "RootNode";
}

CSceneFile::~CSceneFile() = default;

std::unique_ptr<CSceneFile> CSceneFile::Clone() const {
  auto clone = std::make_unique<CSceneFile>(Name);
  clone->Comment = Comment;
  clone->Root = CloneNode(*Root);
  return clone;
}

std::unique_ptr<CSceneFile> CSceneFile::Read(const std::string& path, EReadError& error,
                                             std::string& message) {
  error = EReadError::None;
  message.clear();
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
      error = EReadError::CannotOpen;
      message = "Cannot open the file: " + path;
      return nullptr;
    }
  }
  Assimp::Importer importer;
  // One node per file node, with its pivots folded into its transform.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ALL_GEOMETRY_LAYERS, true);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_WEIGHTS, false);
  // No post-processing at all: joining identical vertices would compare only
  // the first UV set and cut the seams of the others.
  const aiScene* source = importer.ReadFile(path, 0);
  if (!source || !source->mRootNode) {
    message = importer.GetErrorString();
    const std::string lower = Lowercase(message);
    error = lower.find("version") != std::string::npos ? EReadError::UnsupportedVersion
                                                       : EReadError::BadFile;
    if (message.empty()) message = "The file cannot be read as a scene: " + path;
    return nullptr;
  }
  auto scene = std::make_unique<CSceneFile>(path);
  CSceneConverter converter(*source, PeekFileMeshes(path));
  const CMatrix rootTransform = FromAssimp(source->mRootNode->mTransformation);
  if (source->mRootNode->mNumMeshes > 0) {
    // Formats without a node tree put their meshes on the root: they become
    // a child, so that our root stays empty as in the files we write.
    converter.AddNode(*source->mRootNode, rootTransform, *scene->Root);
  }
  converter.ConvertChildren(*source->mRootNode, rootTransform, *scene->Root);
  return scene;
}

int CSceneFile::Write(const std::string& path, int writerFormat, const std::string& fileVersion,
                      std::string& message) const {
  const std::vector<CFormat>& formats = GetWriterFormats();
  if (writerFormat >= static_cast<int>(formats.size())) {
    message = "No such scene file format.";
    return kWriteInvalidParameter;
  }
  // FBX binary is the only writer: Assimp's writers lose UV set names or
  // polygons, and its FBX writer makes files that other readers refuse.
  return WriteFbxBinary(*this, path, fileVersion, message);
}

const std::vector<CSceneFile::CFormat>& CSceneFile::GetReaderFormats() {
  static const std::vector<CFormat> formats = [] {
    std::vector<CFormat> list;
    Assimp::Importer importer;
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

const std::vector<CSceneFile::CFormat>& CSceneFile::GetWriterFormats() {
  static const std::vector<CFormat> formats = {{"FBX binary (*.fbx)", {"fbx"}}};
  return formats;
}

}  // namespace NTZR
