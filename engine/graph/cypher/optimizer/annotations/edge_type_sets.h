#pragma once
// The type set of a relationship as the path annotations read it: its alternative types when it
// lists them (a present but empty list means untyped), else its single type; none when untyped.

#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/pattern.h"

namespace tarnel::engine::cypher {

[[nodiscard]] inline std::optional<std::vector<std::string>> edge_type_set(
    const EdgePattern& edge) {
  if (edge.connection_types) {
    if (edge.connection_types->empty()) return std::nullopt;
    return *edge.connection_types;
  }
  if (edge.connection_type) return std::vector<std::string>{*edge.connection_type};
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
