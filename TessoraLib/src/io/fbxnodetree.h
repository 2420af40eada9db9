#pragma once

#include <map>
#include <string>

#include "platform/scenefile.h"

namespace NTZR {

// A minimal walk over an FBX file's node tree. Assimp drops the UV set names
// of a mesh that it splits by material, and the order of its polygons across
// the materials, so both are looked up in the file itself: per model name,
// the names of its geometry's UV layers by layer element index and the
// material of each polygon (binary files: only when stored uncompressed).
// Other arrays are skipped, never decoded.
//
// Reads a binary or ASCII FBX 7 file whatever its name and returns, by model
// name, what it says of the model's geometry. Empty for any other file, for a
// file that cannot be read or parsed, and without the models whose name is
// used twice (which is which is unknown). Never throws for a bad file.
// Reading different files on different threads is safe.
std::map<std::string, CSceneFile::SFileMesh> PeekFileMeshes(const std::string& path);

}  // namespace NTZR
