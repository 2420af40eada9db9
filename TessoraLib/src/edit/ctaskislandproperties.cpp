/*
 * Merges one table of properties into the TopoStable table of chosen islands, as a task that can
 * be undone. Do turns island ids and polygon ids into a single list of island indices, opens the
 * task through CTask::Do, records the old tables, merges, records the new ones and closes the
 * capture. The request is checked ahead of CTask::Do, and undo depends on the recording staying on
 * either side of the merges.
 */
#include "edit/ctaskislandproperties.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "engine/editingparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr char kTopoStable[] = "TopoStable";
constexpr char kInvalidIsland[] = "Island Properties: Invalid Island ID: ";

}  // namespace

CTaskIslandProperties::CTaskIslandProperties(CRef given) : CTask(0, "IslandProperties", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskIslandPropertiesParams(given ? *given : *empty)), true);
}

CTaskIslandProperties::CTaskIslandProperties(const CTaskIslandProperties& other) : CTask(other) {}

CTaskIslandProperties::~CTaskIslandProperties() = default;

CVal* CTaskIslandProperties::Clone() const { return new CTaskIslandProperties(*this); }

const CTaskIslandPropertiesParams& CTaskIslandProperties::GetParams() const {
  return dynamic_cast<const CTaskIslandPropertiesParams&>(*GetNode(kParams));
}

void CTaskIslandProperties::Do(CTessora& lib) {
  const CTaskIslandPropertiesParams& params = GetParams();
  CMultiMeshUV& mesh = lib.GetMesh();

  // Every id is checked before the first merge, so a bad one leaves every
  // island as it was.
  std::vector<std::uint32_t> islands;
  if (params.Exists("IslandIDs")) {
    for (const int id : params.GetIntsByPath("IslandIDs")) {
      if (id < 0 || static_cast<std::uint32_t>(id) >= mesh.GetIslandsNB()) {
        throw CEx(kInvalidIsland + std::to_string(id));
      }
      islands.push_back(static_cast<std::uint32_t>(id));
    }
  }
  if (params.Exists("IslandByPolygonIDs")) {
    const std::vector<SDoubleSubID>& polyIslands = mesh.GetPolyGlobIDToDoubleSubID();
    for (const int id : params.GetIntsByPath("IslandByPolygonIDs")) {
      // The cast wraps a negative id to a large number, but the id < 0 test stands first in the
      // condition and refuses it. The entry's own IslandID is tested too, because a negative one
      // or one past the island count cannot index an island. The error names the polygon id as it
      // was given.
      const auto p = static_cast<std::uint32_t>(id);
      if (id < 0 || p >= mesh.GetPolysNB() || p >= polyIslands.size() ||
          polyIslands[p].IslandID < 0 ||
          static_cast<std::uint32_t>(polyIslands[p].IslandID) >= mesh.GetIslandsNB()) {
        throw CEx(kInvalidIsland + std::to_string(id));
      }
      islands.push_back(static_cast<std::uint32_t>(polyIslands[p].IslandID));
    }
  }
  const CRef properties = params.Get("Properties");
  if (!properties) throw CVal::CExNotFound("Properties");
  const auto policy = static_cast<std::uint32_t>(params.GetIntByPath("MergingPolicy"));

  CTask::Do(lib);
  // Undo writes its snapshots back in recording order: a duplicate island's
  // second "before" would be the first merge's result and win. Each island
  // is therefore recorded once, before its first merge and after its last.
  std::vector<std::uint32_t> distinct;
  std::vector<bool> seen(mesh.GetIslandsNB(), false);
  for (const std::uint32_t i : islands) {
    if (seen[i]) continue;
    seen[i] = true;
    distinct.push_back(i);
  }
  const auto pathOf = [&mesh](std::uint32_t i) {
    return "Mesh.Islands." + mesh.GetIslandEntry(i).key + "." + std::string(kTopoStable);
  };
  for (const std::uint32_t i : distinct) AddUndoData(lib, pathOf(i));
  // Walks the full list, not the distinct one: for islands 3, 5, 3 two pairs of snapshots are
  // recorded but three merges run, and the second merge into 3 starts from the result of the
  // first.
  for (const std::uint32_t i : islands) {
    CSubMesh& island = mesh.GetIsland(i);
    const CRef merged =
        CVal::Merge(island.Get(kTopoStable), properties, policy, kTopoStable, "Properties");
    island.Add(kTopoStable, merged);
    island.GetNodeForWrite(kTopoStable);
  }
  for (const std::uint32_t i : distinct) AddRedoData(lib, pathOf(i));
  EndUndoCapture(lib);
}

}  // namespace NTZR
