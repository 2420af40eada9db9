/*
 * Builds a Boost graph whose edges carry their input positions, runs Kruskal's algorithm on it,
 * and translates the accepted edges back into those positions.
 */
#include "platform/minimumspanningtree.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/kruskal_min_spanning_tree.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace NTZR {

namespace {

// The edge's position in the input rides along as an edge property, so an
// accepted graph edge names the input edge it came from.
struct SEdgeData {
  std::int32_t Weight = 0;
  std::uint32_t Index = 0;
};

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS,
                                    boost::no_property, SEdgeData>;

}  // namespace

std::vector<std::uint32_t> ComputeMinimumSpanningForest(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges,
    const std::vector<std::int32_t>& weights) {
  if (weights.size() != edges.size()) {
    throw std::invalid_argument("ComputeMinimumSpanningForest: one weight per edge is required");
  }
  std::vector<std::uint32_t> accepted;
  if (edges.empty()) return accepted;

  std::uint32_t vertexCount = 0;
  // Edges (0,4) and (2,3) give 5 vertices; vertex 1, which no edge names, is simply isolated.
  for (const auto& [a, b] : edges) vertexCount = std::max({vertexCount, a + 1, b + 1});
  Graph graph(vertexCount);
  for (std::uint32_t k = 0; k < edges.size(); ++k) {
    boost::add_edge(edges[k].first, edges[k].second, SEdgeData{weights[k], k}, graph);
  }

  std::vector<boost::graph_traits<Graph>::edge_descriptor> tree;
  // A graph in several pieces gives one tree per piece, so fewer than vertexCount - 1 edges may
  // come back.
  boost::kruskal_minimum_spanning_tree(graph, std::back_inserter(tree),
                                       boost::weight_map(boost::get(&SEdgeData::Weight, graph)));
  accepted.reserve(tree.size());
  for (const auto& edge : tree) {
    // Both ends of a self loop are one component from the start, so it can never join two trees.
    if (boost::source(edge, graph) == boost::target(edge, graph)) continue;
    accepted.push_back(graph[edge].Index);
  }
  return accepted;
}

}  // namespace NTZR
