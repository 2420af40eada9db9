/*
 * Joins seed vertices of one island by edge paths and keeps the paths of a minimum spanning tree.
 * FindNetwork drives it: ComputeSeedPaths prices the edges, searches from one seed after another
 * and empties paths that cross protected ground; the 3D lengths of the rest fill a matrix that
 * CSpanningTree::Build solves, and CollectPaths strings the chosen paths together. Paths, matrix
 * and tree share one index, the seed's place in the duplicate-free list. Edge costs decide how a
 * path runs, while its plain 3D length decides whether the tree takes it.
 */
#include "select/seamnetwork.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ngeomtools_paths.h"
#include "platform/minimumspanningtree.h"
#include "select/autoseamutilities.h"
#include "value/cprogress.h"

namespace NTZR::CAutoTools {

namespace {

// Marks a pair without a path. Build compares with it exactly, so a matrix must use this very
// value and not merely a large one.
constexpr double kUnreachable = std::numeric_limits<double>::max();
// A path whose edges reach this mean protect value is given up.
constexpr double kProtectLimit = 0.95;
// Preferred edges keep a thousandth of their cost.
constexpr double kPreferredFactor = 0.999;

// Keeps the first of equal ids: 7, 3, 7, 5 gives 7, 3, 5. ComputeSeedPaths and FindNetwork both
// call it on the same seeds, which is what makes their indices agree.
std::vector<std::uint32_t> DistinctInOrder(const std::vector<std::uint32_t>& ids) {
  std::vector<std::uint32_t> out;
  std::unordered_set<std::uint32_t> seen;
  for (const std::uint32_t id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

bool CrossesProtected(const CSubMesh& island, const std::vector<double>& map,
                      const std::vector<std::uint32_t>& path) {
  for (const std::uint32_t e : path) {
    if (e >= island.GetEdgesNB()) continue;
    const CEdgeUV& edge = island.GetEdge(e);
    const std::uint32_t a = island.GetVertSubID(edge.GetVertID(0));
    const std::uint32_t b = island.GetVertSubID(edge.GetVertID(1));
    if (a >= map.size() || b >= map.size()) continue;
    // The mean must exceed the limit, so one protected end is not enough: ends of 1.0 and 0.8
    // average 0.9 and pass, while 1.0 and 0.92 average 0.96 and drop the path.
    if (0.5 * (map[a] + map[b]) > kProtectLimit) return true;
  }
  return false;
}

}  // namespace

const std::vector<double>* FindProtectMap(const CSubMesh& island, const std::string& name) {
  if (name.empty() || !island.Exists(name)) return nullptr;
  const CVal* node = island.GetNode(name);
  if (node == nullptr || node->GetType() != CVal::TYPE_DOUBLES) return nullptr;
  // The result points into the island's own node, so it must not be used after that node is
  // changed or removed.
  const std::vector<double>& map = node->GetDoublesConstRef();
  return map.size() == island.GetVertsNB() ? &map : nullptr;
}

// ---- Spanning tree ------------------------------------------------------------

void CSpanningTree::Clear() {
  m_edges.clear();
  m_weights.clear();
  m_treeEdges.clear();
}

void CSpanningTree::AddEdge(std::uint32_t i, std::uint32_t j, double weight) {
  m_edges.emplace_back(i, j);
  m_weights.push_back(weight);
}

bool CSpanningTree::Build(const std::vector<std::vector<double>>& distances) {
  Clear();
  for (std::uint32_t i = 0; i < distances.size(); ++i) {
    // Only j >= i is read, so a distance present only at [j][i] is ignored. The diagonal counts
    // too, and FindNetwork sets it to 0: there even a single seed adds a pair and gives true with
    // an empty tree.
    for (std::uint32_t j = i; j < distances[i].size(); ++j) {
      if (distances[i][j] != kUnreachable) AddEdge(i, j, distances[i][j]);
    }
  }
  if (m_edges.empty()) return false;
  Solve();
  return true;
}

void CSpanningTree::Solve() {
  m_treeEdges.clear();
  double maxWeight = 0.0;
  for (const double w : m_weights) maxWeight = std::max(maxWeight, w);
  std::vector<std::int32_t> integerWeights(m_weights.size(), 1);
  if (maxWeight > 0.0) {
    // With a largest weight of 4, a weight of 1 becomes 1 + 2^28 = 268435457. Weights that differ
    // by less than about maxWeight / 2^30 can end up equal.
    for (std::size_t k = 0; k < m_weights.size(); ++k) {
      // 1 + trunc(2^30 w / maxW): at most 2^30 + 1, inside 32 bits.
      integerWeights[k] =
          1 - static_cast<std::int32_t>(std::trunc(m_weights[k] / maxWeight * -1073741824.0));
    }
  }
  for (const std::uint32_t k : ComputeMinimumSpanningForest(m_edges, integerWeights)) {
    m_treeEdges.push_back(m_edges[k]);
  }
}

void CSpanningTree::CollectPaths(const SeedPaths& paths, std::vector<std::uint32_t>& out) const {
  out.clear();
  for (const auto& [i, j] : m_treeEdges) {
    if (i >= paths.size() || j >= paths[i].size()) continue;
    out.insert(out.end(), paths[i][j].begin(), paths[i][j].end());
  }
}

// ---- Seed paths and the network -----------------------------------------------

void ComputeSeedPaths(const CSubMesh& island, CProgress& progress,
                      const std::vector<std::uint32_t>& seeds, SeedPaths& paths,
                      const SNetworkParams& params, const std::string& protectMapName) {
  paths.clear();
  const std::vector<std::uint32_t> distinct = DistinctInOrder(seeds);
  if (IsCancelled(island)) return;

  std::vector<double> costs;
  NGeomTools::ComputeEdgeCosts(island, costs, params.LoopFactor, params.SharpFactor,
                               params.SymPlaneFactor, protectMapName, true, distinct, true, true,
                               params.PreferredEdges, kPreferredFactor);
  // Comes after ComputeEdgeCosts so that an edge both preferred and forbidden ends up blocked.
  for (const std::uint32_t e : params.ForbiddenEdges) {
    if (e < costs.size()) costs[e] = NGeomTools::kBlockedCost;
  }

  NGeomTools::IdGroups groups;
  groups.reserve(distinct.size());
  for (const std::uint32_t seed : distinct) groups.push_back({seed});
  const std::size_t n = distinct.size();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (IsCancelled(island)) return;
    paths.emplace_back();
    NGeomTools::ComputeGroupDistances(island, i, groups, costs, paths.back(), true, false, true);
    // FindNetwork reads paths[i][j] for j up to n - 1 without a check, so a row needs a slot for
    // each seed, reached or not.
    paths.back().resize(n);
    progress.SetValue(static_cast<double>(i) / static_cast<double>(n));
  }

  const std::vector<double>* protect = FindProtectMap(island, protectMapName);
  if (protect == nullptr) return;
  for (auto& row : paths) {
    if (IsCancelled(island)) return;
    for (auto& path : row) {
      if (CrossesProtected(island, *protect, path)) path.clear();
    }
  }
}

void FindNetwork(const CSubMesh& island, CProgress& progress,
                 const std::vector<std::uint32_t>& seeds, std::vector<std::uint32_t>& out,
                 const SNetworkParams& params, const std::string& protectMapName) {
  out.clear();
  progress.SetValue(0.0);
  SeedPaths paths;
  ComputeSeedPaths(island, progress.SubProgress(0.9), seeds, paths, params, protectMapName);
  progress.SetValue(0.9);

  // A row missing after a cancel reaches nothing.
  const std::size_t n = DistinctInOrder(seeds).size();
  std::vector<std::vector<double>> distances(n, std::vector<double>(n, kUnreachable));
  for (std::size_t i = 0; i < n; ++i) {
    distances[i][i] = 0.0;
    if (i >= paths.size()) continue;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i || paths[i][j].empty()) continue;
      const double length = PathLength3D(island, paths[i][j]);
      // Seeds on one position are not worth a seam between them.
      if (length > 0.0) distances[i][j] = length;
    }
  }

  CSpanningTree tree;
  if (tree.Build(distances)) tree.CollectPaths(paths, out);
  progress.SetValue(1.0);
}

}  // namespace NTZR::CAutoTools
