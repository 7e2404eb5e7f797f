#include "engine/graph/cypher/exec/aggregation/single_pass.h"

#include <utility>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"

namespace tarnel::engine::cypher {

std::optional<std::vector<SimpleAggregate>> simple_aggregates_of(
    std::span<const ReturnItem* const> items, std::span<const std::string> columns) {
  std::vector<SimpleAggregate> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* call = items[i]->expression.as<Expression::FunctionCall>();
    if (call == nullptr || call->distinct || call->args.empty()) return std::nullopt;
    std::optional<AggKind> kind = agg_kind_of(*call);
    if (!kind) return std::nullopt;
    const Expression* argument = *kind == AggKind::CountStar ? nullptr : &call->args.front();
    out.push_back(SimpleAggregate{columns[i], argument, *kind});
  }
  return out;
}

Result<std::vector<Value>, EngineError> compute_simple_aggregates(
    const CypherExecutor& executor, std::span<const SimpleAggregate> aggregates, RowGroup group) {
  std::vector<AggState> accs(aggregates.size());
  std::vector<Value> args(aggregates.size());
  for (std::size_t j = 0; j < group.size(); ++j) {
    if (auto stop = check_deadline_or_cancel(executor, j)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    for (std::size_t a = 0; a < aggregates.size(); ++a) {
      if (aggregates[a].argument == nullptr) continue;
      TARNEL_TRY(args[a], evaluate_expression(executor, *aggregates[a].argument, *group[j]));
    }
    for (std::size_t a = 0; a < aggregates.size(); ++a) {
      if (aggregates[a].kind == AggKind::CountStar) {
        ++accs[a].count;
      } else {
        aggregate_update(accs[a], std::move(args[a]), aggregates[a].kind);
      }
    }
  }
  std::vector<Value> values;
  values.reserve(aggregates.size());
  for (std::size_t a = 0; a < aggregates.size(); ++a) {
    TARNEL_TRY(Value v, aggregate_finish(accs[a], false, aggregates[a].kind));
    values.push_back(std::move(v));
  }
  return values;
}

}  // namespace tarnel::engine::cypher
