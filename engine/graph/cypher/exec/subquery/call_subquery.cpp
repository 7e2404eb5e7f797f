/*
 * Runs the body of a CALL subquery once per incoming row and joins the rows it returns to that
 * row. `execute_call_subquery` first resolves the imports and checks the column names, so those
 * errors appear even without input rows. For each row, `row_merge_bindings` then builds the start
 * row, the clause pipeline runs on one nested executor shared by all rows, and `body_result` turns
 * the outcome into plain values that `bind_columns_to_row` adds to the outer row. The nested
 * executor's warnings and diagnostics are handed over last.
 */
#include "engine/graph/cypher/exec/subquery/call_subquery.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/clause_pipeline.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/parser/return_columns.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

std::string column_exists_text(const std::string& name) {
  return fmt::format(
      "CALL {{ }} subquery returns a column `{}` that already exists in the outer scope; rename "
      "the subquery's RETURN alias",
      name);
}

bool contains_union(const CypherQuery& body) {
  // Only the body's top-level clauses are examined.
  return std::any_of(body.clauses.begin(), body.clauses.end(),
                     [](const Clause& c) { return c.is<Clause::Union>(); });
}

// The body's result as rows of values; a deferred RETURN is evaluated here.
Result<QueryResult, EngineError> body_result(CypherExecutor& sub, RowSet rows) {
  TARNEL_TRY(QueryResult result, materialize_result_rows(sub, std::move(rows)));
  // Without deferred items the rows already hold values. With them, `binding_rows` must be set
  // too, since it is dereferenced below.
  if (!result.deferred_items) return result;
  std::vector<Expression> folded;
  for (const ReturnItem& item : *result.deferred_items) {
    // Folding happens once, before the row loop, so constant parts are not evaluated again for
    // each row.
    folded.push_back(fold_constant_subexpressions(sub, item.expression));
  }
  for (const ResultRow& row : *result.binding_rows) {
    std::vector<Value> values;
    values.reserve(folded.size());
    for (const Expression& e : folded) {
      TARNEL_TRY(Value v, evaluate_expression(sub, e, row));
      values.push_back(std::move(v));
    }
    result.rows.push_back(std::move(values));
  }
  // With both cleared, the result looks like one whose RETURN was never deferred.
  result.binding_rows.reset();
  result.deferred_items.reset();
  return result;
}

// Appends only the names not present yet, keeping the order: a, b joined with b, c gives a, b, c.
std::vector<std::string> joined_columns(std::vector<std::string> columns,
                                        const std::vector<std::string>& inner) {
  for (const std::string& name : inner) {
    if (std::find(columns.begin(), columns.end(), name) == columns.end()) {
      columns.push_back(name);
    }
  }
  return columns;
}

}  // namespace

ResultRow row_merge_bindings(const CypherExecutor& executor, const ResultRow& outer_row,
                             std::span<const std::string> imports,
                             std::span<const std::string> referenced) {
  ResultRow start;
  start.node_bindings.reserve(imports.size());
  const std::uint64_t bound = backend_node_bound(executor.graph().backend);
  // Node bindings are 32-bit, so the bound is clamped rather than wrapped to a low index that
  // could be a real node. With 10 node slots, numbered 0 to 9, the unmatched index is 10.
  const auto unmatched = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(bound, std::numeric_limits<std::uint32_t>::max()));
  for (const std::string& name : imports) {
    if (const std::uint32_t* node = outer_row.node_binding(name)) {
      bindings_insert_node(start.node_bindings, name, *node);
    } else if (const EdgeBinding* edge = bindings_get_edge(outer_row.edge_bindings, name)) {
      bindings_insert_edge(start.edge_bindings, name, *edge);
    } else if (const PathBinding* path = bindings_get_path(outer_row.path_bindings, name)) {
      bindings_insert_path(start.path_bindings, name, *path);
    } else if (const Value* value = outer_row.projected_value(name);
               value != nullptr && !value->is_null()) {
      bindings_insert_value(start.projected, name, *value);
    } else if (std::find(referenced.begin(), referenced.end(), name) != referenced.end()) {
      bindings_insert_node(start.node_bindings, name, unmatched);
    } else {
      // The name is still bound, to Null, so the start row has an entry for each import.
      bindings_insert_value(start.projected, name, Value::null());
    }
  }
  return start;
}

void bind_columns_to_row(ResultRow& row, std::span<const Value> values,
                         std::span<const std::string> names) {
  // Surplus values or names on either side are ignored: three values with two names set two
  // columns.
  const std::size_t n = std::min(values.size(), names.size());
  for (std::size_t i = 0; i < n; ++i) bindings_insert_value(row.projected, names[i], values[i]);
}

void executor_absorb_subrun(CypherExecutor& executor, CypherExecutor& sub) {
  for (RetrievalDiagnostic& record : executor_take_diagnostics(sub)) {
    executor_record_diagnostic(executor, std::move(record));
  }
  for (std::string& warning : executor_take_warnings(sub)) {
    executor_merge_warning(executor, std::move(warning));
  }
}

Result<RowSet, EngineError> execute_call_subquery(CypherExecutor& executor,
                                                  const SubqueryImport& import,
                                                  const CypherQuery& body, RowSet input,
                                                  const NameSet& outer_scope) {
  // Checked up front so that a cancelled or expired query stops even when there are no input rows
  // to loop over.
  if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
    return std::unexpected(EngineError::execution(std::move(*stop)));
  }

  // Imports.
  std::vector<std::string> imports;
  // `keeps_imports` marks the forms whose imports are passed to the pipeline as imported bindings;
  // `legacy_or_empty` marks the forms for which a UNION body takes its start names from
  // `leading_with_imports`.
  bool keeps_imports = false;
  bool legacy_or_empty = false;
  std::visit(
      [&](const auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, SubqueryImport::Legacy>) {
          imports = kind.names;
          legacy_or_empty = true;
        } else if constexpr (std::is_same_v<T, SubqueryImport::Named>) {
          imports = kind.names;
          keeps_imports = true;
        } else if constexpr (std::is_same_v<T, SubqueryImport::All>) {
          imports.assign(outer_scope.begin(), outer_scope.end());
          keeps_imports = true;
        } else {
          legacy_or_empty = true;
        }
      },
      import.kind);
  // Sorting also settles which name an error reports: if z and a are both unbound, it is a,
  // however the query lists them.
  std::sort(imports.begin(), imports.end());
  for (const std::string& name : imports) {
    if (!outer_scope.contains(name)) {
      return std::unexpected(EngineError::execution(fmt::format(
          "CALL {{ }} subquery imports variable `{0}`, but `{0}` is not bound in the outer scope "
          "at the CALL",
          name)));
    }
  }

  // Static columns.
  const std::vector<std::string> kept = keeps_imports ? imports : std::vector<std::string>{};
  auto static_columns = check_union_column_names(body.clauses, imports, kept);
  if (!static_columns)
    return std::unexpected(EngineError::execution(std::move(static_columns).error()));
  for (const std::string& column : *static_columns) {
    if (outer_scope.contains(column))
      return std::unexpected(EngineError::execution(column_exists_text(column)));
  }
  // Placed after the import and column checks, so an invalid subquery fails whether or not rows
  // arrive.
  if (input.rows.empty()) {
    input.columns = joined_columns(std::move(input.columns), *static_columns);
    return input;
  }

  // Runs.
  const std::unique_ptr<CypherExecutor> sub = new_nested_executor(executor);
  const bool union_branches = legacy_or_empty && contains_union(body);
  // With UNION in a legacy or import-free body, the start row and the scope follow the names from
  // `leading_with_imports`; otherwise they follow the import list.
  const std::vector<std::string> effective = union_branches ? leading_with_imports(body) : imports;
  std::vector<std::string> referenced;
  query_references_names(body, effective, false, referenced);
  const NameSet scope(effective.begin(), effective.end());

  std::optional<std::vector<std::string>> inner;
  std::vector<ResultRow> out;
  for (std::uint64_t c = 0; c < input.rows.size(); ++c) {
    TARNEL_TRY_VOID(check_stop(executor, c));
    ResultRow& outer_row = input.rows[c];
    ResultRow start = row_merge_bindings(executor, outer_row, effective, referenced);
    // The imported bindings, the context and the options point at objects of this iteration, so
    // they are valid for this one run only.
    const ImportedBindings imported{&start, imports};
    const SubqueryContext context{&outer_row, imports, union_branches};
    PipelineOptions options;
    options.imported = keeps_imports ? &imported : nullptr;
    options.scope_names = &scope;
    options.subquery = &context;
    RowSet seed;
    // `imported` still points at `start` when imports are kept, so the seed needs a copy;
    // otherwise nothing reads `start` again and it can be moved.
    seed.rows.push_back(keeps_imports ? start : std::move(start));
    TARNEL_TRY(RowSet rows, run_clause_pipeline(*sub, body, std::move(seed), options));
    TARNEL_TRY(QueryResult result, body_result(*sub, std::move(rows)));

    // The first run fixes the column names for the whole clause: its own columns if it returned
    // rows, else the static ones. Later runs bind their values to these names by position.
    if (!inner) {
      inner = result.rows.empty() ? *static_columns : result.columns;
      for (const std::string& column : *inner) {
        // Repeats the collision check on the names actually used, since a run's columns come from
        // its result and not from the static list.
        if (outer_scope.contains(column)) {
          return std::unexpected(EngineError::execution(
              column_exists_text(column) +
              " (re-returning an imported variable under the same name is a collision in Neo4j)"));
        }
      }
    }
    // Skipping here drops the outer row from the output.
    if (result.rows.empty()) continue;
    // The budget is asked before any joined row is built: with 900 rows in `out` and 200 returned,
    // it fails before the 200 copies are made.
    if (auto e = budget_check_rows(*executor.work_budget, out.size(), result.rows.size(),
                                   "CALL subquery row join")) {
      return std::unexpected(EngineError::execution(std::move(*e)));
    }
    for (std::size_t j = 0; j < result.rows.size(); ++j) {
      const bool last = j + 1 == result.rows.size();
      if (!last) TARNEL_TRY_VOID(check_stop(executor, j));
      // The last joined row takes the outer row itself. Three returned rows cost two copies and
      // one move, and the outer row must not be read after that.
      ResultRow row = last ? std::move(outer_row) : outer_row;
      bind_columns_to_row(row, result.rows[j], *inner);
      out.push_back(std::move(row));
    }
  }
  executor_absorb_subrun(executor, *sub);

  RowSet result;
  result.rows = std::move(out);
  // `inner` is set by now: the input was not empty, and a first iteration that did not set it
  // returned an error.
  result.columns = joined_columns(std::move(input.columns), *inner);
  return result;
}

}  // namespace tarnel::engine::cypher
