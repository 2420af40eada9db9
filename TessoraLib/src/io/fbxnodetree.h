#pragma once

#include <map>
#include <string>

#include "platform/scenefile.h"

namespace NTZR {

// A minimal walk over an FBX file's node tree, for what Assimp drops and for
// what it must never be handed.
//
// Assimp drops the UV set names of a mesh that it splits by material, and
// the order of its polygons across the materials, so both are looked up in
// the file itself: per model name, the names of its geometry's UV layers by
// layer element index and the material of each polygon (binary files: only
// when stored uncompressed). Other arrays are skipped, never decoded.
//
// Assimp's FBX reader recurses once per level of nesting and once per level
// of the model hierarchy, and sizes its buffers by the counts the file
// claims; so the walk refuses a file whose node records or blocks nest
// deeper than CSceneFile::kMaxNesting, whose models (by their connections)
// nest deeper than that, form a cycle or make more than a million nodes,
// whose arrays claim more values than their bytes can hold, or whose binary
// records do not fit together.
struct SFbxPeek {
  // By model name, what the file says of the model's geometry; without the
  // models whose name is used twice (which is which is unknown).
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

}  // namespace NTZR
