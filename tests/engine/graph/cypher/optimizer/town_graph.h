#pragma once
// A small town for the push-down tests: five people (ids 0-4, ages 41, 35, 29, 52, 35) who know
// each other in a chain 0→1→2→3→4 and 0→2 (since 1990, 2000, 2010, 2020 and 2015), each living in
// one of two cities (ids 5, 6).

#include <memory>
#include <utility>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher::testing {

inline std::shared_ptr<DirGraph> town_graph() {
  fixtures::ContainerDescription g;
  const std::vector<std::pair<const char*, int>> people = {
      {"Ann", 41}, {"Bob", 35}, {"Cy", 29}, {"Di", 52}, {"Ed", 35}};
  for (std::size_t i = 0; i < people.size(); ++i) {
    add_node(g, "Person", static_cast<std::int64_t>(i),
             {{"name", Value::string(people[i].first)}, {"age", Value::int64(people[i].second)}});
  }
  add_node(g, "City", 5, {{"name", Value::string("Oslo")}});
  add_node(g, "City", 6, {{"name", Value::string("Rome")}});
  for (std::uint32_t i = 0; i + 1 < 5; ++i) {
    add_edge(g, i, i + 1, "KNOWS", {{"since", Value::int64(1990 + 10 * i)}});
  }
  add_edge(g, 0, 2, "KNOWS", {{"since", Value::int64(2015)}});
  for (std::uint32_t i = 0; i < 5; ++i) add_edge(g, i, 5 + i % 2, "LIVES_IN");
  return open_container(g);
}

inline const DirGraph& town() {
  static const auto graph = town_graph();
  return *graph;
}

}  // namespace tarnel::engine::cypher::testing
