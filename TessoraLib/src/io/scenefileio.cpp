#include "io/scenefileio.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "io/fbxbinarywriter.h"
#include "io/fbxnodetree.h"
#include "platform/fileservice.h"

namespace NTZR {

namespace {

std::string TooDeep(const std::string& what, std::size_t offset) {
  return what + " are nested more than " + std::to_string(CSceneFile::kMaxNesting) +
         " levels deep at byte offset " + std::to_string(offset);
}

using EReadError = CSceneFile::EReadError;

// The counts a file claims for what follows in it: more than the file has
// bytes is a lie the scene library would size a buffer by. False with the
// reason then.
bool CheckCount(const std::string& text, std::size_t digitsAt, const std::string& what,
                EReadError& error, std::string& reason) {
  std::size_t end = digitsAt;
  while (end < text.size() && end - digitsAt < 20 && text[end] >= '0' && text[end] <= '9') ++end;
  std::uint64_t count = 0;
  const auto [stop, failure] = std::from_chars(text.data() + digitsAt, text.data() + end, count);
  if (end == digitsAt || (failure == std::errc() && count <= text.size())) return true;
  error = EReadError::BadFile;
  reason = what + " claims " + text.substr(digitsAt, end - digitsAt) +
           " values, more than the file holds, at byte offset " + std::to_string(digitsAt);
  return false;
}

// The value of the attribute name in the start tag text[start, end), or
// none.
std::optional<std::string> Attribute(const std::string& text, std::size_t start, std::size_t end,
                                     const std::string& name) {
  const std::size_t at = text.find(" " + name + "=\"", start);
  if (at >= end) return std::nullopt;
  const std::size_t from = at + name.size() + 3;
  const std::size_t to = text.find('"', from);
  if (to >= end) return std::nullopt;
  return text.substr(from, to - from);
}

// The element nesting of an XML file (Collada), walked without recursion,
// and the count="..." of its elements.
bool CheckXml(const std::string& text, EReadError& error, std::string& reason) {
  // Data arrays by id: true when they hold no value. The library reads an
  // empty array that an accessor uses through a null pointer.
  std::map<std::string, bool> emptyArrays;
  int depth = 0;
  std::size_t i = text.find('<');
  while (i != std::string::npos && i + 1 < text.size()) {
    const std::size_t start = i;
    std::size_t end = std::string::npos;
    if (text.compare(i, 4, "<!--") == 0) {
      end = text.find("-->", i + 4);
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      end = text.find("]]>", i + 9);
    } else if (text[i + 1] == '?' || text[i + 1] == '!') {
      end = text.find('>', i + 2);
    } else if (text[i + 1] == '/') {
      depth = std::max(depth - 1, 0);
      end = text.find('>', i + 2);
    } else {
      // A start tag: to its '>', past quoted attribute values.
      char quote = 0;
      for (end = i + 1; end < text.size(); ++end) {
        const char c = text[end];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (end >= text.size()) return true;  // cut off: the reader says so
      if (text[end - 1] != '/' && ++depth > CSceneFile::kMaxNesting) {
        error = EReadError::TooDeep;
        reason = TooDeep("elements", start);
        return false;
      }
      const std::size_t count = text.find(" count=\"", start);
      if (count < end && !CheckCount(text, count + 8, "an element", error, reason)) return false;
      const std::size_t nameEnd = std::min(text.find_first_of(" \t\r\n/>", start + 1), end);
      const std::string tag = text.substr(start + 1, nameEnd - start - 1);
      if (tag.size() > 6 && tag.compare(tag.size() - 6, 6, "_array") == 0) {
        const auto id = Attribute(text, start, end, "id");
        const auto values = Attribute(text, start, end, "count");
        if (id) emptyArrays[*id] = !values || values->find_first_not_of("0 ") == std::string::npos;
      } else if (tag == "accessor") {
        const auto source = Attribute(text, start, end, "source");
        const auto used = Attribute(text, start, end, "count");
        const auto array =
            source && !source->empty() ? emptyArrays.find(source->substr(1)) : emptyArrays.end();
        if (array != emptyArrays.end() && array->second && used &&
            used->find_first_not_of("0 ") != std::string::npos) {
          error = EReadError::BadFile;
          reason = "an accessor reads the empty data array \"" + array->first +
                   "\" at byte offset " + std::to_string(start);
          return false;
        }
      }
      // The library reads the index lists of primitives (<p>, and <h> of
      // holes) number by number until the text ends, and never gets past a
      // character that starts no number: it would append zeros forever.
      const char name = text[start + 1];
      const char after = text[start + 2];
      if ((name == 'p' || name == 'h') &&
          (after == '>' || after == ' ' || after == '\t' || after == '\r' || after == '\n')) {
        const std::size_t close = std::min(text.find('<', end), text.size());
        const std::size_t bad = text.find_first_not_of("0123456789+- \t\r\n", end + 1);
        if (bad < close) {
          error = EReadError::BadFile;
          reason = "an index list holds something other than numbers at byte offset " +
                   std::to_string(bad);
          return false;
        }
      }
    }
    if (end == std::string::npos) return true;
    i = text.find('<', end);
  }
  return true;
}

// The '{' blocks of a BVH file (its joints), and its number of frames.
bool CheckBvh(const std::string& text, EReadError& error, std::string& reason) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && ++depth > CSceneFile::kMaxNesting) {
      error = EReadError::TooDeep;
      reason = TooDeep("blocks", i);
      return false;
    }
    if (text[i] == '}') depth = std::max(depth - 1, 0);
  }
  const std::size_t frames = text.find("Frames:");
  if (frames == std::string::npos) return true;
  const std::size_t digits = text.find_first_not_of(" \t", frames + 7);
  return digits == std::string::npos || CheckCount(text, digits, "the motion", error, reason);
}

// The vertex and face counts (group codes 71 and 72) of a DXF file's
// polyface meshes.
bool CheckDxf(const std::string& text, EReadError& error, std::string& reason) {
  std::istringstream lines(text);
  std::string code, value;
  std::size_t at = 0;
  while (std::getline(lines, code)) {
    at += code.size() + 1;
    const std::size_t valueAt = at;
    if (!std::getline(lines, value)) break;
    at += value.size() + 1;
    const std::size_t first = code.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    const std::string trimmed = code.substr(first, code.find_last_not_of(" \t\r") + 1 - first);
    if (trimmed != "71" && trimmed != "72") continue;
    const std::size_t digits = text.find_first_not_of(" \t", valueAt);
    if (digits != std::string::npos &&
        !CheckCount(text, digits, "a polyface mesh", error, reason)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<CSceneFile> ReadSceneFile(const std::string& path, CSceneFile::EReadError& error,
                                          std::string& message) {
  error = CSceneFile::EReadError::None;
  message.clear();
  // A pipe, folder or system file would block or mislead the stream below.
  const EFileProblem problem = CheckRegularFile(path);
  if (problem != EFileProblem::None) {
    error = CSceneFile::EReadError::CannotOpen;
    message = DescribeFileProblem(problem, path);
    return nullptr;
  }
  // Size and time before the bytes: a file changed while it is read then
  // counts as changed when it is written back.
  SSourceStamp stamp;
  const bool stamped = GetSourceStamp(path, stamp);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = CSceneFile::EReadError::CannotOpen;
    message = "Cannot open the file: " + path;
    return nullptr;
  }
  std::ostringstream content;
  content << file.rdbuf();
  const std::string bytes = content.str();
  // Fewer bytes than the file system says the file holds: a file that reads
  // as empty although it claims content is no empty scene.
  if (stamped && bytes.size() < stamp.Size) {
    error = CSceneFile::EReadError::CannotOpen;
    message = DescribeFileProblem(EFileProblem::ReadError, path);
    return nullptr;
  }
  // The scene library recurses once per level of a file's nesting and trusts
  // the counts it claims: what would take it too far is refused here.
  SFbxPeek peek = PeekFbx(path, bytes);
  if (peek.Error == CSceneFile::EReadError::None && bytes.compare(0, 4, "PK\x03\x04") == 0) {
    // Zipped Collada: unpacked whole into memory by the library, however
    // much it inflates to. Not one of the formats we read.
    peek.Error = CSceneFile::EReadError::BadFile;
    peek.Refusal = "compressed archives (.zae, .zip) are not read";
  }
  if (peek.Error == CSceneFile::EReadError::None) {
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    const bool xml = HasExtension(path, "dae") || StartsLikeScene(bytes, "<collada") ||
                     (first != std::string::npos && bytes[first] == '<');
    const bool bvh = HasExtension(path, "bvh") || StartsLikeScene(bytes, "hierarchy");
    const bool dxf = HasExtension(path, "dxf") || StartsLikeScene(bytes, "section");
    if (xml) CheckXml(bytes, peek.Error, peek.Refusal);
    if (bvh && peek.Error == EReadError::None) CheckBvh(bytes, peek.Error, peek.Refusal);
    if (dxf && peek.Error == EReadError::None) CheckDxf(bytes, peek.Error, peek.Refusal);
  }
  if (peek.Error != CSceneFile::EReadError::None) {
    error = peek.Error;
    message = path + ": " + peek.Refusal + ".";
    return nullptr;
  }
  std::unique_ptr<CSceneFile> scene = CSceneFile::Read(path, peek.Meshes, error, message);
  // An FBX file is written back from its own node tree: the scene says
  // which file, and how it was when read.
  if (scene && stamped && GetFbxKind(path, bytes) != EFbxKind::None) {
    scene->SourcePath = path;
    scene->SourceSize = stamp.Size;
    scene->SourceTime = stamp.Time;
  }
  return scene;
}

bool GetSourceStamp(const std::string& path, SSourceStamp& stamp) {
  std::error_code failure;
  stamp.Size = std::filesystem::file_size(path, failure);
  if (failure) return false;
  const auto time = std::filesystem::last_write_time(path, failure);
  if (failure) return false;
  stamp.Time =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return true;
}

namespace {

bool IsSceneWriterFormat(int writerFormat, std::string& message) {
  if (writerFormat < static_cast<int>(GetSceneWriterFormats().size())) return true;
  message = "No such scene file format.";
  return false;
}

}  // namespace

const std::vector<CSceneFile::CFormat>& GetSceneWriterFormats() {
  static const std::vector<CSceneFile::CFormat> formats = {{"FBX binary (*.fbx)", {"fbx"}}};
  return formats;
}

// Every format of the list is our binary FBX writer.
int WriteSceneFile(const CSceneFile& scene, const std::string& path, int writerFormat,
                   const std::string& fileVersion, std::string& message) {
  if (!IsSceneWriterFormat(writerFormat, message)) return CSceneFile::kWriteInvalidParameter;
  return WriteFbxBinary(scene, path, fileVersion, message);
}

int EncodeSceneFile(const CSceneFile& scene, int writerFormat, const std::string& fileVersion,
                    std::string& bytes, std::string& message) {
  if (!IsSceneWriterFormat(writerFormat, message)) return CSceneFile::kWriteInvalidParameter;
  return EncodeFbxBinary(scene, fileVersion, bytes, message);
}

}  // namespace NTZR
