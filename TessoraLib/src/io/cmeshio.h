#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cmvector.h"
#include "value/cref.h"
#include "value/cvector3.h"

namespace NTZR {

// The neutral record through which a mesh travels between files and the
// library: flat lists of positions, normals and polygons (vertex ids in corner
// order), the UV channels, and what an OBJ file names per polygon range
// (objects, materials, groups, smoothing groups) as entries that apply from
// one polygon on. The library object keeps one for the whole run: the file
// data of the last import.
//
// Every record counts itself in a process-wide count of live records.
//
// Threads: a record is used by one thread at a time (the worker, once the
// library object owns it); only the live count is shared, and it is atomic.
class CMeshIO {
 public:
  // One UV channel.
  class CUVSet {
   public:
    CUVSet();

    // Unique within the record; never contains '.'.
    std::string Name;
    // u, v, w per UV vertex; UV id = index.
    std::vector<CVector3> UVW;
    // One entry per polygon of the record: the UV id of each corner.
    std::vector<CMVector<4, std::uint32_t>> UVPolygons;
    // One entry per UV vertex: the polygons that use it; empty until built.
    std::vector<CMVector<4, std::uint32_t>> UVVertexPolygons;
    // Free-form data of the set; copying a set shares this handle.
    CRef Properties;
  };

  // Polygon index -> text; an entry applies from its polygon up to the next
  // entry's.
  using CPolygonMap = std::map<std::uint32_t, std::string>;

  // An empty record; one more live record.
  CMeshIO();
  // An empty record assigned from other.
  CMeshIO(const CMeshIO& other);
  // One live record fewer.
  virtual ~CMeshIO();

  // Makes this record a copy of other: lists, maps, vertex sets and UV sets
  // (whose property handles are shared). Assigning a record to itself
  // changes nothing.
  CMeshIO& operator=(const CMeshIO& other);

  // Empties the record in place: lists, UV sets, material library, maps and
  // vertex sets. The live count is unchanged.
  void Clear();

  // The number of records alive in the process.
  static int GetLiveCount();

  std::vector<CVector3> Positions;
  std::vector<CVector3> Normals;
  // One entry per polygon: its vertex ids in corner order.
  std::vector<CMVector<4, std::uint32_t>> Polygons;
  // When not empty, one entry per polygon: the normal id of each corner.
  std::vector<CMVector<4, std::uint32_t>> NormalPolygons;
  std::vector<CUVSet> UVSets;
  // The name given by the OBJ "mtllib" line.
  std::string MaterialLibrary;
  CPolygonMap Objects;
  CPolygonMap Materials;
  CPolygonMap Groups;
  CPolygonMap SmoothingGroups;
  // Vertex ids that the OBJ writer lists as fatal error and error vertices.
  std::unordered_set<std::uint32_t> FatalErrorVerts;
  std::unordered_set<std::uint32_t> ErrorVerts;
};

}  // namespace NTZR
