/*
 * Turns the mesh record of the last import into a document mesh, and carries the record's groups
 * and UV ids over to it. The build creates the mesh from positions and polygons, shifts its UVs to
 * the origin, copies the groups if asked, and lists the islands last, once the mesh has them.
 * Group data is matched to the mesh by polygon index, so the mesh must keep the record's polygons
 * first and in their order, with filler polygons after them. UV ids are translated by polygon and
 * corner index in the same way.
 */
#include "engine/recordbuild.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

#include "engine/cmeshio.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/ctransform2.h"

namespace NTZR {

namespace NRecordBuild {

CRef BuildFromXYZTopology(CTessora& lib, const CMeshIO& record, bool importGroups) {
  CRef handle(new CMultiMeshUV(&lib));
  CMultiMeshUV& mesh = static_cast<CMultiMeshUV&>(*handle);
  CProgress& progress = lib.GetState().Progress;
  mesh.BuildFromPolygons(progress.SubProgress(0.45), record.Positions, record.Polygons);
  // The shift is minus the lower corner of the UV box: a box starting at (-2, 3) moves by (2, -3)
  // and then starts at (0, 0). Without a valid box there is no corner to shift by, so the UVs stay
  // where they are.
  const CBox3D box = mesh.GetBox3dByPath("BBoxUV");
  if (box.IsValid()) mesh.TransformIslandsUV(CTransl2(CVector2(-box.GetXMin(), -box.GetYMin())));
  if (importGroups) TransferPolyGroups(mesh, record);
  ListAllIslandsInRoot(mesh);
  return handle;
}

void TransferPolyGroups(CMultiMeshUV& mesh, const CMeshIO& record) {
  // The record knows only the file's polygons, while the mesh may also hold polygons that fill
  // holes. With 100 own polygons and 103 in all, a list must have exactly 100 ids; store then
  // extends it to 103, giving the three fillers id 0.
  const auto ownPolygons = static_cast<std::size_t>(mesh.GetIntByPath("NonFillInPolysNB"));
  const std::size_t allPolygons = mesh.GetPolysNB();
  // Takes ids by value because it resizes its own copy. The size test comes before the resize,
  // which would otherwise hide a mismatch by padding or cutting the list.
  const auto store = [&](const char* key, std::vector<int> ids, const char* message) {
    if (ids.size() != ownPolygons) NTZR_THROW_CODE_EX(message);
    ids.resize(allPolygons, 0);
    mesh.Add(key, NewVal(ids));
  };
  // '.' separates the value tree's paths: names in the tree take ':' in its
  // place, while the record keeps them as the file wrote them.
  const auto treeNames = [](std::vector<std::string> names) {
    // An object called "Body.001" is stored as "Body:001", so that its name is not split at the
    // dot when used in a path.
    for (std::string& name : names) std::replace(name.begin(), name.end(), '.', ':');
    return names;
  };
  mesh.Add("ObjectsNames", NewVal(treeNames(record.GetObjectNames())));
  store("ObjectsPolyIDs", record.GetPolygonObjects(),
        "The CMeshIO objects poly IDs doesn't have the correct size. It must have the same size "
        "of the polygon number");
  mesh.Add("MaterialsNames", NewVal(treeNames(record.GetMaterialNames())));
  store("MaterialsPolyIDs", record.GetPolygonMaterials(),
        "The CMeshIO materials poly IDs doesn't have the correct size. It must have the same size "
        "of the polygon number");
  store("SmoothingGroupsPolyIDs", record.GetPolygonSmoothingGroups(),
        "The CMeshIO smoothing groups doesn't have the correct size. It must have the same size "
        "of the polygon number");
  CRef groups = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  for (const auto& [name, polygonIDs] : record.GetGroupPolygons()) {
    // Group names are file text: appended as plain keys, never parsed as paths.
    CTable& table = groups->GetTableRef();
    // Appends one slot to the table: the old size is the index of the new slot, which then gets
    // its value, its key and its parent in turn. As the slot is filled directly, the parent link
    // is set by hand here.
    const std::size_t index = table.Size();
    table.Resize(index + 1);
    table.At(index) = NewVal(std::vector<int>(polygonIDs.begin(), polygonIDs.end()));
    table.SetKey(index, treeNames({name})[0]);
    table.At(index)->SetParent(groups.Get());
  }
  mesh.Add("PolyGroups", groups);
}

void ImportedUVIDsToVertIDs(const std::vector<int>& ids, CMeshIO& record,
                            std::vector<std::uint32_t>& out, const CMultiMeshUV& mesh,
                            std::size_t setIndex) {
  const CMeshIO::CUVSet& set = record.GetUVSet(setIndex);
  // Nothing removes repeats: a UV vertex used by three polygons can add three entries to out, one
  // for each polygon.
  for (const int id : ids) {
    const auto uv = static_cast<std::uint32_t>(id);
    const CMeshIO::CPolygon& users = record.GetUVVertexPolys(uv, setIndex);
    for (std::uint32_t k = 0; k < users.size(); ++k) {
      const std::uint32_t p = users[k];
      // The polygon index comes from the record and is used on both the mesh and the UV set, so it
      // must be in range for both.
      if (p >= mesh.GetPolysNB() || p >= set.UVPolygons.size()) continue;
      const CMeshIO::CPolygon& uvPolygon = set.UVPolygons[p];
      const CPolyUV& polygon = mesh.GetPoly(p);
      for (std::uint32_t j = 0; j < uvPolygon.size(); ++j) {
        // Corner j of the UV polygon matches corner j of the mesh polygon. For id 4 and UV corners
        // {7, 4, 9} the match is j = 1, so the mesh polygon's vertex 1 is appended. The break ends
        // the search at the first match, even when the mesh polygon has no such corner.
        if (uvPolygon[j] != uv) continue;
        if (j < polygon.GetEdgesNB()) out.push_back(polygon.GetVertID(j));
        break;
      }
    }
  }
}

void ListAllIslandsInRoot(CMultiMeshUV& mesh) {
  // Filled in place: this ends a soup's import, at its peak, where a list
  // beside its copy in the value would cost 8 bytes an island.
  CVal& root = *mesh.GetNodeForWrite("RootGroup");
  root.Add("IslandIDs", NewVal(std::vector<int>()));
  // The reference must be taken after the Add above, which puts a new array under the key. With 3
  // islands it is then filled with 0, 1, 2.
  std::vector<int>& ids = root.GetIntsRefByPath("IslandIDs");
  ids.resize(mesh.GetIslandsNB());
  std::iota(ids.begin(), ids.end(), 0);
}

}  // namespace NRecordBuild

}  // namespace NTZR
