/*
 * Turns the library's UV document into one output: island id tables, a file, or arrays in the
 * task's result. Do decides in that order, and the first kind requested is the only one made. For
 * files and arrays, BuildExportRecord first combines the imported geometry with the document's
 * current UV sets in a CMeshIO record, and the writers work from that record. Writers report
 * failure as a code, which SetErrorFromCode turns into an error table in the result; a request
 * that names no output throws instead.
 */
#include "io/ctaskimportexport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include "engine/ctessora.h"
#include "engine/ioparams.h"
#include "io/fbxexport.h"
#include "io/objfile.h"
#include "io/scenefileio.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/ndatamap.h"
#include "platform/scenefile.h"
#include "value/cbox2d.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/ctaskparams.h"
#include "value/paramschema.h"

namespace NTZR {

namespace {

namespace NExport = NParamSchema::NExport;

constexpr char kParams[] = "Params";
// Each of these needs a case in GetCodeMessage; a code without one gives an error with an empty
// message.
constexpr int kCodeUnknownExtension = 2;
constexpr int kCodeNothingLoaded = 17;
constexpr int kCodeNonFiniteUVs = 18;

// The schema constants are declarations; parameters and results are addressed by the declared name
// alone.
std::string_view Key(std::string_view declaration) { return CVal::DeclaredName(declaration); }

// The name of the first UV set holding a coordinate that is not a finite
// number, or empty when all are: other programs read "inf" or "nan" as
// garbage or refuse the file.
std::string FindSetWithNonFiniteUVs(const CMeshIO& record) {
  for (const CMeshIO::CUVSet& set : record.UVSets) {
    // The third coordinate is checked too. A set without UV vertices passes, as all_of is true for
    // an empty range.
    const bool finite = std::all_of(set.UVW.begin(), set.UVW.end(), [](const CVector3& uvw) {
      return std::isfinite(uvw.x) && std::isfinite(uvw.y) && std::isfinite(uvw.z);
    });
    if (!finite) return set.Name;
  }
  return {};
}

// Fill-in polygons exist in the document but have no 3D polygon in the record, so the UV polygons
// and the polygon island table both leave them out.
bool IsFillIn(const CPolyUV& polygon) {
  return (polygon.GetProperties() & CPolyUV::PROPERTY_FILLIN) != 0;
}

// The endings the writers take: the OBJ writer's in their exact case, the
// scene writers' in any case.
constexpr std::string_view kObjExtensions[] = {".obj", ".OBJ"};

// By the path's ending alone: an earlier ".obj" (a folder "scans.obj", a
// name "mesh.obj.saved.obj") must not send an OBJ file to a scene writer,
// which drops the UV set's properties.
bool IsObjPath(const std::string& path) {
  // The case must match exactly: "mesh.Obj" fits neither entry and is accepted only if a scene
  // format lists that ending.
  return std::any_of(std::begin(kObjExtensions), std::end(kObjExtensions),
                     [&](std::string_view extension) { return path.ends_with(extension); });
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
  // The length test has to come first, or the subtraction would reach before the start of a
  // shorter text. The casts below are needed because tolower is undefined for negative char
  // values.
  return text.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

bool HasWriterExtension(const std::string& path) {
  if (IsObjPath(path)) return true;
  for (const CSceneFile::CFormat& format : GetSceneWriterFormats()) {
    for (const std::string& extension : format.Extensions) {
      // The formats list their endings without the dot. Adding it lets "fbx" match "a.FBX" but not
      // "afbx".
      if (EndsWithIgnoringCase(path, "." + extension)) return true;
    }
  }
  return false;
}

std::string ListWriterExtensions() {
  std::string list;
  for (const std::string_view extension : kObjExtensions) list += std::string(extension) + ", ";
  for (const CSceneFile::CFormat& format : GetSceneWriterFormats()) {
    for (const std::string& extension : format.Extensions) list += "." + extension + ", ";
  }
  // Drops the last comma and space. The two OBJ endings are always in the list, so it is never too
  // short for this.
  list.resize(list.size() - 2);
  return "The file name must end in one of: " + list + ".";
}

// The properties that the import can restore, read from a document mesh.
CRef CollectUVSetProperties(CMultiMeshUV& mesh) {
  // Vertices, edges and hidden islands are stored as lists of integers and left out when empty;
  // SymPlane, RootGroup and Maps are always stored. Document nodes are cloned, so that the record
  // does not share them with a document that goes on changing. The mesh is not const because its
  // maps are moved and put back at the end.
  CRef properties = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  std::vector<int> pinned;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    if ((mesh.GetVert(v).GetProperties() & CVertexUV::PROPERTY_PINNED) != 0) {
      pinned.push_back(static_cast<int>(v));
    }
  }
  if (!pinned.empty()) properties->Add("Mesh.VertsUVW.Pined", NewVal(pinned));

  const std::pair<const char*, std::uint32_t> constraints[] = {
      {"Mesh.EdgesUVW.ConstrainedH", CEdgeUV::PROPERTY_CONSTRAINED_H},
      {"Mesh.EdgesUVW.ConstrainedV", CEdgeUV::PROPERTY_CONSTRAINED_V}};
  for (const auto& [path, flag] : constraints) {
    // The set drops repeated vertex pairs and sorts the rest, so the output does not depend on
    // edge order. Edges (7,2) and (3,5) are written as 3, 5, 7, 2.
    std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
      const CEdgeUV& edge = mesh.GetEdge(e);
      if (edge.HasProperty(flag)) pairs.emplace(edge.GetVertID(0), edge.GetVertID(1));
    }
    if (pairs.empty()) continue;
    std::vector<int> flat;
    flat.reserve(2 * pairs.size());
    for (const auto& [origin, destination] : pairs) {
      flat.push_back(static_cast<int>(origin));
      flat.push_back(static_cast<int>(destination));
    }
    properties->Add(path, NewVal(flat));
  }

  std::vector<int> hidden;
  const std::uint32_t islands = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    const CSubMesh& island = static_cast<const CMultiMeshUV&>(mesh).GetIsland(i);
    // Hidden islands are listed by index, while TopoStable below is filed under the island's key.
    // This test stands before the skip for deferred children, so such an island is still recorded
    // as hidden.
    if (!island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) hidden.push_back(static_cast<int>(i));
    // An island whose children were never made has no settings, and looking
    // would make them for every island of the document.
    if (island.HasDeferredChildren()) continue;
    if (island.Exists("TopoStable") && island.GetNode("TopoStable")->IsTable() &&
        !island.GetTableByPath("TopoStable").IsEmpty()) {
      properties->Add("Mesh.IslandsUVW." + mesh.GetIslandEntry(i).key + ".TopoStable",
                      CRef(island.GetNode("TopoStable")->Clone()));
    }
  }
  if (!hidden.empty()) properties->Add("Mesh.HiddenIslandsUVW", NewVal(hidden));

  properties->Add("Mesh.SymPlane", CRef(mesh.Get("SymPlane")->Clone()));
  // The flags are changed on the clone; the document's own RootGroup keeps its flags.
  properties->Add("Mesh.RootGroup",
                  CVal::SetFlagsRecursive(CRef(mesh.Get("RootGroup")->Clone()), 16, 0));
  // The maps are gathered on the mesh so that one clone takes them all, then handed back to the
  // islands. The three steps must stay in this order: the clone has to fall between the two moves,
  // and without the last one the document would be left with its maps on the mesh.
  NDataMap::MoveAllToMesh(mesh);
  properties->Add("Mesh.Maps", CRef(mesh.Get("Maps")->Clone()));
  NDataMap::MoveAllToIslands(mesh);
  return properties;
}

}  // namespace

CTaskExport::CTaskExport(CRef given) : CTask(0, "Export", false) {
  // A null handle counts as an empty table, so Params is added in either case and GetParams can
  // dereference its node without a check.
  const CRef empty = NewValOfType(TYPE_TABLE, FLAG_NONE);
  Add(kParams,
      NTaskParams::ApplySchemaToCopy(CTaskExportParams::MakeSchema(), given ? *given : *empty));
}

CTaskExport::CTaskExport(const CTaskExport& other) : CTask(other) {}

CTaskExport::~CTaskExport() = default;

// The caller takes ownership of the new object.
CVal* CTaskExport::Clone() const { return new CTaskExport(*this); }

const CVal& CTaskExport::GetParams() const { return *GetNode(kParams); }

std::string CTaskExport::GetFilePath() const {
  // Without a File.Path the answer is a sentence, not an empty string, so callers must not open
  // the result as a path unchecked.
  const CVal& params = GetParams();
  if (params.Exists("File") && params.GetNode("File")->Exists("Path")) {
    return params.GetStringByPath(Key(NExport::kFile_Path));
  }
  return "Mesh export in file system is not enabled";
}

std::string CTaskExport::GetCodeMessage(int code) {
  // Codes 3 and 13 to 16 are also produced by GetWriteFailureCode and must keep the same meaning
  // there. This file itself sets 1, 2, 17 and 18. Zero and unknown codes give an empty text.
  switch (code) {
    case 1:
      return "Failed to open file for writing, because of a misformed file path.";
    case 2:
      return "Unknown file extension. Failed to open file for writing";
    case 3:
      return "Failed to open file for writing, please check file path integrity and access "
             "rights.";
    case 4:
      return "Imposed uvw polygon has incorrect size.";
    case 5:
      return "Imposed uvw polygon list has incorrect size.";
    case 6:
      return "Imposed uvw list has incorrect size.";
    case 7:
      return "Invalid file version.";
    case 8:
      return "Insufficient memory.";
    case 9:
      return "Invalid parameter provided.";
    case 10:
      return "Invalid file.";
    case 11:
      return "Index value outside the valid range.";
    case 12:
      return "Password error.";
    case 13:
      return "The disk is full: the file was not written, and an older file there is kept.";
    case 14:
      return "The file is read-only: it was not replaced.";
    case 15:
      return "The path names a folder, not a file: nothing was written.";
    case 16:
      return "The path names a device, pipe or socket, not a regular file: it was left as it is "
             "and nothing was written.";
    case 17:
      return "Nothing is loaded, so there is nothing to save: no file was written.";
    case 18:
      return "Some UV coordinates are not finite numbers (infinite or undefined): no file was "
             "written.";
    default:
      return {};
  }
}

void CTaskExport::SetErrorFromCode(int code) {
  // Zero leaves the present result alone. Any other code replaces the whole result, so entries
  // added before are dropped, and a handle to the earlier table no longer refers to the task's
  // result.
  if (code == 0) return;
  CRef result = NewValOfType(TYPE_TABLE, FLAG_NONE);
  result->Add("Error.Msg", NewVal(GetCodeMessage(code)));
  result->Add("Error.Code", NewVal(code));
  SetResult(result);
}

void CTaskExport::BuildExportRecord(CTessora& lib, const CVal& params, CMeshIO& out) {
  // The library is not const here: a missing UVSets table is added, the status text is set, and
  // collecting properties moves the maps of each mesh back and forth.
  const CMeshIO& imported = lib.GetMeshIO();
  // Borrowed from the imported record, which keeps ownership; what the export needs of it is
  // copied below.
  const CSceneFile* kept = imported.KeptScene.get();
  // The document's sets replace the imported ones: those are not copied.
  out.AssignWithoutScene(imported, false);
  if (kept && !kept->SourcePath.empty()) {
    // Written back from its own file: the scene read from it is not needed,
    // only which file it was and how it was.
    out.KeptScene = std::make_unique<CSceneFile>(kept->Name);
    out.KeptScene->SourcePath = kept->SourcePath;
    out.KeptScene->SourceSize = kept->SourceSize;
    out.KeptScene->SourceTime = kept->SourceTime;
  } else if (kept) {
    // There is no source file to go back to, so the scene itself has to travel with the record, as
    // a copy of its own.
    out.KeptScene = kept->Clone();
  }
  // The loop below needs a table to walk; with an empty one the record simply gets no UV sets.
  if (!lib.Exists("UVSets")) lib.Add("UVSets", NewValOfType(TYPE_TABLE, FLAG_NONE));
  const bool reframe = params.Exists(Key(NExport::kReframeBox));
  CBox3D frame;
  if (reframe) {
    const CBox2D box = params.GetBox2dByPath(Key(NExport::kReframeBox));
    // The given box is flat, so a third range of 0 to 1 completes it for the 3D coordinates.
    frame = CBox3D(box.GetXMin(), box.GetXMax(), box.GetYMin(), box.GetYMax(), 0.0, 1.0);
  }
  const bool withProperties = params.IsEnabled(Key(NExport::kFile_UVWProps));

  // The entries are collected first: reading a mesh must not walk a table
  // that the maps' round trip below touches.
  std::vector<std::pair<std::string, CRef>> sets;
  const CTable& uvSets = lib.GetTableByPath("UVSets");
  for (auto it = uvSets.begin(); it != uvSets.end(); ++it) sets.emplace_back(it.Key(), *it);

  for (const auto& [name, handle] : sets) {
    // An entry that is not a mesh makes this cast throw std::bad_cast, which ends the export
    // before anything is written.
    CMultiMeshUV& mesh = dynamic_cast<CMultiMeshUV&>(*handle);
    const std::size_t index = out.AddUVSet(name);
    lib.GetState().SetStatusText("UV Set " + name);
    CMeshIO::CUVSet& set = out.GetUVSetForWrite(index);

    // Filled in parallel: the lists are sized first, each entry written once.
    const auto vertexCount = static_cast<std::int64_t>(mesh.GetVertsNB());
    // The loop counters are signed because OpenMP before 3.0 accepts no unsigned ones. Up to 65536
    // entries the loops run on one thread.
    set.UVW.resize(static_cast<std::size_t>(vertexCount));
#pragma omp parallel for schedule(static) if (vertexCount > 65536)
    for (std::int64_t v = 0; v < vertexCount; ++v) {
      const CVector3& uvw = mesh.GetVert(static_cast<std::uint32_t>(v)).GetUVW();
      set.UVW[static_cast<std::size_t>(v)] = reframe ? frame.GetRelativePosition(uvw) : uvw;
    }

    // The document's own polygons follow the record's 3D polygons one to
    // one; polygons past the record's count have no 3D polygon to follow.
    std::vector<std::uint32_t> followed;
    // Maps record polygons to document polygons. With three record polygons and document polygons
    // 0 to 3, of which 2 is a fill-in, the list becomes 0, 1, 3, so the record's polygon 2 takes
    // its corners from document polygon 3.
    followed.reserve(out.Polygons.size());
    for (std::uint32_t p = 0; p < mesh.GetPolysNB() && followed.size() < out.Polygons.size(); ++p) {
      if (!IsFillIn(mesh.GetPoly(p))) followed.push_back(p);
    }
    // Clearing before resizing makes every entry empty again, which the Append calls below rely
    // on.
    set.UVPolygons.clear();
    set.UVPolygons.resize(followed.size());
    const auto followedCount = static_cast<std::int64_t>(followed.size());
#pragma omp parallel for schedule(static) if (followedCount > 65536)
    for (std::int64_t k = 0; k < followedCount; ++k) {
      const CPolyUV& polygon = mesh.GetPoly(followed[static_cast<std::size_t>(k)]);
      // The 3D polygon decides the corner count, so both lists agree corner by corner. A
      // four-cornered polygon whose UV polygon has only ids 5, 6, 7 is written as 5, 6, 7, 0;
      // surplus UV corners are dropped.
      const std::uint32_t corners = out.Polygons[static_cast<std::size_t>(k)].size();
      CMeshIO::CPolygon& uvPolygon = set.UVPolygons[static_cast<std::size_t>(k)];
      for (std::uint32_t j = 0; j < corners; ++j) {
        uvPolygon.Append(j < polygon.GetEdgesNB() ? polygon.GetVertID(j) : 0u);
      }
    }
    // Done after the parallel loops, on this thread alone, since it changes the mesh while its
    // maps are moved.
    if (withProperties) set.Properties = CollectUVSetProperties(mesh);
  }
}

void CTaskExport::Do(CTessora& lib) {
  CTask::Do(lib);
  const CVal& params = GetParams();
  const bool vertexIslands = params.IsEnabled(Key(NExport::kIndexTable_VertexIDsToIslandIDs));
  const bool polygonIslands = params.IsEnabled(Key(NExport::kIndexTable_PolygonIDsToIslandIDs));
  // A request for either table ends the task here: a file path or array request in the same
  // parameters is not carried out.
  if (vertexIslands || polygonIslands) {
    CRef result = NewValOfType(TYPE_TABLE, FLAG_NONE);
    SetResult(result);
    const CMultiMeshUV& mesh = static_cast<const CTessora&>(lib).GetMesh();
    if (vertexIslands) {
      const auto& table = mesh.GetVertGlobIDToDoubleSubID();
      // Indexed by vertex id; -1 marks a vertex that the lookup table does not reach.
      std::vector<int> ids(mesh.GetVertsNB(), -1);
      for (std::size_t v = 0; v < ids.size() && v < table.size(); ++v) ids[v] = table[v].IslandID;
      result->Add(Key(NParamSchema::NResult::NExport::kIndexTable_VertexIDsToIslandIDs),
                  NewVal(ids));
    }
    if (polygonIslands) {
      const auto& table = mesh.GetPolyGlobIDToDoubleSubID();
      std::vector<int> ids;
      for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
        // Skipping fill-ins closes the gaps, so positions count the document's own polygons and
        // are not mesh ids. If polygon 1 is a fill-in, ids[1] belongs to polygon 2.
        if (IsFillIn(mesh.GetPoly(p))) continue;
        ids.push_back(p < table.size() ? table[p].IslandID : -1);
      }
      result->Add(Key(NParamSchema::NResult::NExport::kIndexTable_PolygonIDsToIslandIDs),
                  NewVal(ids));
    }
    return;
  }

  // Only the presence of the path counts here; an empty one is reported as code 1 further down.
  // When a file and arrays are both requested, the file is written and the arrays are not
  // returned.
  const bool toFile = params.Exists("File") && params.GetNode("File")->Exists("Path");
  const bool toArrays = params.Exists(Key(NExport::kData));
  if (!toFile && !toArrays)
    throw CEx("Exporting task parameters doesn't specify anything to export.");

  // With nothing loaded the writers would make a file without a mesh.
  if (toFile && lib.GetMeshIO().Polygons.empty()) {
    SetErrorFromCode(kCodeNothingLoaded);
    return;
  }

  CMeshIO record;
  BuildExportRecord(lib, params, record);
  // Looked up after the record is filled, because the OBJ writers and the array exports take the
  // set by its index there. ExportFBX is given no index.
  const std::int64_t current = record.FindUVSet(lib.GetStringByPath("CurrentUVSetName"));
  const auto setIndex = static_cast<std::size_t>(current);

  if (toFile) {
    const std::string path = params.GetStringByPath(Key(NExport::kFile_Path));
    if (path.empty()) {
      SetErrorFromCode(1);
      return;
    }
    lib.GetState().SetStatusText("File Write");
    int code = 0;
    std::string note;
    // Both refusals come before any writer is called, so an existing file at the path stays
    // untouched. Bad coordinates are reported ahead of an unknown extension when both apply.
    const std::string nonFiniteSet = FindSetWithNonFiniteUVs(record);
    if (!nonFiniteSet.empty()) {
      code = kCodeNonFiniteUVs;
      note = "UV set: " + nonFiniteSet;
    } else if (!HasWriterExtension(path)) {
      // Refused rather than written as FBX under a name that says otherwise.
      code = kCodeUnknownExtension;
      note = ListWriterExtensions();
    } else if (IsObjPath(path)) {
      if (params.Exists(Key(NExport::kFile_UVWInXYZ))) {
        // Without a CroppingBox parameter the writer gets the box as default-constructed.
        CBox2D box;
        if (params.GetNode("File")->GetNode("UVWInXYZ")->Exists("CroppingBox")) {
          box = params.GetBox2dByPath(Key(NExport::kFile_UVWInXYZ_CroppingBox));
        }
        code = WriteOBJUVWAsXYZ(record, path, box, setIndex);
      } else {
        code = WriteOBJ(record, path, setIndex);
      }
    } else {
      const auto text = [&](std::string_view declaration) {
        // An option that was not given reaches the writer as an empty string.
        return params.Exists(Key(declaration)) ? params.GetStringByPath(Key(declaration))
                                               : std::string();
      };
      // The parameter asks not to recycle while the argument is the opposite, hence the negation.
      // The writer may fill note even when it succeeds, which becomes a warning below.
      code = ExportFBX(record, path, text(NExport::kFile_FBX_Compatibilty),
                       text(NExport::kFile_FBX_FormatDescriptor),
                       !params.IsEnabled(Key(NExport::kFile_FBX_DontRecycleUVElements)), &note);
    }
    SetErrorFromCode(code);
    // Say which file failed, and why when the writer knows.
    if (code != 0) {
      // SetErrorFromCode has just made this entry for the nonzero code, and the reference extends
      // the message in place.
      std::string& message = GetResult()->GetStringRefByPath("Error.Msg");
      if (!note.empty()) message += "\n" + note;
      message += "\nFile: " + path;
    } else if (!note.empty()) {
      // The file was written, but the writer had something to say: the result then carries a
      // warning instead of an error.
      CRef result = NewValOfType(TYPE_TABLE, FLAG_NONE);
      result->Add("Warning.Msg", NewVal(note + "\nFile: " + path));
      result->Add("Warning.Code", NewVal(0));
      SetResult(result);
    }
    return;
  }

  CRef result = NewValOfType(TYPE_TABLE, FLAG_NONE);
  SetResult(result);
  if (params.IsEnabled(Key(NExport::kData_UseImportedUVWPolygons))) {
    // Here the UVs are laid out on the imported UV polygons and their vertex numbering, so only
    // coordinates are returned; the other branch also returns polygon sizes and ids.
    const CMeshIO::CUVSet& imported = lib.GetMeshIO().GetUVSet(setIndex);
    std::vector<double> coords;
    const int code = record.ExportUVsOnImportedPolygons(
        coords, imported.UVPolygons, static_cast<std::uint32_t>(imported.UVW.size()), setIndex);
    result->Add(Key(NParamSchema::NResult::NExport::kData_CoordsUVW), NewVal(coords));
    SetErrorFromCode(code);
  } else {
    std::vector<int> sizes;
    std::vector<int> ids;
    std::vector<double> coords;
    record.ExportUVArrays(sizes, ids, coords, setIndex);
    result->Add(Key(NParamSchema::NResult::NExport::kData_PolySizes), NewVal(sizes));
    result->Add(Key(NParamSchema::NResult::NExport::kData_PolyUVWIDs), NewVal(ids));
    result->Add(Key(NParamSchema::NResult::NExport::kData_CoordsUVW), NewVal(coords));
  }
  const CMultiMeshUV& mesh = static_cast<const CTessora&>(lib).GetMesh();
  std::vector<int> selected;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    if ((mesh.GetVert(v).GetProperties() & CVertexUV::PROPERTY_SELECTED) != 0) {
      selected.push_back(static_cast<int>(v));
    }
  }
  // Goes through GetResult because a failed export above has put an error table in place of the
  // one that result refers to.
  GetResult()->Add(Key(NParamSchema::NResult::NExport::kData_SelectedVertIDs), NewVal(selected));
}

}  // namespace NTZR
