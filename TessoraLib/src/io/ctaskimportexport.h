#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/cmeshio.h"
#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CMultiMeshUV;
class CTessora;
class CTopoErrors;

// A polygon corner of a mesh: the polygon id and the corner's index in it.
struct SPolyIDNodeID {
  std::uint32_t PolyID = 0;
  std::uint32_t NodeID = 0;
};

// The library task "Import": a mesh file (our OBJ reader for ".obj"/".OBJ",
// the scene-file importer for anything else) or parameter arrays brought into
// the document through the library's exchange record. The mode follows from
// which parameters are present:
//   "File.XYZ"                     one document mesh from the 3D polygons
//   "File.XYZUVW" / "Data.PolySizes"  one document mesh per UV set
//   "Data.CoordsUVW" alone         new UVs for the current mesh
//   "Data.Maps"                    data maps added to the current mesh
//   "File.UVWProps", "File.ImportGroups", "NormalizeUVW"  extras of a build
// Reader codes become "Error" or "Warning" entries of the result (texts in
// GetCodeMessage); topology the build repaired is a warning, topology it cannot
// repair an error, both with the report ("Topo3D" or "TopoUV").
//
// An import that fails, by a code or by an exception, leaves the document,
// its UV sets and the library's record as they were: everything is read and
// built into temporaries that replace the library's only at the end. The
// import is not undoable; a file import starts a new undo history ("Flush").
//
// Threads: built on the posting thread, run on the worker.
class CTaskImport : public CTask {
 public:
  // Builds the parameter table ("Params") from given. Throws CCodeEx for the
  // incompatible pairs "File.XYZ" with "File.UVWProps" and "File" with
  // "Data", and the schema's errors for unknown or mistyped parameters.
  explicit CTaskImport(CRef given);
  CTaskImport(const CTaskImport& other);
  ~CTaskImport() override;

  CVal* Clone() const override;
  void Do(CTessora& lib) override;

  // "File.Path", or "Mesh not loaded from the file system" without a file.
  std::string GetFilePath() const;

  // The message of reader code for a file at path (empty path: no file, so
  // no re-export hint); empty for the codes that carry none (0, 6, and 7
  // when warnUVs is false). isError tells an error from a warning.
  static std::string GetCodeMessage(int code, const std::string& path, bool warnUVs, bool& isError);

  // A new document mesh (parent lib, held by nobody) built from the
  // record's 3D polygons, its UVs moved to start at the origin ("NormalizeUVW":
  // scaled into the unit square), with the record's groups when
  // "File.ImportGroups" is given. Topology the build repaired adds a
  // "Warning" to result; topology it cannot repair adds an "Error" (code 6,
  // with "Error.Topo3D") and gives a null handle.
  static CRef BuildFromXYZTopology(CTessora& lib, const CMeshIO& record, const CVal& params,
                                   CVal& result);

  // A new document mesh built on UV set setIndex of record: its vertices are
  // the set's UV vertices, with the 3D positions under them and the set's
  // UVW; seam edges of the UV mesh that are one edge of mesh3D become
  // sisters; with "File.UVWProps" the set's stored properties come back.
  // Errors as BuildFromXYZTopology, with "TopoUV".
  static CRef BuildFromUVTopology(CTessora& lib, const CMeshIO& record, const CVal& params,
                                  CVal& result, const CMultiMeshUV& mesh3D, std::size_t setIndex);

  // What the seam pairing needs of the 3D topology, taken before the UV sets
  // are built so that the 3D document is gone while they are: per 3D polygon
  // its side count (kNoID for a hole filling), and every side on a 3D edge of
  // two triangles with the other polygon's side on that edge, in polygon and
  // side order.
  struct SSeamReference {
    struct SJoin {
      std::uint32_t polygon;
      std::uint32_t side;
      std::uint32_t otherPolygon;
      std::uint32_t otherSide;
    };
    std::vector<std::uint32_t> sideCounts;
    std::vector<SJoin> joins;
    // The 3D topology is that of the UV build itself (a file without UVs):
    // nothing to pair, and the UV build reports for the 3D one too.
    bool isUVBuild = false;
  };
  static SSeamReference TakeSeamReference(const CMultiMeshUV& mesh3D);
  // The same build, pairing seams through a reference taken from the 3D
  // document.
  static CRef BuildFromUVTopology(CTessora& lib, const CMeshIO& record, const CVal& params,
                                  CVal& result, const SSeamReference& seams,
                                  std::size_t setIndex);

  // Copies the record's object, material and smoothing groups per polygon
  // and its named polygon groups into mesh. Throws CCodeEx when the record's
  // polygon count is not the mesh's "NonFillInPolysNB".
  static void TransferPolyGroups(CMultiMeshUV& mesh, const CMeshIO& record);

  // Gives every error of report the UVW of its vertices and "ImportedVertIDs":
  // the record's vertex ids (in recordPolygons' numbering) at the corners
  // that mesh's vertices take.
  static void AddImportedVertIDs(CTopoErrors& report, const CMultiMeshUV& mesh,
                                 const std::vector<CMeshIO::CPolygon>& recordPolygons);

  // For each UV vertex id of set setIndex of record, in order, and each
  // polygon of the set that uses it: the mesh vertex at the first corner of
  // that polygon holding the id, appended to out. Ids the set does not have
  // throw CCodeEx; polygons or corners the mesh lacks are skipped.
  static void ImportedUVIDsToVertIDs(const std::vector<int>& ids, CMeshIO& record,
                                     std::vector<std::uint32_t>& out, const CMultiMeshUV& mesh,
                                     std::size_t setIndex);

 private:
  const CVal& GetParams() const;
  void ApplyUVsAndMaps(CTessora& lib, const CMeshIO& record,
                       const std::vector<std::pair<std::string, CRef>>& newSets);
};

// The library task "Export": the document's UV sets, with the current UVs and
// optionally their stored properties, written into a copy of the library's
// record, then to an OBJ file (".obj"/".OBJ" ending the path), to a scene
// file (any other path), or returned as arrays. With "IndexTable.*" it only
// returns the island of every vertex or polygon. Writer codes become an
// "Error" entry (SetErrorFromCode); files are replaced only once written.
// A file export is refused, writing nothing, when nothing is loaded (code
// 17) and when the path ends in no extension a writer takes (code 2, the
// message listing those that it takes).
// The task changes neither the document nor the library's record.
//
// Threads: built on the posting thread, run on the worker.
class CTaskExport : public CTask {
 public:
  // "Params" becomes given completed against the export schema.
  explicit CTaskExport(CRef given);
  CTaskExport(const CTaskExport& other);
  ~CTaskExport() override;

  CVal* Clone() const override;
  void Do(CTessora& lib) override;

  // 0 does nothing; any other code replaces the result by a table holding
  // "Error.Msg" (the code's text, empty outside 1..14) and "Error.Code".
  void SetErrorFromCode(int code);
  // The text of an export code, empty outside 1..14 (13: the disk is full,
  // 14: the file to replace is read-only).
  static std::string GetCodeMessage(int code);

  // "File.Path" of the parameters, or "Mesh export in file system is not
  // enabled" without one.
  std::string GetFilePath() const;

  // A copy of the library's record whose UV sets are the document's
  // "UVSets", in table order, with the current UVs (mapped through
  // "ReframeBox" when given) and, with "File.UVWProps", their properties.
  static void BuildExportRecord(CTessora& lib, const CVal& params, CMeshIO& out);

 private:
  const CVal& GetParams() const;
};

}  // namespace NTZR
