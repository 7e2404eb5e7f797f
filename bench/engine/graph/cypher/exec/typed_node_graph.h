#pragma once
// A graph of one node type "T" for the node-scan benchmarks: `nodes` nodes, each with an Int64 "x"
// given by the caller and a String "g" of sixteen groups ("g0" to "g15"), kept in each node's own
// record (memory backend) or in a column store (mapped backend), with a type index over all of
// them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/mapped_graph.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine::bench {

inline std::unique_ptr<DirGraph> typed_node_graph(
    std::uint64_t nodes, bool mapped, const std::function<std::int64_t(std::uint64_t)>& x_of) {
  const InternedKey type = InternedKey::of("T");
  const InternedKey x = InternedKey::of("x");
  const InternedKey g = InternedKey::of("g");
  std::unique_ptr<DirGraph> graph(new DirGraph(new_graph()));
  if (!mapped) {
    StableGraph slots;
    for (std::uint64_t i = 0; i < nodes; ++i) {
      NodeRecord r;
      r.set_id(Value::int64(static_cast<std::int64_t>(i)));
      r.node_type = type;
      OwnProperties own;
      own.emplace(x, Value::int64(x_of(i)));
      own.emplace(g, Value::string("g" + std::to_string(i % 16)));
      r.set_own_properties(std::move(own));
      slots.add_node(std::move(r));
    }
    graph->backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  } else {
    auto store = std::make_shared<ColumnStore>();
    store->schema = std::make_shared<TypeSchema>();
    store->row_count = static_cast<std::uint32_t>(nodes);
    (void)column_store_add_column(*store, x, "int64");
    (void)column_store_add_column(*store, g, "string");
    MappedGraph m;
    for (std::uint64_t i = 0; i < nodes; ++i) {
      const auto row = static_cast<std::uint32_t>(i);
      (void)column_store_set_property(*store, row, x, Value::int64(x_of(i)), "int64");
      (void)column_store_set_property(*store, row, g, Value::string("g" + std::to_string(i % 16)),
                                      "string");
      NodeRecord r;
      r.node_type = type;
      r.set_row(row);
      m.graph.add_node(std::move(r));
      m.node_index_list.push_back(row);
    }
    m.column_stores[type.value()] = store;
    graph->backend = GraphBackend::mapped(std::move(m));
  }
  std::vector<std::uint32_t> all(nodes);
  for (std::uint64_t i = 0; i < nodes; ++i) all[i] = static_cast<std::uint32_t>(i);
  graph->type_index.live["T"] = {std::make_shared<const std::vector<std::uint32_t>>(all)};
  for (const char* name : {"T", "x", "g"}) (void)graph->interner.intern(name);
  return graph;
}

}  // namespace tarnel::engine::bench
