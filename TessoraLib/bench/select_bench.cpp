// Speed of the selection's walks and paths on the shared armadillo and bunny
// scans at about 100k and 1M triangles (testsupport/subdividedbenchmeshes.h):
//   EdgeCosts   the seam costs of the largest island (length weighted, loops
//               through the two path ends, creases, symmetry, "Protect")
//   Path        the cheapest path from vertex 0 to the vertex farthest from
//               it in 3D under those costs (the search alone)
//   BoostPath   Boost Graph's dijkstra_shortest_paths on the same graph and
//               costs, stopped when the target is examined (the graph is
//               built outside the timing)
//   BoostPathWithGraph  the same with Boost's graph built from the island
//               inside the timing (what Path does in full)
//   VertPath    the selection's whole vertex path: costs, then the search
//   LoopWalk    the edge loop through an edge, by geometry (on a triangle mesh
//               the quad rule stops at once), 9999 edges per direction at most
// Aims: Path within 1.5x of BoostPath; ten times the triangles in at most
// about twelve times the time.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/ngeomtools_paths.h"
#include "select/ctaskselectwalks.h"
#include "testsupport/subdividedbenchmeshes.h"
#include "value/cval.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::NGeomTools::kBlockedCost;

using BoostGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double>>;

constexpr std::uint32_t kSizes[] = {100000, 1000000};

// The selection's path costs.
constexpr double kLoopFactor = 0.5;
constexpr double kSharpFactor = 0.1;
constexpr double kSymFactor = 0.5;

// One mesh at one size: the island searched, the two ends, the costs, and the
// same graph for Boost.
struct SPathCase {
  const CSubMesh* island = nullptr;
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::vector<double> costs;
  std::unique_ptr<BoostGraph> graph;
  std::uint32_t triangles = 0;
};

void ComputeSelectionCosts(const CSubMesh& island, std::uint32_t source, std::uint32_t target,
                           std::vector<double>& costs) {
  NTZR::NGeomTools::ComputeEdgeCosts(island, costs, kLoopFactor, kSharpFactor, kSymFactor,
                                     "Protect", true, {source, target}, true, true, {}, 0.999);
}

SPathCase& PathCase(const std::string& fileName, std::uint32_t size) {
  static std::map<std::pair<std::string, std::uint32_t>, SPathCase> cases;
  SPathCase& c = cases[{fileName, size}];
  if (c.island != nullptr) return c;
  CMultiMeshUV& mesh = NTZRTest::SubdividedBenchDocument(fileName, size);
  const std::uint32_t islandID = NTZRTest::LargestIsland(mesh);
  const CSubMesh& island = static_cast<const CSubMesh&>(*mesh.GetIslandRef(islandID));
  c.triangles = mesh.GetTriGroupSize(islandID);
  double farthest = 0.0;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const double d = island.GetVert(v).GetXYZ().Distance(island.GetVert(c.source).GetXYZ());
    if (d > farthest) {
      farthest = d;
      c.target = v;
    }
  }
  ComputeSelectionCosts(island, c.source, c.target, c.costs);
  c.graph = std::make_unique<BoostGraph>(island.GetVertsNB());
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = island.GetEdge(e);
    if (edge.HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR) || c.costs[e] == kBlockedCost) {
      continue;
    }
    boost::add_edge(island.GetVertSubID(edge.GetVertID(0)), island.GetVertSubID(edge.GetVertID(1)),
                    c.costs[e], *c.graph);
  }
  c.island = &island;
  return c;
}

void SetCounters(benchmark::State& state, const SPathCase& c) {
  state.counters["triangles"] = c.triangles;
  state.counters["vertices"] = c.island->GetVertsNB();
}

void EdgeCosts(benchmark::State& state, const std::string& fileName, std::uint32_t size) {
  SPathCase& c = PathCase(fileName, size);
  std::vector<double> costs;
  for (auto _ : state) {
    ComputeSelectionCosts(*c.island, c.source, c.target, costs);
    benchmark::DoNotOptimize(costs.data());
  }
  SetCounters(state, c);
}

void Path(benchmark::State& state, const std::string& fileName, std::uint32_t size) {
  SPathCase& c = PathCase(fileName, size);
  std::vector<std::uint32_t> path;
  for (auto _ : state) {
    path.clear();
    NTZR::NGeomTools::ComputeShortestPath(*c.island, c.source, c.target, c.costs, path, true,
                                          false);
    benchmark::DoNotOptimize(path.data());
  }
  double cost = 0.0;
  for (const std::uint32_t e : path) cost += c.costs[e];
  state.counters["edges"] = static_cast<double>(path.size());
  state.counters["cost"] = cost;
  SetCounters(state, c);
}

// Ends Boost's search once the target comes out of its queue, as ours does.
struct STargetReached {};
class CStopAtTarget : public boost::default_dijkstra_visitor {
 public:
  explicit CStopAtTarget(std::uint32_t target) : m_target(target) {}
  void examine_vertex(std::uint32_t v, const BoostGraph&) const {
    if (v == m_target) throw STargetReached{};
  }

 private:
  std::uint32_t m_target;
};

void BoostPath(benchmark::State& state, const std::string& fileName, std::uint32_t size) {
  SPathCase& c = PathCase(fileName, size);
  const std::size_t n = boost::num_vertices(*c.graph);
  std::vector<double> distance(n);
  std::vector<std::uint32_t> predecessor(n);
  for (auto _ : state) {
    try {
      boost::dijkstra_shortest_paths(
          *c.graph, c.source,
          boost::distance_map(boost::make_iterator_property_map(
                                  distance.begin(), boost::get(boost::vertex_index, *c.graph)))
              .predecessor_map(boost::make_iterator_property_map(
                  predecessor.begin(), boost::get(boost::vertex_index, *c.graph)))
              .distance_inf(kBlockedCost)
              .visitor(CStopAtTarget(c.target)));
    } catch (const STargetReached&) {
    }
    benchmark::DoNotOptimize(distance.data());
  }
  state.counters["cost"] = distance[c.target];
  SetCounters(state, c);
}

// The same search with Boost's graph built from the island first, the work
// Path does in full.
void BoostPathWithGraph(benchmark::State& state, const std::string& fileName, std::uint32_t size) {
  SPathCase& c = PathCase(fileName, size);
  const std::uint32_t n = c.island->GetVertsNB();
  std::vector<double> distance(n);
  for (auto _ : state) {
    BoostGraph graph(n);
    for (std::uint32_t e = 0; e < c.island->GetEdgesNB(); ++e) {
      const NTZR::CEdgeUV& edge = c.island->GetEdge(e);
      if (edge.HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR) || c.costs[e] == kBlockedCost) {
        continue;
      }
      boost::add_edge(c.island->GetVertSubID(edge.GetVertID(0)),
                      c.island->GetVertSubID(edge.GetVertID(1)), c.costs[e], graph);
    }
    try {
      boost::dijkstra_shortest_paths(
          graph, c.source,
          boost::distance_map(boost::make_iterator_property_map(
                                  distance.begin(), boost::get(boost::vertex_index, graph)))
              .distance_inf(kBlockedCost)
              .visitor(CStopAtTarget(c.target)));
    } catch (const STargetReached&) {
    }
    benchmark::DoNotOptimize(distance.data());
  }
  state.counters["cost"] = distance[c.target];
  SetCounters(state, c);
}

void VertPath(benchmark::State& state, const std::string& fileName, std::uint32_t size) {
  SPathCase& c = PathCase(fileName, size);
  std::vector<std::uint32_t> path;
  for (auto _ : state) {
    path.clear();
    NTZR::NGeomTools::GetVertPath(*c.island, c.source, c.target, path, kLoopFactor, "Protect",
                                  kSharpFactor, kSymFactor, true, false, true);
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["vertices on path"] = static_cast<double>(path.size());
  SetCounters(state, c);
}

void LoopWalk(benchmark::State& state, const std::string& fileName, std::uint32_t size) {
  SPathCase& c = PathCase(fileName, size);
  NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("Loop.MaxNum", NTZR::NewVal(9999), true);
  params->Add("Loop.GeometryBased", NTZR::NewVal(true), true);
  params->Add("XYZSpace", NTZR::NewVal(true), true);
  const std::uint32_t start = c.island->GetVert(c.source).GetEdgeID(0);
  const CMultiMeshUV& mesh = c.island->GetMultiMesh();
  std::vector<std::uint32_t> loop;
  for (auto _ : state) {
    loop = NTZR::CTaskSelectWalks::GetEdgeLoop(mesh, *params, start);
    benchmark::DoNotOptimize(loop.data());
  }
  state.counters["loop edges"] = static_cast<double>(loop.size());
  SetCounters(state, c);
}

void RegisterAll() {
  using Function = void (*)(benchmark::State&, const std::string&, std::uint32_t);
  const std::pair<const char*, Function> functions[] = {
      {"EdgeCosts", EdgeCosts}, {"Path", Path},
      {"BoostPath", BoostPath}, {"BoostPathWithGraph", BoostPathWithGraph},
      {"VertPath", VertPath},   {"LoopWalk", LoopWalk}};
  for (const std::string& fileName : NTZRTest::SubdividedBenchMeshNames()) {
    const std::string mesh = fileName.substr(0, fileName.find('.'));
    for (const std::uint32_t size : kSizes) {
      const std::string label = mesh + "/" + (size >= 1000000 ? "1M" : "100k");
      for (const auto& [name, function] : functions) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + label).c_str(), function, fileName,
                                     size)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
