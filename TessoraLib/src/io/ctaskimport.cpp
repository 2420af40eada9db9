#include "io/ctaskimportexport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include "engine/ctessora.h"
#include "engine/editingparams.h"
#include "engine/ioparams.h"
#include "engine/recordbuild.h"
#include "io/fbximport.h"
#include "io/materiallibrary.h"
#include "io/objfile.h"
#include "mesh/cdatamap.h"
#include "mesh/cdatasym.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/ctopoerror.h"
#include "mesh/cvertexuv.h"
#include "mesh/ndatamap.h"
#include "platform/scenefile.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/csymplane.h"
#include "value/ctransform2.h"
#include "value/paramschema.h"

namespace NTZR {

namespace {

namespace NImport = NParamSchema::NImport;

constexpr char kParams[] = "Params";
constexpr char kReExportHint[] =
    "Try to re-export your mesh file from your 3d software with different options (remove "
    "normals, materials, uv textures coordinates etc...)\n";

// Keys of the parameters, as the schema declares them.
std::string_view Key(std::string_view declaration) { return CVal::DeclaredName(declaration); }

// An OBJ file whatever the case of its extension (".obj", ".OBJ", ".Obj"):
// the scene readers take no OBJ, so any other spelling would refuse a file
// the OBJ reader reads.
bool IsObjPath(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ending = path.substr(path.size() - 4);
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ending == ".obj";
}

void SetEntry(CVal& result, const std::string& kind, const std::string& message, int code) {
  result.Add(kind + ".Msg", NewVal(message));
  result.Add(kind + ".Code", NewVal(code));
}

std::vector<int> IntsOrEmpty(const CVal& params, std::string_view declaration) {
  return params.Exists(Key(declaration)) ? params.GetIntsByPath(Key(declaration))
                                         : std::vector<int>();
}

// Ids that files and scripts give are checked once, before any build reads
// them: a vertex id without a position is code 2, a UV id without a UV vertex
// code 3 (corners without a UV id are left to the builders).
int CheckRecordIDs(const CMeshIO& record) {
  const std::size_t positions = record.Positions.size();
  for (const CMeshIO::CPolygon& polygon : record.Polygons) {
    for (std::uint32_t j = 0; j < polygon.size(); ++j) {
      if (polygon[j] >= positions) return IMPORT_BAD_XYZ_ID;
    }
  }
  for (const CMeshIO::CUVSet& set : record.UVSets) {
    if (set.UVPolygons.size() > record.Polygons.size()) return IMPORT_BAD_UVW_ID;
    for (const CMeshIO::CPolygon& polygon : set.UVPolygons) {
      for (std::uint32_t j = 0; j < polygon.size(); ++j) {
        if (polygon[j] != CMeshIO::kAbsentID && polygon[j] >= set.UVW.size()) {
          return IMPORT_BAD_UVW_ID;
        }
      }
    }
  }
  return IMPORT_SUCCESS;
}

// Far beyond any real scene, and small enough that differences, squared
// lengths, areas and their products made from coordinates stay finite.
constexpr double kLargestCoordinate = 1e30;

// The vertices and the UV vertices (of all sets) with a coordinate that is
// nan, infinite, or so large that a later computation would overflow.
std::pair<std::size_t, std::size_t> CountUnusableVertices(const CMeshIO& record) {
  const auto usable = [](double c) { return std::fabs(c) <= kLargestCoordinate; };  // false for nan
  const auto bad = [&](const CVector3& v) { return !usable(v.x) || !usable(v.y) || !usable(v.z); };
  const auto positions = static_cast<std::size_t>(
      std::count_if(record.Positions.begin(), record.Positions.end(), bad));
  std::size_t uvs = 0;
  for (const CMeshIO::CUVSet& set : record.UVSets) {
    uvs += static_cast<std::size_t>(std::count_if(set.UVW.begin(), set.UVW.end(), bad));
  }
  return {positions, uvs};
}

// The line that tells where in which file a reader stopped.
// For a file whose name gives a format the readers do not take, why it was
// not read; "" when the name gives a format they take, or none.
std::string DescribeUnreadFormat(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (extension.size() < 2) return {};
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "obj") return {};
  for (const CSceneFile::CFormat& format : CSceneFile::GetReaderFormats()) {
    for (const std::string& own : format.Extensions) {
      if (own == extension) return {};
    }
  }
  static const std::map<std::string, std::string> kKnown = {
      {"gltf", "glTF"}, {"glb", "glTF"}, {"ply", "PLY"},  {"stl", "STL"},
      {"x3d", "X3D"},   {"x3db", "X3D"}, {"x3dv", "X3D"}, {"usd", "USD"},
      {"usda", "USD"},  {"usdc", "USD"}, {"usdz", "USD"}, {"abc", "Alembic"}};
  const auto known = kKnown.find(extension);
  const std::string format =
      known != kKnown.end() ? known->second + " (." + extension + ")" : "." + extension;
  return format +
         " is not a format Tessora reads; it reads OBJ, FBX, Collada, DXF, 3DS, BVH.\nFile: " +
         path + "\n";
}

std::string DescribeFilePlace(const std::string& path, std::uint64_t line) {
  std::string place = "File: " + path;
  if (line != 0) place += ", line " + std::to_string(line);
  return place + "\n";
}

std::vector<std::uint32_t> ToIDs(const std::vector<int>& ids) {
  return std::vector<std::uint32_t>(ids.begin(), ids.end());
}

bool IsFillIn(const CPolyUV& polygon) {
  return (polygon.GetProperties() & CPolyUV::PROPERTY_FILLIN) != 0;
}

// Calls visit(v, uv) for each corner of the mesh polygons built from the
// polygons of UV set setIndex of record (fill-ins skipped): v is the corner's
// mesh vertex, uv the UV vertex the set gives that corner. Ids out of range
// are skipped.
template <class Visit>
void ForEachCornerUV(const CMultiMeshUV& mesh, const CMeshIO& record, std::size_t setIndex,
                     Visit&& visit) {
  const std::vector<CMeshIO::CPolygon>& uvPolygons = record.GetUVPolygons(setIndex);
  const std::size_t uvCount = record.GetUVWs(setIndex).size();
  const std::size_t polygons = std::min<std::size_t>(mesh.GetPolysNB(), uvPolygons.size());
  for (std::size_t i = 0; i < polygons; ++i) {
    const CPolyUV& polygon = mesh.GetPoly(static_cast<std::uint32_t>(i));
    if (IsFillIn(polygon)) continue;
    const CMeshIO::CPolygon& uvPolygon = uvPolygons[i];
    const std::uint32_t corners = std::min(polygon.GetEdgesNB(), uvPolygon.size());
    for (std::uint32_t j = 0; j < corners; ++j) {
      const std::uint32_t v = polygon.GetVertID(j);
      const std::uint32_t uv = uvPolygon[j];
      if (v >= mesh.GetVertsNB() || uv >= uvCount) continue;
      visit(v, uv);
    }
  }
}

void ListAllIslandsInRoot(CMultiMeshUV& mesh) { NRecordBuild::ListAllIslandsInRoot(mesh); }

// The root group a new document starts with.
CRef MakeDefaultRootGroup() {
  const CMultiMeshUV defaults(nullptr);
  return CRef(defaults.Get("RootGroup")->Clone());
}

// The corners of every mesh polygon, per vertex.
std::vector<CMVector<4, SPolyIDNodeID>> CornersPerVertex(const CMultiMeshUV& mesh) {
  std::vector<CMVector<4, SPolyIDNodeID>> corners(mesh.GetVertsNB());
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& polygon = mesh.GetPoly(p);
    for (std::uint32_t j = 0; j < polygon.GetEdgesNB(); ++j) {
      const std::uint32_t v = polygon.GetVertID(j);
      if (v < corners.size()) corners[v].Append(SPolyIDNodeID{p, j});
    }
  }
  return corners;
}

// Catches what a build cannot repair and reports what it repaired: an
// "Error" (null result) under the first of topoKeys, or a "Warning" with the
// report under each of them (a build that stands for two gives it twice).
template <class Build>
bool RunBuild(CMultiMeshUV& mesh, const std::vector<CMeshIO::CPolygon>& recordPolygons,
              CVal& result, const std::vector<std::string>& topoKeys, Build build) {
  try {
    build();
  } catch (const CTopoErrors& errors) {
    CRef report(errors.Clone());
    CTaskImport::AddImportedVertIDs(static_cast<CTopoErrors&>(*report), mesh, recordPolygons);
    SetEntry(result, "Error", "Input polygon mesh data has unfixable topology error(s)", 6);
    result.Add("Error." + topoKeys.front(), report);
    return false;
  }
  if (!mesh.GetTopoErrors().IsEmpty()) {
    CRef report(mesh.GetTopoErrors().Clone());
    CTaskImport::AddImportedVertIDs(static_cast<CTopoErrors&>(*report), mesh, recordPolygons);
    // What the reader healed or left out stays in the warning, before the
    // build's own sentence (given once for the 3D and the UV builds).
    const std::string topology = "Input polygon mesh data has some topology error(s)";
    std::string message = result.Exists("Warning.Msg") ? result.GetStringByPath("Warning.Msg") : "";
    if (message.find(topology) == std::string::npos) message += topology;
    SetEntry(result, "Warning", message, 6);
    for (std::size_t k = 0; k < topoKeys.size(); ++k) {
      result.Add("Warning." + topoKeys[k], k == 0 ? report : CRef(report->Clone()));
    }
  }
  return true;
}

// A file without UVs has one UV set, the positions themselves: its build is
// the 3D build (the same healing of the same polygons, and no seam to pair),
// so it is made once and reports for both.
bool IsUVBuildThe3DBuild(const CMeshIO& record, const CVal& params) {
  return record.UVSets.size() == 1 && record.AreUVVerticesThePositions(0) &&
         !params.Exists(Key(NImport::kData_TriangleXYZIDs));
}

// The 3D topology behind the UV sets, read only for their seam partners:
// healed and cut like a document, but without islands, which a soup of a
// million unconnected triangles would otherwise pay for a second time.
CRef BuildSeamReference(CTessora& lib, const CMeshIO& record, const CVal& params, CVal& result) {
  CRef handle(new CMultiMeshUV(&lib));
  CMultiMeshUV& mesh = static_cast<CMultiMeshUV&>(*handle);
  CProgress& progress = lib.GetState().Progress;
  const bool built = RunBuild(mesh, record.Polygons, result, {"Topo3D"}, [&] {
    if (params.Exists(Key(NImport::kData_TriangleXYZIDs))) {
      mesh.BuildTriangulated(progress, record.Positions, record.Polygons,
                             ToIDs(params.GetIntsByPath(Key(NImport::kData_TriangleXYZIDs))));
    } else {
      mesh.BuildTopologyFromPolygons(progress.SubProgress(0.45), record.Positions, record.Polygons);
    }
  });
  return built ? handle : CRef();
}

// A data map of "Data.Maps", checked against the mesh it goes to.
CRef MakeImportedMap(const std::string& key, const CVal& entry, const CMultiMeshUV& mesh,
                     const CMeshIO& record, bool useImportedPolygons) {
  const std::vector<double> data = entry.GetDoublesByPath("Data");
  const int size = entry.Exists("Size") ? entry.GetIntByPath("Size") : 1;
  const std::string kind = entry.Exists("PrimType") ? entry.GetStringByPath("PrimType") : "Vertex";
  const std::string wrongSize = "CDataMap : '" + key + "' has incorrect size.";
  if (size < 1) throw CEx(wrongSize);
  const auto perElement = static_cast<std::size_t>(size);
  CRef given(entry.Clone());
  if (kind == "Vertex" && useImportedPolygons) {
    if (data.size() != perElement * record.GetUVWs(0).size()) throw CEx(wrongSize);
    std::vector<double> values(perElement * mesh.GetVertsNB(), 0.0);
    ForEachCornerUV(mesh, record, 0, [&](std::uint32_t v, std::uint32_t uv) {
      std::copy_n(data.begin() + perElement * uv, perElement, values.begin() + perElement * v);
    });
    given->Add("Data", NewVal(values));
  } else if (kind == "Vertex") {
    if (data.size() != perElement * mesh.GetVertsNB()) throw CEx(wrongSize);
  } else if (kind == "Polygon") {
    if (data.size() != perElement * record.GetUVPolygons(0).size()) {
      throw CEx("CDataMap : '" + key +
                "' has incorrect size. Did you forget that for polygon maps, the polygon count "
                "must exclude the polygons that fill mesh's holes ? So the polygon count must be "
                "equal to the imported polygons counts, and not the internal polygon count.");
    }
  } else {
    throw CEx("CTaskImport can only import CDataMap of type Vertex or Polygon.");
  }
  return CRef(new CDataMap(*given));
}

// New UVs for mesh from "Data.CoordsUVW" (no building): every check comes
// before the first change.
void ReplaceUVs(CMultiMeshUV& mesh, const CMeshIO& record, const std::vector<double>& coords,
                bool useImportedPolygons) {
  if (useImportedPolygons) {
    if (coords.size() != 3 * record.GetUVWs(0).size()) {
      throw CEx(std::string("Array UVW coordinates: '") + NImport::kData_CoordsUVW +
                "' must have the size of the imported coordinates UVW vector. Maybe the mesh's "
                "UVW polygons has changed since last importing task ?.");
    }
    ForEachCornerUV(mesh, record, 0, [&](std::uint32_t v, std::uint32_t uv) {
      mesh.GetVert(v).InitUVW(coords[3 * uv], coords[3 * uv + 1], coords[3 * uv + 2]);
    });
    mesh.OnUVsChanged();
    return;
  }
  if (coords.size() != 3 * static_cast<std::size_t>(mesh.GetVertsNB())) {
    throw CEx(std::string("Array UVW coordinates: '") + NImport::kData_CoordsUVW +
              "' must have the size of the internal coordinates UVW vector. Consider using the "
              "flag '" +
              NImport::kData_UseImportedUVWPolygons +
              "'. Or did you forget to import full mesh data before ? Or maybe the mesh's UVW "
              "polygons has changed since last importing task ? Pay attention that importing "
              "mesh data containing errors implies that the polygon's ids change, and so some "
              "vertex can be added.");
  }
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) {
    mesh.GetVert(i).SetUVW(coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]);
  }
}

constexpr char kBadRootGroup[] =
    "The root group stored with the UV set is damaged; the default root group is used.\n";

// The stored properties of a UV set, put back on the mesh built on it. Ids
// outside the mesh are skipped: the properties may come from an edited file.
void RestoreUVSetProperties(CMultiMeshUV& mesh, const CVal& properties, CVal& result) {
  if (!properties.IsTable()) return;
  const std::uint32_t verts = mesh.GetVertsNB();
  if (properties.Exists("Mesh") && properties.GetNode("Mesh")->IsTable()) {
    const CVal& stored = *properties.GetNode("Mesh");
    if (stored.Exists("VertsUVW") && stored.GetNode("VertsUVW")->Exists("Pined")) {
      for (const int id : stored.GetIntsByPath("VertsUVW.Pined")) {
        if (id < 0 || static_cast<std::uint32_t>(id) >= verts) continue;
        CVertexUV& vertex = mesh.GetVert(static_cast<std::uint32_t>(id));
        vertex.SetProperties(vertex.GetProperties() | CVertexUV::PROPERTY_PINNED);
      }
    }
    const std::pair<const char*, std::uint32_t> constraints[] = {
        {"ConstrainedH", CEdgeUV::PROPERTY_CONSTRAINED_H},
        {"ConstrainedV", CEdgeUV::PROPERTY_CONSTRAINED_V}};
    for (const auto& [name, flag] : constraints) {
      if (!stored.Exists("EdgesUVW") || !stored.GetNode("EdgesUVW")->Exists(name)) continue;
      const std::vector<int> pairs = stored.GetIntsByPath(std::string("EdgesUVW.") + name);
      for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const int a = pairs[k];
        const int b = pairs[k + 1];
        if (a < 0 || b < 0 || static_cast<std::uint32_t>(a) >= verts ||
            static_cast<std::uint32_t>(b) >= verts) {
          continue;
        }
        const std::uint32_t edge =
            mesh.FindEdge(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
        if (edge != kNoID) mesh.GetEdge(edge).SetProperty(flag);
      }
    }
    if (stored.Exists("RootGroup")) {
      // An edited file may hold anything there; the mesh keeps the root group
      // it was built with rather than one of another type.
      if (dynamic_cast<const CSubMeshGroup*>(stored.GetNode("RootGroup")) != nullptr) {
        CRef root(stored.GetNode("RootGroup")->Clone());
        CVal::SetFlagsRecursive(root, 16, 2);
        mesh.Add("RootGroup", root);
      } else {
        SetEntry(result, "Warning", kBadRootGroup, IMPORT_NO_MESSAGE);
      }
    }
    if (stored.Exists("HiddenIslandsUVW")) {
      const std::uint32_t islands = mesh.GetIslandsNB();
      for (const int id : stored.GetIntsByPath("HiddenIslandsUVW")) {
        if (id < 0 || static_cast<std::uint32_t>(id) >= islands) continue;
        mesh.GetIsland(static_cast<std::uint32_t>(id)).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
      }
    }
    if (stored.Exists("IslandsUVW")) {
      CRef merged = CVal::Merge(mesh.Get("Islands"), stored.Get("IslandsUVW"),
                                kDefaultPropertiesMergingPolicy, "Islands", "IslandsUVW");
      mesh.Add("Islands", merged);
    }
    if (stored.Exists("SymPlane")) {
      *mesh.GetNodeForWrite("SymPlane") = CSymPlane(*stored.GetNode("SymPlane"));
      mesh.GetChildAs<CDataSym>("DataSym")->UpdateSymFlags();
    }
    if (stored.Exists("Maps") && stored.GetNode("Maps")->IsTable()) {
      const CTable& maps = stored.GetTableByPath("Maps");
      for (auto it = maps.begin(); it != maps.end(); ++it) {
        mesh.Add("Maps." + it.Key(), CRef((*it)->Clone()));
      }
      NDataMap::MoveAllToIslands(mesh);
    }
  }
}

}  // namespace

// ---- Construction --------------------------------------------------------------

CTaskImport::CTaskImport(CRef given) : CTask(0, "Import", false) {
  const CRef empty = NewValOfType(TYPE_TABLE, FLAG_NONE);
  CRef params(new CTaskImportParams(given ? *given : *empty));
  Add(kParams, params);
  const CVal& p = *params;
  if (p.IsEnabled(Key(NImport::kFile_XYZ)) && p.IsEnabled(Key(NImport::kFile_UVWProps))) {
    NTZR_THROW_CODE_EX(std::string(NImport::kFile_XYZ) + " mode is incompatible with mode " +
                       NImport::kFile_UVWProps +
                       ". The UV polygons and UV coordinates must be also imported.");
  }
  if (p.Exists(Key(NImport::kFile)) && p.Exists(Key(NImport::kData))) {
    NTZR_THROW_CODE_EX(std::string(NImport::kFile) + " mode is incompatible with mode " +
                       NImport::kData);
  }
  if (p.IsEnabled(Key(NImport::kFile_XYZ)) || p.IsEnabled(Key(NImport::kFile_XYZUVW))) {
    GetBoolRefByPath("Flush") = true;
  }
  const bool hasCoords = p.Exists(Key(NImport::kData_CoordsUVW));
  const bool hasMaps = p.Exists(Key(NImport::kData_Maps));
  if (p.IsEnabled(Key(NImport::kFile_XYZ)) || p.IsEnabled(Key(NImport::kFile_XYZUVW)) ||
      p.Exists(Key(NImport::kData_PolySizes))) {
    SetUndoFlags(UNDO_MESH);
  } else if (hasCoords && hasMaps) {
    SetUndoFlags(UNDO_UVS);
  } else if (hasMaps) {
    SetUndoFlags(UNDO_MESH);
  }
}

CTaskImport::CTaskImport(const CTaskImport& other) : CTask(other) {}

CTaskImport::~CTaskImport() = default;

CVal* CTaskImport::Clone() const { return new CTaskImport(*this); }

const CVal& CTaskImport::GetParams() const { return *GetNode(kParams); }

std::string CTaskImport::GetFilePath() const {
  const CVal& params = GetParams();
  if (params.Exists(Key(NImport::kFile)) && params.GetNode(Key(NImport::kFile))->Exists("Path")) {
    return params.GetStringByPath(Key(NImport::kFile_Path));
  }
  return "Mesh not loaded from the file system";
}

std::string CTaskImport::GetCodeMessage(int code, const std::string& path, bool warnUVs,
                                        bool& isError) {
  const std::string hint = path.empty() ? std::string() : std::string(kReExportHint);
  isError = true;
  switch (code) {
    case IMPORT_CANNOT_OPEN:
      return "File not found: " + path;
    case IMPORT_BAD_XYZ_ID:
      return "Something is wrong with the polygon list \n" + hint;
    case IMPORT_BAD_UVW_ID:
      return "Something is wrong with the polygon texture list \n" + hint;
    case IMPORT_BAD_NORMAL_ID:
      return "Something is wrong with the polygon normal list \n" + hint;
    case IMPORT_MISFORMED_FACE:
      return "Something is wrong with the polygon list (misformed polygon list)\n" + hint;
    case IMPORT_NO_CONTROL_POINTS:
      return "Something is wrong with the file's data. \n Try to re-export your mesh file from "
             "your 3d software with different options (remove normals, materials, uv textures "
             "coordinates etc...)";
    case IMPORT_PASSWORD_PROTECTED:
      return "The mesh file is password protected. Please remove the password protection and "
             "reload the file.\n";
    case IMPORT_UNEXPECTED_FORMAT:
      return "The mesh file doesn't have the expected file format. The file name extension could "
             "be wrong?\n";
    case IMPORT_UNSUPPORTED_VERSION:
      return "The mesh file's format version is too old or too recent to be loaded. Please "
             "re-export it from your 3d software in a more recent format version (FBX 2011 or "
             "later).\n";
    case IMPORT_SLASH_IN_NODE_NAME:
      return "The mesh file contains object names that contains unsupported character like '/' "
             "or '.'. Please rename the object and re-import the file again.\n";
    case IMPORT_NO_POLYGON:
      return "The file holds no polygon: it is not a mesh file, or not one in the format its "
             "name says. The open document is kept.\n";
    case IMPORT_NOT_FINITE:
      return "The mesh holds coordinates that are not finite numbers (nan or infinity) or are "
             "too large to compute with (beyond 1e30); it is not imported.\n";
    default:
      break;
  }
  isError = false;
  if (code == IMPORT_UVS_FROM_POSITIONS && warnUVs) {
    return "The UV vertexes count is inferior than the 3D coordinates count. It usually means two "
           "or more of the 3D islands share a single UV island. UV data is ignored, at least for "
           "some objects.\n";
  }
  return {};
}

// ---- Running -------------------------------------------------------------------

void CTaskImport::Do(CTessora& lib) {
  CRef resultHandle = NewValOfType(TYPE_TABLE, FLAG_NONE);
  SetResult(resultHandle);
  CVal& result = *resultHandle;
  CTask::Do(lib);
  CProgress& progress = lib.GetState().Progress;
  progress.ResetChain();
  progress.SetValue(0.0);

  const CVal& params = GetParams();
  const bool buildXYZ = params.IsEnabled(Key(NImport::kFile_XYZ));
  const bool buildUVSets =
      params.IsEnabled(Key(NImport::kFile_XYZUVW)) || params.Exists(Key(NImport::kData_PolySizes));

  // Whatever is read goes into a record of its own, which replaces the
  // library's only when the whole import succeeded.
  std::unique_ptr<CMeshIO> read;
  std::string path;
  std::string detail;  // the scene reader's own reason, naming the file
  int code = IMPORT_SUCCESS;
  SMeshReadNotes notes;
  if (params.Exists(Key(NImport::kFile))) {
    lib.GetState().SetStatusText("File Read");
    path = params.GetStringByPath(Key(NImport::kFile_Path));
    read = std::make_unique<CMeshIO>();
    if (IsObjPath(path)) {
      code = ReadOBJ(*read, std::filesystem::path(path), &notes);
      // The colours live in the library beside the file: they go with the
      // record to the files written from it.
      ReadMaterialLibrary(std::filesystem::path(path), *read);
    } else {
      code = ImportFBX(*read, path, &detail);
      // Its reason (a pipe, a folder, no permission) names the path as
      // "File not found" would, and says what is wrong.
      if (code == IMPORT_CANNOT_OPEN) notes.Problem = detail;
    }
  } else if (params.Exists(Key(NImport::kData_PolySizes)) ||
             params.Exists(Key(NImport::kData_PolyXYZIDs)) ||
             params.Exists(Key(NImport::kData_CoordsXYZ)) ||
             params.Exists(Key(NImport::kData_PolyUVWIDs))) {
    read = std::make_unique<CMeshIO>();
    code = read->SetFromArrays(params.GetIntsByPath(Key(NImport::kData_PolySizes)),
                               params.GetIntsByPath(Key(NImport::kData_PolyXYZIDs)),
                               params.GetDoublesByPath(Key(NImport::kData_CoordsXYZ)),
                               params.GetIntsByPath(Key(NImport::kData_PolyUVWIDs)),
                               params.GetDoublesByPath(Key(NImport::kData_CoordsUVW)),
                               IntsOrEmpty(params, NImport::kData_UnmappedPolyIDs));
  }
  if (read &&
      (code == IMPORT_SUCCESS || code == IMPORT_NO_MESSAGE || code == IMPORT_UVS_FROM_POSITIONS)) {
    const int idCode = CheckRecordIDs(*read);
    if (idCode != IMPORT_SUCCESS) code = idCode;
  }
  // Refused rather than warned about: a nan or infinite coordinate spreads
  // into every box, length and solve the document makes from it.
  std::pair<std::size_t, std::size_t> nonFinite{0, 0};
  if (read &&
      (code == IMPORT_SUCCESS || code == IMPORT_NO_MESSAGE || code == IMPORT_UVS_FROM_POSITIONS)) {
    nonFinite = CountUnusableVertices(*read);
    if (nonFinite.first + nonFinite.second != 0) code = IMPORT_NOT_FINITE;
  }

  bool isError = false;
  std::string message = GetCodeMessage(code, path, buildUVSets, isError);
  if (code == IMPORT_NOT_FINITE) {
    message += "Vertices concerned: " + std::to_string(nonFinite.first) +
               "; UV vertices concerned: " + std::to_string(nonFinite.second) + "\n";
  }
  const std::string unreadFormat =
      code == IMPORT_UNEXPECTED_FORMAT ? DescribeUnreadFormat(path) : std::string();
  if (!unreadFormat.empty()) {
    // The real reason first: no guess at a wrong extension for a file whose
    // extension is right but not a format we read.
    SetEntry(result, "Error", unreadFormat, code);
    return;
  }
  if (isError) {
    // The file's own problem names it; the scene reader's reason names the
    // file too; every other error says which file, and where the reader
    // stopped. A file that cannot be opened is named by the message already.
    if (!notes.Problem.empty()) {
      message = notes.Problem;
    } else if (!detail.empty() && code != IMPORT_CANNOT_OPEN) {
      if (!message.empty() && message.back() != '\n') message += '\n';
      message += detail + "\n";
    } else if (!path.empty() && code != IMPORT_CANNOT_OPEN) {
      message += DescribeFilePlace(path, notes.Line);
    }
    SetEntry(result, "Error", message, code);
    return;
  }
  // What the reader left out joins the code's warning, or makes one.
  const int warningCode = message.empty() ? IMPORT_NO_MESSAGE : code;
  for (const std::string& warning : notes.Warnings) message += warning + "\n";
  if (!notes.Warnings.empty()) message += DescribeFilePlace(path, 0);
  if (!message.empty()) SetEntry(result, "Warning", message, warningCode);

  CMeshIO& record = read ? *read : lib.GetMeshIO();
  // The new document: its UV sets in order, the first being "Mesh".
  std::vector<std::pair<std::string, CRef>> newSets;

  if (buildXYZ) {
    lib.GetState().SetStatusText("Mesh Build");
    if (record.UVSets.empty()) record.AddUVSet("Default");
    record.CopyXYZToUVSet(0);
    record.ShareUVSetsWithPositions();
    CRef mesh = BuildFromXYZTopology(lib, record, params, result);
    if (!mesh) return;
    newSets.clear();
    newSets.emplace_back(record.UVSets[0].Name, mesh);
  }
  if (buildUVSets) {
    lib.GetState().SetStatusText("Mesh Build");
    // Before the build: the record is at its largest beside the new document.
    record.ShareUVSetsWithPositions();
    SSeamReference seams;
    seams.isUVBuild = IsUVBuildThe3DBuild(record, params);
    if (!seams.isUVBuild) {
      CRef mesh3D = BuildSeamReference(lib, record, params, result);
      if (!mesh3D) return;
      seams = TakeSeamReference(static_cast<const CMultiMeshUV&>(*mesh3D));
      // The 3D document would otherwise stay beside every UV set's as it is
      // built.
      mesh3D = CRef();
    }
    progress.SetValue(0.45);
    std::vector<std::pair<std::string, CRef>> built;
    for (std::size_t s = 0; s < record.UVSets.size(); ++s) {
      lib.GetState().SetStatusText("UV Set " + record.UVSets[s].Name);
      CRef mesh = BuildFromUVTopology(lib, record, params, result, seams, s);
      if (!mesh) return;
      built.emplace_back(record.UVSets[s].Name, mesh);
    }
    newSets = std::move(built);
  }

  const bool newUVs =
      params.Exists(Key(NImport::kData_CoordsUVW)) && !params.Exists(Key(NImport::kData_PolySizes));
  const bool newMaps = params.Exists(Key(NImport::kData_Maps));
  if (newUVs || newMaps) ApplyUVsAndMaps(lib, record, newSets);

  if (!newSets.empty()) {
    CRef uvSets = NewValOfType(TYPE_TABLE, FLAG_NONE);
    for (const auto& [name, mesh] : newSets) uvSets->Add(name, mesh);
    lib.Remove("UVSets");
    lib.Add("UVSets", uvSets);
    lib.GetStringRefByPath("CurrentUVSetName") = newSets.front().first;
    lib.Add("Mesh", newSets.front().second);
  }
  if (read) lib.GetMeshIO() = std::move(*read);
}

// New UVs ("Data.CoordsUVW" without a build) and data maps for the mesh they
// go to: the new document when one was built, else the current one. Every
// check comes before the first change.
void CTaskImport::ApplyUVsAndMaps(CTessora& lib, const CMeshIO& record,
                                  const std::vector<std::pair<std::string, CRef>>& newSets) {
  const CVal& params = GetParams();
  CMultiMeshUV& current =
      newSets.empty() ? lib.GetMesh() : static_cast<CMultiMeshUV&>(*newSets.front().second);
  const bool useImported = params.IsEnabled(Key(NImport::kData_UseImportedUVWPolygons));
  std::vector<std::pair<std::string, CRef>> maps;
  if (params.Exists(Key(NImport::kData_Maps))) {
    // Every map is checked before the document changes.
    const CTable& given = params.GetTableByPath(Key(NImport::kData_Maps));
    for (auto it = given.begin(); it != given.end(); ++it) {
      maps.emplace_back(it.Key(), MakeImportedMap(it.Key(), **it, current, record, useImported));
    }
  }
  if (params.Exists(Key(NImport::kData_CoordsUVW)) &&
      !params.Exists(Key(NImport::kData_PolySizes))) {
    ReplaceUVs(current, record, params.GetDoublesByPath(Key(NImport::kData_CoordsUVW)),
               useImported);
  }
  if (params.Exists(Key(NImport::kData_Maps))) {
    lib.GetState().SetStatusText("Weight Maps");
    for (const auto& [key, map] : maps) current.Add("Maps." + key, map);
    NDataMap::MoveAllToIslands(current);
  }
}

// ---- Building ------------------------------------------------------------------

CRef CTaskImport::BuildFromXYZTopology(CTessora& lib, const CMeshIO& record, const CVal& params,
                                       CVal& result) {
  CRef handle(new CMultiMeshUV(&lib));
  CMultiMeshUV& mesh = static_cast<CMultiMeshUV&>(*handle);
  CProgress& progress = lib.GetState().Progress;
  const bool built = RunBuild(mesh, record.Polygons, result, {"Topo3D"}, [&] {
    if (params.Exists(Key(NImport::kData_TriangleXYZIDs))) {
      mesh.BuildFromTriangulatedPolygons(
          progress, record.Positions, record.Polygons,
          ToIDs(params.GetIntsByPath(Key(NImport::kData_TriangleXYZIDs))), true);
    } else {
      mesh.BuildFromPolygons(progress.SubProgress(0.45), record.Positions, record.Polygons);
    }
  });
  if (!built) return CRef();

  const CBox3D box = mesh.GetBox3dByPath("BBoxUV");
  if (box.IsValid()) {
    mesh.TransformIslandsUV(CTransl2(CVector2(-box.GetXMin(), -box.GetYMin())));
    if (params.IsEnabled(Key(NImport::kNormalizeUVW))) {
      const double extent = std::max(box.GetSizeX(), box.GetSizeY());
      if (extent > 0.0) {
        const double s = 1.0 / extent;
        mesh.TransformIslandsUV(CScale2(s, 0.0, 0.0));
      }
    }
  }
  if (params.IsEnabled(Key(NImport::kFile_ImportGroups))) TransferPolyGroups(mesh, record);
  ListAllIslandsInRoot(mesh);
  return handle;
}

CRef CTaskImport::BuildFromUVTopology(CTessora& lib, const CMeshIO& record, const CVal& params,
                                      CVal& result, const CMultiMeshUV& mesh3D,
                                      std::size_t setIndex) {
  return BuildFromUVTopology(lib, record, params, result, TakeSeamReference(mesh3D), setIndex);
}

CTaskImport::SSeamReference CTaskImport::TakeSeamReference(const CMultiMeshUV& mesh3D) {
  SSeamReference seams;
  const std::uint32_t polygons = mesh3D.GetPolysNB();
  seams.sideCounts.resize(polygons);
  for (std::uint32_t g = 0; g < polygons; ++g) {
    const CPolyUV& polygon = mesh3D.GetPoly(g);
    if (IsFillIn(polygon)) {
      seams.sideCounts[g] = kNoID;
      continue;
    }
    seams.sideCounts[g] = polygon.GetEdgesNB();
    for (std::uint32_t i = 0; i < polygon.GetEdgesNB(); ++i) {
      const CEdgeUV& edge = polygon.GetEdge(i);
      if (edge.GetTrisNB() != 2) continue;
      for (std::uint32_t t = 0; t < 2; ++t) {
        const std::uint32_t p = mesh3D.GetTri(edge.GetTriID(t)).GetPolyID();
        if (p == kNoID || p == g || p >= polygons) continue;
        const std::uint32_t side = mesh3D.GetPoly(p).FindEdge(edge.GetID());
        if (side != kNoID) seams.joins.push_back({g, i, p, side});
      }
    }
  }
  return seams;
}

CRef CTaskImport::BuildFromUVTopology(CTessora& lib, const CMeshIO& record, const CVal& params,
                                      CVal& result, const SSeamReference& seams,
                                      std::size_t setIndex) {
  // Read through the record: a set that shares the positions is not copied.
  const std::vector<CMeshIO::CPolygon>& uvPolygons = record.GetUVPolygons(setIndex);
  const std::vector<CVector3>& uvws = record.GetUVWs(setIndex);
  const CMeshIO::CUVSet& set = record.UVSets[setIndex];
  CRef handle(new CMultiMeshUV(&lib));
  CMultiMeshUV& mesh = static_cast<CMultiMeshUV&>(*handle);
  CProgress& progress = lib.GetState().Progress;
  const bool triangulated = params.Exists(Key(NImport::kData_TriangleXYZIDs));
  const std::vector<CMeshIO::CPolygon>& buildPolygons =
      triangulated ? record.GetUVPolygons(0) : uvPolygons;
  const std::vector<std::string> topoKeys = seams.isUVBuild
                                                ? std::vector<std::string>{"Topo3D", "TopoUV"}
                                                : std::vector<std::string>{"TopoUV"};
  const bool built = RunBuild(mesh, buildPolygons, result, topoKeys, [&] {
    if (triangulated) {
      const std::vector<int> triangles =
          CMeshIO::CheckTriangulation(params.GetIntsByPath(Key(NImport::kData_PolySizes)),
                                      params.GetIntsByPath(Key(NImport::kData_PolyXYZIDs)),
                                      params.GetIntsByPath(Key(NImport::kData_PolyUVWIDs)),
                                      params.GetIntsByPath(Key(NImport::kData_TriangleXYZIDs)),
                                      IntsOrEmpty(params, NImport::kData_UnmappedPolyIDs));
      mesh.BuildFromTriangulatedPolygons(progress.SubProgress(0.45), record.GetXYZPerUVVertex(0),
                                         buildPolygons, ToIDs(triangles), true);
    } else if (record.AreUVVerticesThePositions(setIndex)) {
      // No list of positions per UV vertex beside the new document: it would
      // be the record's own.
      mesh.BuildFromPolygons(progress.SubProgress(0.45), record.Positions, uvPolygons);
    } else {
      mesh.BuildFromPolygons(progress.SubProgress(0.45), record.GetXYZPerUVVertex(setIndex),
                             uvPolygons);
    }
  });
  if (!built) return CRef();
  progress.SetValue(0.9);

  // UVs: each corner's vertex takes the UVW of the corner's UV vertex.
  ForEachCornerUV(mesh, record, setIndex,
                  [&](std::uint32_t v, std::uint32_t uv) { mesh.GetVert(v).SetUVW(uvws[uv]); });

  // Seam partners: a side that is a border in UV but joins two polygons in
  // 3D is paired with the UV edge of the other polygon on the same 3D edge.
  const std::uint32_t shared =
      std::min(static_cast<std::uint32_t>(seams.sideCounts.size()), mesh.GetPolysNB());
  const auto samePolygon = [&](std::uint32_t p) {
    return p < shared && seams.sideCounts[p] != kNoID && !IsFillIn(mesh.GetPoly(p)) &&
           seams.sideCounts[p] == mesh.GetPoly(p).GetEdgesNB();
  };
  const std::size_t joins = seams.joins.size();
  for (std::size_t j = 0; j < joins; ++j) {
    if ((j & 1023u) == 0) progress.SetValue(0.9 + 0.1 * j / static_cast<double>(joins));
    const SSeamReference::SJoin& join = seams.joins[j];
    if (!samePolygon(join.polygon) || !samePolygon(join.otherPolygon)) continue;
    const std::uint32_t edgeUV = mesh.GetPoly(join.polygon).GetEdgeID(join.side);
    if (mesh.GetEdge(edgeUV).GetTrisNB() != 1) continue;
    const std::uint32_t partner = mesh.GetPoly(join.otherPolygon).GetEdgeID(join.otherSide);
    mesh.GetEdge(partner).SetSisterEdgeID(edgeUV);
    mesh.GetEdge(edgeUV).SetSisterEdgeID(partner);
  }

  if (params.IsEnabled(Key(NImport::kFile_UVWProps)) && set.Properties) {
    RestoreUVSetProperties(mesh, *set.Properties, result);
  }
  if (params.IsEnabled(Key(NImport::kFile_ImportGroups))) TransferPolyGroups(mesh, record);
  bool covered = false;
  try {
    covered = CSubMeshGroup::CheckIslandCoverage(mesh.Get("RootGroup"), mesh.GetIslandsNB());
  } catch (const std::bad_cast&) {
    // A stored group below the root of the wrong type.
    SetEntry(result, "Warning", kBadRootGroup, IMPORT_NO_MESSAGE);
  }
  if (!covered) {
    mesh.Add("RootGroup", MakeDefaultRootGroup());
    ListAllIslandsInRoot(mesh);
  }
  return handle;
}

void CTaskImport::TransferPolyGroups(CMultiMeshUV& mesh, const CMeshIO& record) {
  NRecordBuild::TransferPolyGroups(mesh, record);
}

void CTaskImport::AddImportedVertIDs(CTopoErrors& report, const CMultiMeshUV& mesh,
                                     const std::vector<CMeshIO::CPolygon>& recordPolygons) {
  const std::vector<CMVector<4, SPolyIDNodeID>> corners = CornersPerVertex(mesh);
  for (std::size_t e = 0; e < report.GetErrorsNB(); ++e) {
    CTopoError* error = report.GetError(e);
    if (error == nullptr) continue;
    const std::vector<int> vertIDs = error->GetIntsByPath("VertIDs");
    std::vector<int> imported;
    std::unordered_set<int> seen;
    for (const int id : vertIDs) {
      const auto v = static_cast<std::uint32_t>(id);
      if (v >= mesh.GetVertsNB()) continue;
      error->AddVert(mesh.GetVert(v).GetUVW());
    }
    for (const int id : vertIDs) {
      const auto v = static_cast<std::uint32_t>(id);
      if (v >= corners.size()) continue;
      for (std::uint32_t k = 0; k < corners[v].size(); ++k) {
        const SPolyIDNodeID& corner = corners[v][k];
        if (corner.PolyID >= recordPolygons.size() ||
            corner.NodeID >= recordPolygons[corner.PolyID].size()) {
          continue;
        }
        const int recordID = static_cast<int>(recordPolygons[corner.PolyID][corner.NodeID]);
        if (seen.insert(recordID).second) imported.push_back(recordID);
      }
    }
    error->GetIntsRefByPath("ImportedVertIDs") = imported;
  }
}

void CTaskImport::ImportedUVIDsToVertIDs(const std::vector<int>& ids, CMeshIO& record,
                                         std::vector<std::uint32_t>& out, const CMultiMeshUV& mesh,
                                         std::size_t setIndex) {
  NRecordBuild::ImportedUVIDsToVertIDs(ids, record, out, mesh, setIndex);
}

}  // namespace NTZR
