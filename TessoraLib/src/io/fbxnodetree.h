#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/scenefile.h"

namespace NTZR {

// A minimal walk over an FBX file's node tree, for what Assimp drops and for
// what it must never be handed.
//
// Assimp drops the UV set names of a mesh that it splits by material, the
// order of its polygons across the materials, and which corners share a
// control point, so these are looked up in the file itself: per model name,
// the names of its geometry's UV layers by layer element index, the material
// of each polygon, the control points and the control point of each corner
// (compressed arrays inflated with zlib, to exactly their declared size or
// the file is refused). Other arrays are skipped, never decoded.
//
// Assimp's FBX reader recurses once per level of nesting and once per level
// of the model hierarchy, and sizes its buffers by the counts the file
// claims; so the walk refuses a file whose node records or blocks nest
// deeper than CSceneFile::kMaxNesting, whose models (by their connections)
// nest deeper than that, form a cycle or make more than a million nodes,
// whose arrays claim more values than their bytes can hold, or whose binary
// records do not fit together.
struct SFbxPeek {
  // By model name, what the file says of the model's geometry; of models
  // whose name is used twice (which is which is unknown) only the UV set
  // names, at the layer indices where they do not disagree.
  std::map<std::string, CSceneFile::SFileMesh> Meshes;
  // None, or why the file must not be read (TooDeep or BadFile), with the
  // reason in Refusal (naming the byte offset where there is one).
  CSceneFile::EReadError Error = CSceneFile::EReadError::None;
  std::string Refusal;
};

// How the scene library will take the file at path, which holds bytes:
// binary FBX by its first bytes; ASCII FBX by an ".fbx" name or by "fbx" in
// its first 200 bytes (NUL bytes dropped, any case), as the library sniffs.
enum class EFbxKind { None, Binary, Text };
EFbxKind GetFbxKind(const std::string& path, const std::string& bytes);

// True when the first 200 bytes of a file, NUL bytes dropped and in lower
// case, hold token: how the scene library picks a reader by content.
bool StartsLikeScene(const std::string& bytes, const std::string& token);
// True when path ends in '.' and extension (lower case), in any case.
bool HasExtension(const std::string& path, const std::string& extension);

// Walks the FBX file at path held in bytes (GetFbxKind). For any other
// file, and for an FBX file whose tree cannot be followed beyond the
// checks, no meshes and no refusal. Never throws for a bad file; uses no
// recursion deeper than CSceneFile::kMaxNesting levels. Reading different
// files on different threads is safe.
SFbxPeek PeekFbx(const std::string& path, const std::string& bytes);

// ---------------------------------------------------------------------------
// The whole node tree of an FBX file, for writing a file back with only what
// we changed replaced.

// One node record. Each property is kept as a binary file stores it: its type
// code and its payload (arrays: count, encoding, byte length and the bytes,
// compressed or not), so that a record we do not touch is written back byte
// for byte, whatever it holds.
struct SFbxRecord {
  std::string Name;
  std::vector<std::string> Properties;
  std::vector<SFbxRecord> Children;
  // The record ends in a child list even though it holds no child (a binary
  // null record, an ASCII "{ }"): readers want a scope there, as for an
  // "AnimationLayer", so it is written back as read.
  bool EmptyChildList = false;

  // The first child of that name, or nullptr.
  SFbxRecord* Find(const std::string& name);
  const SFbxRecord* Find(const std::string& name) const;
};

struct SFbxTree {
  // The layout number the file was read in (7100, 7400, 7500, ...).
  int Version = 0;
  std::vector<SFbxRecord> Top;
  // The 16 bytes after the top-level records of a binary file, which belong
  // with its "FileId" and "CreationTime"; empty for an ASCII file.
  std::string FooterId;
};

// Reads the node tree of the FBX file held in bytes (binary, or ASCII
// FBX 7: GetFbxKind decides, by path and content). Binary files pass the
// same checks as for reading (nesting, counts, offsets) and every array
// property must hold what it claims, inflating to exactly its declared size
// (arrays are checked, kept compressed). ASCII values are typed as a binary
// file would hold them (ids and times 64-bit, other integers 32-bit, numbers
// of double properties and arrays double). Returns false with the reason (and
// the byte offset where there is one) for anything else.
bool ReadFbxTree(const std::string& path, const std::string& bytes, SFbxTree& tree,
                 std::string& reason);

// The array or scalar values of a property (as SFbxRecord holds it), compressed
// arrays inflated. Integers take 'I', 'L', 'Y', 'C', 'B', 'i', 'l', 'b' and
// 'c'; doubles take 'D', 'F', 'd' and 'f'. False (values empty) for another
// type or an array whose bytes do not inflate to exactly its declared size.
bool ReadIntegers(const std::string& property, std::vector<std::int64_t>& values);
bool ReadDoubles(const std::string& property, std::vector<double>& values);
// The text of an 'S' property ("" for another type).
std::string ReadText(const std::string& property);

// Properties in the stored form. Arrays of more than a few values are
// compressed with zlib, as other writers do, unless compress is false.
std::string MakeIntProperty(std::int32_t value);
std::string MakeLongProperty(std::int64_t value);
std::string MakeDoubleProperty(double value);
std::string MakeTextProperty(const std::string& value);
std::string MakeIntsProperty(const std::vector<std::int32_t>& values, bool compress = true);
std::string MakeDoublesProperty(const std::vector<double>& values, bool compress = true);

// Inflates size bytes of a zlib stream at data into exactly expected bytes.
enum class EInflate { Done, BeyondDeclaredSize, Broken };
EInflate InflateExactly(const char* data, std::size_t size, std::size_t expected, std::string& out);
// Whether size bytes of a zlib stream at data inflate to exactly expected
// bytes, without keeping them: inflated through a small window, stopping one
// window past the declared size, so a stream that claims little and inflates
// to much costs no memory and little time.
EInflate InflatesToDeclaredSize(const char* data, std::size_t size, std::uint64_t expected);

}  // namespace NTZR
