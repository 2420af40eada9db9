#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scenefile.h"

namespace NTZR {

// Scene files as the mesh import and export read and write them: Assimp's
// reading corrected by our own FBX node-tree reader, and our own binary FBX
// writer. Reading and writing different scenes on different threads is safe.

// Reads a scene file of any format of CSceneFile::GetReaderFormats, with the
// UV set names and the polygon order that Assimp drops of an FBX file taken
// from the file itself (PeekFbx). A file that would take the scene library
// too deep or make it allocate what the file cannot hold is refused before
// the library sees it: an FBX file PeekFbx refuses, a Collada file whose
// elements or a BVH file whose blocks nest deeper than
// CSceneFile::kMaxNesting (TooDeep), a Collada element count, a BVH frame
// count or a DXF polyface count larger than the file's size in bytes, and a
// zip archive (BadFile). A scene read from an FBX file remembers that file
// with its size and time (CSceneFile::SourcePath). Returns the scene, or nullptr with error
// set and message naming the path and the reason (never empty on failure).
std::unique_ptr<CSceneFile> ReadSceneFile(const std::string& path, CSceneFile::EReadError& error,
                                          std::string& message);

// A file's size and modification time (nanoseconds of the file clock).
struct SSourceStamp {
  std::uint64_t Size = 0;
  std::int64_t Time = 0;
};
// False when the file cannot be looked at.
bool GetSourceStamp(const std::string& path, SSourceStamp& stamp);

// The formats WriteSceneFile writes, in registry order: FBX binary only
// (Assimp's writers lose UV set names or polygons, and its FBX writer makes
// files that other readers refuse).
const std::vector<CSceneFile::CFormat>& GetSceneWriterFormats();

// Writes scene to path with the writer format of that position in
// GetSceneWriterFormats (-1: FBX binary). fileVersion is an FBX version text
// ("FBX201400", "FBX201600", ...; see GetFbxBinaryVersion) or empty for
// FBX 7.4. Returns a CSceneFile::EWriteStatus (kWriteInvalidParameter for a
// position past the list); message says why on failure. The file is written
// in place: callers that must keep an older copy write to a temporary path
// and rename.
int WriteSceneFile(const CSceneFile& scene, const std::string& path, int writerFormat,
                   const std::string& fileVersion, std::string& message);

// The bytes WriteSceneFile writes, into bytes, for callers that write them
// themselves; the same status and message, without kWriteFailure.
int EncodeSceneFile(const CSceneFile& scene, int writerFormat, const std::string& fileVersion,
                    std::string& bytes, std::string& message);

}  // namespace NTZR
