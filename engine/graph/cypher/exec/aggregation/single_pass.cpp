/*
 * Works out a clause's plain aggregates over one group of rows in a single walk.
 * simple_aggregates_of first decides whether the items qualify, and compute_simple_aggregates
 * takes the list it makes. For each row the second function fills one argument slot per aggregate,
 * either a pointer into the row or a value of its own, and then feeds the slots to the
 * accumulators. Values are finished only after the last row.
 */
#include "engine/graph/cypher/exec/aggregation/single_pass.h"

#include <utility>

#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"

namespace tarnel::engine::cypher {

std::optional<std::vector<SimpleAggregate>> simple_aggregates_of(
    std::span<const ReturnItem* const> items, std::span<const std::string> columns) {
  std::vector<SimpleAggregate> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* call = items[i]->expression.as<Expression::FunctionCall>();
    // One item that does not qualify rejects the whole list, so the caller gets all of the items
    // or none.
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
  // count(v) of a bare variable counts without the element's value being built (a node's value
  // holds all its properties).
  std::vector<const std::string*> counted_names(aggregates.size(), nullptr);
  // A bare variable that a row holds as a projected value (a column of the clause before) is read
  // in place, once per row for every aggregate of it: avg(n) and max(n) read n once.
  std::vector<const std::string*> column_names(aggregates.size(), nullptr);
  // Index of the first aggregate that reads the same variable, or the aggregate's own index. For
  // avg(n), max(n), min(m) it holds 0, 0, 2. Count is left out of the search, so in count(n),
  // avg(n) the avg is its own reader.
  std::vector<std::size_t> first_reader(aggregates.size());
  for (std::size_t a = 0; a < aggregates.size(); ++a) {
    first_reader[a] = a;
    if (aggregates[a].argument == nullptr) continue;
    const auto* v = aggregates[a].argument->as<Expression::Variable>();
    if (v == nullptr) continue;
    if (aggregates[a].kind == AggKind::Count) {
      counted_names[a] = &v->name;
      continue;
    }
    column_names[a] = &v->name;
    for (std::size_t b = 0; b < a; ++b) {
      if (column_names[b] != nullptr && *column_names[b] == v->name) {
        first_reader[a] = b;
        break;
      }
    }
  }
  std::vector<const Value*> columns(aggregates.size(), nullptr);
  for (std::size_t j = 0; j < group.size(); ++j) {
    if (auto stop = check_deadline_or_cancel(executor, j)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    const ResultRow& row = *group[j];
    for (std::size_t a = 0; a < aggregates.size(); ++a) {
      columns[a] = nullptr;
      if (aggregates[a].argument == nullptr) continue;
      if (const std::string* name = counted_names[a]) {
        // Count only asks whether its argument is Null, so true stands in for any element that
        // counts.
        args[a] = row_counts_variable(row, *name) ? Value::boolean(true) : Value::null();
        continue;
      }
      if (column_names[a] != nullptr) {
        columns[a] =
            first_reader[a] != a ? columns[first_reader[a]] : row.projected_value(*column_names[a]);
        // A null pointer means the row does not hold the name as a projected value, so the
        // argument is evaluated in the ordinary way below.
        if (columns[a] != nullptr) continue;
      }
      TARNEL_TRY(args[a], evaluate_expression(executor, *aggregates[a].argument, row));
    }
    for (std::size_t a = 0; a < aggregates.size(); ++a) {
      if (aggregates[a].kind == AggKind::CountStar) {
        ++accs[a].count;
      } else {
        aggregate_update(accs[a], columns[a] != nullptr ? *columns[a] : std::move(args[a]),
                         aggregates[a].kind);
      }
    }
  }
  std::vector<Value> values;
  values.reserve(aggregates.size());
  for (std::size_t a = 0; a < aggregates.size(); ++a) {
    // The false says no DISTINCT, which simple_aggregates_of has ruled out. An empty group arrives
    // here with its accumulators untouched.
    TARNEL_TRY(Value v, aggregate_finish(accs[a], false, aggregates[a].kind));
    values.push_back(std::move(v));
  }
  return values;
}

}  // namespace tarnel::engine::cypher
