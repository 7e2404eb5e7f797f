#pragma once
// Small graphs for the algorithm tests, opened on the memory, mapped and disk backends.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/engine/graph/cypher/pattern_matching/match_test_graph.h"

namespace tarnel::engine::algorithms::algorithm_test {

using match_test::Backend;

struct TypedEdge {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::string type = "R";
};

// Node i is named "n<i>" and has the type types[i] (all "N" when `types` is empty).
inline match_test::Graph graph_of(std::uint32_t nodes, const std::vector<TypedEdge>& edges,
                                  const std::vector<std::string>& types = {}) {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < nodes; ++i) {
    g.nodes.push_back({types.empty() ? "N" : types[i], fmt::format("n{}", i), 0});
  }
  for (const TypedEdge& e : edges) g.edges.push_back({e.source, e.target, e.type, {}});
  return g;
}

// Opens `g` on every backend and runs `check` with the graph.
template <class Check>
void on_every_backend(const match_test::Graph& g, Check&& check) {
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    check(*graph);
  }
}

}  // namespace tarnel::engine::algorithms::algorithm_test
