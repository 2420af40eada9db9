#pragma once

#include <string>
#include <vector>

#include "value/cref.h"

namespace NTZR {

class CMultiMeshUV;
class CSubMesh;

// The per-element operations of the data maps held in a document mesh's
// "Maps" (CDataMap values). A map's "PrimType" is "Vertex", "Polygon" or
// "PolygonNode" (one entry per polygon corner, polygon after polygon);
// element e owns values e * Size .. e * Size + Size - 1.
//
// A map is mesh based while it has "Data" (values of every element of the
// mesh) and island based otherwise: then every island with a value that
// differs from "DefaultValue" holds an entry named like the map, directly in
// its own table, with Size values per element of the island in its sub-id
// order; an island without the entry has every value at the default. Island
// based is the resting state; topology changes go through the mesh-based and
// per-corner forms (MoveAllToMesh, ConvertVertexMapsToPolyNodeMaps, the
// change, ConvertPolyNodeMapsToVertexMaps, MoveAllToIslands).
//
// Every operation checks before it changes anything, so a failure leaves the
// map, the islands and "Maps" as they were. A name missing from "Maps"
// throws CVal::CExNotFound. A "Size" below 1 throws CEx "The map Size must be
// at least 1, not <n>".
//
// Threads: the library worker, inside a task, like the mesh itself.
namespace NDataMap {

// The map in mesh-based form: the stored map itself (shared) when it has
// "Data", else a new standalone CDataMap gathered from the islands, stored
// nowhere. Throws CEx "Transfer PolygonNode data from island(s) to mesh is
// not yet supported." for an island-based PolygonNode map and CCodeEx "The
// PrimType is not handled: <kind>" for an unknown kind.
CRef GetMeshBased(const CMultiMeshUV& mesh, const std::string& name);

// Distributes a mesh-based Vertex or Polygon map into the islands and removes
// its "Data". Throws CEx "Cannot move the map to islands since map data is
// not present in mesh." for an island-based map, CEx "Transfer PolygonNode
// data from mesh to island(s) is not yet supported." and the unknown-kind
// CCodeEx.
void MoveToIslands(CMultiMeshUV& mesh, const std::string& name);

// Gathers an island-based map into a new "Data", removing the islands'
// entries. Throws CEx "Cannot move the map to mesh: The map is already inside
// the mesh", CEx "Transfer PolygonNode data from island(s) to mesh is not
// supported." and the unknown-kind CCodeEx.
void MoveToMesh(CMultiMeshUV& mesh, const std::string& name);

// MoveToIslands for every map with "Data", MoveToMesh for every map without,
// in table order.
void MoveAllToIslands(CMultiMeshUV& mesh);
void MoveAllToMesh(CMultiMeshUV& mesh);

// Gives island its entry name from the mesh-based map (removes it when every
// value is the default). The map is not changed. Throws CEx "Cannot move the
// map to the island since it is currently island based." without "Data", the
// PolygonNode CEx of MoveToIslands and the unknown-kind CCodeEx.
void CopyDataToIsland(CSubMesh& island, const CRef& map, const std::string& name);

// The per-corner ("PolygonNode") form of a mesh-based Vertex map: a clone
// whose "Data" holds, for every corner of every polygon (hole fillers
// included), the Size values of the corner's vertex. Throws CCodeEx "The map
// is not a Vertex map." for another kind and CVal::CExNotFound without
// "Data".
CRef ConvertVertexMapToPolyNodeMap(const CMultiMeshUV& mesh, const CRef& map);

// The per-vertex form of a PolygonNode map: each vertex receives the mean of
// the corners of the ordinary polygons (hole fillers skipped) that use it,
// 0.0 when none does. Throws CCodeEx "The map is not a PolygonNode map." for
// another kind, CEx "The Data map must
// be stored inside the mesh for being extracted." without "Data", and CEx
// "The PolygonNode map has fewer values than the mesh's polygon corners."
// when its "Data" is too short for the mesh.
CRef ConvertPolyNodeMapToVertexMap(const CMultiMeshUV& mesh, const CRef& map);

// A new table with the per-corner form of every Vertex map of "Maps", under
// its name. Throws CEx "The Data map must be stored inside the mesh for being
// extracted." when one of them has no "Data" (run MoveAllToMesh first).
CRef ConvertVertexMapsToPolyNodeMaps(const CMultiMeshUV& mesh);

// Stores the per-vertex form of every map of table in "Maps" under the same
// name, replacing the map there. All conversions run before "Maps" changes.
void ConvertPolyNodeMapsToVertexMaps(CMultiMeshUV& mesh, const CRef& table);

// Copies map name from source to destination, a mesh whose polygon i was
// made from source polygon ids[i]: Vertex maps through the polygons' corners
// (a later corner overwrites an earlier one; unreached vertices keep the
// default), Polygon maps polygon by polygon. The copy replaces the
// destination's map of that name and is island based when the source map
// was. Throws CEx "Transfer PolygonNode data from island(s) to mesh is not
// yet supported." for PolygonNode maps and the unknown-kind CCodeEx.
void Copy(const CMultiMeshUV& source, CMultiMeshUV& destination, const std::vector<int>& ids,
          const std::string& name);

}  // namespace NDataMap

}  // namespace NTZR
