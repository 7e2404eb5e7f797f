#pragma once
// Helpers shared by the community tests: weighted edges on the fixture graphs, and partitions
// compared as texts.

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/algorithms/community_graph.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms::community_test {

struct WeightedEdge {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::optional<Value> weight;  // under the property "w"; none: no property at all
  std::string type = "R";
};

inline match_test::Graph weighted_graph(std::uint32_t nodes,
                                        const std::vector<WeightedEdge>& edges) {
  match_test::Graph g = algorithm_test::graph_of(nodes, {});
  for (const WeightedEdge& e : edges) {
    node_test::Props props;
    if (e.weight) props.emplace_back("w", *e.weight);
    g.edges.push_back({e.source, e.target, e.type, props});
  }
  return g;
}

// Edges of weight 1 (no property).
inline match_test::Graph unit_graph(
    std::uint32_t nodes, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  std::vector<algorithm_test::TypedEdge> typed;
  for (const auto& [s, t] : edges) typed.push_back({s, t});
  return algorithm_test::graph_of(nodes, typed);
}

// "[a b c]"
inline std::string text(const std::vector<std::uint64_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i)
    out += fmt::format("{}{}", i ? " " : "", values[i]);
  return out + "]";
}

// "0:(1 2.5) (3 1)|1:..." per node.
inline std::string text(const CommunityAdjacency& adjacency) {
  std::string out;
  for (std::size_t i = 0; i < adjacency.size(); ++i) {
    out += fmt::format("{}{}:", i ? "|" : "", i);
    for (std::size_t j = 0; j < adjacency[i].size(); ++j) {
      out +=
          fmt::format("{}({} {})", j ? " " : "", adjacency[i][j].neighbour, adjacency[i][j].weight);
    }
  }
  return out;
}

// The community numbers of a list, in order.
inline std::string text(const std::vector<NodeCommunity>& entries) {
  std::vector<std::uint64_t> values;
  for (const NodeCommunity& e : entries) values.push_back(e.community);
  return text(values);
}

// Every level as "[...]" joined by " / ".
inline std::string levels_text(const CommunityResult& result) {
  std::string out;
  for (std::size_t i = 0; i < result.levels.size(); ++i) {
    out += (i ? " / " : "") + text(result.levels[i]);
  }
  return out;
}

// Two disjoint unit triangles: 0-1-2 and 3-4-5.
inline match_test::Graph two_triangles() {
  return unit_graph(6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}});
}

inline CallDeadline passed_deadline() {
  CallDeadline d;
  d.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  return d;
}

}  // namespace tarnel::engine::algorithms::community_test
