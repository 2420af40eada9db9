#pragma once

#include <string>

#include "engine/cmeshio.h"
#include "platform/scenefile.h"

namespace NTZR {

// Reads a scene file (FBX 2011 and later, and every other format the scene
// layer reads) into the record, flattening every mesh node into the record's one
// vertex and polygon list in scene coordinates, with its UV sets (one record
// set per UV set name found on any mesh: the first mesh's first UV set, the
// map the file renders with, first, the others in ascending byte order;
// "Default" when there is none), normals, materials (their colours in
// MaterialColours), the file's axes and unit (FileToMetresYUp) and
// smoothing groups (one map entry where the text changes), and one object
// entry per mesh node, named by its path of node names below the root
// joined by "/". The record keeps the scene (record.KeptScene) for a later
// export.
//
// Returns an IMPORT_TASK_ERRORS code:
//   0   success;
//   1   the file cannot be opened;
//   7   success, but a UV set had fewer UV vertices than the record has
//       positions and was replaced by the positions;
//   2   a polygon corner refers to a control point that does not exist;
//   3   a mesh layer refers to a UV vertex that does not exist;
//   8   a mesh node without control points;
//   10  the file cannot be read as a scene (not a format we read, broken,
//       nested too deep, claiming more than it holds) or holds no polygon;
//   11  a file format version we do not read (FBX older than 2011);
//   12  a node name contains '/'.
// After a failure the record keeps no scene and holds what was read before
// the failure. detail, when given, receives the reader's own reason.
// Throws CEx for a UV set name that CMeshIO::AddUVSet refuses (a '.'), and for
// UV sets mapped by control point or by polygon vertex with direct reference.
int ImportFBX(CMeshIO& record, const std::string& path, std::string* detail = nullptr);

// ImportFBX from a scene already read (scene not null): the record is
// cleared, keeps scene and is filled from it. Same results and exceptions.
int ImportScene(CMeshIO& record, std::unique_ptr<CSceneFile> scene);

// Appends node and its descendants to record: parentPath is the path of the
// node's parent and depth the node's depth below the root (0 for the root).
// Returns 0, 2, 3, 8 or 12 as ImportFBX; stops at the first failure.
int ImportFBXNode(CMeshIO& record, CSceneFile::CNode& node, const std::string& parentPath,
                  int depth);

}  // namespace NTZR
