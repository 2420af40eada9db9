#pragma once

#include <string>

#include "engine/cmeshio.h"
#include "platform/scenefile.h"

namespace NTZR {

// ImportFBX from a scene already read (scene not null): the record is
// cleared, keeps scene and is filled from it. Same results and exceptions.
int ImportScene(CMeshIO& record, std::unique_ptr<CSceneFile> scene);

// Appends node and its descendants to record: parentPath is the path of the
// node's parent and depth the node's depth below the root (0 for the root).
// Returns 0, 2, 3, 8 or 12 as ImportFBX; stops at the first failure.
int ImportFBXNode(CMeshIO& record, CSceneFile::CNode& node, const std::string& parentPath,
                  int depth);

}  // namespace NTZR
