/*
 * Decides from the expanded size of two values whether a walk over them must first read the
 * deadline and the cancel flag.
 */
#include "engine/graph/cypher/exec/expression/walk_stop.h"

#include <utility>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/values/list_footprint.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::uint64_t kWalkStopValues = 4096;

// Only lists and maps are expanded; any other kind counts as 1, so two scalars sum to 2 and return
// at once. A sum of exactly 4,096 still skips the check, and 4,097 reads it.
std::uint64_t walked_values(const Value& v) {
  const ValueKind kind = v.kind();
  return kind == ValueKind::List || kind == ValueKind::Map ? list_item_footprint(v) : 1;
}

}  // namespace

Status<EngineError> check_stop_before_walk(const CypherExecutor& executor, const Value& a,
                                           const Value& b) {
  if (walked_values(a) + walked_values(b) <= kWalkStopValues) return {};
  if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
    return std::unexpected(EngineError::execution(std::move(*stop)));
  }
  return {};
}

}  // namespace tarnel::engine::cypher
