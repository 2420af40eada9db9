/*
 * Selects mesh edges to cut from a skeleton graph, by how many steps its nodes lie from the open
 * ends or from a root. Orient first gives the graph's edges a direction, working inward from the
 * ends. The level walks then pick nodes, either along those pointers or outward from the node
 * FindRoot derives from them. CollectBorders finally turns the picked nodes into a sorted list of
 * the border edges stored for them in NodeBorders.
 */
#include "select/cskeleton.h"

#include <algorithm>
#include <deque>
#include <stack>
#include <unordered_map>
#include <utility>

#include "mesh/elementid.h"

namespace NTZR::CAutoTools {

namespace {

// A junction with two or more open branches waits for them this many looks.
constexpr std::uint32_t kJunctionRetries = 50;

bool PointsTo(const CSkeleton::PointerSets& pointers, std::uint32_t from, std::uint32_t to) {
  return pointers[from].count(to) != 0;
}

}  // namespace

// A vertex slot can be in range and still hold no node, so loops over all slots have to ask this
// first.
bool CSkeleton::IsNode(std::uint32_t v) const {
  return v < Mesh.GetVertsNB() && Mesh.GetVert(v).GetID() != kNoID;
}

std::uint32_t CSkeleton::Degree(std::uint32_t v) const { return Mesh.GetVert(v).GetEdgesNB(); }

std::uint32_t CSkeleton::OtherEnd(std::uint32_t v, std::uint32_t edge) const {
  const CEdgeUV& record = Mesh.GetEdge(edge);
  if (record.GetID() == kNoID) return kNoID;
  const std::uint32_t other = record.GetVertID(0) == v ? record.GetVertID(1) : record.GetVertID(0);
  return IsNode(other) ? other : kNoID;
}

// Spreads directions from the ends through a queue; pointers[x] holds the nodes x points to. In
// the chain 0-1-2-3 the ends give 0 to 1 and 3 to 2, node 1 passes its direction on to 2, and 2,
// with both edges done, is left pointing nowhere. A graph without ends, such as a plain ring, gets
// no pointers.
void CSkeleton::Orient(PointerSets& pointers) const {
  const std::uint32_t vertsNB = Mesh.GetVertsNB();
  pointers.assign(vertsNB, {});
  std::vector<char> edgeDone(Mesh.GetEdgesNB(), 0);
  std::vector<char> nodeDone(vertsNB, 0);
  std::vector<std::uint32_t> retries(vertsNB, 0);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t v = 0; v < vertsNB; ++v) {
    if (IsNode(v) && Degree(v) == 1) queue.push_back(v);
  }

  while (!queue.empty()) {
    const std::uint32_t x = queue.front();
    queue.pop_front();
    // A node can be queued several times, by different neighbours or by its own retries.
    if (nodeDone[x]) continue;
    const CVertexUV& vertex = Mesh.GetVert(x);
    const std::uint32_t degree = vertex.GetEdgesNB();

    if (degree == 1) {
      const std::uint32_t e = vertex.GetEdgeID(0);
      const std::uint32_t y = OtherEnd(x, e);
      if (y == kNoID) continue;
      pointers[x].insert(y);
      edgeDone[e] = 1;
      queue.push_back(y);
      nodeDone[x] = 1;
    } else if (degree == 2) {
      const std::uint32_t e0 = vertex.GetEdgeID(0);
      const std::uint32_t e1 = vertex.GetEdgeID(1);
      const std::uint32_t forward = !edgeDone[e0] ? e0 : (!edgeDone[e1] ? e1 : kNoID);
      if (forward == kNoID) continue;
      const std::uint32_t y = OtherEnd(x, forward);
      if (y == kNoID || Degree(y) < 2) continue;
      const std::uint32_t back = edgeDone[e0] ? e0 : (edgeDone[e1] ? e1 : kNoID);
      if (back == kNoID) continue;
      const std::uint32_t w = OtherEnd(x, back);
      if (w == kNoID) continue;
      // The direction of the finished edge is carried on through x, so a chain keeps running one
      // way.
      if (PointsTo(pointers, x, w)) pointers[y].insert(x);
      if (PointsTo(pointers, w, x)) pointers[x].insert(y);
      if (PointsTo(pointers, x, y) || PointsTo(pointers, y, x)) {
        queue.push_back(y);
        edgeDone[forward] = 1;
        nodeDone[x] = 1;
      }
    } else {
      std::uint32_t parents = 0;
      std::uint32_t children = 0;
      std::vector<std::pair<std::uint32_t, std::uint32_t>> open;  // (node, edge)
      for (std::uint32_t i = 0; i < degree; ++i) {
        const std::uint32_t e = vertex.GetEdgeID(i);
        const std::uint32_t n = OtherEnd(x, e);
        if (n == kNoID) continue;
        if (PointsTo(pointers, n, x)) {
          ++children;
        } else if (PointsTo(pointers, x, n)) {
          ++parents;
        } else {
          open.emplace_back(n, e);
        }
      }
      if (open.size() == 1) {
        const auto [u, e] = open.front();
        // With two branches pointing in and one open, 0 < 2 makes x point out along the open one;
        // on a tie the open branch points to x.
        if (parents < children) {
          pointers[x].insert(u);
        } else {
          pointers[u].insert(x);
        }
        queue.push_back(u);
        edgeDone[e] = 1;
        nodeDone[x] = 1;
      } else if (open.size() >= 2) {
        // Requeued 49 times at most, so junctions that wait on each other cannot keep the queue
        // alive; a neighbour settled later may still queue x again.
        if (++retries[x] < kJunctionRetries) queue.push_back(x);
      }
    }
  }
}

// Prefers the single node that points nowhere, node 2 in the chain above. With none or several, it
// takes the first node of highest degree, or kNoID if no node has an edge.
std::uint32_t CSkeleton::FindRoot(const PointerSets& pointers) const {
  std::uint32_t unpointed = kNoID;
  std::uint32_t unpointedNB = 0;
  std::uint32_t busiest = kNoID;
  std::uint32_t busiestDegree = 0;
  for (std::uint32_t v = 0; v < Mesh.GetVertsNB(); ++v) {
    if (!IsNode(v)) continue;
    if (v >= pointers.size() || pointers[v].empty()) {
      if (unpointedNB++ == 0) unpointed = v;
    }
    if (Degree(v) > busiestDegree) {
      busiestDegree = Degree(v);
      busiest = v;
    }
  }
  return unpointedNB == 1 ? unpointed : busiest;
}

// Ends are level 0 and each pointer followed adds 1. A node is marked when pushed, so its level
// comes from the first path that reaches it. For the chain 0-1-2-3 and level 1, below picks 0 and
// 3, otherwise 1 and 2.
std::vector<std::uint32_t> CSkeleton::LevelsFromEnds(const PointerSets& pointers, int level,
                                                     bool below) const {
  std::vector<std::uint32_t> selected;
  std::vector<char> visited(Mesh.GetVertsNB(), 0);
  std::stack<std::pair<std::uint32_t, int>> stack;
  for (std::uint32_t v = 0; v < Mesh.GetVertsNB(); ++v) {
    if (IsNode(v) && Degree(v) == 1) {
      stack.emplace(v, 0);
      visited[v] = 1;
    }
  }
  while (!stack.empty()) {
    const auto [f, h] = stack.top();
    stack.pop();
    if (below ? h < level : h >= level) selected.push_back(f);
    // Levels only grow along a path, so nothing further on could be below the limit.
    if (below && h >= level) continue;
    if (f >= pointers.size()) continue;
    for (const std::uint32_t g : pointers[f]) {
      if (!IsNode(g) || visited[g]) continue;
      visited[g] = 1;
      stack.emplace(g, h + 1);
    }
  }
  return selected;
}

// Walks edges both ways regardless of pointers, which serve only to find the root.
std::vector<std::uint32_t> CSkeleton::LevelsFromRoot(std::uint32_t root, int level,
                                                     bool below) const {
  std::vector<std::uint32_t> selected;
  // Without a branch there is no centre to count from.
  if (!IsNode(root)) return selected;
  std::vector<char> visited(Mesh.GetVertsNB(), 0);
  std::stack<std::pair<std::uint32_t, int>> stack;
  stack.emplace(root, 0);
  visited[root] = 1;
  while (!stack.empty()) {
    const auto [f, h] = stack.top();
    stack.pop();
    if (below ? h < level : h >= level) selected.push_back(f);
    if (below && h >= level) continue;
    const CVertexUV& vertex = Mesh.GetVert(f);
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
      const std::uint32_t g = OtherEnd(f, vertex.GetEdgeID(i));
      if (g == kNoID || visited[g]) continue;
      visited[g] = 1;
      stack.emplace(g, h + 1);
    }
  }
  return selected;
}

std::vector<std::uint32_t> CSkeleton::CollectBorders(const std::vector<std::uint32_t>& nodes,
                                                     bool keepInner) const {
  std::unordered_map<std::uint32_t, std::uint32_t> listOfNode;
  for (std::uint32_t v = 0; v < Mesh.GetVertsNB(); ++v) {
    if (IsNode(v)) {
      // NodeBorders is indexed by rank among existing nodes, not by vertex: if slot 1 is empty,
      // vertex 2 uses entry 1.
      const auto index = static_cast<std::uint32_t>(listOfNode.size());
      listOfNode.emplace(v, index);
    }
  }
  std::unordered_set<std::uint32_t> taken;
  std::unordered_set<std::uint32_t> seen;
  std::unordered_set<std::uint32_t> result;
  for (const std::uint32_t node : nodes) {
    const auto found = listOfNode.find(node);
    if (found == listOfNode.end() || found->second >= NodeBorders.size()) continue;
    // A node listed twice would otherwise make its own borders look shared.
    if (!taken.insert(node).second) continue;
    for (const std::uint32_t edge : NodeBorders[found->second]) {
      // An edge met again lies between two picked nodes: borders {4, 7} and {7, 9} give 4, 7, 9
      // with keepInner and 4, 9 without. As seen keeps the edge, a third meeting cannot bring it
      // back.
      if (seen.insert(edge).second) {
        result.insert(edge);
      } else if (!keepInner) {
        result.erase(edge);
      }
    }
  }
  std::vector<std::uint32_t> edges(result.begin(), result.end());
  // Set order is unspecified; sorting makes the result repeatable.
  std::sort(edges.begin(), edges.end());
  return edges;
}

// Type 0 takes nodes below level and only their outer borders, type 2 those at level or beyond
// with inner borders too; other types take the nodes below, inner borders included.
std::vector<std::uint32_t> CSkeleton::CutByLevelFromEnds(int level, int type) const {
  PointerSets pointers;
  Orient(pointers);
  return CollectBorders(LevelsFromEnds(pointers, level, type != 2), type != 0);
}

std::vector<std::uint32_t> CSkeleton::CutByLevelFromRoot(int level, int type) const {
  PointerSets pointers;
  Orient(pointers);
  return CollectBorders(LevelsFromRoot(FindRoot(pointers), level, type != 2), type != 0);
}

}  // namespace NTZR::CAutoTools
