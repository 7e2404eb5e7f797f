#include "engine/graph/cypher/exec/neighbour_executors.h"

#include <fmt/format.h>

#include <utility>

#include "engine/graph/cypher/exec/aggregation/materialized.h"
#include "engine/graph/cypher/exec/match_execution.h"
#include "engine/graph/cypher/exec/optional_match.h"
#include "engine/graph/cypher/exec/ordering/order_by_clause.h"
#include "engine/graph/cypher/exec/ordering/unwind_clause.h"
#include "engine/graph/cypher/exec/where_clause.h"
#include "engine/graph/cypher/planner/clause_labels.h"
#include "engine/graph/cypher/window/window_functions.h"

namespace tarnel::engine::cypher {
namespace {

EngineError not_available(std::string_view what) {
  return EngineError::execution(fmt::format("internal: {} is not available yet", what));
}

}  // namespace

RowSetResult run_match(CypherExecutor& executor, const MatchClause& match, RowSet rows,
                       const Predicate* fused_filter) {
  return execute_match(executor, match, std::move(rows), fused_filter);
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
                                     RowSet rows) {
  return aggregate_materialized(executor, clause, std::move(rows));
}

RowSetResult run_window_projection(CypherExecutor& executor, const ReturnClause& clause,
                                   RowSet rows) {
  return evaluate_window(executor, clause, std::move(rows));
}

std::optional<RowSetResult> run_streaming_aggregation(CypherExecutor&,
                                                      const std::vector<ReturnItem>&,
                                                      const StreamingAggregation&, RowSet&) {
  return std::nullopt;
}

std::optional<RowSetResult> try_fused_retrieval(CypherExecutor&, const MatchClause&,
                                                const Clause&) {
  return std::nullopt;
}

RowSetResult run_load_csv_query(CypherExecutor&, const CypherQuery&, RowSet,
                                std::vector<ProfileEntry>*) {
  return std::unexpected(not_available("LOAD CSV"));
}

RowSetResult run_call_procedure(CypherExecutor&, const CallClause&, RowSet) {
  return std::unexpected(not_available("CALL procedure"));
}

RowSetResult run_schema_command(CypherExecutor&, const SchemaCommand&) {
  return std::unexpected(not_available("the schema command executor"));
}

RowSetResult run_call_subquery(CypherExecutor&, const SubqueryImport&, const CypherQuery&, RowSet,
                               const NameSet&) {
  return std::unexpected(not_available("CALL { } subquery"));
}

RowSetResult run_fused_clause(CypherExecutor&, const Clause& clause, RowSet) {
  return std::unexpected(not_available(clause_plan_label(clause)));
}

Result<ResultRow, EngineError> merge_imported_bindings(CypherExecutor&, const ResultRow&,
                                                       const std::vector<std::string>&,
                                                       const std::vector<std::string>&) {
  return std::unexpected(not_available("the subquery import of bindings"));
}

std::vector<std::string> leading_with_imports(const CypherQuery& part) {
  std::vector<std::string> names;
  if (part.clauses.empty()) return names;
  const auto* with = part.clauses.front().as<Clause::With>();
  if (with == nullptr) return names;
  for (const ReturnItem& item : with->clause.items) {
    if (item.alias) continue;
    if (const auto* v = item.expression.as<Expression::Variable>()) names.push_back(v->name);
  }
  return names;
}

}  // namespace tarnel::engine::cypher
