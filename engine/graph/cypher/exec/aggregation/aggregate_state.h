#pragma once
// The running state of one count, sum, avg, min or max call within one group, for the operators
// that see a group's rows one at a time (the single pass over a materialised group, streaming
// aggregation) and that may later have to merge two groups found to share a key.
//
// The results equal those of the aggregate functions (aggregate_functions.h): Null is skipped
// everywhere; sum and avg take numbers only (Booleans, texts and the rest are ignored), integer
// sums are exact through a 128-bit total with sticky overflow and fail only when finished outside
// the 64-bit range; min and max use the total value order and keep the earliest of equal values,
// also when two groups merge (the destination is the earlier group). Float totals start at 0.0.
//
// A DISTINCT state collects instead of accumulating: node indexes, edge indexes and other values
// (each once under `value_eq`, in first-seen order); finishing feeds the collected values into a
// fresh state. count(DISTINCT) counts all three collections.
//
// Not thread-safe: a state belongs to one group of one operator.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_functions.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

enum class AggKind : std::uint8_t { CountStar, Count, Sum, Avg, Min, Max };

// Whether count(name) of a bare variable counts `row`, as evaluating the variable would decide:
// a projected value of the name first, counted when not null; else a node, relationship or path
// binding, which is never null. No element's value is built.
[[nodiscard]] bool row_counts_variable(const ResultRow& row, std::string_view name);

// The kind of an aggregate call named count (of `*`: CountStar), sum, avg, mean, average, min or
// max; none for any other name.
[[nodiscard]] std::optional<AggKind> agg_kind_of(const Expression::FunctionCall& call);

struct DistinctValues {
  std::vector<Value> values;  // first-seen order
  std::unordered_set<Value, ValueHash, ValueEq> seen;

  // Appends `value` unless an equal value is held.
  void insert(Value value);
};

struct AggState {
  ExactIntegerSum int_sum;
  std::optional<Value> min;
  std::optional<Value> max;
  std::optional<std::unordered_set<std::uint32_t>> distinct_nodes;
  std::optional<std::unordered_set<std::uint32_t>> distinct_edges;
  std::optional<DistinctValues> distinct_values;
  std::uint64_t count = 0;
  double total = 0.0;
  bool all_int = true;
  bool saw_numeric = false;

  // A fresh state; with `distinct` its three collections are present and empty.
  [[nodiscard]] static AggState fresh(bool distinct);
};

// Feeds one value. Never fails. CountStar is counted by the caller (one per row).
void aggregate_update(AggState& state, Value value, AggKind kind);

// `destination` (the earlier group's state) absorbs `source`.
void aggregate_merge(AggState& destination, AggState source);

// The aggregate's value; fails only for an integer sum outside the 64-bit range.
[[nodiscard]] Result<Value, EngineError> aggregate_finish(const AggState& state, bool distinct,
                                                          AggKind kind);

}  // namespace tarnel::engine::cypher
