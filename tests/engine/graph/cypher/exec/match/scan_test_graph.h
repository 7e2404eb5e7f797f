/*
 * Builds the same five nodes on whichever backend a test asks for, so that results can be compared
 * across storage layouts. The logical list is the single source: it is grouped into rows per type,
 * and those rows place the values in the column stores and number the columnar records and disk
 * slots. The type index and the interned names are then filled in the same way for all three
 * backends.
 */
#pragma once
// One small logical graph on each storage backend, for the candidate-scan tests:
//
//   0 Person id 7  name "Ada"   age 36
//   1 City   id 7  name "Paris"
//   2 Person id 8  name "Bob"   age 20
//   3 Person id 9  name "Alan"  age 41
//   4 City   id 3  name "Rome"
//
// Memory keeps each node's values in its own record; Mapped keeps them in typed column stores
// (columnar records); Disk reads node slots from array files written by the fixture writer and the
// same column stores.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/load_disk_csr.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_arrays.h"

namespace tarnel::engine::scan_test {

enum class Backend { Memory, Mapped, Disk };

inline const char* backend_name(Backend b) {
  switch (b) {
    case Backend::Memory:
      return "memory";
    case Backend::Mapped:
      return "mapped";
    case Backend::Disk:
      return "disk";
  }
  // Reached only by a value outside the enumerators, and gives the function a result on every
  // path.
  return "?";
}

struct LogicalNode {
  std::string type;
  Value id;
  std::string name;
  // Empty means the node has no age. The memory record then leaves the property out.
  std::optional<std::int64_t> age;
};

inline std::vector<LogicalNode> logical_nodes() {
  // Id 7 belongs to both a Person and a City, so an id identifies a node only together with its
  // type. The last City has a smaller id than the nodes before it, so ids do not follow node
  // order.
  return {{"Person", Value::int64(7), "Ada", 36},
          {"City", Value::int64(7), "Paris", std::nullopt},
          {"Person", Value::int64(8), "Bob", 20},
          {"Person", Value::int64(9), "Alan", 41},
          {"City", Value::int64(3), "Rome", std::nullopt}};
}

// Rows of each type in node order, and each node's row.
struct Rows {
  // The two members are inverses: nodes_by_type[type][row] is the node, and row_of[node] is its
  // row within its own type.
  std::map<std::string, std::vector<std::uint32_t>> nodes_by_type;
  std::vector<std::uint32_t> row_of;
};

inline Rows rows_of(const std::vector<LogicalNode>& nodes) {
  Rows r;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    auto& list = r.nodes_by_type[nodes[i].type];
    // The size is read before the append, so it is the row this node is about to take. The five
    // nodes get rows 0, 0, 1, 2, 1, with Person holding nodes 0, 2, 3 and City nodes 1, 4.
    r.row_of.push_back(static_cast<std::uint32_t>(list.size()));
    list.push_back(i);
  }
  return r;
}

inline ColumnStoreTable column_stores(const std::vector<LogicalNode>& nodes) {
  const Rows rows = rows_of(nodes);
  ColumnStoreTable table;
  for (const auto& [type, list] : rows.nodes_by_type) {
    std::vector<Value> names, ages, ids;
    for (const std::uint32_t n : list) {
      names.push_back(Value::string(nodes[n].name));
      // A null holds the place of a missing age, because position in each of these lists has to
      // equal the node's row.
      ages.push_back(nodes[n].age ? Value::int64(*nodes[n].age) : Value::null());
      ids.push_back(nodes[n].id);
    }
    std::vector<node_test::Column> columns{{"name", "string", names}};
    // City gets no age column at all, rather than one filled with nulls.
    if (type == "Person") columns.push_back({"age", "int64", ages});
    ColumnStoreHandle store =
        node_test::typed_store(static_cast<std::uint32_t>(list.size()), columns);
    // Ids are kept in their own column, apart from the named properties.
    store->id_column = node_test::mixed_column(ids);
    table[InternedKey::of(type).value()] = store;
  }
  return table;
}

// The graph with `backend`'s storage; `dir` holds the disk arrays.
inline std::unique_ptr<DirGraph> make_graph(Backend backend, const fixtures::FixtureDir& dir) {
  const std::vector<LogicalNode> nodes = logical_nodes();
  const Rows rows = rows_of(nodes);
  std::unique_ptr<DirGraph> graph(new DirGraph(new_graph()));
  switch (backend) {
    case Backend::Memory: {
      StableGraph slots;
      for (const LogicalNode& n : nodes) {
        node_test::Props props{{"name", Value::string(n.name)}};
        if (n.age) props.emplace_back("age", Value::int64(*n.age));
        slots.add_node(node_test::own_record(n.type, props, n.id));
      }
      graph->backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
      break;
    }
    case Backend::Mapped: {
      MappedGraph mapped;
      for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        // The record holds only its type and row. Its values are found through the column stores,
        // so both must be built from the same row numbering.
        mapped.graph.add_node(node_test::columnar_record(nodes[i].type, rows.row_of[i]));
        mapped.node_index_list.push_back(i);
      }
      mapped.column_stores = column_stores(nodes);
      graph->backend = GraphBackend::mapped(std::move(mapped));
      break;
    }
    case Backend::Disk: {
      std::vector<fixtures::SlotRecord> slots;
      for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        slots.push_back({InternedKey::of(nodes[i].type).value(), rows.row_of[i], 1});
      }
      // The graph has nodes only, so the edge list is empty.
      const fixtures::CsrArrays arrays = fixtures::build_csr(slots, {}, false);
      fixtures::write_csr_files(dir.path(), arrays);
      auto loaded = load_disk_csr(dir.path(), tarnel::engine::testing::counts_of(arrays),
                                  dir.path() / "cache");
      // A fatal assertion is not possible in a function that returns a value. If loading fails,
      // the test is marked as failed and the graph is still returned, with default arrays.
      EXPECT_TRUE(loaded.has_value());
      auto disk = std::make_unique<DiskGraph>();
      if (loaded) disk->arrays = std::move(*loaded);
      disk->directory = dir.path();
      disk->node_count = nodes.size();
      disk->column_stores = column_stores(nodes);
      graph->backend = GraphBackend::disk(std::move(disk));
      break;
    }
  }
  // No backend constructor is given the types, so the index is filled here, with each type's nodes
  // in ascending order.
  for (const auto& [type, list] : rows.nodes_by_type) {
    graph->type_index.live[type] = {std::make_shared<const std::vector<std::uint32_t>>(list)};
  }
  // The keys above are computed without this graph's interner, so the names have to be registered
  // with it separately. "title" is included although no node stores a property under that name.
  for (const char* name : {"Person", "City", "name", "age", "id", "title"}) {
    EXPECT_TRUE(graph->interner.intern(name).has_value());
  }
  return graph;
}

}  // namespace tarnel::engine::scan_test
