#pragma once
// The single-pass shortcut of grouped aggregation: when every aggregate item of a clause is a
// bare count, sum, avg (mean, average), min or max call without DISTINCT, one pass over a group's
// rows evaluates each argument once per row and feeds all the accumulators (aggregate_state.h),
// instead of one walk of the group per item. The results equal those of the aggregate functions,
// except that float totals start at 0.0 rather than -0.0 (visible only when every value taking part
// is -0.0).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_functions.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

struct SimpleAggregate {
  std::string column;
  const Expression* argument = nullptr;  // none for CountStar; borrowed from the clause
  AggKind kind = AggKind::CountStar;
};

// The simple aggregates of the given items (with their column names), or none when any of them
// is not a simple aggregate call.
[[nodiscard]] std::optional<std::vector<SimpleAggregate>> simple_aggregates_of(
    std::span<const ReturnItem* const> items, std::span<const std::string> columns);

// One value per aggregate, in order, over the group.
[[nodiscard]] Result<std::vector<Value>, EngineError> compute_simple_aggregates(
    const CypherExecutor& executor, std::span<const SimpleAggregate> aggregates, RowGroup group);

}  // namespace tarnel::engine::cypher
