#include "select/diskcutter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>
#include <utility>

#include "mesh/cedgeuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "select/seamnetwork.h"

namespace NTZR::CAutoTools {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// A fully protected side costs as much as a hundred free ones as long.
constexpr double kProtectCost = 100.0;

class CUnionFind {
 public:
  explicit CUnionFind(std::size_t n) : m_parent(n) {
    std::iota(m_parent.begin(), m_parent.end(), std::uint32_t(0));
  }
  std::uint32_t Find(std::uint32_t x) {
    while (m_parent[x] != x) x = m_parent[x] = m_parent[m_parent[x]];
    return x;
  }
  // False when a and b were joined already.
  bool Join(std::uint32_t a, std::uint32_t b) {
    a = Find(a), b = Find(b);
    if (a == b) return false;
    m_parent[b] = a;
    return true;
  }

 private:
  std::vector<std::uint32_t> m_parent;
};

// The island's polygon sides with their ends and polygons, in island-local
// numbers (vertex and polygon sub-ids).
struct SSurface {
  struct SSide {
    std::uint32_t EdgeSub;
    std::uint32_t Ends[2];
    double Length;
    double Cost;                                       // the length, dearer where protected
    std::array<std::uint32_t, 2> Polys{kNone, kNone};  // the first two, hole fillers too
    std::uint32_t PolysNB = 0;
    std::uint32_t RealPolysNB = 0;
    std::uint32_t Loop = kNone;  // the frontier loop of a side with one real polygon

    bool IsInterior() const { return RealPolysNB == 2 && PolysNB == 2; }
  };
  std::vector<SSide> Sides;
  std::vector<std::vector<std::uint32_t>> VertexSides;
  std::uint32_t PolysNB = 0;
  std::uint32_t LoopsNB = 0;
  SIslandTopology Topology;
};

SSurface ReadSurface(const CSubMesh& island) {
  SSurface surface;
  surface.VertexSides.resize(island.GetVertsNB());
  surface.PolysNB = island.GetPolysNB();
  SIslandTopology& topology = surface.Topology;
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
    if (!island.GetPoly(p).HasProperty(CPolyUV::PROPERTY_FILLIN)) ++topology.Polygons;
  }
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    if (!tri.HasProperty(CTriUV::PROPERTY_FILLIN)) topology.Area += tri.GetArea(true, false);
  }
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
    const double length = edge.GetVector(true).Length();
    SSurface::SSide side{
        e,
        {island.GetVertSubID(edge.GetVertID(0)), island.GetVertSubID(edge.GetVertID(1))},
        length,
        length};
    for (std::uint32_t t = 0; t < edge.GetTrisNB(); ++t) {
      const std::uint32_t poly = island.GetPolySubID(edge.GetPolyID(t));
      const auto known = side.Polys.begin() + std::min(side.PolysNB, 2u);
      if (std::find(side.Polys.begin(), known, poly) != known) continue;
      if (side.PolysNB < 2) side.Polys[side.PolysNB] = poly;
      ++side.PolysNB;
      if (!edge.GetPoly(t).HasProperty(CPolyUV::PROPERTY_FILLIN)) ++side.RealPolysNB;
    }
    if (side.RealPolysNB == 0) continue;
    if (side.PolysNB > 2) ++topology.NonManifoldSides;
    const auto index = static_cast<std::uint32_t>(surface.Sides.size());
    for (const std::uint32_t v : side.Ends) surface.VertexSides[v].push_back(index);
    surface.Sides.push_back(side);
  }
  topology.Sides = static_cast<std::int32_t>(surface.Sides.size());
  for (const std::vector<std::uint32_t>& sides : surface.VertexSides) {
    if (!sides.empty()) ++topology.Vertices;
  }
  // Loops: frontier sides joined through their ends.
  CUnionFind loops(surface.VertexSides.size());
  for (const SSurface::SSide& side : surface.Sides) {
    if (side.RealPolysNB == 1) loops.Join(side.Ends[0], side.Ends[1]);
  }
  std::vector<std::uint32_t> loopOfRoot(surface.VertexSides.size(), kNone);
  for (SSurface::SSide& side : surface.Sides) {
    if (side.RealPolysNB != 1) continue;
    topology.FrontierLength += side.Length;
    std::uint32_t& loop = loopOfRoot[loops.Find(side.Ends[0])];
    if (loop == kNone) loop = surface.LoopsNB++;
    side.Loop = loop;
  }
  topology.Loops = static_cast<std::int32_t>(surface.LoopsNB);
  return surface;
}

// Dijkstra over the sides from root: distances and the side to the parent
// (kNone at the root and for unreached vertices).
struct SShortestPathTree {
  std::vector<double> Distance;
  std::vector<std::uint32_t> ParentSide;

  std::uint32_t Parent(const SSurface& surface, std::uint32_t v) const {
    const SSurface::SSide& side = surface.Sides[ParentSide[v]];
    return side.Ends[0] == v ? side.Ends[1] : side.Ends[0];
  }
  std::uint32_t Farthest() const {
    std::uint32_t best = 0;
    for (std::uint32_t v = 0; v < Distance.size(); ++v) {
      if (Distance[v] != kUnreached && Distance[v] > Distance[best]) best = v;
    }
    return best;
  }
  static constexpr double kUnreached = std::numeric_limits<double>::infinity();
};

SShortestPathTree GrowShortestPathTree(const SSurface& surface, std::uint32_t root,
                                       double SSurface::SSide::*weight) {
  const std::size_t n = surface.VertexSides.size();
  SShortestPathTree tree{std::vector<double>(n, SShortestPathTree::kUnreached),
                         std::vector<std::uint32_t>(n, kNone)};
  using SItem = std::pair<double, std::uint32_t>;
  std::priority_queue<SItem, std::vector<SItem>, std::greater<>> queue;
  tree.Distance[root] = 0.0;
  queue.emplace(0.0, root);
  while (!queue.empty()) {
    const auto [distance, v] = queue.top();
    queue.pop();
    if (distance > tree.Distance[v]) continue;
    for (const std::uint32_t s : surface.VertexSides[v]) {
      const SSurface::SSide& side = surface.Sides[s];
      const std::uint32_t w = side.Ends[0] == v ? side.Ends[1] : side.Ends[0];
      const double through = distance + side.*weight;
      if (through < tree.Distance[w]) {
        tree.Distance[w] = through;
        tree.ParentSide[w] = s;
        queue.emplace(through, w);
      }
    }
  }
  return tree;
}

std::uint32_t FirstUsedVertex(const SSurface& surface) {
  for (std::uint32_t v = 0; v < surface.VertexSides.size(); ++v) {
    if (!surface.VertexSides[v].empty()) return v;
  }
  return kNone;
}

// The sides of the tree path from v up to the root, appended to out; the walk
// stops at a vertex already reached (marked in reached), whose path is out
// already.
void AppendPathToRoot(const SSurface& surface, const SShortestPathTree& tree, std::uint32_t v,
                      std::vector<bool>& reached, std::vector<std::uint32_t>& out) {
  for (; !reached[v] && tree.ParentSide[v] != kNone; v = tree.Parent(surface, v)) {
    reached[v] = true;
    out.push_back(tree.ParentSide[v]);
  }
}

// A vertex on the frontier; kNone for a closed surface.
std::uint32_t FirstFrontierVertex(const SSurface& surface) {
  for (const SSurface::SSide& side : surface.Sides) {
    if (side.RealPolysNB == 1) return side.Ends[0];
  }
  return kNone;
}

// A closed sphere is opened along a path across it, long enough for the
// unfold to lay it out without a pinch at a short slit; a small opening is
// drawn out the same way, from the frontier.
std::vector<std::uint32_t> FindOpeningPath(const SSurface& surface) {
  const std::uint32_t frontier = FirstFrontierVertex(surface);
  const std::uint32_t start = frontier != kNone ? frontier : FirstUsedVertex(surface);
  // The ends are far apart on the surface; the path between them is the
  // cheapest, around what is protected.
  const std::uint32_t from =
      frontier != kNone ? frontier
                        : GrowShortestPathTree(surface, start, &SSurface::SSide::Length).Farthest();
  const std::uint32_t to = GrowShortestPathTree(surface, from, &SSurface::SSide::Length).Farthest();
  const SShortestPathTree tree = GrowShortestPathTree(surface, from, &SSurface::SSide::Cost);
  std::vector<bool> reached(surface.VertexSides.size(), false);
  std::vector<std::uint32_t> path;
  AppendPathToRoot(surface, tree, to, reached, path);
  return path;
}

// The leftover sides of the tree-cotree decomposition: not in the tree, and
// not in the dual spanning tree built from the longest loops down. Holes are
// dual nodes (a hole filler its polygon, an open loop a node of its own).
std::vector<std::uint32_t> FindLeftoverSides(const SSurface& surface,
                                             const SShortestPathTree& tree) {
  std::vector<bool> inTree(surface.Sides.size(), false);
  for (const std::uint32_t s : tree.ParentSide) {
    if (s != kNone) inTree[s] = true;
  }
  std::vector<std::pair<double, std::uint32_t>> candidates;
  for (std::uint32_t s = 0; s < surface.Sides.size(); ++s) {
    if (inTree[s]) continue;
    const SSurface::SSide& side = surface.Sides[s];
    candidates.emplace_back(tree.Distance[side.Ends[0]] + tree.Distance[side.Ends[1]] + side.Cost,
                            s);
  }
  std::sort(candidates.begin(), candidates.end(), std::greater<>());
  CUnionFind dual(surface.PolysNB + surface.LoopsNB);
  std::vector<std::uint32_t> leftover;
  for (const auto& [weight, s] : candidates) {
    const SSurface::SSide& side = surface.Sides[s];
    const std::uint32_t a = side.Polys[0];
    const std::uint32_t b = side.PolysNB >= 2 ? side.Polys[1] : surface.PolysNB + side.Loop;
    if (!dual.Join(a, b)) leftover.push_back(s);
  }
  return leftover;
}

// Every leftover side closes a loop with the tree paths from its ends to the
// root; the loops' union is connected, so the cut opens one frontier loop.
std::vector<std::uint32_t> FindHandleLoops(const SSurface& surface) {
  const SShortestPathTree tree =
      GrowShortestPathTree(surface, FirstUsedVertex(surface), &SSurface::SSide::Cost);
  std::vector<bool> reached(surface.VertexSides.size(), false);
  std::vector<std::uint32_t> sides;
  for (const std::uint32_t s : FindLeftoverSides(surface, tree)) {
    sides.push_back(s);
    for (const std::uint32_t end : surface.Sides[s].Ends)
      AppendPathToRoot(surface, tree, end, reached, sides);
  }
  return sides;
}

}  // namespace

SIslandTopology MeasureTopology(const CSubMesh& island) { return ReadSurface(island).Topology; }

std::vector<std::uint32_t> FindDiskCut(const CSubMesh& island, const std::string& protectMapName) {
  SSurface surface = ReadSurface(island);
  const SIslandTopology& topology = surface.Topology;
  if (topology.IsOpenDisk() || surface.Sides.empty()) return {};
  if (const std::vector<double>* protect = FindProtectMap(island, protectMapName)) {
    // The cut cannot be given up, so protection makes a side dearer, not
    // forbidden.
    for (SSurface::SSide& side : surface.Sides) {
      side.Cost *= 1.0 + kProtectCost * 0.5 * ((*protect)[side.Ends[0]] + (*protect)[side.Ends[1]]);
    }
  }
  const std::vector<std::uint32_t> sides =
      topology.Genus() > 0 ? FindHandleLoops(surface) : FindOpeningPath(surface);
  // Frontier sides and hole rims are open already.
  std::vector<std::uint32_t> cut;
  for (const std::uint32_t s : sides) {
    if (surface.Sides[s].IsInterior()) cut.push_back(surface.Sides[s].EdgeSub);
  }
  return cut;
}

}  // namespace NTZR::CAutoTools
