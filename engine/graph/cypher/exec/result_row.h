#pragma once
// `ResultRow`: the row that flows between the clauses of a query. It binds variables to nodes and
// carries the values projected so far; both lists keep their insertion order and are searched by
// name in that order, the first match winning.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

struct ResultRow {
  std::vector<std::pair<std::string, std::uint32_t>> node_bindings;
  std::vector<std::pair<std::string, Value>> projected;

  [[nodiscard]] const std::uint32_t* node_binding(std::string_view name) const {
    for (const auto& [n, node] : node_bindings) {
      if (n == name) return &node;
    }
    return nullptr;
  }
  [[nodiscard]] const Value* projected_value(std::string_view name) const {
    for (const auto& [n, value] : projected) {
      if (n == name) return &value;
    }
    return nullptr;
  }
};

}  // namespace tarnel::engine::cypher
