#pragma once
// `ResultRow`: the row that flows between the clauses of a query. It carries four binding lists,
// in this order: nodes, edges, paths (what the pattern matcher bound) and projected values (what
// RETURN and WITH wrote, and what result materialisation reads).
//
// Each list keeps its entries in insertion order and is searched linearly by exact name bytes,
// the first match winning; the lists stay small, so no hashing per row. Inserting a name that the
// list already holds replaces its payload in place and keeps the entry's position. One name may
// appear in several lists (a node variable and a projected value of the same name).
//
// The pattern matcher binds a pattern's fixed path under the reserved path name "__fixed_path".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine::cypher {

inline constexpr char kFixedPathName[] = "__fixed_path";

// An edge bound by the matcher: the node the hop expanded from, the node it reached (whatever the
// stored direction of the edge) and the edge's index.
struct EdgeBinding {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint32_t edge = 0;

  friend bool operator==(const EdgeBinding&, const EdgeBinding&) = default;
};

// One hop of a path: the connection type's key, the node the step reaches and the edge's index.
struct PathStep {
  std::uint64_t type_key = 0;
  std::uint32_t node = 0;
  std::uint32_t edge = 0;

  friend bool operator==(const PathStep&, const PathStep&) = default;
};

// A path bound by the matcher. A reachability search leaves `steps` empty and counts `hops`.
struct PathBinding {
  std::vector<PathStep> steps;
  std::uint64_t hops = 0;
  std::uint32_t start = 0;

  friend bool operator==(const PathBinding&, const PathBinding&) = default;
};

// A name-keyed binding list; see the model above.
template <class T>
using Bindings = std::vector<std::pair<std::string, T>>;

// An empty projected list with room for `n` entries.
[[nodiscard]] inline Bindings<Value> projected_with_capacity(std::size_t n) {
  Bindings<Value> list;
  list.reserve(n);
  return list;
}

namespace bindings_detail {

template <class T>
[[nodiscard]] const T* get(const Bindings<T>& list, std::string_view name) {
  for (const auto& [n, payload] : list) {
    if (n == name) return &payload;
  }
  return nullptr;
}

template <class T>
void insert(Bindings<T>& list, std::string name, T payload) {
  for (auto& [n, old] : list) {
    if (n == name) {
      old = std::move(payload);
      return;
    }
  }
  list.emplace_back(std::move(name), std::move(payload));
}

}  // namespace bindings_detail

// The payload of the first entry named `name`, or nullptr.
[[nodiscard]] inline const std::uint32_t* bindings_get_node(const Bindings<std::uint32_t>& list,
                                                            std::string_view name) {
  return bindings_detail::get(list, name);
}
[[nodiscard]] inline const EdgeBinding* bindings_get_edge(const Bindings<EdgeBinding>& list,
                                                          std::string_view name) {
  return bindings_detail::get(list, name);
}
[[nodiscard]] inline const PathBinding* bindings_get_path(const Bindings<PathBinding>& list,
                                                          std::string_view name) {
  return bindings_detail::get(list, name);
}
[[nodiscard]] inline const Value* bindings_get_value(const Bindings<Value>& list,
                                                     std::string_view name) {
  return bindings_detail::get(list, name);
}

// Binds `name`, replacing the payload of an entry that already has it (its position kept).
inline void bindings_insert_node(Bindings<std::uint32_t>& list, std::string name,
                                 std::uint32_t node) {
  bindings_detail::insert(list, std::move(name), node);
}
inline void bindings_insert_edge(Bindings<EdgeBinding>& list, std::string name,
                                 EdgeBinding binding) {
  bindings_detail::insert(list, std::move(name), binding);
}
inline void bindings_insert_path(Bindings<PathBinding>& list, std::string name,
                                 PathBinding binding) {
  bindings_detail::insert(list, std::move(name), std::move(binding));
}
inline void bindings_insert_value(Bindings<Value>& list, std::string name, Value value) {
  bindings_detail::insert(list, std::move(name), std::move(value));
}

struct ResultRow {
  Bindings<std::uint32_t> node_bindings;
  Bindings<EdgeBinding> edge_bindings;
  Bindings<PathBinding> path_bindings;
  Bindings<Value> projected;

  [[nodiscard]] const std::uint32_t* node_binding(std::string_view name) const {
    return bindings_get_node(node_bindings, name);
  }
  [[nodiscard]] const Value* projected_value(std::string_view name) const {
    return bindings_get_value(projected, name);
  }
};

// Copies into `target` the node, edge and path bindings of `source` whose names are in `names`
// (a name's first entry in each list), replacing bindings of those names in place. Projected
// values are never copied.
inline void copy_named_bindings(
    const std::unordered_set<std::string, StringHash, std::equal_to<>>& names,
    const ResultRow& source, ResultRow& target) {
  if (names.empty()) return;
  for (const auto& [name, node] : source.node_bindings) {
    if (names.contains(name) && bindings_get_node(source.node_bindings, name) == &node) {
      bindings_insert_node(target.node_bindings, name, node);
    }
  }
  for (const auto& [name, edge] : source.edge_bindings) {
    if (names.contains(name) && bindings_get_edge(source.edge_bindings, name) == &edge) {
      bindings_insert_edge(target.edge_bindings, name, edge);
    }
  }
  for (const auto& [name, path] : source.path_bindings) {
    if (names.contains(name) && bindings_get_path(source.path_bindings, name) == &path) {
      bindings_insert_path(target.path_bindings, name, path);
    }
  }
}

}  // namespace tarnel::engine::cypher
