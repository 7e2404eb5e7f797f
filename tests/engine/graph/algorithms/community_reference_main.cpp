// Prints the communities of a weighted graph read from standard input as one JSON document, so
// that tests/python/test_community_reference.py can compare them with networkx and igraph.
//
//   community_reference RESOLUTION [--weighted] < graph
//
// The input holds the node count, then one "source target weight" triple per edge (the weight is
// stored as the Float64 edge property "w"). The graph is opened on the memory, mapped and disk
// backends; each reports Louvain and Leiden levels and the label-propagation communities, once
// over the whole graph (the storage path on mapped and disk) and once with every node as scope
// (the general path). With --weighted the edges are weighed by "w".

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "engine/graph/algorithms/label_propagation.h"
#include "engine/graph/algorithms/leiden.h"
#include "engine/graph/algorithms/louvain.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace {

std::string json_list(const std::vector<NodeCommunity>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += fmt::format("{}{}", i ? "," : "", entries[i].community);
  }
  return out + "]";
}

std::string json_levels(const CommunityOutcome& result) {
  if (!result) std::abort();
  std::string out = "[";
  for (std::size_t i = 0; i < result->levels.size(); ++i) {
    out += (i ? "," : "") + json_list(result->levels[i]);
  }
  return out + "]";
}

std::string report(const DirGraph& graph, double resolution, bool weighted,
                   std::optional<NodeSet> scope) {
  CommunityParams params;
  params.resolution = resolution;
  if (weighted) params.weight_property = "w";
  params.scope = scope;
  LabelPropagationParams propagation;
  propagation.scope = scope;
  const auto labels = community_label_propagation(graph, propagation);
  if (!labels) std::abort();
  return fmt::format("{{\"louvain\":{},\"leiden\":{},\"label_propagation\":{}}}",
                     json_levels(community_louvain(graph, params)),
                     json_levels(community_leiden(graph, params)), json_list(labels->final));
}

int run(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: community_reference RESOLUTION [--weighted] < graph\n");
    return 2;
  }
  const double resolution = std::strtod(argv[1], nullptr);
  const bool weighted = argc > 2 && std::string(argv[2]) == "--weighted";
  std::uint32_t nodes = 0;
  if (!(std::cin >> nodes)) return 2;
  match_test::Graph g = algorithm_test::graph_of(nodes, {});
  std::uint32_t s = 0;
  std::uint32_t t = 0;
  double w = 0.0;
  while (std::cin >> s >> t >> w) {
    if (s >= nodes || t >= nodes) return 2;
    g.edges.push_back({s, t, "R", {{"w", Value::float64(w)}}});
  }
  NodeSet every;
  for (std::uint32_t i = 0; i < nodes; ++i) every.insert(i);
  std::string out = "{";
  bool first = true;
  for (const match_test::Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    const std::string name = match_test::backend_name(backend);
    out += fmt::format("{}\"{}\":{},\"{}_scoped\":{}", first ? "" : ",", name,
                       report(*graph, resolution, weighted, std::nullopt), name,
                       report(*graph, resolution, weighted, every));
    first = false;
  }
  fmt::print("{}}}\n", out);
  return 0;
}

}  // namespace
}  // namespace tarnel::engine::algorithms

int main(int argc, char** argv) { return tarnel::engine::algorithms::run(argc, argv); }
