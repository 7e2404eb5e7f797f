#pragma once
// Small graphs for the algorithm tests, opened on the memory, mapped and disk backends.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/graph/algorithms/edge_lists.h"
#include "engine/graph/algorithms/node_scores.h"
#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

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

// A deadline one second in the past, and a set cancel flag without a deadline.
inline CallDeadline past_deadline() {
  CallDeadline d;
  d.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  return d;
}

inline CallDeadline cancelled_call() {
  CallDeadline d;
  d.cancel.emplace();
  d.cancel->cancel();
  return d;
}

// Node index → score, or → value.
inline std::map<std::uint32_t, double> by_node(std::span<const NodeScore> scores) {
  std::map<std::uint32_t, double> out;
  for (const NodeScore& s : scores) out[s.node] = s.score;
  return out;
}

inline std::map<std::uint32_t, std::uint64_t> by_node(std::span<const NodeCount> counts) {
  std::map<std::uint32_t, std::uint64_t> out;
  for (const NodeCount& c : counts) out[c.node] = c.value;
  return out;
}

// Edge lists as plain vectors, to compare two builds of them whole.
struct Lists {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> entries;
  std::vector<std::uint32_t> out_degree;
  friend bool operator==(const Lists&, const Lists&) = default;
};

inline Lists plain(const EdgeLists& lists) {
  return {{lists.offsets.begin(), lists.offsets.end()},
          {lists.entries.begin(), lists.entries.end()},
          {lists.out_degree.begin(), lists.out_degree.end()}};
}

// The in-lists (with out-degrees) of an edge walk over the scope's local index map, or none when
// the walk stopped.
inline std::optional<Lists> walked(const DirGraph& graph, std::span<const std::uint32_t> local,
                                   std::size_t nodes, const ConnectionTypeKeys* keys) {
  EdgeListsRequest request;
  request.local = local;
  request.nodes = nodes;
  request.keys = keys;
  request.sides = EdgeListSides::Incoming;
  request.out_degrees = true;
  const std::optional<EdgeLists> built = build_edge_lists(graph, request, CallDeadline{});
  if (!built) return std::nullopt;
  return plain(*built);
}

}  // namespace tarnel::engine::algorithms::algorithm_test
