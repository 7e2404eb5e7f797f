#pragma once
// A small social graph for the EXISTS and COUNT tests, on the memory or the mapped backend:
//
//   0 Person Ada  age 36        e0 0-KNOWS->1  e1 0-KNOWS->1  e2 0-KNOWS->3  e3 0-KNOWS->2
//   1 Person Bob  age 20        e4 0-KNOWS->5  e5 0-KNOWS->5  e6 1-KNOWS->3  e7 3-KNOWS->0
//   2 Person Cy   x 0           e8 0-LIVES_IN->4  e9 3-KNOWS->3 (a self-loop)
//   3 Person Dee  age 41  x 2
//   4 City   Rome
//   5 Person Eve  age 30
//
// Ada has six outgoing KNOWS relationships (two pairs of them parallel); Eve has none.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/memory_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher::subquery_test {

inline StableGraph social_slots() {
  using Props = std::vector<std::pair<std::string, Value>>;
  const std::vector<std::pair<std::string, Props>> nodes{
      {"Person", {{"name", Value::string("Ada")}, {"age", Value::int64(36)}}},
      {"Person", {{"name", Value::string("Bob")}, {"age", Value::int64(20)}}},
      {"Person", {{"name", Value::string("Cy")}, {"x", Value::int64(0)}}},
      {"Person",
       {{"name", Value::string("Dee")}, {"age", Value::int64(41)}, {"x", Value::int64(2)}}},
      {"City", {{"name", Value::string("Rome")}}},
      {"Person", {{"name", Value::string("Eve")}, {"age", Value::int64(30)}}},
  };
  StableGraph slots;
  for (const auto& [type, props] : nodes) {
    NodeRecord record;
    record.node_type = InternedKey::of(type);
    OwnProperties own;
    for (const auto& [name, value] : props) own.emplace(InternedKey::of(name), value);
    record.set_own_properties(std::move(own));
    slots.add_node(std::move(record));
  }
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, const char*>> edges{
      {0, 1, "KNOWS"}, {0, 1, "KNOWS"}, {0, 3, "KNOWS"}, {0, 2, "KNOWS"},    {0, 5, "KNOWS"},
      {0, 5, "KNOWS"}, {1, 3, "KNOWS"}, {3, 0, "KNOWS"}, {0, 4, "LIVES_IN"}, {3, 3, "KNOWS"}};
  for (const auto& [source, target, type] : edges) {
    (void)slots.add_edge(source, target, EdgeRecord{{}, InternedKey::of(type)});
  }
  return slots;
}

class SocialGraph {
 public:
  explicit SocialGraph(bool mapped = false) : graph_(new DirGraph(new_graph())) {
    if (mapped) {
      MappedGraph m;
      m.graph = social_slots();
      for (std::uint32_t i = 0; i < 6; ++i) m.node_index_list.push_back(i);
      graph_->backend = GraphBackend::mapped(std::move(m));
    } else {
      graph_->backend = GraphBackend::memory(memory_graph_from_stable_graph(social_slots()));
    }
    for (const char* name : {"Person", "City", "KNOWS", "LIVES_IN", "name", "age", "x"}) {
      EXPECT_TRUE(graph_->interner.intern(name).has_value());
    }
    graph_->type_index.live["Person"] = {std::make_shared<const std::vector<std::uint32_t>>(
        std::vector<std::uint32_t>{0, 1, 2, 3, 5})};
    graph_->type_index.live["City"] = {
        std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{4})};
    executor_ = new_cypher_executor(*graph_, params, Deadline::none());
  }

  // A row binding each (name, node).
  static ResultRow row(std::vector<std::pair<std::string, std::uint32_t>> nodes) {
    ResultRow r;
    for (auto& [name, node] : nodes) bindings_insert_node(r.node_bindings, std::move(name), node);
    return r;
  }

  CypherExecutor& executor() { return *executor_; }
  const CypherExecutor& executor() const { return *executor_; }

  QueryParams params;

 private:
  std::unique_ptr<DirGraph> graph_;
  std::unique_ptr<CypherExecutor> executor_;
};

}  // namespace tarnel::engine::cypher::subquery_test
