#include "io/fbxnodetree.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace NTZR {

namespace {

// One record of the node tree with what the walk keeps of it.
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

}  // namespace

std::map<std::string, CSceneFile::SFileMesh> PeekFileMeshes(const std::string& path) {
  std::map<std::string, CSceneFile::SFileMesh> result;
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
  std::map<std::int64_t, CSceneFile::SFileMesh> geometries;
  std::map<std::int64_t, std::string> modelNames;
  std::vector<std::pair<std::int64_t, std::int64_t>> links;
  for (const SPeekNode& section : top) {
    if (section.Name == "Objects") {
      for (const SPeekNode& object : section.Children) {
        if (object.Integers.empty() || object.Strings.empty()) continue;
        if (object.Name == "Geometry") {
          CSceneFile::SFileMesh& mesh = geometries[object.Integers[0]];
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

}  // namespace NTZR
