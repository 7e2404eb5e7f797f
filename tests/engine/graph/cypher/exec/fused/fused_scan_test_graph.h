#pragma once
// Graphs of arbitrary typed nodes on each storage backend for the fused node-scan tests, and the
// fused plan of a MATCH [WHERE] RETURN query.
//
// Memory keeps each node's values in its own record; Mapped keeps them in mixed column stores
// (columnar records, ids and titles in their columns); Disk reads node slots from array files
// written by the fixture writer over the same column stores. A property whose value is Null is not
// stored.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"

namespace tarnel::engine::cypher::fused_test {

using scan_test::Backend;

struct TestNode {
  std::string type;
  Value id;
  Value title;
  std::vector<std::pair<std::string, Value>> props;
};

inline std::unique_ptr<DirGraph> make_node_graph(Backend backend, const fixtures::FixtureDir& dir,
                                                 const std::vector<TestNode>& nodes) {
  std::map<std::string, std::vector<std::uint32_t>> by_type;
  std::vector<std::uint32_t> row_of;
  std::set<std::string> names{"id", "title"};
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    auto& list = by_type[nodes[i].type];
    row_of.push_back(static_cast<std::uint32_t>(list.size()));
    list.push_back(i);
    names.insert(nodes[i].type);
    for (const auto& [name, _] : nodes[i].props) names.insert(name);
  }
  const auto stores = [&] {
    ColumnStoreTable table;
    for (const auto& [type, list] : by_type) {
      std::map<std::string, std::vector<Value>> columns;
      std::vector<Value> ids, titles;
      for (std::uint32_t r = 0; r < list.size(); ++r) {
        const TestNode& n = nodes[list[r]];
        ids.push_back(n.id);
        titles.push_back(n.title);
        for (const auto& [name, v] : n.props) {
          auto& column = columns[name];
          column.resize(list.size(), Value::null());
          column[r] = v;
        }
      }
      std::vector<node_test::Column> spec;
      for (auto& [name, rows] : columns) {
        rows.resize(list.size(), Value::null());
        spec.push_back({name, "mixed", rows});
      }
      ColumnStoreHandle store =
          node_test::typed_store(static_cast<std::uint32_t>(list.size()), spec);
      store->id_column = node_test::mixed_column(ids);
      store->title_column = node_test::mixed_column(titles);
      table[InternedKey::of(type).value()] = store;
    }
    return table;
  };

  std::unique_ptr<DirGraph> graph(new DirGraph(new_graph()));
  switch (backend) {
    case Backend::Memory: {
      StableGraph slots;
      for (const TestNode& n : nodes) {
        node_test::Props props;
        for (const auto& [name, v] : n.props) {
          if (!v.is_null()) props.emplace_back(name, v);
        }
        slots.add_node(node_test::own_record(n.type, props, n.id, n.title));
      }
      graph->backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
      break;
    }
    case Backend::Mapped: {
      MappedGraph mapped;
      for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        mapped.graph.add_node(node_test::columnar_record(nodes[i].type, row_of[i]));
        mapped.node_index_list.push_back(i);
      }
      mapped.column_stores = stores();
      graph->backend = GraphBackend::mapped(std::move(mapped));
      break;
    }
    case Backend::Disk: {
      std::vector<fixtures::SlotRecord> slots;
      for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        slots.push_back({InternedKey::of(nodes[i].type).value(), row_of[i], 1});
      }
      const fixtures::CsrArrays arrays = fixtures::build_csr(slots, {}, false);
      fixtures::write_csr_files(dir.path(), arrays);
      auto loaded = load_disk_csr(dir.path(), tarnel::engine::testing::counts_of(arrays),
                                  dir.path() / "cache");
      EXPECT_TRUE(loaded.has_value());
      auto disk = std::make_unique<DiskGraph>();
      if (loaded) disk->arrays = std::move(*loaded);
      disk->directory = dir.path();
      disk->node_count = nodes.size();
      disk->column_stores = stores();
      graph->backend = GraphBackend::disk(std::move(disk));
      break;
    }
  }
  for (const auto& [type, list] : by_type) {
    graph->type_index.live[type] = {std::make_shared<const std::vector<std::uint32_t>>(list)};
  }
  for (const std::string& name : names) EXPECT_TRUE(graph->interner.intern(name).has_value());
  return graph;
}

// The query with its leading MATCH, optional WHERE and RETURN replaced by one
// `FusedNodeScanAggregate` clause, as the optimiser's fusion would place it.
inline CypherQuery fused_plan(const std::string& text) {
  auto parsed = tokenize_and_parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  if (!parsed) return CypherQuery{};
  CypherQuery query = std::move(*parsed);
  auto& clauses = query.clauses;
  if (clauses.size() < 2 || !clauses[0].is<Clause::Match>()) {
    ADD_FAILURE() << "not a MATCH ... RETURN: " << text;
    return query;
  }
  Clause::FusedNodeScanAggregate fused;
  fused.match_clause = std::get<Clause::Match>(clauses[0].kind).clause;
  std::size_t next = 1;
  if (const auto* where = clauses[1].as<Clause::Where>()) {
    fused.where_predicate = where->clause.predicate;
    next = 2;
  }
  if (next >= clauses.size() || !clauses[next].is<Clause::Return>()) {
    ADD_FAILURE() << "no RETURN after the MATCH: " << text;
    return query;
  }
  fused.return_clause = std::get<Clause::Return>(clauses[next].kind).clause;
  clauses.erase(clauses.begin(), clauses.begin() + static_cast<std::ptrdiff_t>(next + 1));
  clauses.insert(clauses.begin(), Clause(std::move(fused)));
  return query;
}

}  // namespace tarnel::engine::cypher::fused_test
