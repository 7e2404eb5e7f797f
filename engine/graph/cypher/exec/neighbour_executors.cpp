/*
 * Connects the query run to the individual clause executors: plain clauses are forwarded one to
 * one, while fused clauses are dispatched on the alternative the clause holds. Streaming
 * aggregation is the part with logic of its own: it first works out a spec for each aggregate
 * item, and only then consumes the input, groups it, filters the groups and applies the top-k.
 * Functions that return an optional result use an empty optional to decline the work, which is
 * different from an engaged optional holding an error. Row sets are passed by value and moved
 * onwards, so a caller that moves its rows in gives them up even when the executor fails.
 */
#include "engine/graph/cypher/exec/neighbour_executors.h"

#include <fmt/format.h>

#include <utility>

#include "engine/graph/cypher/exec/aggregation/materialized.h"
#include "engine/graph/cypher/exec/aggregation/streamed_aggregate.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/fused_counts.h"
#include "engine/graph/cypher/exec/fused/fused_degree_groups.h"
#include "engine/graph/cypher/exec/fused/fused_distinct_hop.h"
#include "engine/graph/cypher/exec/fused/fused_match.h"
#include "engine/graph/cypher/exec/fused/fused_node_scan_top_k.h"
#include "engine/graph/cypher/exec/fused/fused_optional_aggregate.h"
#include "engine/graph/cypher/exec/fused/fused_scan_aggregate.h"
#include "engine/graph/cypher/exec/fused/fused_with_aggregate.h"
#include "engine/graph/cypher/exec/fused/spatial_join.h"
#include "engine/graph/cypher/exec/match/match_execution.h"
#include "engine/graph/cypher/exec/match/optional_match.h"
#include "engine/graph/cypher/exec/projection/order_by_clause.h"
#include "engine/graph/cypher/exec/projection/order_by_limit_stream.h"
#include "engine/graph/cypher/exec/projection/top_k_projection.h"
#include "engine/graph/cypher/exec/projection/unwind_clause.h"
#include "engine/graph/cypher/exec/projection/window_functions.h"
#include "engine/graph/cypher/exec/retrieval/fused_vector_score_top_k.h"
#include "engine/graph/cypher/exec/retrieval/text_retrieval_clause.h"
#include "engine/graph/cypher/exec/row_stream.h"
#include "engine/graph/cypher/exec/subquery/call_subquery.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/cypher/optimizer/clause_labels.h"

namespace tarnel::engine::cypher {
namespace {

// The message carries the internal: prefix because it reports a plan clause that no executor took,
// not a mistake in the query text.
EngineError not_available(std::string_view what) {
  return EngineError::execution(fmt::format("internal: {} is not available yet", what));
}

}  // namespace

RowSetResult run_match(CypherExecutor& executor, const MatchClause& match, RowSet rows,
                       const Predicate* fused_filter, KeptRows* kept) {
  return execute_match(executor, match, std::move(rows), fused_filter, kept);
}

RowSetResult run_optional_match(CypherExecutor& executor, const MatchClause& match, RowSet rows) {
  return execute_optional_match(executor, match, std::move(rows));
}

RowSetResult run_where(CypherExecutor& executor, const Predicate& predicate, RowSet rows) {
  return execute_where(executor, predicate, std::move(rows));
}

RowSetResult run_order_by(CypherExecutor& executor, const OrderByClause& clause, RowSet rows) {
  return execute_order_by(executor, clause, std::move(rows));
}

RowSetResult run_skip(CypherExecutor& executor, const SkipClause& clause, RowSet rows) {
  return execute_skip(executor, clause, std::move(rows));
}

RowSetResult run_limit(CypherExecutor& executor, const LimitClause& clause, RowSet rows) {
  return execute_limit(executor, clause, std::move(rows));
}

RowSetResult run_unwind(CypherExecutor& executor, const UnwindClause& clause, RowSet rows) {
  return execute_unwind(executor, clause, std::move(rows));
}

RowSetResult run_grouped_aggregation(CypherExecutor& executor, const ReturnClause& clause,
                                     RowSet rows, std::span<const std::string> carry_names) {
  return aggregate_materialized(executor, clause, std::move(rows), carry_names);
}

RowSetResult run_window_projection(CypherExecutor& executor, const ReturnClause& clause,
                                   RowSet rows) {
  return evaluate_window(executor, clause, std::move(rows));
}

namespace {

// All or nothing: one aggregate item without a spec discards those already built and returns none.
// The result runs parallel to plan.aggregate_items, so with aggregate_items {1, 3}, specs[0]
// describes projection item 1 and specs[1] item 3. The positions index projection.items directly
// and must be within its range. A plan with no aggregate items gives an empty vector, which still
// counts as success.
std::optional<std::vector<StreamAggSpec>> streaming_specs_of(const CypherExecutor& executor,
                                                             const ReturnClause& projection,
                                                             const StreamingAggregation& plan) {
  std::vector<StreamAggSpec> specs;
  specs.reserve(plan.aggregate_items.size());
  for (std::size_t i : plan.aggregate_items) {
    auto spec = stream_agg_spec_of(executor, projection.items[i].expression);
    if (!spec) return std::nullopt;
    specs.push_back(std::move(*spec));
  }
  return specs;
}

// Shared tail of both streaming entry points, entered once the specs are known and the input may
// be consumed. Grouping yields a stream of groups, which the optional filter and the optional
// top-k each replace with a new stream before the last one is collected into a row set. An error
// at any stage ends the run and is returned as it is.
RowSetResult aggregate_stream(CypherExecutor& executor, const ReturnClause& projection,
                              const Predicate* where, const StreamingAggregation& plan,
                              std::span<const StreamAggSpec> specs, RowStream input) {
  auto grouped = execute_streaming_aggregation(executor, std::move(input), projection,
                                               plan.key_items, plan.aggregate_items, specs);
  if (!grouped) return std::unexpected(std::move(grouped).error());
  // The filter has to run before the top-k. Take groups counting 9, 7 and 5, a filter count < 8
  // and a descending top 2: filtering first leaves 7 and 5, whereas cutting first would keep 9 and
  // 7 and then lose the 9, returning a single row. execute_where works on a whole row set, so the
  // groups are collected for it and turned back into a stream afterwards.
  if (where != nullptr) {
    auto groups = collect_row_stream(std::move(*grouped));
    if (!groups) return std::unexpected(std::move(groups).error());
    auto kept = execute_where(executor, *where, std::move(*groups));
    if (!kept) return std::unexpected(std::move(kept).error());
    grouped = row_stream_from_vec(std::move(kept->rows), std::move(kept->columns));
  }
  // Both fields must be set for this step to run. An order_by without a top_k leaves the groups
  // unsorted here.
  if (plan.order_by != nullptr && plan.top_k) {
    grouped =
        order_by_limit_stream(executor, std::move(*grouped), plan.order_by->items, *plan.top_k);
    if (!grouped) return std::unexpected(std::move(grouped).error());
  }
  return collect_row_stream(std::move(*grouped));
}

}  // namespace

std::optional<RowSetResult> run_streaming_aggregation(CypherExecutor& executor,
                                                      const ReturnClause& projection,
                                                      const Predicate* where,
                                                      const StreamingAggregation& plan,
                                                      RowSet& rows) {
  // The specs are settled before the rows are touched, so when this returns none the caller still
  // holds its complete row set and can pass it to the materialised path.
  const auto specs = streaming_specs_of(executor, projection, plan);
  if (!specs) return std::nullopt;
  RowStream input = row_stream_from_vec(std::move(rows.rows), std::move(rows.columns));
  // The members were moved out one by one, so the caller's object is reset to a well-defined empty
  // row set instead of staying in a moved-from state.
  rows = RowSet{};
  return aggregate_stream(executor, projection, where, plan, *specs, std::move(input));
}

std::optional<RowSetResult> run_streaming_aggregation_over(CypherExecutor& executor,
                                                           const ReturnClause& projection,
                                                           const Predicate* where,
                                                           const StreamingAggregation& plan,
                                                           RowStream& input) {
  // Same order as above: the stream is moved from only after every aggregate item has a spec,
  // which is what lets a declined call leave the input usable.
  const auto specs = streaming_specs_of(executor, projection, plan);
  if (!specs) return std::nullopt;
  return aggregate_stream(executor, projection, where, plan, *specs, std::move(input));
}

// Chooses the retrieval operator by the kind of the second clause. Any other kind yields none, as
// does an operator that declines the match itself.
std::optional<RowSetResult> try_fused_retrieval(CypherExecutor& executor, const MatchClause& match,
                                                const Clause& retrieval) {
  if (const auto* vector = retrieval.as<Clause::FusedVectorScoreTopK>()) {
    return try_fused_vector_retrieval(executor, match, *vector);
  }
  if (const auto* text = retrieval.as<Clause::FusedTextBm25TopK>()) {
    return try_text_retrieval(executor, match, *text);
  }
  return std::nullopt;
}

RowSetResult run_call_subquery(CypherExecutor& executor, const SubqueryImport& import,
                               const CypherQuery& body, RowSet rows, const NameSet& outer_names) {
  return execute_call_subquery(executor, import, body, std::move(rows), outer_names);
}

// Tests the clause against one fused form after another. Some operators are not handed the rows,
// because they take only the executor and their clause; for those the incoming row set is simply
// dropped.
RowSetResult run_fused_clause(CypherExecutor& executor, const Clause& clause, RowSet rows) {
  if (const auto* top_k = clause.as<Clause::FusedOrderByTopK>()) {
    return execute_fused_order_by_top_k(executor, *top_k, std::move(rows));
  }
  if (const auto* vector = clause.as<Clause::FusedVectorScoreTopK>()) {
    return execute_fused_vector_score_top_k(executor, *vector, std::move(rows));
  }
  if (const auto* scan = clause.as<Clause::FusedNodeScanAggregate>()) {
    return run_fused_node_scan_aggregate(executor, *scan);
  }
  if (const auto* join = clause.as<Clause::SpatialJoin>()) {
    return execute_spatial_join(executor, *join);
  }
  if (const auto* counted = clause.as<Clause::FusedMatchReturnAggregate>()) {
    // Specialised counts are tried before the general aggregate. The first attempt that returns an
    // engaged optional decides the outcome, even if it holds an error, so a failure there does not
    // fall through to the next attempt. The rows are moved only in the final call, after both
    // attempts have declined.
    if (auto distinct = run_fused_distinct_counts(executor, *counted)) return std::move(*distinct);
    if (auto degrees = run_fused_degree_groups(executor, *counted)) return std::move(*degrees);
    return run_fused_match_return_aggregate(executor, *counted, std::move(rows));
  }
  if (const auto* top_k = clause.as<Clause::FusedNodeScanTopK>()) {
    return run_fused_node_scan_top_k(executor, *top_k);
  }
  if (const auto* text = clause.as<Clause::FusedTextBm25TopK>()) {
    return execute_fused_text_bm25_top_k(executor, *text, std::move(rows));
  }
  if (const auto* optional = clause.as<Clause::FusedOptionalMatchAggregate>()) {
    return run_fused_optional_match_aggregate(executor, *optional, std::move(rows));
  }
  if (const auto* grouped = clause.as<Clause::FusedMatchWithAggregate>()) {
    return run_fused_match_with_aggregate(executor, *grouped);
  }
  // This attempt receives the whole clause rather than one alternative, so it stands after the
  // specific tests. If it declines too, the clause is reported by its plan label as not available.
  if (auto counted = run_fused_count_clause(executor, clause)) return std::move(*counted);
  return std::unexpected(not_available(clause_plan_label(clause)));
}

Result<ResultRow, EngineError> merge_imported_bindings(
    CypherExecutor& executor, const ResultRow& outer_row, const std::vector<std::string>& imported,
    const std::vector<std::string>& pattern_names) {
  return row_merge_bindings(executor, outer_row, imported, pattern_names);
}

// For a part that opens with WITH a, b AS c, a.x, d the result is a and d: b is skipped for its
// alias and a.x because it is not a plain variable. A part without clauses, or one that opens with
// another clause, gives an empty list, so callers cannot tell these cases from a WITH that has no
// plain variables. Names keep their written order, and repeats are not removed.
std::vector<std::string> leading_with_imports(const CypherQuery& part) {
  std::vector<std::string> names;
  if (part.clauses.empty()) return names;
  const auto* with = part.clauses.front().as<Clause::With>();
  if (with == nullptr) return names;
  for (const ReturnItem& item : with->clause.items) {
    // The alias test comes first, so even a variable aliased to its own name, as in a AS a, is not
    // listed.
    if (item.alias) continue;
    if (const auto* v = item.expression.as<Expression::Variable>()) names.push_back(v->name);
  }
  return names;
}

}  // namespace tarnel::engine::cypher
