#pragma once

#include <string>

#include "io/fbxnodetree.h"
#include "platform/scenefile.h"

namespace NTZR {

// The binary FBX layout number written for an FBX version text: "" and
// "FBX201400" give 7400; "FBX201100" to "FBX201300" give 7100 to 7300;
// "FBX201600" and "FBX201800" give 7500; "FBX201900" and "FBX202000" give
// 7700. Any other text gives 0 (not a version we can write: older formats
// than 7.1 are not read back by our own reader either).
int GetFbxBinaryVersion(const std::string& fileVersion);

// Writes scene as a binary FBX file at path, in the layout of fileVersion
// (GetFbxBinaryVersion): the header, the header extension with the scene's
// comment, global settings, one Model per node below the root (its local
// transform as translation, XYZ Euler rotation in degrees and scaling; a
// shear cannot be expressed and is lost), one Geometry per mesh with its
// control points, polygons (last corner stored as -(index + 1)), every
// normal, smoothing, UV and material layer and one Layer per layer index,
// one Material per node material, and the connections between them.
// Returns CSceneFile::kWriteSuccess, kWriteInvalidFileVersion for an unknown
// version text, or kWriteFailure when the file cannot be written; message
// says why. The file is written in place.
int WriteFbxBinary(const CSceneFile& scene, const std::string& path, const std::string& fileVersion,
                   std::string& message);

// The bytes WriteFbxBinary writes, into bytes; the same status and message,
// without kWriteFailure.
int EncodeFbxBinary(const CSceneFile& scene, const std::string& fileVersion, std::string& bytes,
                    std::string& message);

// The binary FBX file of a node tree read by ReadFbxTree, in layout version
// (7100 ... 7700): every record as the tree holds it, the header's
// "FBXVersion" set to version, and the tree's own footer id (a tree read from
// text gets the fixed file id, creation time and footer id of our own files).
std::string EncodeFbxTree(const SFbxTree& tree, int version);

}  // namespace NTZR
