/*
 * Builds count, sum, avg, min and max step by step in an AggState instead of over a finished
 * group. aggregate_update folds in one value, aggregate_merge absorbs the state of later rows, and
 * aggregate_finish turns the state into the result. Under DISTINCT the state carries sets of what
 * was seen, and aggregate_finish computes from those sets, so duplicates across merged states are
 * counted once.
 */
#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"

#include <compare>
#include <optional>
#include <utility>

#include "engine/datatypes/value_compare.h"

namespace tarnel::engine::cypher {

namespace {

// The total order of two integers, or of two floats that differ as numbers, without the general
// comparison: both orders are the numbers' own there. Nothing for anything else (other kinds,
// kinds that differ, equal floats, NaN).
std::optional<std::strong_ordering> plain_number_order(const Value& a, const Value& b) {
  if (a.kind() == ValueKind::Int64 && b.kind() == ValueKind::Int64) {
    return a.as_int64() <=> b.as_int64();
  }
  if (a.kind() == ValueKind::Float64 && b.kind() == ValueKind::Float64) {
    const double x = a.as_float64();
    const double y = b.as_float64();
    // -0.0 and +0.0 pass neither test, and nor does a NaN, so these pairs fall through to the
    // caller's general comparison.
    if (x < y) return std::strong_ordering::less;
    if (x > y) return std::strong_ordering::greater;
  }
  return std::nullopt;
}

// In place: the held value moves only when the new one replaces it.
void update_extremum(std::optional<Value>& held, Value value, std::strong_ordering wanted) {
  if (!held) {
    held = std::move(value);
    return;
  }
  const std::optional<std::strong_ordering> plain = plain_number_order(value, *held);
  // An equal value does not match `wanted`, so the earlier one stays: with 3 held, another 3
  // changes nothing.
  if ((plain ? *plain : value_total_cmp(value, *held)) == wanted) held = std::move(value);
}

// The earlier value unless the later one is strictly better.
void merge_extremum(std::optional<Value>& held, std::optional<Value> other,
                    std::strong_ordering wanted) {
  if (!other) return;
  if (!held || value_total_cmp(*other, *held) == wanted) held = std::move(other);
}

}  // namespace

// Gives nothing for the other aggregate names, which have no running state here. `call.distinct`
// plays no part in the kind.
std::optional<AggKind> agg_kind_of(const Expression::FunctionCall& call) {
  const std::string& n = call.name;
  if (n == "count") {
    const bool star = call.args.size() == 1 && call.args.front().is<Expression::Star>();
    return star ? AggKind::CountStar : AggKind::Count;
  }
  if (n == "sum") return AggKind::Sum;
  if (n == "avg" || n == "mean" || n == "average") return AggKind::Avg;
  if (n == "min") return AggKind::Min;
  if (n == "max") return AggKind::Max;
  return std::nullopt;
}

void DistinctValues::insert(Value value) {
  // Tested first so that a duplicate costs no copy. A new value is stored twice: in `seen` for
  // lookup and in `values`, which keeps arrival order for the replay in aggregate_finish.
  if (seen.contains(value)) return;
  seen.insert(value);
  values.push_back(std::move(value));
}

// An engaged but empty set marks a DISTINCT state; without DISTINCT the three stay absent.
AggState AggState::fresh(bool distinct) {
  AggState state;
  if (distinct) {
    state.distinct_nodes.emplace();
    state.distinct_edges.emplace();
    state.distinct_values.emplace();
  }
  return state;
}

bool row_counts_variable(const ResultRow& row, std::string_view name) {
  // A projected value decides alone: if it is Null the row does not count, even when a binding has
  // the same name.
  if (const Value* value = row.projected_value(name)) return !value->is_null();
  return row.node_binding(name) != nullptr ||
         bindings_get_edge(row.edge_bindings, name) != nullptr ||
         bindings_get_path(row.path_bindings, name) != nullptr;
}

void aggregate_update(AggState& state, Value value, AggKind kind) {
  // Applies to CountStar as well, so a row is counted through this function only when it comes
  // with a non-null value.
  if (value.is_null()) return;
  switch (kind) {
    case AggKind::CountStar:
    case AggKind::Count:
      ++state.count;
      return;
    case AggKind::Sum:
    case AggKind::Avg:
      switch (value.kind()) {
        case ValueKind::Int64:
          // The double total takes integers too, because a later Float64 may turn the whole sum
          // into a float. Integers beyond 2^53 can round there, while int_sum stays exact.
          state.total += static_cast<double>(value.as_int64());
          state.int_sum.add(value.as_int64());
          break;
        case ValueKind::Float64:
          state.total += value.as_float64();
          state.all_int = false;
          break;
        case ValueKind::UniqueId:
          state.total += static_cast<double>(value.as_unique_id());
          state.all_int = false;
          break;
        default:
          // Leaves before the count below, so a non-number does not enlarge avg's divisor.
          return;
      }
      ++state.count;
      state.saw_numeric = true;
      return;
    case AggKind::Min:
      update_extremum(state.min, std::move(value), std::strong_ordering::less);
      return;
    case AggKind::Max:
      update_extremum(state.max, std::move(value), std::strong_ordering::greater);
      return;
  }
}

// `d` must hold the earlier rows and `s` the later ones, because ties in min and max and the order
// of distinct values favour `d`.
void aggregate_merge(AggState& d, AggState s) {
  d.count += s.count;
  d.total += s.total;
  d.int_sum.add(s.int_sum);
  // Only a side that saw a number has a say in the result type. Merging 1, 2 with 2.5 clears the
  // flag and the sum becomes Float64 5.5.
  if (s.saw_numeric && !s.all_int) d.all_int = false;
  d.saw_numeric = d.saw_numeric || s.saw_numeric;
  merge_extremum(d.min, std::move(s.min), std::strong_ordering::less);
  merge_extremum(d.max, std::move(s.max), std::strong_ordering::greater);
  if (s.distinct_nodes) {
    if (!d.distinct_nodes) d.distinct_nodes.emplace();
    d.distinct_nodes->insert(s.distinct_nodes->begin(), s.distinct_nodes->end());
  }
  if (s.distinct_edges) {
    if (!d.distinct_edges) d.distinct_edges.emplace();
    d.distinct_edges->insert(s.distinct_edges->begin(), s.distinct_edges->end());
  }
  if (s.distinct_values) {
    if (!d.distinct_values) d.distinct_values.emplace();
    // Goes through insert, so values `d` already has are dropped and new ones follow in their own
    // order.
    for (Value& v : s.distinct_values->values) d.distinct_values->insert(std::move(v));
  }
}

Result<Value, EngineError> aggregate_finish(const AggState& state, bool distinct, AggKind kind) {
  if (kind == AggKind::CountStar) return Value::int64(static_cast<std::int64_t>(state.count));
  if (distinct) {
    if (kind == AggKind::Count) {
      // The three sets cannot overlap by kind, so their sizes add up: two nodes and one value give
      // 3.
      std::uint64_t n = 0;
      if (state.distinct_nodes) n += state.distinct_nodes->size();
      if (state.distinct_edges) n += state.distinct_edges->size();
      if (state.distinct_values) n += state.distinct_values->values.size();
      return Value::int64(static_cast<std::int64_t>(n));
    }
    // Replays the distinct values through a plain state, so 2, 2, 3 sums to 5 and averages to 2.5.
    // The recursive call passes false and therefore goes no deeper.
    AggState fed;
    if (state.distinct_values) {
      for (const Value& v : state.distinct_values->values) aggregate_update(fed, v, kind);
    }
    return aggregate_finish(fed, false, kind);
  }
  switch (kind) {
    case AggKind::CountStar:
    case AggKind::Count:
      return Value::int64(static_cast<std::int64_t>(state.count));
    case AggKind::Sum: {
      // Without any number the sum is the integer 0, whereas avg, min and max give Null.
      if (!state.saw_numeric) return Value::int64(0);
      if (!state.all_int) return Value::float64(state.total);
      TARNEL_TRY(std::int64_t total, state.int_sum.result());
      return Value::int64(total);
    }
    case AggKind::Avg:
      if (state.count == 0) return Value::null();
      // Uses the double total even for integers, so avg has no integer range to overflow: 1 and 2
      // give 1.5.
      return Value::float64(state.total / static_cast<double>(state.count));
    case AggKind::Min:
      return state.min ? *state.min : Value::null();
    case AggKind::Max:
      return state.max ? *state.max : Value::null();
  }
  return Value::null();
}

}  // namespace tarnel::engine::cypher
