#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/ngeomtools_groups.h"
#include "select/seamnetwork.h"

// The pipe cutter of the automatic seams: an island whose open borders form
// several separate chains (a tube open at both ends, a part with holes) is
// opened by the cheapest tree of seams joining all the chains, so that after
// cutting its border is one connected chain. Each chain is a node; every two
// nodes are joined by the cheapest path under the automatic-seam edge costs;
// the minimum spanning tree over the paths' 3D lengths picks the paths to cut.
//
// Everything speaks sub-ids of the island; nothing is cut.
//
// Threads: runs on the calling thread (the worker).
namespace NTZR {

class CSubMesh;

namespace CAutoTools {

// The edge sub-ids to cut so that island's seed chains become one. Seeds, each
// once, in sub-id order, by the first rule that applies:
//   - fillInBorders and the edge rims a filled hole (CEdgeUV::PROPERTY_OPENING);
//   - selected and the edge is selected;
//   - borders and the edge is a frontier edge, unless the document's
//     "CreationInfo.Mode" has bit 0 (the mesh holds one symmetric half) and
//     the edge lies on the symmetry plane (CEdgeUV::PROPERTY_SYM_ON_PLANE);
// then extraEdges not seeds yet, in their order. The seeds fall into chains
// (GetEdgeChains), ComputeChainPaths joins every two, JoinChains picks the
// tree. Of params only the loop, sharp and symmetry-plane factors and the
// preferred edges are read. An edge may appear twice when two tree paths
// share it. No seed or a single chain gives nothing; chains no path reaches
// are left out of the tree. Throws the value tree's path error when the
// document has no "CreationInfo.Mode".
std::vector<std::uint32_t> CutPipes(const CSubMesh& island, const SNetworkParams& params,
                                    std::string mapName, std::vector<std::uint32_t> extraEdges,
                                    bool selected, bool borders, bool fillInBorders);

// paths[i][j]: a cheapest path (edge sub-ids) from chain i's vertices to chain
// j's, empty for j = i and for a chain not reached. Costs: the automatic-seam
// costs weighted by 3D length, the loops through every chain vertex made
// cheaper, the preferred edges almost free (0.999) and the map mapName.
SeedPaths ComputeChainPaths(const CSubMesh& island, const NGeomTools::IdGroups& chains,
                            const SNetworkParams& params, const std::string& mapName);

// The minimum spanning tree over every ordered pair (i, j) with a path,
// weighted by the path's 3D length, and the concatenation of the tree's paths
// in the order the tree accepts them. Paths of length 0 all weigh the same.
// Empty when no pair has a path.
std::vector<std::uint32_t> JoinChains(const CSubMesh& island, const SeedPaths& paths);

}  // namespace CAutoTools
}  // namespace NTZR
