#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Seam networks: seed vertices of one island joined by a tree of seams. A
// cheapest path under the automatic-seam edge costs is found between every
// two seeds, and the minimum spanning tree of the seeds over the paths' 3D
// lengths (Kruskal) picks the paths that make the result. The select task's
// Network selection joins the user's vertices with it; the skeleton steps open
// an island along seams joining its extremities.
//
// Everything speaks sub-ids of the sub-mesh given (an island or a patch of
// one). Nothing is cut: the result is a list of edge sub-ids.
//
// Threads: runs on the calling thread (the worker). Cancellation is polled
// through the library object above the island (once before the costs, once
// per seed) and ends the work early with what was found so far.
namespace NTZR {

class CProgress;
class CSubMesh;

namespace CAutoTools {

// The edge-cost settings of a network, filled by the caller.
struct SNetworkParams {
  double LoopFactor = 0.0;
  double SharpFactor = 0.0;
  double SymPlaneFactor = 0.0;
  // Edge sub-ids no path may cross (their cost becomes the largest double).
  std::vector<std::uint32_t> ForbiddenEdges;
  // Edge sub-ids made almost free (cost times 1 - 0.999).
  std::vector<std::uint32_t> PreferredEdges;
};

// paths[i][j]: the edge sub-ids of the path from seed i to seed j; empty for
// j = i, for a seed not reached, and for a path dropped by the protect map.
using SeedPaths = std::vector<std::vector<std::vector<std::uint32_t>>>;

// The minimum spanning tree over weighted seed pairs, with its weights made
// integers so that the ordering does not depend on rounding in the graph
// library.
class CSpanningTree {
 public:
  void Clear();
  // A candidate edge between seeds i and j (i = j is allowed and never
  // accepted).
  void AddEdge(std::uint32_t i, std::uint32_t j, double weight);
  // Clears, then adds every pair (i, j), j >= i, whose distance is not the
  // largest double, and solves. distances: square, one row per seed. Returns
  // false (and an empty tree) when no pair was added.
  bool Build(const std::vector<std::vector<double>>& distances);
  // Weights w become 1 + trunc(2^30 w / maxW) (all 1 when maxW is 0), and
  // Kruskal fills the tree's edges in the order it accepts them.
  void Solve();
  // out becomes the concatenation of paths[i][j] over the tree's edges (i, j)
  // in order. Pairs past paths are skipped.
  void CollectPaths(const SeedPaths& paths, std::vector<std::uint32_t>& out) const;

  std::uint32_t GetEdgesNB() const { return static_cast<std::uint32_t>(m_edges.size()); }
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& GetTreeEdges() const {
    return m_treeEdges;
  }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_edges;
  std::vector<double> m_weights;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_treeEdges;
};

// The protect map name of island as one double per vertex sub-id, or null
// when the island holds none of that name (or name is empty) or one of
// another type or size (which would be read past its end).
const std::vector<double>* FindProtectMap(const CSubMesh& island, const std::string& name);

// The cheapest paths between every two seeds (vertex sub-ids of island; each
// kept once, in their order, and indexing paths). Edge costs: the
// automatic-seam costs (ComputeEdgeCosts) weighted by 3D length, with the
// loops through the seeds made cheaper (loop factor), creases (sharp factor),
// the symmetry line (symmetry-plane factor), the preferred edges (0.999) and
// the map protectMapName; then the forbidden edges are blocked. Each seed is a
// group of its own and ComputeGroupDistances (junction rule on) gives its
// paths to the others. When island holds doubles named protectMapName with
// one value per vertex, a path is dropped (emptied) as soon as one of its
// edges has a mean of its two ends' values above 0.95; a map of any other
// size is ignored. progress runs from 0 to 1 over the seeds. On a cancel,
// paths holds the seeds searched so far (nothing when cancelled at once).
void ComputeSeedPaths(const CSubMesh& island, CProgress& progress,
                      const std::vector<std::uint32_t>& seeds, SeedPaths& paths,
                      const SNetworkParams& params, const std::string& protectMapName);

// The seam network joining seeds (distinct vertex sub-ids, at least two):
// the seed paths, their 3D lengths as distances (a path of length 0 between
// two seeds counts as unreachable), the spanning tree, and out = its paths'
// edge sub-ids (an edge shared by two tree paths appears twice). Seeds no
// path reaches are left out; with no pair reachable out is empty. progress:
// 0.9 for the paths, then 1.
void FindNetwork(const CSubMesh& island, CProgress& progress,
                 const std::vector<std::uint32_t>& seeds, std::vector<std::uint32_t>& out,
                 const SNetworkParams& params, const std::string& protectMapName);

}  // namespace CAutoTools
}  // namespace NTZR
