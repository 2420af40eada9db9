#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cmvector.h"
#include "value/cref.h"
#include "value/cvector3.h"

namespace NTZR {

class CSceneFile;

// Result codes of the mesh readers. The import task turns each into its
// message; 6, 10 and 11 have messages but no reader returns them.
enum IMPORT_TASK_ERRORS : int {
  IMPORT_SUCCESS = 0,
  IMPORT_CANNOT_OPEN = 1,         // the file cannot be opened or read
  IMPORT_BAD_XYZ_ID = 2,          // a polygon refers to a missing XYZ vertex
  IMPORT_BAD_UVW_ID = 3,          // a polygon refers to a missing UV vertex
  IMPORT_BAD_NORMAL_ID = 4,       // a polygon refers to a missing normal
  IMPORT_MISFORMED_FACE = 5,      // an OBJ face corner with more than two '/'
  IMPORT_NO_MESSAGE = 6,          // treated as success
  IMPORT_UVS_FROM_POSITIONS = 7,  // success; a UV set's UVs became the positions
  IMPORT_NO_CONTROL_POINTS = 8,   // a scene mesh without control points
  IMPORT_PASSWORD_PROTECTED = 9,
  IMPORT_UNEXPECTED_FORMAT = 10,
  IMPORT_UNSUPPORTED_VERSION = 11,
  IMPORT_SLASH_IN_NODE_NAME = 12,  // a scene node name contains '/'
  IMPORT_NO_POLYGON = 13,          // a file with content but not one polygon
  IMPORT_NOT_FINITE = 14,          // coordinates that are nan or infinite
};

// What a mesh file read found besides its result code, for the import's
// messages.
struct SMeshReadNotes {
  // Why the file could not be read at all, naming it; empty when the code's
  // own message says enough.
  std::string Problem;
  // The 1-based line at which the read stopped; 0 when there is none.
  std::uint64_t Line = 0;
  // What the read left out or repaired on the way, one sentence each.
  std::vector<std::string> Warnings;
};

// The neutral record through which a mesh travels between files and the
// library: flat lists of positions, normals and polygons (vertex ids in corner
// order), the UV channels, and what an OBJ file names per polygon range
// (objects, materials, groups, smoothing groups) as entries that apply from
// one polygon on. The library object keeps one for the whole run: the file
// data of the last import.
//
// Ids are unsigned 32-bit; kAbsentID (all bits set) marks a corner without a
// UV or normal id. A map entry applies to the polygons from its key up to the
// next entry's key (the last one up to the polygon count).
//
// Every record counts itself in a process-wide count of live records.
//
// The file readers and writers are free functions of io/ (objfile.h,
// fbximport.h, fbxexport.h).
//
// Threads: a record is used by one thread at a time (the worker, once the
// library object owns it), reads included, since GetUVSet may fill a shared
// set in; only the live count is shared, and it is atomic.
class CMeshIO {
 public:
  using CPolygon = CMVector<4, std::uint32_t>;

  static constexpr std::uint32_t kAbsentID = 0xFFFFFFFFu;

  // One UV channel.
  class CUVSet {
   public:
    CUVSet();

    // Unique within the record; never contains '.'.
    std::string Name;
    // u, v, w per UV vertex; UV id = index.
    mutable std::vector<CVector3> UVW;
    // One entry per polygon of the record: the UV id of each corner.
    mutable std::vector<CPolygon> UVPolygons;
    // True while the set's UVs are the record's positions and its UV polygons
    // the record's polygons, held once (ShareUVSetsWithPositions): UVW and
    // UVPolygons are then empty, GetUVSet and GetUVSetForWrite fill them in
    // before they hand the set out, and GetUVWs and GetUVPolygons read the
    // shared lists without filling anything in.
    mutable bool SharesPositions = false;
    // One entry per UV vertex: the polygons that use it; built by
    // GetUVVertexPolys. Code that edits UVW or UVPolygons in place clears it.
    std::vector<CPolygon> UVVertexPolygons;
    // Free-form data of the set; copying a set shares this handle.
    CRef Properties;
  };

  // Polygon index -> text; an entry applies from its polygon up to the next
  // entry's.
  using CPolygonMap = std::map<std::uint32_t, std::string>;
  // A name -> the ascending polygons it covers.
  using CNamedPolygons = std::map<std::string, std::vector<std::uint32_t>>;

  // An empty record without a kept scene; one more live record.
  CMeshIO();
  // An empty record assigned from other.
  CMeshIO(const CMeshIO& other);
  // Takes other's content (and kept scene), leaving other empty.
  CMeshIO(CMeshIO&& other) noexcept;
  // One live record fewer; the kept scene goes with the record.
  virtual ~CMeshIO();

  // Makes this record a copy of other: lists, maps, vertex sets and UV sets
  // (whose property handles are shared). The own kept scene is dropped and a
  // deep clone of other's kept one taken, so two records never share a scene.
  // Assigning a record to itself changes nothing.
  CMeshIO& operator=(const CMeshIO& other);
  // The same without the kept scene (this record keeps none), and with
  // withUVSets false without the UV sets too (this record keeps none): for a
  // record that only passes through a writer with sets of its own, where a
  // deep copy of the scene or the sets would cost as much as the file.
  void AssignWithoutScene(const CMeshIO& other, bool withUVSets = true);
  // Takes other's content and kept scene; other is left empty.
  CMeshIO& operator=(CMeshIO&& other) noexcept;

  // Empties the record in place: lists, UV sets, material library, maps,
  // vertex sets and the kept scene. The live count is unchanged.
  void Clear();
  // Removes every UV set and nothing else.
  void ClearUVSets();

  // The number of records alive in the process.
  static int GetLiveCount();

  // ---- UV sets ---------------------------------------------------------------

  // Appends an empty set (properties of type none) and returns its index.
  // Throws CEx when name contains '.' (which separates value-tree paths) or
  // when a set of that name exists; the record is then unchanged.
  std::size_t AddUVSet(const std::string& name);
  // The index of the first set named exactly name, or -1.
  std::int64_t FindUVSet(const std::string& name) const;
  // Set index, for reading, a shared set filled in first; throws CCodeEx "UV
  // Channel exceed the size of the UVSets list." for an index without a set.
  const CUVSet& GetUVSet(std::size_t index) const;
  // Set index, for filling; the same as GetUVSet.
  CUVSet& GetUVSetForWrite(std::size_t index);

  // Set index's UVW become a copy of the positions and its UV polygons a copy
  // of the polygons: every UV vertex is the 3D vertex of the same id.
  void CopyXYZToUVSet(std::size_t index);

  // Every set whose UVW are the positions bit for bit and whose UV polygons
  // are the polygons drops its copies and shares the record's lists (see
  // SharesPositions): the UVs of a file without any cost as much as its
  // positions. While a set shares them, the positions and polygons must not
  // change in place.
  void ShareUVSetsWithPositions();
  // The UVW and the UV polygons of set index, its own or the shared ones;
  // a shared set is not filled in. The same check as GetUVSet.
  const std::vector<CVector3>& GetUVWs(std::size_t index) const;
  const std::vector<CPolygon>& GetUVPolygons(std::size_t index) const;

  // The polygons that use UV vertex uvVertex of set setIndex (a polygon that
  // uses it twice is listed twice). The lists of the set are built on the
  // first call and kept while they match the set's UVW count. Throws CCodeEx
  // for a set or UV vertex that does not exist.
  const CPolygon& GetUVVertexPolys(std::uint32_t uvVertex, std::size_t setIndex);

  // One position per UV vertex of set setIndex: that of a 3D vertex under it
  // (the last polygon wins); (0, 0, 0) for a UV vertex no polygon reaches.
  // Empty when the set's UV polygon count differs from the polygon count.
  // Corners with absent or out-of-range ids are skipped.
  std::vector<CVector3> GetXYZPerUVVertex(std::size_t setIndex) const;
  // True when GetXYZPerUVVertex(setIndex) would be the positions as they
  // stand: the set shares them and its polygons use every one.
  bool AreUVVerticesThePositions(std::size_t setIndex) const;

  // Writes u, v, w of set setIndex onto given ids: polygons holds one entry
  // per UV polygon of the set with the same corner counts, each corner an id
  // below idCount; output is resized to 3 * idCount and id k gets the UVW of
  // the set's UV vertex at the same corner (a later corner overwrites).
  // Returns 0; 5 when the polygon counts differ; 4 when a polygon's corner
  // count differs from its UV polygon's; 6 when a given id is not below
  // idCount. Corners whose UV id the set lacks are left alone.
  int ExportUVsOnImportedPolygons(std::vector<double>& output,
                                  const std::vector<CPolygon>& polygons, std::uint32_t idCount,
                                  std::size_t setIndex) const;

  // Set setIndex as flat arrays: the corner count of every UV polygon, all UV
  // ids polygon after polygon, and u, v, w of every UV vertex.
  void ExportUVArrays(std::vector<int>& polySizes, std::vector<int>& polyUVWIDs,
                      std::vector<double>& coordsUVW, std::size_t setIndex) const;

  // ---- Polygon attributes ----------------------------------------------------

  // "DefaultMat", then every distinct material name in ascending byte order.
  std::vector<std::string> GetMaterialNames() const;
  // One index into GetMaterialNames per polygon (0 before the first entry).
  std::vector<int> GetPolygonMaterials() const;
  // "DefaultObject", then every distinct object name in ascending byte order.
  std::vector<std::string> GetObjectNames() const;
  // One index into GetObjectNames per polygon (0 before the first entry).
  std::vector<int> GetPolygonObjects() const;
  // Each object name -> the polygons of all its entries.
  CNamedPolygons GetObjectPolygons() const;
  // Each group name (entries list several, separated by blanks) -> the
  // polygons of all entries that name it.
  CNamedPolygons GetGroupPolygons() const;
  // One smoothing group number per polygon: the integer the entry's text
  // begins with, 0 for "off", empty or non-numeric text and before the first
  // entry.
  std::vector<int> GetPolygonSmoothingGroups() const;

  // ---- Array import and triangulation ----------------------------------------

  // Clears the record and fills it from flat arrays: polygon k takes the next
  // polySizes[k] ids of polyXYZIDs and, unless k is in unmappedPolyIDs, the
  // next polySizes[k] ids of polyUVWIDs; points are read three coordinates at
  // a time (one or two left over are ignored). Everything goes into set
  // "Default". Returns 0; 2 at the first XYZ id without a point (or when
  // polyXYZIDs ends early, or a size is negative); 3 likewise for UVW ids.
  // After 2 or 3 the record holds what was filled before.
  int SetFromArrays(const std::vector<int>& polySizes, const std::vector<int>& polyXYZIDs,
                    const std::vector<double>& coordsXYZ, const std::vector<int>& polyUVWIDs,
                    const std::vector<double>& coordsUVW, const std::vector<int>& unmappedPolyIDs);

  // The UVW ids of a given triangulation, three per triangle: each mapped
  // polygon of n >= 3 corners owns the next n - 2 triangles of
  // triangleXYZIDs, and each triangle corner takes the UVW id of the first
  // polygon corner with the same XYZ id. Unmapped polygons are skipped
  // without consuming ids or triangles. Throws CEx when a triangle id is not
  // among its polygon's ids, or when a list ends early.
  static std::vector<int> CheckTriangulation(const std::vector<int>& polySizes,
                                             const std::vector<int>& polyXYZIDs,
                                             const std::vector<int>& polyUVWIDs,
                                             const std::vector<int>& triangleXYZIDs,
                                             const std::vector<int>& unmappedPolyIDs);

  // Gives every corner of set setIndex without a UV id one: corners on one 3D
  // vertex share a new UV vertex at its position, appended in the order first
  // met. A corner whose XYZ id is absent or out of range keeps no UV id.
  void FinishImport(std::size_t setIndex);

  // ---- Data ------------------------------------------------------------------

  std::vector<CVector3> Positions;
  std::vector<CVector3> Normals;
  // One entry per polygon: its vertex ids in corner order.
  std::vector<CPolygon> Polygons;
  // When not empty, one entry per polygon: the normal id of each corner.
  std::vector<CPolygon> NormalPolygons;
  std::vector<CUVSet> UVSets;
  // The name given by the OBJ "mtllib" line.
  std::string MaterialLibrary;
  // That library where it was found beside the OBJ file; empty when not found.
  std::filesystem::path MaterialLibraryFile;
  // Diffuse colour (r, g, b from 0 to 1) by material name, as the file gives
  // it: the materials of a scene file, the "Kd" lines of an OBJ's library.
  std::map<std::string, CVector3> MaterialColours;
  // Row-major 3 x 3 from the positions' frame to metres with Y up, the frame
  // OBJ readers take: identity for OBJ files and arrays; a scene file that
  // states its axes and unit gives its own. Normals take it too.
  static constexpr std::array<double, 9> kIdentityFrame{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 9> FileToMetresYUp = kIdentityFrame;
  // A position, and a normal (turned, its length kept), in FileToMetresYUp.
  CVector3 PositionInMetresYUp(const CVector3& position) const;
  CVector3 NormalInMetresYUp(const CVector3& normal) const;
  CPolygonMap Objects;
  CPolygonMap Materials;
  CPolygonMap Groups;
  CPolygonMap SmoothingGroups;
  // Vertex ids that the OBJ writer lists as fatal error and error vertices.
  std::unordered_set<std::uint32_t> FatalErrorVerts;
  std::unordered_set<std::uint32_t> ErrorVerts;
  // The scene of the last scene-file import, reused by the next export into
  // a scene file; null when the record did not come from one.
  std::unique_ptr<CSceneFile> KeptScene;

 private:
  // Set index, checked as GetUVSet says, shared or not.
  const CUVSet& GetStoredUVSet(std::size_t index) const;
};

}  // namespace NTZR
