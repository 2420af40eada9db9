#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// For each UV vertex id of set setIndex of record, in order, and each
// polygon of the set that uses it: the mesh vertex at the first corner of
// that polygon holding the id, appended to out. Ids the set does not have
// throw CCodeEx; polygons or corners the mesh or the set lacks are skipped.
// Serves the import's topology report and the select task's ids given as
// UV vertices of the imported file.
void ImportedUVIDsToVertIDs(const std::vector<int>& ids, CMeshIO& record,
                            std::vector<std::uint32_t>& out, const CMultiMeshUV& mesh,
                            std::size_t setIndex);

// "RootGroup.IslandIDs" = 0, 1, ..., islands - 1.
void ListAllIslandsInRoot(CMultiMeshUV& mesh);

}  // namespace NRecordBuild

}  // namespace NTZR
