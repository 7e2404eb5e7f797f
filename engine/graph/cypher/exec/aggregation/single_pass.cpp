#include "engine/graph/cypher/exec/aggregation/single_pass.h"

#include <compare>
#include <utility>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/operators.h"

namespace tarnel::engine::cypher {

namespace {

struct Accumulator {
  std::uint64_t count = 0;
  double float_total = 0.0;
  ExactIntegerSum exact;
  bool all_integer = true;
  std::optional<Value> held;
};

void update(Accumulator& acc, SimpleAggregateKind kind, Value value) {
  switch (kind) {
    case SimpleAggregateKind::CountRows:
      ++acc.count;
      return;
    case SimpleAggregateKind::CountValues:
      if (!value.is_null()) ++acc.count;
      return;
    case SimpleAggregateKind::Min:
    case SimpleAggregateKind::Max:
      if (value.is_null()) return;
      acc.held = aggregate_extremum_update(std::move(acc.held), std::move(value),
                                           kind == SimpleAggregateKind::Min
                                               ? std::strong_ordering::less
                                               : std::strong_ordering::greater,
                                           value_total_cmp);
      return;
    case SimpleAggregateKind::Sum:
    case SimpleAggregateKind::Average:
      switch (value.kind()) {
        case ValueKind::Int64:
          ++acc.count;
          acc.float_total += static_cast<double>(value.as_int64());
          acc.exact.add(value.as_int64());
          return;
        case ValueKind::Float64:
          ++acc.count;
          acc.float_total += value.as_float64();
          acc.all_integer = false;
          return;
        case ValueKind::UniqueId:
          ++acc.count;
          acc.float_total += static_cast<double>(value.as_unique_id());
          acc.all_integer = false;
          return;
        default:
          return;
      }
  }
}

Result<Value, EngineError> finish(Accumulator& acc, SimpleAggregateKind kind) {
  switch (kind) {
    case SimpleAggregateKind::CountRows:
    case SimpleAggregateKind::CountValues:
      return Value::int64(static_cast<std::int64_t>(acc.count));
    case SimpleAggregateKind::Sum: {
      if (acc.count == 0) return Value::int64(0);
      if (!acc.all_integer) return Value::float64(acc.float_total);
      TARNEL_TRY(std::int64_t total, acc.exact.result());
      return Value::int64(total);
    }
    case SimpleAggregateKind::Average:
      if (acc.count == 0) return Value::null();
      return Value::float64(acc.float_total / static_cast<double>(acc.count));
    case SimpleAggregateKind::Min:
    case SimpleAggregateKind::Max:
      return acc.held ? std::move(*acc.held) : Value::null();
  }
  return Value::null();
}

std::optional<SimpleAggregateKind> kind_of(const Expression::FunctionCall& call) {
  const std::string& n = call.name;
  if (n == "count") {
    bool star = call.args.size() == 1 && call.args.front().is<Expression::Star>();
    return star ? SimpleAggregateKind::CountRows : SimpleAggregateKind::CountValues;
  }
  if (n == "sum") return SimpleAggregateKind::Sum;
  if (n == "avg" || n == "mean" || n == "average") return SimpleAggregateKind::Average;
  if (n == "min") return SimpleAggregateKind::Min;
  if (n == "max") return SimpleAggregateKind::Max;
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<SimpleAggregate>> simple_aggregates_of(
    std::span<const ReturnItem* const> items, std::span<const std::string> columns) {
  std::vector<SimpleAggregate> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* call = items[i]->expression.as<Expression::FunctionCall>();
    if (call == nullptr || call->distinct || call->args.empty()) return std::nullopt;
    std::optional<SimpleAggregateKind> kind = kind_of(*call);
    if (!kind) return std::nullopt;
    const Expression* argument =
        *kind == SimpleAggregateKind::CountRows ? nullptr : &call->args.front();
    out.push_back(SimpleAggregate{columns[i], argument, *kind});
  }
  return out;
}

Result<std::vector<Value>, EngineError> compute_simple_aggregates(
    const CypherExecutor& executor, std::span<const SimpleAggregate> aggregates, RowGroup group) {
  std::vector<Accumulator> accs(aggregates.size());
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
      update(accs[a], aggregates[a].kind, std::move(args[a]));
    }
  }
  std::vector<Value> values;
  values.reserve(aggregates.size());
  for (std::size_t a = 0; a < aggregates.size(); ++a) {
    TARNEL_TRY(Value v, finish(accs[a], aggregates[a].kind));
    values.push_back(std::move(v));
  }
  return values;
}

}  // namespace tarnel::engine::cypher
