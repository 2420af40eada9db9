#include "io/scenefileio.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "io/fbxbinarywriter.h"
#include "io/fbxnodetree.h"

namespace NTZR {

namespace {

std::string TooDeep(const std::string& what, std::size_t offset) {
  return what + " are nested more than " + std::to_string(CSceneFile::kMaxNesting) +
         " levels deep at byte offset " + std::to_string(offset);
}

// The element nesting of an XML file (Collada), walked without recursion:
// false with the reason when it is deeper than the limit.
bool CheckXmlDepth(const std::string& text, std::string& reason) {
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
        reason = TooDeep("elements", start);
        return false;
      }
    }
    if (end == std::string::npos) return true;
    i = text.find('<', end);
  }
  return true;
}

// The '{' blocks of a text file (BVH joints).
bool CheckBraceDepth(const std::string& text, std::string& reason) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && ++depth > CSceneFile::kMaxNesting) {
      reason = TooDeep("blocks", i);
      return false;
    }
    if (text[i] == '}') depth = std::max(depth - 1, 0);
  }
  return true;
}

}  // namespace

std::unique_ptr<CSceneFile> ReadSceneFile(const std::string& path, CSceneFile::EReadError& error,
                                          std::string& message) {
  error = CSceneFile::EReadError::None;
  message.clear();
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = CSceneFile::EReadError::CannotOpen;
    message = "Cannot open the file: " + path;
    return nullptr;
  }
  std::ostringstream content;
  content << file.rdbuf();
  const std::string bytes = content.str();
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
    if ((xml && !CheckXmlDepth(bytes, peek.Refusal)) ||
        (bvh && !CheckBraceDepth(bytes, peek.Refusal))) {
      peek.Error = CSceneFile::EReadError::TooDeep;
    }
  }
  if (peek.Error != CSceneFile::EReadError::None) {
    error = peek.Error;
    message = path + ": " + peek.Refusal + ".";
    return nullptr;
  }
  return CSceneFile::Read(path, peek.Meshes, error, message);
}

const std::vector<CSceneFile::CFormat>& GetSceneWriterFormats() {
  static const std::vector<CSceneFile::CFormat> formats = {{"FBX binary (*.fbx)", {"fbx"}}};
  return formats;
}

int WriteSceneFile(const CSceneFile& scene, const std::string& path, int writerFormat,
                   const std::string& fileVersion, std::string& message) {
  if (writerFormat >= static_cast<int>(GetSceneWriterFormats().size())) {
    message = "No such scene file format.";
    return CSceneFile::kWriteInvalidParameter;
  }
  // Every format of the list is our binary FBX writer.
  return WriteFbxBinary(scene, path, fileVersion, message);
}

}  // namespace NTZR
