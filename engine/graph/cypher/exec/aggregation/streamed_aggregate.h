#pragma once
// Streaming grouped aggregation of a RETURN or WITH whose aggregate items are bare count, sum,
// avg, min or max calls and whose other items (the grouping keys) are variables or properties of
// variables. Each input row updates the state of its group (aggregate_state.h) and is dropped; a
// group keeps one row with the bindings the non-aggregate items need, so memory follows the
// number of groups, not of rows.
//
// A key n.p over a row that binds n as a node is held as the node while the rows stream; once the
// input ends the property is read once per node and groups whose values turn out equal merge, in
// group order (the earlier group absorbs the later). Keys compare with `value_eq` (1 and 1.0 are
// two groups, NaNs one, Null a group of its own); rows come out in first-appearance order of
// their keys. Without keys, no input still gives one row of empty aggregates. A
// `group_limit_hint` stops new groups from opening once that many exist, but only when no key is
// a node property (which may merge later). RETURN DISTINCT drops repeated output rows; the
// clause's HAVING is left to the caller. Over a source that offers its columns, one key that is
// an Int64 column without Null, with aggregates of value columns, is grouped by reading the
// columns (no row is made), with the same groups, order and states.
//
// Errors of the input, of evaluating a key or an argument, of the deadline or cancel checks
// (every 4,096 rows or groups) and of finishing a sum end the operation; a node's key value that
// fails to evaluate is Null.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"
#include "engine/graph/cypher/exec/row_stream.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

struct StreamAggSpec {
  std::optional<std::string> node_var;  // counted by node identity under DISTINCT
  std::optional<std::string> edge_var;  // counted by edge identity under DISTINCT
  std::optional<Expression> argument;   // none for count(*)
  bool distinct = false;
  AggKind kind = AggKind::CountStar;
};

// The reader `lookup(name)` gives for the bare variable each aggregate reads (count(*)'s slot
// left empty), when every aggregate is count(*) or one without DISTINCT of a bare variable that
// `lookup` gives a reader for; none otherwise.
template <class Reader, class Lookup>
[[nodiscard]] std::optional<std::vector<Reader>> plain_argument_readers(
    std::span<const StreamAggSpec> specs, Lookup&& lookup) {
  std::vector<Reader> readers(specs.size());
  for (std::size_t a = 0; a < specs.size(); ++a) {
    const StreamAggSpec& spec = specs[a];
    if (spec.kind == AggKind::CountStar) continue;
    if (spec.distinct || !spec.argument) return std::nullopt;
    const auto* variable = spec.argument->as<Expression::Variable>();
    if (variable == nullptr) return std::nullopt;
    std::optional<Reader> reader = lookup(variable->name);
    if (!reader) return std::nullopt;
    readers[a] = std::move(*reader);
  }
  return readers;
}

// The spec of a bare aggregate call (folded argument; a bare variable argument names both
// identity variables). None when the call is not count, sum, avg, mean, average, min or max of
// one argument.
[[nodiscard]] std::optional<StreamAggSpec> stream_agg_spec_of(const CypherExecutor& executor,
                                                              const Expression& item);

// Requires: one spec per aggregate item; key and aggregate items index `clause.items`.
[[nodiscard]] Result<RowStream, EngineError> execute_streaming_aggregation(
    const CypherExecutor& executor, RowStream input, const ReturnClause& clause,
    std::span<const std::size_t> key_items, std::span<const std::size_t> aggregate_items,
    std::span<const StreamAggSpec> specs);

}  // namespace tarnel::engine::cypher
