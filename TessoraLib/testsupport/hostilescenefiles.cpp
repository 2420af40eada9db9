/*
 * Builds FBX and Collada files as strings whose nesting depth or claimed element count the caller
 * sets. The ASCII files are joined from text: a chain of models is made of model and link
 * snippets, which one wrapper places in its two sections. The binary files start from a shared
 * 27-byte header and append records whose end offsets are summed by hand, so a change to the
 * header or record layout must be carried into those sums.
 */
#include "testsupport/hostilescenefiles.h"

#include <cstring>

namespace NTZRTest {

namespace {

// Copies the value in the host's byte order, which matches binary FBX on a little-endian machine.
void AppendWord(std::string& bytes, std::uint32_t value) {
  char word[4];
  std::memcpy(word, &value, 4);
  bytes.append(word, 4);
}

std::string BinaryFbxHeader() {
  // The length is given because the literal holds null bytes, where a plain C string would end;
  // with the version word it makes 27 bytes.
  std::string bytes("Kaydara FBX Binary  \0\x1a\0", 23);
  AppendWord(bytes, 7400);
  return bytes;
}

}  // namespace

std::string AsciiFbx(const std::string& objects, const std::string& connections) {
  return "; FBX 7.4.0 project file\n"
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
         "Objects:  {\n" +
         objects + "}\nConnections:  {\n" + connections + "}\n";
}

std::string AsciiFbxModel(std::int64_t id) {
  const std::string text = std::to_string(id);
  return "\tModel: " + text + ", \"Model::m" + text +
         "\", \"Null\" {\n\t\tVersion: 232\n\t\tShading: T\n\t}\n";
}

std::string AsciiFbxLink(std::int64_t child, std::int64_t parent) {
  return "\tC: \"OO\"," + std::to_string(child) + "," + std::to_string(parent) + "\n";
}

std::string AsciiFbxModelChain(int depth) {
  std::string objects, connections;
  for (int id = 1; id <= depth; ++id) {
    objects += AsciiFbxModel(id);
    // Model 1 links to id 0, the root; depth 3 gives the links 1-0, 2-1 and 3-2.
    connections += AsciiFbxLink(id, id - 1);
  }
  return AsciiFbx(objects, connections);
}

std::string AsciiFbxNestedBlocks(int depth) {
  std::string text = "; FBX 7.4.0 project file\n";
  for (int level = 0; level < depth; ++level) text += "A: {";
  return text + std::string(static_cast<std::size_t>(depth), '}') + "\n";
}

std::string BinaryFbxNestedRecords(int depth) {
  // Record i (from the outside) starts with its 13-byte header and the name
  // "a"; each but the innermost ends in a 13-byte null record after its child.
  constexpr std::uint32_t kHead = 14, kNull = 13;
  std::string bytes = BinaryFbxHeader();
  const std::uint32_t innermostEnd = 27 + kHead * static_cast<std::uint32_t>(depth);
  for (int i = 0; i < depth; ++i) {
    // End offsets count from the start of the file: at depth 2 the inner record ends at 27 + 28 =
    // 55, the outer at 68, past its null record.
    AppendWord(bytes, innermostEnd + kNull * static_cast<std::uint32_t>(depth - 1 - i));
    AppendWord(bytes, 0);
    AppendWord(bytes, 0);
    bytes += '\1';
    bytes += 'a';
  }
  bytes.append(kNull * static_cast<std::size_t>(depth), '\0');  // closing nulls and the top's
  return bytes;
}

std::string BinaryFbxIntArray(std::uint32_t count, std::uint32_t encoding,
                              const std::string& payload) {
  std::string bytes = BinaryFbxHeader();
  // One type byte, three words and the payload: 4 payload bytes give 17 and a record end of 58.
  // count is written as given, never compared with the payload.
  const std::uint32_t propertyBytes = 1 + 12 + static_cast<std::uint32_t>(payload.size());
  AppendWord(bytes, 27 + 13 + 1 + propertyBytes);
  AppendWord(bytes, 1);
  AppendWord(bytes, propertyBytes);
  bytes += '\1';
  bytes += 'a';
  bytes += 'i';
  AppendWord(bytes, count);
  AppendWord(bytes, encoding);
  AppendWord(bytes, static_cast<std::uint32_t>(payload.size()));
  bytes += payload;
  bytes.append(13, '\0');
  return bytes;
}

std::string ColladaNestedNodes(int depth) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
      "<library_visual_scenes><visual_scene id=\"scene\">\n";
  for (int level = 0; level < depth; ++level) {
    text += "<node id=\"n" + std::to_string(level) + "\">";
  }
  for (int level = 0; level < depth; ++level) text += "</node>";
  return text +
         "\n</visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
}

}  // namespace NTZRTest
