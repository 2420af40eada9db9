/*
 * Evens out the outlines of polygon groups on an island and lists the edges between groups. A
 * smoothing pass turns the groups into sets of sub-ids, caches neighbours and side lengths, lets
 * the groups hand over polygons one group after another, and writes the lists back as global ids.
 * During the pass the group index and the sets describe the same membership and change together.
 * The seam search stands apart: it works on the lists it is given and uses group centres to decide
 * which groups contribute their outline.
 */
#include "select/cpolygroupsmoother.h"

#include <cstddef>
#include <limits>

#include "mesh/cedgeuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/elementid.h"
#include "mesh/ngeomtools_measures.h"
#include "value/cvector3.h"

namespace NTZR {

namespace {

// The group index of every polygon sub-id of island, kNoGroup for polygons in
// none; a polygon listed twice keeps the later group.
template <class Groups, class ToSubID>
std::vector<int> IndexGroups(const CSubMesh& island, const Groups& groups, ToSubID toSubID) {
  std::vector<int> groupOf(island.GetPolysNB(), CPolyGroupSmoother::kNoGroup);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // The conversion is left to the caller because members differ: the smoother's sets already
    // hold sub-ids, while the seam search passes global ids.
    for (const auto member : groups[g]) groupOf[toSubID(member)] = static_cast<int>(g);
  }
  return groupOf;
}

// The polygon sub-id across side i of poly, or kNoNeighbour on a border.
std::uint32_t NeighbourSubID(const CSubMesh& island, const CPolyUV& poly, std::uint32_t i) {
  const std::uint32_t neighbour = poly.GetNeighbourPolyID(i);
  return neighbour == kNoID ? CPolyGroupSmoother::kNoNeighbour : island.GetPolySubID(neighbour);
}

// The mean of the UV centres of the group's polygons; the zero vector for an
// empty group.
CVector3 GroupCentreUV(const CSubMesh& island, const std::vector<std::uint32_t>& group) {
  CVector3 sum;
  for (const std::uint32_t id : group) {
    const CVector3 centre =
        NGeomTools::GetPolyCentroid(island.GetPoly(island.GetPolySubID(id)), false);
    sum += CVector3(centre.x, centre.y, 0.0);
  }
  return group.empty() ? sum : sum / static_cast<double>(group.size());
}

// For every group, the later group whose centre is nearest (the first of equal
// distances), -1 for the last one.
std::vector<int> NearestLaterGroups(const std::vector<CVector3>& centres) {
  // With centres at x = 0, 5 and 1, group 0 gets partner 2 (squared distance 1 against 25), group
  // 1 gets partner 2 (16), and group 2 gets -1. Several groups can share a partner.
  std::vector<int> partners(centres.size(), -1);
  for (std::size_t i = 0; i < centres.size(); ++i) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t j = i + 1; j < centres.size(); ++j) {
      const double distance = (centres[j] - centres[i]).SquaredLength();
      if (distance < best) {
        best = distance;
        partners[i] = static_cast<int>(j);
      }
    }
  }
  return partners;
}

}  // namespace

// ---- Smoother -----------------------------------------------------------------

std::size_t CPolyGroupSmoother::SmoothPass(const CSubMesh& island,
                                           std::vector<std::vector<std::uint32_t>>& groups) {
  std::vector<std::unordered_set<int>> sets(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::uint32_t id : groups[g])
      sets[g].insert(static_cast<int>(island.GetPolySubID(id)));
  }
  Init(island, std::move(sets));
  std::size_t moves = 0;
  // Groups take turns on live data, so a polygon that group 0 gives to group 1 can be examined
  // again in group 1's turn.
  for (std::size_t g = 0; g < Groups.size(); ++g) moves += SmoothGroup(static_cast<int>(g));

  // The number and order of groups are kept, and a group that lost all its polygons comes back
  // empty. The order inside a group is that of the hash set, not that of the input.
  groups.assign(Groups.size(), {});
  for (std::size_t g = 0; g < Groups.size(); ++g) {
    groups[g].reserve(Groups[g].size());
    for (const int p : Groups[g])
      groups[g].push_back(island.GetPoly(static_cast<std::uint32_t>(p)).GetID());
  }
  return moves;
}

void CPolyGroupSmoother::Init(const CSubMesh& island, std::vector<std::unordered_set<int>> groups) {
  // Has to be built before the groups are moved into the member at the end.
  GroupOf = IndexGroups(island, groups, [](int p) { return static_cast<std::uint32_t>(p); });
  const std::uint32_t count = island.GetPolysNB();
  Neighbours.assign(count, {});
  SideLengths.assign(count, {});
  for (std::uint32_t p = 0; p < count; ++p) {
    const CPolyUV& poly = island.GetPoly(p);
    for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
      // A border side is stored too, as kNoNeighbour, so that the same side number finds its
      // length in SideLengths.
      Neighbours[p].Append(NeighbourSubID(island, poly, i));
      SideLengths[p].Append(poly.GetEdge(i).GetLength3D());
    }
  }
  Groups = std::move(groups);
}

std::size_t CPolyGroupSmoother::SmoothGroup(int g) {
  // Collected first, because a move erases from the very set this loop walks and would invalidate
  // its iterator.
  std::vector<std::uint32_t> candidates;
  for (const int p : Groups[static_cast<std::size_t>(g)]) {
    if (CountForeignGroups(static_cast<std::uint32_t>(p)) == 1) {
      candidates.push_back(static_cast<std::uint32_t>(p));
    }
  }
  std::size_t moves = 0;
  for (const std::uint32_t p : candidates) {
    // Decided at the time of the move, since earlier moves in this loop may have changed the
    // groups around the polygon. The number of foreign groups is not counted again; the first
    // foreign side picks the target.
    if (!IsMostlyForeign(p)) continue;
    const CMVector<4, std::uint32_t>& neighbours = Neighbours[p];
    for (std::uint32_t i = 0; i < neighbours.size(); ++i) {
      if (neighbours[i] == kNoNeighbour || GroupOf[neighbours[i]] == g) continue;
      // A polygon bordering only polygons in no group has no group to join: it
      // stays where it is.
      if (GroupOf[neighbours[i]] != kNoGroup) {
        MovePoly(p, GroupOf[neighbours[i]]);
        ++moves;
      }
      break;
    }
  }
  return moves;
}

bool CPolyGroupSmoother::IsForeignSide(std::uint32_t p, std::uint32_t side) const {
  const std::uint32_t neighbour = Neighbours[p][side];
  // For a polygon that has a group, a neighbour in no group is foreign as well; a border side is
  // not.
  return neighbour != kNoNeighbour && GroupOf[neighbour] != GroupOf[p];
}

int CPolyGroupSmoother::CountForeignGroups(std::uint32_t p) const {
  std::unordered_set<int> foreign;
  int sides = 0;
  for (std::uint32_t i = 0; i < Neighbours[p].size(); ++i) {
    if (!IsForeignSide(p, i)) continue;
    ++sides;
    foreign.insert(GroupOf[Neighbours[p][i]]);
  }
  // Sides facing groups 2, 2 and 3 give 2, while two sides facing group 2 give 1. With fewer than
  // two foreign sides, the side count is already the answer.
  return sides < 2 ? sides : static_cast<int>(foreign.size());
}

// Border sides count as own length and so speak for staying. A triangle with a foreign side of 5
// and others of 2 and 2 qualifies, 5 against 4; at 4 against 4 it stays.
bool CPolyGroupSmoother::IsMostlyForeign(std::uint32_t p) const {
  double foreign = 0.0;
  double own = 0.0;
  for (std::uint32_t i = 0; i < Neighbours[p].size(); ++i) {
    (IsForeignSide(p, i) ? foreign : own) += SideLengths[p][i];
  }
  return foreign > own;
}

// The set and the index must change together: later tests read GroupOf, while the lists handed
// back are built from Groups.
void CPolyGroupSmoother::MovePoly(std::uint32_t p, int target) {
  const int from = GroupOf[p];
  if (from != kNoGroup) Groups[static_cast<std::size_t>(from)].erase(static_cast<int>(p));
  Groups[static_cast<std::size_t>(target)].insert(static_cast<int>(p));
  GroupOf[p] = target;
}

// ---- Seams --------------------------------------------------------------------

std::vector<std::uint32_t> GetSeamsBetweenGroups(
    const CSubMesh& island, const std::vector<std::vector<std::uint32_t>>& groups) {
  std::vector<CVector3> centres;
  centres.reserve(groups.size());
  for (const std::vector<std::uint32_t>& group : groups)
    centres.push_back(GroupCentreUV(island, group));
  const std::vector<int> partners = NearestLaterGroups(centres);
  const std::vector<int> groupOf =
      IndexGroups(island, groups, [&](std::uint32_t id) { return island.GetPolySubID(id); });

  std::vector<std::uint32_t> seams;
  std::vector<char> passedOver(groups.size(), 0);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // A group chosen as partner by an earlier contributing group adds no edges, since the edges
    // they share are already listed from the other side. Being skipped, it does not mark a partner
    // of its own either.
    if (passedOver[g]) continue;
    if (partners[g] >= 0) passedOver[static_cast<std::size_t>(partners[g])] = 1;
    for (const std::uint32_t id : groups[g]) {
      const CPolyUV& poly = island.GetPoly(island.GetPolySubID(id));
      for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
        const std::uint32_t neighbour = NeighbourSubID(island, poly, i);
        if (neighbour == CPolyGroupSmoother::kNoNeighbour) continue;
        // A neighbour in no group also makes a seam. An edge between two groups that both
        // contribute is listed twice, once from each side.
        if (groupOf[neighbour] != static_cast<int>(g)) seams.push_back(poly.GetEdgeSubID(i));
      }
    }
  }
  return seams;
}

}  // namespace NTZR
