#pragma once

#include <vector>

#include "engine/ctask.h"
#include "value/cbox3d.h"
#include "value/cref.h"

namespace NTZR {

class CTaskPackParams;
class CTessora;

// The library task "Pack": lays the island-group tree of the document out,
// level by level from the deepest requested one up. Every group of a level
// is packed into its box: a tile into its tile box shrunk by the margin, then
// fitted to it by its layout scaling; a user group into its own box, which
// then follows the packed content. Finally every user group's box becomes its
// content's box.
//
// Parameters: CTaskPackParams; the settings they leave out come from the
// items' and groups' "TopoStable.Pack" tables and then the root group's.
// Undo: the UVs of the islands (flags 2). Result: a table with "Coverages",
// an empty list of doubles, and a "Warning" (with "Spacing", the spacing
// reached) when a tile's fitted layout keeps its islands closer than its
// "SpacingSize", or when islands (or groups holding them) were left out for
// UVs that are not finite or enclose no area; both texts go into one "Msg"
// when both happen.
//
// Threads: built on the posting thread, run on the worker; improved packing
// runs reach the viewports as live data while it runs.
class CTaskPack : public CTask {
 public:
  // "Params" becomes the pack schema merged with a clone of params (an empty
  // handle gives the defaults). Throws CEx "Error: The parameter '<key>' is
  // not recognized." for an undeclared key, the value tree's bad-type error
  // for a value that does not convert to its declared type.
  explicit CTaskPack(CRef params);
  CTaskPack(const CTaskPack& other);
  ~CTaskPack() override;

  CVal* Clone() const override;
  // The base's undo capture, Pack with "Params", the base's end of capture.
  void Do(CTessora& lib) override;

  // The walk itself, on lib's document with the complete parameter table
  // params:
  //   level = the tree's depth when "ProcessIslandSelection" is enabled, else
  //   the smaller of the depth and "RecursionDepth" (a negative one counts as
  //   unbounded); for each level from there down to 1 every group that
  //   CollectGroupsAtLevel returns and that is not "Stacked" is packed
  //   (NFinalPack::PackGroup), a tile then scaled into its box
  //   (ApplyLayoutScaling with its "LayoutScalingMode") and any other group's
  //   box fitted to its content; unless cancelled, every user group's box is
  //   then set to its content's box.
  // Every group's settings and every tile's box after the margin are checked
  // before anything moves: a bad "Resolution", "Accuracy", "SpacingSize" or
  // "MarginSize" (or a tile box it inverts) throws CEx naming it. Should
  // anything fail later, the group boxes are put back before the error
  // leaves (the UVs are put back by the task runner's rollback). A
  // "RootGroup" the mesh lacks throws the value tree's path error.
  // A cancel stops the walk after the current group; what was packed stays
  // and the final box refresh is skipped.
  void Pack(CTessora& lib, const CRef& params);

 private:
  const CTaskPackParams& GetParams() const;
};

namespace NFinalPack {

// The level filter of the pack walk, for CSubMeshGroup::ForEachGroupDescendIf
// (group at depth): a group at depth == level is appended to collected unless
// it is the root or locked (a tile by CPackItem::IsLocked(tileSelection), any
// other group by its "TopoStable.Pack.Locked"), and is not descended into.
// Above that level, returns whether to descend: always into the root, into a
// tile unless IsLocked(tileSelection), into any other group unless
// IsLocked(islandSelection).
bool IsGroupAtLevel(const CRef& group, int depth, int level, bool tileSelection,
                    bool islandSelection, std::vector<CRef>& collected);

// The groups of one level below root, depth first with children in table
// order (IsGroupAtLevel over the tree).
std::vector<CRef> CollectGroupsAtLevel(const CRef& root, int level, bool tileSelection,
                                       bool islandSelection);

// Fits the packed content of tile into box (the tile's box after the
// margin). The tile's visible direct children (only the selected ones with
// selectedOnly) have island flag 8 cleared and their W range centred on 0;
// then, for the union I of their UV boxes:
//   mode 1  moves them so that I starts at box's lower left corner;
//   mode 2  scales them uniformly so that I touches box's lower left corner
//           and fills its width or its height;
//   mode 3  stretches I onto box;
//   others  nothing more.
void ApplyLayoutScaling(CTessora& lib, int mode, const CRef& tile, const CBox3D& box,
                        bool selectedOnly);

// After a walk: a group that is neither a tile nor the root takes its
// content's box (CSubMeshGroup::SetBoxFromBBoxUV).
void UpdateGroupBox(const CRef& group);

}  // namespace NFinalPack
}  // namespace NTZR
