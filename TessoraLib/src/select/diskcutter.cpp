#include "select/diskcutter.h"

#include <algorithm>
#include <array>
#include <cmath>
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
  // Per vertex sub-id, whether the Protect map holds it mostly protected:
  // no branch of an opening cut is aimed at it.
  std::vector<bool> Protected;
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
  std::vector<std::int32_t> loopSides;
  for (SSurface::SSide& side : surface.Sides) {
    if (side.RealPolysNB != 1) continue;
    topology.FrontierLength += side.Length;
    std::uint32_t& loop = loopOfRoot[loops.Find(side.Ends[0])];
    if (loop == kNone) {
      loop = surface.LoopsNB++;
      loopSides.push_back(0);
    }
    side.Loop = loop;
    topology.MostLoopSides = std::max(topology.MostLoopSides, ++loopSides[loop]);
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

// Dijkstra from several roots at once: each vertex's distance to the
// nearest root.
SShortestPathTree GrowShortestPathTree(const SSurface& surface,
                                       const std::vector<std::uint32_t>& roots,
                                       double SSurface::SSide::*weight) {
  const std::size_t n = surface.VertexSides.size();
  SShortestPathTree tree{std::vector<double>(n, SShortestPathTree::kUnreached),
                         std::vector<std::uint32_t>(n, kNone)};
  using SItem = std::pair<double, std::uint32_t>;
  std::priority_queue<SItem, std::vector<SItem>, std::greater<>> queue;
  for (const std::uint32_t root : roots) {
    tree.Distance[root] = 0.0;
    queue.emplace(0.0, root);
  }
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

SShortestPathTree GrowShortestPathTree(const SSurface& surface, std::uint32_t root,
                                       double SSurface::SSide::*weight) {
  return GrowShortestPathTree(surface, std::vector<std::uint32_t>{root}, weight);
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

// The frontier loop the unfold keeps open, the longest in 3D (the others it
// fills as holes); kNone for a closed surface.
std::uint32_t LongestLoop(const SSurface& surface) {
  std::vector<double> lengths(surface.LoopsNB, 0.0);
  for (const SSurface::SSide& side : surface.Sides) {
    if (side.Loop != kNone) lengths[side.Loop] += side.Length;
  }
  if (lengths.empty()) return kNone;
  return static_cast<std::uint32_t>(std::max_element(lengths.begin(), lengths.end()) -
                                    lengths.begin());
}

// The vertices of loop, each once.
std::vector<std::uint32_t> LoopVertices(const SSurface& surface, std::uint32_t loop) {
  std::vector<bool> seen(surface.VertexSides.size(), false);
  std::vector<std::uint32_t> vertices;
  for (const SSurface::SSide& side : surface.Sides) {
    if (side.Loop != loop) continue;
    for (const std::uint32_t v : side.Ends) {
      if (!seen[v]) vertices.push_back(v);
      seen[v] = true;
    }
  }
  return vertices;
}

// The cut reaches on until no vertex is farther from the open outline than
// this fraction of the square root of the island's area: a limb or an ear
// that the outline does not reach flattens (like any tube) with a scale that
// falls exponentially along it, which no layout repairs.
constexpr double kTipReach = 0.25;
// Branches beyond the first path, at most.
constexpr int kMaxTipBranches = 64;

// The vertex of greatest distance that is not protected; kNone when every
// reached one is.
std::uint32_t FarthestUnprotected(const SSurface& surface, const SShortestPathTree& tree) {
  std::uint32_t best = kNone;
  for (std::uint32_t v = 0; v < tree.Distance.size(); ++v) {
    if (tree.Distance[v] == SShortestPathTree::kUnreached) continue;
    if (v < surface.Protected.size() && surface.Protected[v]) continue;
    if (best == kNone || tree.Distance[v] > tree.Distance[best]) best = v;
  }
  return best;
}

// Joins every frontier loop but outline to the open outline (open) by the
// cheapest path from it, adding both to open.
void JoinLoopsToOutline(const SSurface& surface, std::uint32_t outline,
                        std::vector<std::uint32_t>& open, std::vector<bool>& reached,
                        std::vector<std::uint32_t>& path) {
  for (std::uint32_t loop = 0; loop < surface.LoopsNB; ++loop) {
    if (loop == outline) continue;
    const std::vector<std::uint32_t> rim = LoopVertices(surface, loop);
    const SShortestPathTree cheapest = GrowShortestPathTree(surface, open, &SSurface::SSide::Cost);
    std::uint32_t nearest = kNone;
    for (const std::uint32_t v : rim) {
      if (nearest == kNone || cheapest.Distance[v] < cheapest.Distance[nearest]) nearest = v;
    }
    if (nearest == kNone || cheapest.Distance[nearest] == SShortestPathTree::kUnreached) continue;
    const std::size_t before = path.size();
    AppendPathToRoot(surface, cheapest, nearest, reached, path);
    for (std::size_t k = before; k < path.size(); ++k) {
      for (const std::uint32_t v : surface.Sides[path[k]].Ends) open.push_back(v);
    }
    open.insert(open.end(), rim.begin(), rim.end());
  }
}

// A closed sphere is opened along a path across it, long enough for the
// unfold to lay it out without a pinch at a short slit; a small opening is
// drawn out the same way, from the longest frontier loop. Then, while a
// vertex lies far from the open outline (that loop and the cut), the
// cheapest path from the outline to the farthest one is cut too: the tips of
// a closed shape, as a pelt is cut. The other loops are joined to the
// outline first. Every branch starts on what is open, so the cut
// keeps the outline one loop.
std::vector<std::uint32_t> FindOpeningPath(const SSurface& surface) {
  const SIslandTopology& topology = surface.Topology;
  const std::uint32_t loop = LongestLoop(surface);
  std::vector<std::uint32_t> open =
      loop != kNone ? LoopVertices(surface, loop) : std::vector<std::uint32_t>{};
  std::vector<bool> reached(surface.VertexSides.size(), false);
  std::vector<std::uint32_t> path;
  std::size_t opened = 0;
  const auto openPath = [&] {
    for (; opened < path.size(); ++opened) {
      for (const std::uint32_t v : surface.Sides[path[opened]].Ends) open.push_back(v);
    }
  };
  const std::uint32_t frontier = open.empty() ? kNone : open.front();
  const std::uint32_t start = frontier != kNone ? frontier : FirstUsedVertex(surface);
  // The ends are far apart on the surface; the path between them is the
  // cheapest, around what is protected.
  const std::uint32_t from =
      frontier != kNone ? frontier
                        : GrowShortestPathTree(surface, start, &SSurface::SSide::Length).Farthest();
  const std::uint32_t to = GrowShortestPathTree(surface, from, &SSurface::SSide::Length).Farthest();
  const SShortestPathTree tree = GrowShortestPathTree(surface, from, &SSurface::SSide::Cost);
  AppendPathToRoot(surface, tree, to, reached, path);
  if (open.empty()) open.push_back(from);
  openPath();
  // On a nearly closed island the other loops are mostly the ends of seams
  // that stop in the surface, slits or the small loops a crease leaves: the
  // unfold would fill them with (next to) no area, and the layout from angles
  // folds around them, so all are joined.
  JoinLoopsToOutline(surface, loop, open, reached, path);
  openPath();
  const double reach = kTipReach * std::sqrt(topology.Area);
  for (int branch = 0; branch < kMaxTipBranches; ++branch) {
    const SShortestPathTree distance =
        GrowShortestPathTree(surface, open, &SSurface::SSide::Length);
    const std::uint32_t tip = FarthestUnprotected(surface, distance);
    if (tip == kNone || !(distance.Distance[tip] > reach)) break;
    const SShortestPathTree cheapest = GrowShortestPathTree(surface, open, &SSurface::SSide::Cost);
    AppendPathToRoot(surface, cheapest, tip, reached, path);
    openPath();
  }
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

namespace {

// Where island holds the protect map, its sides cost more and its protected
// vertices are marked. The cut cannot be given up, so protection makes a
// side dearer, not forbidden.
void ApplyProtectMap(const CSubMesh& island, const std::string& protectMapName,
                     SSurface& surface) {
  const std::vector<double>* protect = FindProtectMap(island, protectMapName);
  if (protect == nullptr) return;
  for (SSurface::SSide& side : surface.Sides) {
    side.Cost *= 1.0 + kProtectCost * 0.5 * ((*protect)[side.Ends[0]] + (*protect)[side.Ends[1]]);
  }
  surface.Protected.resize(protect->size());
  for (std::size_t v = 0; v < protect->size(); ++v) surface.Protected[v] = (*protect)[v] >= 0.5;
}

// The edge sub-ids of the interior sides among sides: frontier sides and
// hole rims are open already.
std::vector<std::uint32_t> InteriorEdgeSubs(const SSurface& surface,
                                            const std::vector<std::uint32_t>& sides) {
  std::vector<std::uint32_t> cut;
  for (const std::uint32_t s : sides) {
    if (surface.Sides[s].IsInterior()) cut.push_back(surface.Sides[s].EdgeSub);
  }
  return cut;
}

}  // namespace

std::vector<std::uint32_t> FindDiskCut(const CSubMesh& island, const std::string& protectMapName) {
  SSurface surface = ReadSurface(island);
  const SIslandTopology& topology = surface.Topology;
  if (topology.IsOpenDisk() || surface.Sides.empty()) return {};
  ApplyProtectMap(island, protectMapName, surface);
  return InteriorEdgeSubs(
      surface, topology.Genus() > 0 ? FindHandleLoops(surface) : FindOpeningPath(surface));
}

std::vector<std::uint32_t> FindHoleJoiningCut(const CSubMesh& island,
                                              const std::string& protectMapName) {
  SSurface surface = ReadSurface(island);
  const std::uint32_t outline = LongestLoop(surface);
  if (outline == kNone || !surface.Topology.IsManifold()) return {};
  ApplyProtectMap(island, protectMapName, surface);
  std::vector<std::uint32_t> open = LoopVertices(surface, outline);
  std::vector<bool> reached(surface.VertexSides.size(), false);
  std::vector<std::uint32_t> path;
  JoinLoopsToOutline(surface, outline, open, reached, path);
  return InteriorEdgeSubs(surface, path);
}

}  // namespace NTZR::CAutoTools
