/*
 * Finds the edges that link an island's separate seed chains, working only on sub-ids and leaving
 * the mesh as it is. CutPipes gathers the seeds, groups them into chains, has the paths between
 * chains computed and hands them to the spanning tree. A chain's position in the chain list is its
 * identity throughout: it is the row and column in the path table and the node number in the tree,
 * so the list must not be reordered between these steps.
 */
#include "select/pipecutter.h"

#include <utility>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ngeomtools_paths.h"
#include "select/autoseamutilities.h"

namespace NTZR::CAutoTools {

namespace {

// Preferred edges keep a thousandth of their cost.
constexpr double kPreferredFactor = 0.999;
// "CreationInfo.Mode" bit of a mesh that holds one side of its symmetric
// islands: its border on the plane is a cut, not a border to join.
constexpr int kSymmetricHalfMode = 0x1;

// The order of the tests matters: a selected edge on the symmetry plane of a half mesh is still a
// seed, because the selection test returns before the frontier test can reject it.
bool IsSeed(const CEdgeUV& edge, bool selected, bool borders, bool fillInBorders,
            bool symmetricHalf) {
  if (fillInBorders && edge.HasProperty(CEdgeUV::PROPERTY_OPENING)) return true;
  if (selected && edge.HasProperty(CEdgeUV::PROPERTY_SELECTED)) return true;
  if (borders && edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER)) {
    return !(symmetricHalf && edge.HasProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE));
  }
  return false;
}

std::vector<std::uint32_t> CollectSeedEdges(const CSubMesh& island,
                                            const std::vector<std::uint32_t>& extraEdges,
                                            bool selected, bool borders, bool fillInBorders) {
  // Read whatever the flags are, so a document without this entry throws even when borders is off.
  const bool symmetricHalf =
      (island.GetMultiMesh().GetIntByPath("CreationInfo.Mode") & kSymmetricHalfMode) != 0;
  const std::uint32_t edgeCount = island.GetEdgesNB();
  std::vector<bool> taken(edgeCount, false);
  std::vector<std::uint32_t> seeds;
  for (std::uint32_t e = 0; e < edgeCount; ++e) {
    if (IsSeed(island.GetEdge(e), selected, borders, fillInBorders, symmetricHalf)) {
      taken[e] = true;
      seeds.push_back(e);
    }
  }
  for (const std::uint32_t e : extraEdges) {
    // The range test must come first, since it guards the index into taken. With 10 edges and
    // seeds 2 and 5, extra edges 5, 7, 7, 12 add only 7.
    if (e < edgeCount && !taken[e]) {
      taken[e] = true;
      seeds.push_back(e);
    }
  }
  return seeds;
}

// The end vertices of every chain edge (origin, then destination), in chain
// order, each once.
std::vector<std::uint32_t> CollectChainVertices(const CSubMesh& island,
                                                const NGeomTools::IdGroups& chains) {
  std::vector<bool> taken(island.GetVertsNB(), false);
  std::vector<std::uint32_t> verts;
  for (const auto& chain : chains) {
    for (const std::uint32_t e : chain) {
      const CEdgeUV& edge = island.GetEdge(e);
      for (std::uint32_t end = 0; end < 2; ++end) {
        // Edges hold mesh-wide vertex ids, while taken is indexed by the island's own.
        const std::uint32_t v = island.GetVertSubID(edge.GetVertID(end));
        if (v < taken.size() && !taken[v]) {
          taken[v] = true;
          verts.push_back(v);
        }
      }
    }
  }
  return verts;
}

}  // namespace

SeedPaths ComputeChainPaths(const CSubMesh& island, const NGeomTools::IdGroups& chains,
                            const SNetworkParams& params, const std::string& mapName) {
  std::vector<double> costs;
  NGeomTools::ComputeEdgeCosts(
      island, costs, params.LoopFactor, params.SharpFactor, params.SymPlaneFactor, mapName, true,
      CollectChainVertices(island, chains), true, true, params.PreferredEdges, kPreferredFactor);
  SeedPaths paths(chains.size());
  for (std::uint32_t i = 0; i < chains.size(); ++i) {
    NGeomTools::GetEdgeGroupPaths(island, i, chains, costs, paths[i]);
    // Gives every row one entry per chain, so paths[i][j] can be indexed for any pair; an added
    // entry is empty, which means no path.
    paths[i].resize(chains.size());
  }
  return paths;
}

std::vector<std::uint32_t> JoinChains(const CSubMesh& island, const SeedPaths& paths) {
  CSpanningTree tree;
  for (std::uint32_t i = 0; i < paths.size(); ++i) {
    for (std::uint32_t j = 0; j < paths[i].size(); ++j) {
      // Edge costs chose the route, but plain length decides which routes stay: links of length 2
      // (0-1), 3 (1-2) and 4 (0-2) leave the first two.
      if (!paths[i][j].empty()) tree.AddEdge(i, j, PathLength3D(island, paths[i][j]));
    }
  }
  std::vector<std::uint32_t> out;
  if (tree.GetEdgesNB() == 0) return out;
  // Solve counts every weight as 1 when all are 0 (chains touching through
  // edges of no length), where scaling by the largest would divide by zero.
  tree.Solve();
  // The tree was given only chain numbers and lengths, so it needs the same table to turn its
  // links back into edges.
  tree.CollectPaths(paths, out);
  return out;
}

std::vector<std::uint32_t> CutPipes(const CSubMesh& island, const SNetworkParams& params,
                                    std::string mapName, std::vector<std::uint32_t> extraEdges,
                                    bool selected, bool borders, bool fillInBorders) {
  const std::vector<std::uint32_t> seeds =
      CollectSeedEdges(island, extraEdges, selected, borders, fillInBorders);
  NGeomTools::IdGroups chains;
  NGeomTools::GetEdgeChains(island, seeds, chains);
  // Leaves before the edge costs and paths are computed.
  if (chains.size() < 2) return {};
  return JoinChains(island, ComputeChainPaths(island, chains, params, mapName));
}

}  // namespace NTZR::CAutoTools
