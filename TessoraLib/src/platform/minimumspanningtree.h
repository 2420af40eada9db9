#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace NTZR {

// The minimum spanning forest of an undirected graph with integer edge
// weights, by Kruskal's algorithm (J. B. Kruskal, "On the shortest spanning
// subtree of a graph and the traveling salesman problem", Proc. AMS 7, 1956)
// through the Boost Graph Library.
//
// edges: pairs of vertex indices; weights: one per edge. The vertex set is
// every index below 1 + the largest one named. Returns the indices into edges
// of the accepted edges, in the order Kruskal accepts them (increasing weight;
// ties as the library orders them). Self loops and parallel edges are allowed
// and a self loop is never accepted. Throws std::invalid_argument when
// weights has not one entry per edge.
//
// Runs on the calling thread; no shared state.
std::vector<std::uint32_t> ComputeMinimumSpanningForest(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges,
    const std::vector<std::int32_t>& weights);

}  // namespace NTZR
