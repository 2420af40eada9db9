#pragma once

#include "value/cref.h"

namespace NTZR {

class CMeshIO;
class CMultiMeshUV;
class CTessora;

// Documents built from the library's mesh record (the file data of the last
// import), for the tasks that rebuild a document without reading a file
// again: the import itself and the UV sets. Runs on the worker.
namespace NRecordBuild {

// A new document mesh (parent lib, held by nobody) built from the record's
// 3D polygons and positions: UVW start as XYZ, then move so that the UV box
// starts at the origin; with importGroups the record's object, material,
// smoothing and named polygon groups come along; every island is listed in
// "RootGroup". Topology the build cannot repair throws the mesh's
// CTopoErrors; what it repaired stays in the mesh's topology report.
CRef BuildFromXYZTopology(CTessora& lib, const CMeshIO& record, bool importGroups);

// Copies the record's object, material and smoothing groups per polygon and
// its named polygon groups into mesh. Throws CCodeEx when the record's
// polygon count is not the mesh's "NonFillInPolysNB".
void TransferPolyGroups(CMultiMeshUV& mesh, const CMeshIO& record);

// "RootGroup.IslandIDs" = 0, 1, ..., islands - 1.
void ListAllIslandsInRoot(CMultiMeshUV& mesh);

}  // namespace NRecordBuild

}  // namespace NTZR
