#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "mesh/cmvector.h"

// Polygon groups of one island (the segments of its skeleton cut) and the two
// things the skeleton steps do with them: straighten their outlines, and turn
// them into seams.
//
// A group is a list of global polygon ids of the island; each polygon is in at
// most one group. Threads: runs on the calling (worker) thread.
namespace NTZR {

class CSubMesh;

// The working state of one smoothing pass over the groups of one island, all
// indexed by polygon sub-id. A pass moves every polygon that borders exactly
// one other group along more than half of its perimeter (3D side lengths)
// into that group, which removes spikes and one-polygon notches from the
// outlines. Groups are visited in order and moves take effect at once, so a
// later group sees the earlier groups' moves.
class CPolyGroupSmoother {
 public:
  // The side neighbour of a border side.
  static constexpr std::uint32_t kNoNeighbour = static_cast<std::uint32_t>(-2);
  // GroupOf of a polygon that belongs to no group.
  static constexpr int kNoGroup = -1;

  // One pass: Init from groups (global polygon ids of island), SmoothGroup of
  // every group in order, then groups rewritten from the sets (one list per
  // group, same order of groups; members in the sets' iteration order).
  // Returns the number of moves; a pass that moves nothing leaves every later
  // pass nothing to move either.
  std::size_t SmoothPass(const CSubMesh& island, std::vector<std::vector<std::uint32_t>>& groups);

  // Fills the state from island and groups of polygon sub-ids.
  void Init(const CSubMesh& island, std::vector<std::unordered_set<int>> groups);

  // Moves the members of group g that touch exactly one other group and
  // border it along more than half of their perimeter into that group. The
  // candidates are taken before any move; each is judged when its turn comes.
  // Returns the number of polygons moved.
  std::size_t SmoothGroup(int g);

  // The number of other groups polygon p touches across its sides (a
  // neighbour in no group counts as another group): 0 or 1 from the number of
  // such sides, otherwise the number of distinct groups among them.
  int CountForeignGroups(std::uint32_t p) const;

  // Whether the sides of p whose neighbour is in another group are longer
  // together than its other sides (same group, or no neighbour).
  bool IsMostlyForeign(std::uint32_t p) const;

  // Moves p from its group into target.
  void MovePoly(std::uint32_t p, int target);

  const std::vector<int>& GetGroupOf() const { return GroupOf; }
  const std::vector<std::unordered_set<int>>& GetGroups() const { return Groups; }

 private:
  bool IsForeignSide(std::uint32_t p, std::uint32_t side) const;

  std::vector<int> GroupOf;
  std::vector<CMVector<4, std::uint32_t>> Neighbours;
  std::vector<CMVector<4, double>> SideLengths;
  std::vector<std::unordered_set<int>> Groups;
};

// The seams that cut island into groups (global polygon ids), as edge sub-ids
// of island. Each group is paired with the later group whose UV centre lies
// nearest its own (the first of equal distances); a group that is the partner
// of an earlier group that was itself not passed over is passed over: it cuts
// none of its borders, so the border between two passed-over groups stays and
// they join. Every other group cuts each side of its polygons whose neighbour
// lies in another group (or in none), in group, polygon and side order; a
// border between two groups that both cut is listed twice.
std::vector<std::uint32_t> GetSeamsBetweenGroups(
    const CSubMesh& island, const std::vector<std::vector<std::uint32_t>>& groups);

}  // namespace NTZR
