#pragma once
// Reads of the executor and the row that every part of the evaluator shares.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

[[nodiscard]] inline const DirGraph& executor_graph(const CypherExecutor& executor) {
  return executor.graph();
}

// The parameter's value, or nullptr when the query has no such parameter.
[[nodiscard]] inline const Value* executor_param(const CypherExecutor& executor,
                                                 std::string_view name) {
  const auto it = executor.params().find(name);
  return it != executor.params().end() ? &it->second : nullptr;
}

[[nodiscard]] inline const InternedKeySet& executor_alias_keys(const CypherExecutor& executor) {
  return executor.alias_keys();
}

[[nodiscard]] inline const EdgeBinding* row_edge(const ResultRow& row, std::string_view name) {
  return bindings_get_edge(row.edge_bindings, name);
}

[[nodiscard]] inline const PathBinding* row_path(const ResultRow& row, std::string_view name) {
  return bindings_get_path(row.path_bindings, name);
}

}  // namespace tarnel::engine::cypher
