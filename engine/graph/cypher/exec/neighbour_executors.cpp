#include "engine/graph/cypher/exec/neighbour_executors.h"

#include <fmt/format.h>

#include <utility>

#include "engine/graph/cypher/exec/where_clause.h"
#include "engine/graph/cypher/planner/clause_labels.h"

namespace tarnel::engine::cypher {
namespace {

EngineError not_available(std::string_view what) {
  return EngineError::execution(fmt::format("internal: {} is not available yet", what));
}

}  // namespace

RowSetResult run_match(CypherExecutor&, const MatchClause&, RowSet, const Predicate*) {
  return std::unexpected(not_available("MATCH"));
}

RowSetResult run_optional_match(CypherExecutor&, const MatchClause&, RowSet) {
  return std::unexpected(not_available("OPTIONAL MATCH"));
}

RowSetResult run_where(CypherExecutor& executor, const Predicate& predicate, RowSet rows) {
  return execute_where(executor, predicate, std::move(rows));
}

RowSetResult run_order_by(CypherExecutor&, const OrderByClause&, RowSet) {
  return std::unexpected(not_available("ORDER BY"));
}

RowSetResult run_skip(CypherExecutor&, const SkipClause&, RowSet) {
  return std::unexpected(not_available("SKIP"));
}

RowSetResult run_limit(CypherExecutor&, const LimitClause&, RowSet) {
  return std::unexpected(not_available("LIMIT"));
}

RowSetResult run_unwind(CypherExecutor&, const UnwindClause&, RowSet) {
  return std::unexpected(not_available("UNWIND"));
}

RowSetResult run_grouped_aggregation(CypherExecutor&, const ReturnClause&, RowSet) {
  return std::unexpected(not_available("grouped aggregation"));
}

RowSetResult run_window_projection(CypherExecutor&, const ReturnClause&, RowSet) {
  return std::unexpected(not_available("window function evaluation"));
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
