#pragma once
// What a node candidate scan needs from the query that runs it: the graph, the variables bound so
// far, the query parameters, and the two stop conditions (deadline and cancel flag).
//
// The context borrows the graph and the parameters; both must outlive every scan that uses it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/binder/query_params.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

struct ScanContext {
  const DirGraph* graph = nullptr;
  Deadline deadline;
  // Variables bound to nodes by earlier pattern parts, searched in order; the first match wins.
  std::vector<std::pair<std::string, std::uint32_t>> bound;
  const QueryParams* params = nullptr;  // none: no parameters
  std::optional<CancelFlag> cancel;
  // Allows a large scan to run in parallel chunks on the query pool (never on a disk graph).
  bool parallel = false;

  [[nodiscard]] std::optional<std::uint32_t> bound_node(std::string_view variable) const {
    for (const auto& [name, node] : bound) {
      if (name == variable) return node;
    }
    return std::nullopt;
  }
  [[nodiscard]] const Value* param(std::string_view name) const {
    if (params == nullptr) return nullptr;
    const auto it = params->find(name);
    return it == params->end() ? nullptr : &it->second;
  }
};

}  // namespace tarnel::engine::cypher
