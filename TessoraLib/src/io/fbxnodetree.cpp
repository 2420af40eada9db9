#include "io/fbxnodetree.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <unordered_map>
#include <vector>

#include <zlib.h>

namespace NTZR {

namespace {

// One record of the node tree with what the walk keeps of it.
struct SPeekNode {
  std::string Name;
  std::vector<std::string> Strings;    // string properties, in order
  std::vector<std::int64_t> Integers;  // integer properties, in order
  // The values of the int array of a "Materials" or "PolygonVertexIndex"
  // record, and of the double array of a "Vertices" record.
  std::vector<std::int32_t> IntArray;
  bool HasIntArray = false;
  std::vector<double> Doubles;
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
    if (depth > CSceneFile::kMaxNesting) return false;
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
      case 'b':
      case 'c': {
        std::uint64_t count = 0, encoding = 0, bytes = 0;
        if (!ReadUnsigned(position, count, false) || !ReadUnsigned(position, encoding, false) ||
            !ReadUnsigned(position, bytes, false)) {
          return false;
        }
        const bool decoded =
            (type == 'i' && (node.Name == "Materials" || node.Name == "PolygonVertexIndex")) ||
            (type == 'd' && node.Name == "Vertices");
        if (decoded && position + bytes <= end) {
          // The property as stored: type code and payload from the count on.
          const std::string property =
              std::string(1, type) + m_bytes.substr(position - 12, bytes + 12);
          if (type == 'd') {
            if (!ReadDoubles(property, node.Doubles)) return Fail(position);
          } else {
            std::vector<std::int64_t> values;
            if (!ReadIntegers(property, values)) return Fail(position);
            node.IntArray.assign(values.begin(), values.end());
            node.HasIntArray = true;
          }
        }
        return fixed(bytes);
      }
      default:
        return false;
    }
  }

  bool Fail(std::size_t at) {
    m_failure = "a compressed array does not inflate to its declared size at byte offset " +
                std::to_string(at);
    return false;
  }

  const std::string& m_bytes;
  bool m_wide = false;

 public:
  // Why Parse failed, when an array's bytes are to blame.
  std::string m_failure;
};

// The lexical level of both readers of ASCII FBX text: comments (';' to the
// end of the line), blanks and commas between tokens, words, and keys.
class CFbxTextScanner {
 protected:
  explicit CFbxTextScanner(const std::string& text) : m_text(text) {}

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

  // ASCII only: the file's bytes decide, never the process locale.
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
  bool AtKey() const {
    std::size_t end = m_position;
    while (end < m_text.size() && IsWordCharacter(m_text[end])) ++end;
    return end > m_position && end < m_text.size() && m_text[end] == ':';
  }

  const std::string& m_text;
  std::size_t m_position = 0;
};

// The same walk over an ASCII FBX 7 file ("Key: value, value { ... }"
// records, ';' comments, arrays as "*count { a: values }").
class CTextPeek : private CFbxTextScanner {
 public:
  explicit CTextPeek(const std::string& text) : CFbxTextScanner(text) {}

  bool Parse(std::vector<SPeekNode>& top) {
    while (true) {
      SkipBlanks();
      if (m_position >= m_text.size()) return true;
      if (!ParseNode(top, 0)) return false;
    }
  }

 private:
  bool ParseNode(std::vector<SPeekNode>& nodes, int depth) {
    if (depth > CSceneFile::kMaxNesting || !AtKey()) return false;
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
          node.Doubles.push_back(static_cast<double>(value));
        } else {
          double number = 0;
          const auto [stop, bad] = std::from_chars(word.data(), word.data() + word.size(), number);
          if (bad == std::errc() && stop == word.data() + word.size())
            node.Doubles.push_back(number);
        }
      }
    }
    if (node.Name == "Materials" || node.Name == "PolygonVertexIndex" || node.Name == "Vertices") {
      const SPeekNode* array = nullptr;
      for (const SPeekNode& child : node.Children) {
        if (child.Name == "a") array = &child;
      }
      if (node.Name == "Vertices") {
        if (array) node.Doubles = array->Doubles;
      } else {
        const std::vector<std::int64_t>& source = array ? array->Integers : values;
        node.IntArray.assign(source.begin(), source.end());
        node.HasIntArray = true;
      }
    }
    nodes.push_back(std::move(node));
    return true;
  }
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

// ---------------------------------------------------------------------------
// The checks made before the scene library sees a file. Its FBX reader
// recurses once per level of nesting, once per level of the model hierarchy
// (endlessly on a cycle) and makes one node per path to a model; it sizes
// its buffers by the counts the file claims, in 32-bit arithmetic. Each walk
// here is iterative and refuses what would take it there.

std::string At(std::size_t offset) { return " at byte offset " + std::to_string(offset); }

// The bytes of a property of fixed size, by its type code; 0 for strings,
// raw data, arrays (whose size the file states) and unknown codes.
std::uint64_t FixedPropertySize(char type) {
  switch (type) {
    case 'C':
    case 'B':
      return 1;
    case 'Y':
      return 2;
    case 'I':
    case 'F':
      return 4;
    case 'D':
    case 'L':
      return 8;
    default:
      return 0;
  }
}

// The bytes of one value of an array property, by its type code.
std::uint64_t ArrayStride(char type) {
  switch (type) {
    case 'd':
    case 'l':
      return 8;
    case 'f':
    case 'i':
      return 4;
    default:
      return 1;  // 'b', 'c'
  }
}

// Deflate inflates at most 1032 bytes out of one: an array that claims more
// values than its compressed bytes can hold is a lie.
constexpr std::uint64_t kMaxInflation = 1032;

// A compressed array of a binary file: where its property starts, where its
// stream starts, the stream's length and the bytes the array declares.
struct SCompressedArray {
  std::size_t Property;
  std::size_t Stream;
  std::size_t StreamBytes;
  std::uint64_t DeclaredBytes;
};

// The node records of a binary FBX file, walked without recursion; the
// compressed arrays go to arrays.
bool CheckBinaryRecordLayout(const std::string& bytes, CSceneFile::EReadError& error,
                             std::string& reason, std::vector<SCompressedArray>& arrays) {
  error = CSceneFile::EReadError::BadFile;
  std::uint32_t version = 0;
  std::memcpy(&version, bytes.data() + 23, 4);
  const bool wide = version >= 7500;
  const std::size_t word = wide ? 8 : 4;
  auto read = [&](std::size_t position, std::size_t size) -> std::uint64_t {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + position, size);  // little endian, as the file
    return value;
  };
  // The end of every list of records the walk is in: the file, then the
  // records whose children it is reading.
  std::vector<std::size_t> ends{bytes.size()};
  std::size_t position = 27;
  while (true) {
    if (position >= ends.back()) {
      if (ends.size() == 1) return true;
      position = ends.back();
      ends.pop_back();
      continue;
    }
    if (position + 3 * word + 1 > ends.back()) {
      // A top-level list may end without its null record.
      if (ends.size() == 1) return true;
      reason = "a node record is cut off" + At(position);
      return false;
    }
    const std::uint64_t end = read(position, word);
    const std::uint64_t propertyCount = read(position + word, word);
    const std::uint64_t propertyBytes = read(position + 2 * word, word);
    const std::size_t nameLength = static_cast<unsigned char>(bytes[position + 3 * word]);
    if (end == 0) {
      // The null record closing a list; after the top-level one comes the
      // footer.
      if (ends.size() == 1) return true;
      position = ends.back();
      ends.pop_back();
      continue;
    }
    const std::size_t start = position;
    position += 3 * word + 1 + nameLength;
    if (end > ends.back() || position > end || propertyBytes > end - position) {
      reason = "a node record overruns its parent" + At(start);
      return false;
    }
    const std::size_t propertiesEnd = position + static_cast<std::size_t>(propertyBytes);
    for (std::uint64_t p = 0; p < propertyCount; ++p) {
      if (position >= propertiesEnd) {
        reason = "a node record has fewer properties than it claims" + At(start);
        return false;
      }
      const std::size_t at = position;
      const char type = bytes[position++];
      std::uint64_t size = 0;
      switch (type) {
        case 'S':
        case 'R':
          if (propertiesEnd - position < 4) {
            reason = "a property is cut off" + At(at);
            return false;
          }
          size = read(position, 4);
          position += 4;
          break;
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'b':
        case 'c': {
          if (propertiesEnd - position < 12) {
            reason = "a property is cut off" + At(at);
            return false;
          }
          const std::uint64_t count = read(position, 4);
          const std::uint64_t encoding = read(position + 4, 4);
          size = read(position + 8, 4);
          position += 12;
          const std::uint64_t full = count * ArrayStride(type);
          if ((encoding == 0 && full != size) ||
              (encoding == 1 && (full > 0xFFFFFFFFull || full > kMaxInflation * size + 64)) ||
              encoding > 1) {
            reason = "an array claims " + std::to_string(count) + " values that its " +
                     std::to_string(size) + " bytes cannot hold" + At(at);
            return false;
          }
          if (encoding == 1 && size <= propertiesEnd - position) {
            arrays.push_back(SCompressedArray{at, position, static_cast<std::size_t>(size), full});
          }
          break;
        }
        default:
          size = FixedPropertySize(type);
          if (size == 0) {
            reason = "a property has the unknown type code " +
                     std::to_string(static_cast<unsigned char>(type)) + At(at);
            return false;
          }
      }
      if (size > propertiesEnd - position) {
        reason = "a property is cut off" + At(at);
        return false;
      }
      position += static_cast<std::size_t>(size);
    }
    position = propertiesEnd;
    if (position < end) {
      if (static_cast<int>(ends.size()) >= CSceneFile::kMaxNesting) {
        error = CSceneFile::EReadError::TooDeep;
        reason = "node records are nested more than " + std::to_string(CSceneFile::kMaxNesting) +
                 " levels deep" + At(start);
        return false;
      }
      ends.push_back(static_cast<std::size_t>(end));
    } else {
      position = static_cast<std::size_t>(end);
    }
  }
}

// The scene library inflates an array into a buffer that grows with the
// stream, whatever the array declares: every stream is inflated here first,
// through a small window, and one that goes on past its declared size (or
// ends short of it, or is damaged) refuses the file. Arrays are checked on
// all threads; the first bad one in file order gives the reason.
bool CheckCompressedArrays(const std::string& bytes, const std::vector<SCompressedArray>& arrays,
                           std::string& reason) {
  const auto count = static_cast<std::int64_t>(arrays.size());
  std::vector<char> good(arrays.size(), 1);
#pragma omp parallel for schedule(dynamic, 1) if (count > 1)
  for (std::int64_t k = 0; k < count; ++k) {
    const SCompressedArray& array = arrays[static_cast<std::size_t>(k)];
    good[static_cast<std::size_t>(k)] =
        InflatesToDeclaredSize(bytes.data() + array.Stream, array.StreamBytes,
                               array.DeclaredBytes) == EInflate::Done;
  }
  for (std::size_t k = 0; k < arrays.size(); ++k) {
    if (good[k] != 0) continue;
    reason = "a compressed array does not inflate to its declared size" + At(arrays[k].Property);
    return false;
  }
  return true;
}

// Each array may honestly claim up to the deflate limit, and together they
// would still make a file of 1 MB inflate to a GB, which the scene library
// holds twice: all the compressed arrays of a file together may inflate to
// this many times its size, and this much beside, before any is inflated.
// Real meshes inflate by a few times.
constexpr std::uint64_t kMaxFileInflation = 64;
constexpr std::uint64_t kInflationAllowance = std::uint64_t{64} << 20;

bool CheckBinaryRecords(const std::string& bytes, CSceneFile::EReadError& error,
                        std::string& reason) {
  std::vector<SCompressedArray> arrays;
  if (!CheckBinaryRecordLayout(bytes, error, reason, arrays)) return false;
  error = CSceneFile::EReadError::BadFile;
  std::uint64_t declared = 0;
  for (const SCompressedArray& array : arrays) declared += array.DeclaredBytes;
  if (declared > kMaxFileInflation * bytes.size() + kInflationAllowance) {
    reason = "its compressed arrays claim " + std::to_string(declared) +
             " bytes, far more than a file of " + std::to_string(bytes.size()) +
             " bytes inflates to";
    return false;
  }
  return CheckCompressedArrays(bytes, arrays, reason);
}

// The blocks of an ASCII FBX file: braces outside strings and ';' comments,
// and the "*count" of every array.
bool CheckTextBlocks(const std::string& text, CSceneFile::EReadError& error, std::string& reason) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string::npos) break;  // the scene library says what is wrong
      i = close;
    } else if (c == '{') {
      if (++depth > CSceneFile::kMaxNesting) {
        error = CSceneFile::EReadError::TooDeep;
        reason = "blocks are nested more than " + std::to_string(CSceneFile::kMaxNesting) +
                 " levels deep" + At(i);
        return false;
      }
    } else if (c == '}') {
      depth = std::max(depth - 1, 0);
    } else if (c == '*') {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      std::uint64_t count = 0;
      const auto [stop, failure] = std::from_chars(text.data() + i + 1, text.data() + end, count);
      if (end > i + 1 && (failure != std::errc() || count > text.size())) {
        error = CSceneFile::EReadError::BadFile;
        reason = "an array claims " + text.substr(i + 1, end - i - 1) +
                 " values, more than the file holds" + At(i);
        return false;
      }
      i = end - 1;
    }
  }
  return true;
}

// The oldest FBX version the scene library reads (FBX 2011). It refuses
// older files itself, but only after building (and losing track of) part
// of its document.
constexpr std::int64_t kOldestVersion = 7100;

bool CheckVersion(const std::vector<SPeekNode>& top, CSceneFile::EReadError& error,
                  std::string& reason) {
  for (const SPeekNode& section : top) {
    if (section.Name != "FBXHeaderExtension") continue;
    const SPeekNode* version = FindChild(section, "FBXVersion");
    if (version && !version->Integers.empty() && version->Integers[0] < kOldestVersion) {
      error = CSceneFile::EReadError::UnsupportedVersion;
      reason = "FBX version " + std::to_string(version->Integers[0]) +
               " is older than the oldest version read (" + std::to_string(kOldestVersion) + ")";
      return false;
    }
  }
  return true;
}

// The model hierarchy that the "OO" connections make below the scene's root
// (object 0): refused when it has a cycle, is deeper than the nesting limit,
// or makes the scene library build more than a million nodes (a model with
// several parents is built once per path to it).
using CLinks = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (child, parent)

// The model ids and "OO" links of a parsed node tree.
void CollectModelLinks(const std::vector<SPeekNode>& top, std::set<std::int64_t>& models,
                       CLinks& links) {
  for (const SPeekNode& section : top) {
    if (section.Name != "Objects") continue;
    for (const SPeekNode& object : section.Children) {
      if (object.Name == "Model" && !object.Integers.empty()) models.insert(object.Integers[0]);
    }
  }
  for (const SPeekNode& section : top) {
    if (section.Name != "Connections") continue;
    for (const SPeekNode& link : section.Children) {
      if (link.Strings.empty() || link.Strings[0] != "OO" || link.Integers.size() < 2) continue;
      links.emplace_back(link.Integers[0], link.Integers[1]);
    }
  }
}

// The same from the text of an ASCII file, wherever "Model: id" and
// 'C: "OO",child,parent' stand: the scene library reads text that our
// parser refuses, so its hierarchy is checked without the parse.
void ScanModelLinks(const std::string& text, std::set<std::int64_t>& models, CLinks& links) {
  auto startsWord = [&](std::size_t i, const char* word) {
    return text.compare(i, std::strlen(word), word) == 0 &&
           (i == 0 ||
            !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'));
  };
  auto readInteger = [&](std::size_t& i, std::int64_t& value) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
    const auto [end, failure] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (failure != std::errc()) return false;
    i = static_cast<std::size_t>(end - text.data());
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::int64_t child = 0, parent = 0;
    if (startsWord(i, "Model:")) {
      std::size_t at = i + 6;
      if (readInteger(at, child)) models.insert(child);
    } else if (startsWord(i, "C:")) {
      std::size_t at = i + 2;
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
      if (text.compare(at, 4, "\"OO\"") != 0) continue;
      at += 4;
      if (readInteger(at, child) && readInteger(at, parent)) links.emplace_back(child, parent);
    }
  }
}

bool CheckModelHierarchy(const std::set<std::int64_t>& models, const CLinks& links,
                         CSceneFile::EReadError& error, std::string& reason) {
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
  for (const auto& [child, parent] : links) {
    if (models.count(child)) children[parent].push_back(child);
  }
  // Every object reached from the root, and how many links lead to it from
  // reached objects.
  std::unordered_map<std::int64_t, std::size_t> incoming{{0, 0}};
  std::vector<std::int64_t> pending{0};
  while (!pending.empty()) {
    const std::int64_t parent = pending.back();
    pending.pop_back();
    const auto found = children.find(parent);
    if (found == children.end()) continue;
    for (const std::int64_t child : found->second) {
      if (incoming[child]++ == 0 && child != 0) pending.push_back(child);
    }
  }
  // Parents before children (Kahn's order); what is left over lies on a cycle.
  constexpr std::uint64_t kMaxNodes = 1000000;
  std::unordered_map<std::int64_t, int> depth{{0, 0}};
  std::unordered_map<std::int64_t, std::uint64_t> paths{{0, 1}};
  std::uint64_t nodes = 0;
  std::size_t ordered = 0;
  std::deque<std::int64_t> ready;
  if (incoming[0] == 0) ready.push_back(0);
  while (!ready.empty()) {
    const std::int64_t parent = ready.front();
    ready.pop_front();
    ++ordered;
    if (depth[parent] > CSceneFile::kMaxNesting) {
      error = CSceneFile::EReadError::TooDeep;
      reason = "its models are nested more than " + std::to_string(CSceneFile::kMaxNesting) +
               " levels deep";
      return false;
    }
    if (parent != 0) nodes += paths[parent];
    if (nodes > kMaxNodes) {
      error = CSceneFile::EReadError::BadFile;
      reason = "its models, shared between parents, make more than " + std::to_string(kMaxNodes) +
               " nodes";
      return false;
    }
    const auto found = children.find(parent);
    if (found == children.end()) continue;
    for (const std::int64_t child : found->second) {
      depth[child] = std::max(depth[child], depth[parent] + 1);
      paths[child] = std::min(paths[child] + paths[parent], kMaxNodes + 1);
      if (--incoming[child] == 0) ready.push_back(child);
    }
  }
  if (ordered < incoming.size()) {
    error = CSceneFile::EReadError::BadFile;
    reason = "its models are their own ancestors (the connections make a cycle)";
    return false;
  }
  return true;
}

}  // namespace

bool StartsLikeScene(const std::string& bytes, const std::string& token) {
  // The start as a scene library's format sniffing sees it: 200 bytes, NUL
  // bytes dropped (UTF-16 text), lower case.
  std::string start;
  for (std::size_t i = 0; i < bytes.size() && i < 200; ++i) {
    const char c = bytes[i];
    if (c != '\0') start.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return start.find(token) != std::string::npos;
}

bool HasExtension(const std::string& path, const std::string& extension) {
  if (path.size() < extension.size() + 1 || path[path.size() - extension.size() - 1] != '.') {
    return false;
  }
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = path[path.size() - extension.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

EFbxKind GetFbxKind(const std::string& path, const std::string& bytes) {
  if (bytes.compare(0, 18, "Kaydara FBX Binary") == 0) return EFbxKind::Binary;
  // Assimp takes a file as ASCII FBX by its name, or by "fbx" near its start.
  return HasExtension(path, "fbx") || StartsLikeScene(bytes, "fbx") ? EFbxKind::Text
                                                                    : EFbxKind::None;
}

SFbxPeek PeekFbx(const std::string& path, const std::string& bytes) {
  SFbxPeek peek;
  std::map<std::string, CSceneFile::SFileMesh>& result = peek.Meshes;
  const EFbxKind kind = GetFbxKind(path, bytes);
  if (kind == EFbxKind::None) return peek;
  const bool binary = kind == EFbxKind::Binary;
  if (binary && bytes.size() < 27) {
    peek.Error = CSceneFile::EReadError::BadFile;
    peek.Refusal = "the binary FBX header is cut off";
    return peek;
  }
  if (binary ? !CheckBinaryRecords(bytes, peek.Error, peek.Refusal)
             : !CheckTextBlocks(bytes, peek.Error, peek.Refusal)) {
    return peek;
  }
  peek.Error = CSceneFile::EReadError::None;
  std::vector<SPeekNode> top;
  CBinaryPeek binaryPeek(bytes);
  const bool parsed = binary ? binaryPeek.Parse(top) : CTextPeek(bytes).Parse(top);
  // A binary file that passed the record checks parses (else its models
  // are unknown: refused); text is scanned for them whether it parses or not.
  if (binary && !parsed) {
    peek.Error = CSceneFile::EReadError::BadFile;
    peek.Refusal =
        binaryPeek.m_failure.empty() ? "its node records cannot be followed" : binaryPeek.m_failure;
    return peek;
  }
  std::set<std::int64_t> modelIds;
  CLinks modelLinks;
  if (binary) {
    CollectModelLinks(top, modelIds, modelLinks);
  } else {
    ScanModelLinks(bytes, modelIds, modelLinks);
  }
  if (!CheckModelHierarchy(modelIds, modelLinks, peek.Error, peek.Refusal) || !parsed ||
      !CheckVersion(top, peek.Error, peek.Refusal)) {
    return peek;
  }
  std::map<std::int64_t, CSceneFile::SFileMesh> geometries;
  std::map<std::int64_t, std::string> modelNames;
  std::vector<std::pair<std::int64_t, std::int64_t>> links;
  for (const SPeekNode& section : top) {
    if (section.Name == "Objects") {
      for (const SPeekNode& object : section.Children) {
        if (object.Integers.empty() || object.Strings.empty()) continue;
        if (object.Name == "Geometry") {
          CSceneFile::SFileMesh& mesh = geometries[object.Integers[0]];
          const SPeekNode* vertices = FindChild(object, "Vertices");
          const SPeekNode* corners = FindChild(object, "PolygonVertexIndex");
          if (vertices && corners && corners->HasIntArray && vertices->Doubles.size() % 3 == 0) {
            for (std::size_t v = 0; v + 2 < vertices->Doubles.size(); v += 3) {
              mesh.ControlPoints.emplace_back(vertices->Doubles[v], vertices->Doubles[v + 1],
                                              vertices->Doubles[v + 2]);
            }
            mesh.PolygonVertexIndex = corners->IntArray;
          }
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
                  materials && materials->HasIntArray) {
                mesh.PolygonMaterials = materials->IntArray;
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
  std::map<std::string, std::vector<const CSceneFile::SFileMesh*>> geometriesOfName;
  for (const auto& [child, parent] : links) {
    const auto geometry = geometries.find(child);
    const auto model = modelNames.find(parent);
    if (geometry == geometries.end() || model == modelNames.end()) continue;
    geometriesOfName[model->second].push_back(&geometry->second);
  }
  for (const auto& [name, meshes] : geometriesOfName) {
    if (meshes.size() == 1) {
      result.emplace(name, *meshes.front());
      continue;
    }
    // Two models of one name: which is which is unknown, so neither's
    // geometry is used; their UV set names are, at each layer index where
    // none of them disagrees (the scene library drops the names of a mesh it
    // splits by material).
    std::map<int, std::string> names;
    std::set<int> disputed;
    for (const CSceneFile::SFileMesh* mesh : meshes) {
      for (const auto& [index, uvName] : mesh->UVNames) {
        const auto [known, added] = names.emplace(index, uvName);
        if (!added && known->second != uvName) disputed.insert(index);
      }
    }
    for (const int index : disputed) names.erase(index);
    if (!names.empty()) result[name].UVNames = std::move(names);
  }
  return peek;
}

// ---------------------------------------------------------------------------
// The whole tree.

SFbxRecord* SFbxRecord::Find(const std::string& name) {
  for (SFbxRecord& child : Children) {
    if (child.Name == name) return &child;
  }
  return nullptr;
}

const SFbxRecord* SFbxRecord::Find(const std::string& name) const {
  return const_cast<SFbxRecord*>(this)->Find(name);
}

EInflate InflateExactly(const char* data, std::size_t size, std::size_t expected,
                        std::string& out) {
  out.assign(expected, '\0');
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return EInflate::Broken;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(expected);
  int result = inflate(&stream, Z_FINISH);
  EInflate outcome = EInflate::Done;
  if (result != Z_STREAM_END) {
    outcome = EInflate::Broken;
    if (stream.avail_out == 0) {
      // Full before the stream ended: one byte more tells a longer stream
      // from a damaged one.
      unsigned char extra = 0;
      stream.next_out = &extra;
      stream.avail_out = 1;
      result = inflate(&stream, Z_FINISH);
      if (stream.avail_out == 0) outcome = EInflate::BeyondDeclaredSize;
    }
  } else if (stream.total_out != expected) {
    outcome = EInflate::Broken;
  }
  inflateEnd(&stream);
  if (outcome != EInflate::Done) out.clear();
  return outcome;
}

EInflate InflatesToDeclaredSize(const char* data, std::size_t size, std::uint64_t expected) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return EInflate::Broken;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(size);
  // One byte past the declared size is enough to know the stream lies.
  constexpr std::size_t kWindowBytes = std::size_t{64} << 10;
  unsigned char window[kWindowBytes];
  int result = Z_OK;
  while (result == Z_OK && stream.total_out <= expected) {
    stream.next_out = window;
    stream.avail_out = static_cast<uInt>(kWindowBytes);
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_BUF_ERROR && stream.avail_out != 0) break;  // input ran out
    if (result == Z_BUF_ERROR) result = Z_OK;
  }
  const std::uint64_t produced = stream.total_out;
  inflateEnd(&stream);
  if (produced > expected) return EInflate::BeyondDeclaredSize;
  return result == Z_STREAM_END && produced == expected ? EInflate::Done : EInflate::Broken;
}

namespace {

template <class T>
T Load(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

template <class T>
void Store(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// The values of an array property as raw little-endian bytes: the stored
// ones or the inflated ones. False when they are not what the array claims.
bool ArrayBytes(const std::string& property, std::string& raw) {
  if (property.size() < 13) return false;
  const std::uint32_t count = Load<std::uint32_t>(property.data() + 1);
  const std::uint32_t encoding = Load<std::uint32_t>(property.data() + 5);
  const std::uint32_t size = Load<std::uint32_t>(property.data() + 9);
  if (property.size() - 13 < size) return false;
  const std::uint64_t full = std::uint64_t{count} * ArrayStride(property[0]);
  if (encoding == 0) {
    if (full != size) return false;
    raw.assign(property, 13, size);
    return true;
  }
  return encoding == 1 && full <= kMaxInflation * size + 64 &&
         InflateExactly(property.data() + 13, size, static_cast<std::size_t>(full), raw) ==
             EInflate::Done;
}

// ArrayBytes without keeping the values: stored arrays need no copy.
bool CheckArray(const std::string& property) {
  if (property.size() >= 13 && Load<std::uint32_t>(property.data() + 5) == 0) {
    const std::uint64_t full =
        std::uint64_t{Load<std::uint32_t>(property.data() + 1)} * ArrayStride(property[0]);
    const std::uint32_t size = Load<std::uint32_t>(property.data() + 9);
    return full == size && property.size() - 13 >= size;
  }
  std::string raw;
  return ArrayBytes(property, raw);
}

std::string MakeArray(char type, const void* data, std::size_t count, std::size_t stride,
                      bool compress = true) {
  std::string property(1, type);
  const std::size_t bytes = count * stride;
  Store(property, static_cast<std::uint32_t>(count));
  // Small arrays stay plain; larger ones are deflated, as other writers do.
  if (compress && bytes >= 128) {
    uLongf packedSize = compressBound(static_cast<uLong>(bytes));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  static_cast<const Bytef*>(data), static_cast<uLong>(bytes), 1) == Z_OK) {
      Store(property, std::uint32_t{1});
      Store(property, static_cast<std::uint32_t>(packedSize));
      property.append(packed.data(), packedSize);
      return property;
    }
  }
  Store(property, std::uint32_t{0});
  Store(property, static_cast<std::uint32_t>(bytes));
  property.append(static_cast<const char*>(data), bytes);
  return property;
}

// The binary tree, after CheckBinaryRecords: every record with its
// properties as stored; arrays checked against what they claim.
class CBinaryTree {
 public:
  CBinaryTree(const std::string& bytes, bool wide) : m_bytes(bytes), m_wide(wide) {}

  bool ParseList(std::size_t& position, std::size_t end, std::vector<SFbxRecord>& records,
                 int depth, std::string& reason) {
    if (depth > CSceneFile::kMaxNesting) {
      reason = "node records are nested too deep" + At(position);
      return false;
    }
    const std::size_t word = m_wide ? 8 : 4;
    while (position < end) {
      if (position + 3 * word + 1 > end) {
        if (depth == 0) return true;
        reason = "a node record is cut off" + At(position);
        return false;
      }
      const std::uint64_t recordEnd = Read(position, word);
      const std::uint64_t propertyCount = Read(position + word, word);
      const std::uint64_t propertyBytes = Read(position + 2 * word, word);
      const std::size_t nameLength = static_cast<unsigned char>(m_bytes[position + 3 * word]);
      const std::size_t start = position;
      position += 3 * word + 1;
      if (recordEnd == 0) return true;
      if (recordEnd > end || position + nameLength > recordEnd ||
          propertyBytes > recordEnd - position - nameLength) {
        reason = "a node record's offset lies past its end" + At(start);
        return false;
      }
      SFbxRecord record;
      record.Name = m_bytes.substr(position, nameLength);
      position += nameLength;
      const std::size_t propertiesEnd = position + static_cast<std::size_t>(propertyBytes);
      for (std::uint64_t p = 0; p < propertyCount; ++p) {
        const std::size_t at = position;
        if (!Skip(position, propertiesEnd)) {
          reason = "a property is cut off" + At(at);
          return false;
        }
        record.Properties.push_back(m_bytes.substr(at, position - at));
        const char type = m_bytes[at];
        if (std::strchr("fdlibc", type) && !CheckArray(record.Properties.back())) {
          reason = "an array does not hold (or inflate to) its declared size" + At(at);
          return false;
        }
      }
      position = propertiesEnd;
      if (position < recordEnd && !ParseList(position, static_cast<std::size_t>(recordEnd),
                                             record.Children, depth + 1, reason)) {
        return false;
      }
      record.EmptyChildList = record.Children.empty() && propertiesEnd < recordEnd;
      position = static_cast<std::size_t>(recordEnd);
      records.push_back(std::move(record));
    }
    return true;
  }

 private:
  std::uint64_t Read(std::size_t at, std::size_t size) const {
    std::uint64_t value = 0;
    std::memcpy(&value, m_bytes.data() + at, size);
    return value;
  }

  bool Skip(std::size_t& position, std::size_t end) const {
    if (position >= end) return false;
    const char type = m_bytes[position++];
    std::uint64_t size = 0;
    switch (type) {
      case 'S':
      case 'R':
        if (end - position < 4) return false;
        size = 4 + Read(position, 4);
        break;
      case 'f':
      case 'd':
      case 'l':
      case 'i':
      case 'b':
      case 'c':
        if (end - position < 12) return false;
        size = 12 + Read(position + 8, 4);
        break;
      default:
        size = FixedPropertySize(type);
        if (size == 0) return false;
    }
    if (size > end - position) return false;
    position += static_cast<std::size_t>(size);
    return true;
  }

  const std::string& m_bytes;
  bool m_wide;
};

// An ASCII FBX 7 file as a binary one would hold it. The text does not say
// how wide a number is: object ids, connections and times are 64-bit, the
// values of a "P" property follow its type name, arrays of the geometry's
// coordinates are double, and other integers 32-bit (64-bit when too large).
class CTextTree : private CFbxTextScanner {
 public:
  explicit CTextTree(const std::string& text) : CFbxTextScanner(text) {}

  bool Parse(std::vector<SFbxRecord>& top, std::string& reason) {
    while (true) {
      SkipBlanks();
      if (m_position >= m_text.size()) return true;
      if (!ParseRecord(top, "", 0)) {
        reason = "the text cannot be followed" + At(m_position);
        return false;
      }
    }
  }

 private:
  static bool IsInteger(const std::string& word, std::int64_t& value) {
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    return failure == std::errc() && end == word.data() + word.size();
  }

  static bool IsNumber(const std::string& word, double& value) {
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    return failure == std::errc() && end == word.data() + word.size();
  }

  static char ArrayType(const std::string& name, const std::vector<std::string>& words) {
    static const std::set<std::string> kDoubles = {"Vertices",
                                                   "Normals",
                                                   "NormalsW",
                                                   "Binormals",
                                                   "BinormalsW",
                                                   "Tangents",
                                                   "TangentsW",
                                                   "UV",
                                                   "Colors",
                                                   "Weights",
                                                   "Transform",
                                                   "TransformLink",
                                                   "Matrix",
                                                   "Points",
                                                   "KnotVector",
                                                   "KnotVectorU",
                                                   "KnotVectorV",
                                                   "FullWeights",
                                                   "TransformAssociateModel"};
    if (kDoubles.count(name)) return 'd';
    if (name == "KeyValueFloat" || name == "KeyAttrDataFloat") return 'f';
    if (name == "KeyTime") return 'l';
    std::int64_t value = 0;
    for (const std::string& word : words) {
      if (!IsInteger(word, value)) return 'd';
    }
    return 'i';
  }

  static std::string MakeArrayOf(char type, const std::vector<std::string>& words) {
    if (type == 'd' || type == 'f') {
      std::vector<double> doubles(words.size(), 0.0);
      for (std::size_t k = 0; k < words.size(); ++k) IsNumber(words[k], doubles[k]);
      if (type == 'd') return MakeDoublesProperty(doubles);
      std::vector<float> floats(doubles.begin(), doubles.end());
      return MakeArray('f', floats.data(), floats.size(), 4);
    }
    std::vector<std::int64_t> longs(words.size(), 0);
    for (std::size_t k = 0; k < words.size(); ++k) IsInteger(words[k], longs[k]);
    if (type == 'l') return MakeArray('l', longs.data(), longs.size(), 8);
    std::vector<std::int32_t> ints(longs.begin(), longs.end());
    return MakeIntsProperty(ints);
  }

  // A scalar value of record name under parent, the index-th property.
  static std::string MakeScalar(const std::string& word, const SFbxRecord& record,
                                const std::string& parent) {
    std::int64_t integer = 0;
    double number = 0;
    const std::size_t index = record.Properties.size();
    if (record.Name == "P" && index >= 4) {
      static const std::set<std::string> kInts = {
          "int", "Integer", "enum", "Enum", "bool", "Bool", "Visibility", "Visibility Inheritance"};
      static const std::set<std::string> kLongs = {"KTime", "ULongLong", "LongLong"};
      const std::string type = ReadText(record.Properties[1]);
      if (kInts.count(type) && IsInteger(word, integer)) {
        return MakeIntProperty(static_cast<std::int32_t>(integer));
      }
      if (kLongs.count(type) && IsInteger(word, integer)) return MakeLongProperty(integer);
      if (IsNumber(word, number)) return MakeDoubleProperty(number);
    }
    if (IsInteger(word, integer)) {
      const bool id = (parent == "Objects" && index == 0) || record.Name == "C" ||
                      record.Name == "RootNode" || (record.Name == "Document" && index == 0) ||
                      integer < INT32_MIN || integer > INT32_MAX;
      return id ? MakeLongProperty(integer) : MakeIntProperty(static_cast<std::int32_t>(integer));
    }
    if (IsNumber(word, number)) return MakeDoubleProperty(number);
    // A bare letter (T, Y, N, W, ...): a character.
    std::string property(1, 'C');
    property.push_back(word.empty() ? '\0' : word[0]);
    return property;
  }

  // "Class::Name" -> "Name\0\1Class", the binary form of an object's name.
  static std::string ObjectName(const std::string& text) {
    const std::size_t separator = text.find("::");
    if (separator == std::string::npos) return text;
    return text.substr(separator + 2) + std::string("\0\1", 2) + text.substr(0, separator);
  }

  bool ParseRecord(std::vector<SFbxRecord>& records, const std::string& parent, int depth) {
    if (depth > CSceneFile::kMaxNesting || !AtKey()) return false;
    SFbxRecord record;
    record.Name = ReadWord();
    ++m_position;  // ':'
    bool array = false;
    while (true) {
      SkipBlanks();
      if (m_position >= m_text.size() || m_text[m_position] == '}' || AtKey()) break;
      const char c = m_text[m_position];
      if (c == '{') {
        ++m_position;
        std::vector<std::string> words;
        while (true) {
          SkipBlanks();
          if (m_position >= m_text.size()) return false;
          if (m_text[m_position] == '}') {
            ++m_position;
            break;
          }
          if (array && m_text.compare(m_position, 2, "a:") == 0) {
            m_position += 2;
            while (true) {
              SkipBlanks();
              if (m_position >= m_text.size() || m_text[m_position] == '}' || AtKey()) break;
              const std::string word = ReadWord();
              if (word.empty()) return false;
              words.push_back(word);
            }
            continue;
          }
          if (!ParseRecord(record.Children, record.Name, depth + 1)) return false;
        }
        if (array) record.Properties.push_back(MakeArrayOf(ArrayType(record.Name, words), words));
        record.EmptyChildList = !array && record.Children.empty();
        break;
      }
      if (c == '"') {
        const std::size_t close = m_text.find('"', m_position + 1);
        if (close == std::string::npos) return false;
        std::string text = m_text.substr(m_position + 1, close - m_position - 1);
        const bool named = (parent == "Objects" && record.Properties.size() == 1) ||
                           (record.Name == "SceneInfo" && record.Properties.empty());
        record.Properties.push_back(MakeTextProperty(named ? ObjectName(text) : text));
        m_position = close + 1;
      } else if (c == '*') {
        ++m_position;
        ReadWord();
        array = true;
      } else {
        const std::string word = ReadWord();
        if (word.empty()) return false;
        record.Properties.push_back(MakeScalar(word, record, parent));
      }
    }
    records.push_back(std::move(record));
    return true;
  }
};

bool ReadTextTree(const std::string& text, SFbxTree& tree, std::string& reason) {
  CSceneFile::EReadError error = CSceneFile::EReadError::None;
  if (!CheckTextBlocks(text, error, reason)) return false;
  if (!CTextTree(text).Parse(tree.Top, reason)) return false;
  tree.Version = 7400;
  for (const SFbxRecord& section : tree.Top) {
    const SFbxRecord* version =
        section.Name == "FBXHeaderExtension" ? section.Find("FBXVersion") : nullptr;
    std::vector<std::int64_t> values;
    if (version && !version->Properties.empty() && ReadIntegers(version->Properties[0], values)) {
      tree.Version = static_cast<int>(values[0]);
    }
  }
  return true;
}

}  // namespace

namespace {

// The values of an array property, each decoded by decode(bytes, stride);
// false when the array's bytes do not hold together.
template <class Value, class Decode>
bool DecodeArray(const std::string& property, std::vector<Value>& values, Decode decode) {
  std::string raw;
  if (!ArrayBytes(property, raw)) return false;
  const std::size_t stride = ArrayStride(property[0]);
  values.resize(raw.size() / stride);
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = static_cast<Value>(decode(raw.data() + k * stride, stride));
  }
  return true;
}

}  // namespace

bool ReadIntegers(const std::string& property, std::vector<std::int64_t>& values) {
  values.clear();
  if (property.empty()) return false;
  const char type = property[0];
  const char* data = property.data() + 1;
  const std::size_t size = property.size() - 1;
  switch (type) {
    case 'C':
    case 'B':
      if (size < 1) return false;
      values.push_back(static_cast<unsigned char>(data[0]));
      return true;
    case 'Y':
      if (size < 2) return false;
      values.push_back(Load<std::int16_t>(data));
      return true;
    case 'I':
      if (size < 4) return false;
      values.push_back(Load<std::int32_t>(data));
      return true;
    case 'L':
      if (size < 8) return false;
      values.push_back(Load<std::int64_t>(data));
      return true;
    case 'i':
    case 'l':
    case 'b':
    case 'c':
      return DecodeArray(property, values, [](const char* at, std::size_t stride) {
        return stride == 8   ? Load<std::int64_t>(at)
               : stride == 4 ? Load<std::int32_t>(at)
                             : static_cast<unsigned char>(*at);
      });
    default:
      return false;
  }
}

bool ReadDoubles(const std::string& property, std::vector<double>& values) {
  values.clear();
  if (property.empty()) return false;
  const char type = property[0];
  const char* data = property.data() + 1;
  const std::size_t size = property.size() - 1;
  switch (type) {
    case 'D':
      if (size < 8) return false;
      values.push_back(Load<double>(data));
      return true;
    case 'F':
      if (size < 4) return false;
      values.push_back(Load<float>(data));
      return true;
    case 'd':
    case 'f':
      return DecodeArray(property, values, [](const char* at, std::size_t stride) {
        return stride == 8 ? Load<double>(at) : Load<float>(at);
      });
    default:
      return false;
  }
}

std::string ReadText(const std::string& property) {
  if (property.size() < 5 || property[0] != 'S') return std::string();
  const std::uint32_t length = Load<std::uint32_t>(property.data() + 1);
  return property.substr(5, length);
}

std::string MakeIntProperty(std::int32_t value) {
  std::string property(1, 'I');
  Store(property, value);
  return property;
}

std::string MakeLongProperty(std::int64_t value) {
  std::string property(1, 'L');
  Store(property, value);
  return property;
}

std::string MakeDoubleProperty(double value) {
  std::string property(1, 'D');
  Store(property, value);
  return property;
}

std::string MakeTextProperty(const std::string& value) {
  std::string property(1, 'S');
  Store(property, static_cast<std::uint32_t>(value.size()));
  return property + value;
}

std::string MakeIntsProperty(const std::vector<std::int32_t>& values, bool compress) {
  return MakeArray('i', values.data(), values.size(), 4, compress);
}

std::string MakeDoublesProperty(const std::vector<double>& values, bool compress) {
  return MakeArray('d', values.data(), values.size(), 8, compress);
}

bool ReadFbxTree(const std::string& path, const std::string& bytes, SFbxTree& tree,
                 std::string& reason) {
  tree = SFbxTree();
  const EFbxKind kind = GetFbxKind(path, bytes);
  if (kind == EFbxKind::None) {
    reason = "the file is not an FBX file";
    return false;
  }
  if (kind == EFbxKind::Text) return ReadTextTree(bytes, tree, reason);
  if (bytes.size() < 27) {
    reason = "the binary FBX header is cut off";
    return false;
  }
  CSceneFile::EReadError error = CSceneFile::EReadError::None;
  if (!CheckBinaryRecords(bytes, error, reason)) return false;
  std::uint32_t version = 0;
  std::memcpy(&version, bytes.data() + 23, 4);
  tree.Version = static_cast<int>(version);
  const bool wide = version >= 7500;
  std::size_t position = 27;
  if (!CBinaryTree(bytes, wide).ParseList(position, bytes.size(), tree.Top, 0, reason)) {
    return false;
  }
  // The null record closing the top level, then the footer's id.
  if (position + 16 <= bytes.size()) tree.FooterId = bytes.substr(position, 16);
  return true;
}

}  // namespace NTZR
