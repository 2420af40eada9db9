#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CMultiMeshUV;
class CSubMeshGroup;
class CTaskIslandGroupParams;
class CTessora;

// The library task "IslandGroup": the one editor of the island-group tree
// under the document's "RootGroup". Mode:
//   "DefineGroup"              islands (by id or by polygon) into the group
//                              at GroupPath, made when missing; Properties
//                              merged into its "TopoStable"
//   "SetGroupsProperties"      Properties merged into the groups of GroupPaths
//   "TransferToParent"         islands handed to their group's parent; the
//                              groups of GroupPaths dissolved into theirs
//   "SetMultiTileLayout"       the tile grid of the top group resized to
//                              TileColumns x TileRows
//   "DistributeInTilesEvenly"  islands and groups spread over the tiles, by
//                              count or by area
//   "DistributeInTilesByBBox"  each to the tile holding its box centre
// Any other mode changes nothing. Every run ends with the assignment check,
// which warns (through the message callback, level Warning) about an island
// listed twice and about islands listed nowhere.
//
// Undo: frozen copies of "Mesh.RootGroup" before and after (flags 0); no
// island or element data changes. Checks that refuse a request throw before
// the tree changes:
//   "<Mode>: Invalid Island ID: <id>", "<Mode>: Invalid Poly ID: <id>"
//   "SetMultiTileLayout: TileColumns must lie between 1 and 1000: <n>" (and
//   TileRows), since they size the grid of groups made
//   the value tree's path errors for a missing GroupPath, Properties or path
//   of GroupPaths, and CEx "<path> is not an island group" for a path that
//   names another value.
//
// Threads: built on the posting thread, run on the worker.
class CTaskIslandGroups : public CTask {
 public:
  // Most tiles a grid side may have.
  static constexpr int kMaxTilesPerSide = 1000;

  // "Params" from given (the island group declarations merged with it); a
  // null handle gives the defaults. Throws the schema's errors.
  explicit CTaskIslandGroups(CRef given);
  CTaskIslandGroups(const CTaskIslandGroups& other);
  ~CTaskIslandGroups() override;

  CVal* Clone() const override;
  void Do(CTessora& lib) override;

  // The tile each of count items goes to among tiles tiles (tiles >= 1), by
  // DistributeInTilesEvenly's rule: one each while they last, then by order,
  // and past tiles + 4 items by area shares (areas[j] of item j), each share
  // capped at the mean per tile. When the shares sum to zero (areas all 0,
  // as after an import) every item weighs the same.
  static std::vector<std::uint32_t> DistributeEvenly(const std::vector<double>& areas,
                                                     std::uint32_t tiles);

 private:
  const CTaskIslandGroupParams& GetParams() const;
  void DefineGroup(CTessora& lib);
  void SetGroupsProperties(CTessora& lib);
  void TransferToParent(CTessora& lib);
  void SetMultiTileLayout(CTessora& lib);
  void DistributeInTiles(CTessora& lib, bool byBBox);
  // The listed islands, checked, in order, duplicates kept.
  std::vector<std::uint32_t> BuildIslandList(const CMultiMeshUV& mesh,
                                             const std::string& mode) const;
  // Merges Properties into the "TopoStable" of the group at path.
  void MergeProperties(CMultiMeshUV& mesh, const std::string& path) const;
  // The assignment check: warnings only.
  static void CheckAssignment(CTessora& lib);
};

}  // namespace NTZR
