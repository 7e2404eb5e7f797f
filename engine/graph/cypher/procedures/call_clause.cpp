#include "engine/graph/cypher/procedures/call_clause.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "engine/base/unicode_text.h"
#include "engine/graph/cypher/binder/procedure_catalog.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/procedures/algorithm_adapters.h"
#include "engine/graph/cypher/procedures/analysis_procedures.h"
#include "engine/graph/cypher/procedures/cdc_reads.h"
#include "engine/graph/cypher/procedures/cluster_procedure.h"
#include "engine/graph/cypher/procedures/procedure_scope.h"
#include "engine/graph/cypher/procedures/rule_dispatch.h"
#include "engine/graph/cypher/procedures/schema_procedures.h"
#include "engine/graph/cypher/procedures/typed_algorithm_adapters.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kTarnelPrefix = "tarnel.";
constexpr std::string_view kCdcPrefix = "db.cdc.";

template <class Names>
std::string joined(const Names& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string yield_output_name(const YieldItem& item) { return item.alias.value_or(item.name); }

// The clause's arguments evaluated against `row`.
Result<PropMap, EngineError> evaluate_call_config(const CypherExecutor& executor,
                                                  const CallClause& clause, const ResultRow& row) {
  PropMap params;
  for (const auto& [key, expression] : clause.parameters) {
    TARNEL_TRY(Value value, evaluate_expression(executor, expression, row));
    prop_map_set(params, key, std::move(value));
  }
  return params;
}

// The argument names in the order the query wrote them: unknown ones are reported in that order.
std::vector<std::string> written_parameter_keys(const CallClause& clause) {
  std::vector<std::string> keys;
  keys.reserve(clause.parameters.size());
  for (const auto& [key, _] : clause.parameters) keys.push_back(key);
  return keys;
}

bool row_binds(const ResultRow& row, std::string_view name) {
  return bindings_get_node(row.node_bindings, name) != nullptr ||
         bindings_get_edge(row.edge_bindings, name) != nullptr ||
         bindings_get_path(row.path_bindings, name) != nullptr ||
         bindings_get_value(row.projected, name) != nullptr;
}

bool row_is_empty(const ResultRow& row) {
  return row.node_bindings.empty() && row.edge_bindings.empty() && row.path_bindings.empty() &&
         row.projected.empty();
}

// Row i joined with one produced row: the produced bindings replace those of the same name. The
// produced row is consumed; an empty incoming row (the one a leading CALL starts from) adds
// nothing, so the produced row is the joined row as it stands.
ResultRow joined_row(const ResultRow& incoming, ResultRow&& produced) {
  if (row_is_empty(incoming)) return std::move(produced);
  ResultRow out = incoming;
  for (auto& [name, node] : produced.node_bindings) {
    bindings_insert_node(out.node_bindings, std::move(name), node);
  }
  for (auto& [name, edge] : produced.edge_bindings) {
    bindings_insert_edge(out.edge_bindings, std::move(name), edge);
  }
  for (auto& [name, path] : produced.path_bindings) {
    bindings_insert_path(out.path_bindings, std::move(name), std::move(path));
  }
  for (auto& [name, value] : produced.projected) {
    bindings_insert_value(out.projected, std::move(name), std::move(value));
  }
  return out;
}

std::optional<Centrality> centrality_of(std::string_view name) {
  if (name == "degree" || name == "degree_centrality") return Centrality::Degree;
  if (name == "closeness" || name == "closeness_centrality") return Centrality::Closeness;
  if (name == "betweenness" || name == "betweenness_centrality") return Centrality::Betweenness;
  return std::nullopt;
}

EngineError not_available(std::string_view name) {
  return EngineError::execution(fmt::format("internal: CALL {} is not available yet", name));
}

// CALL cluster: the arguments once, every incoming row at once, and only its own columns after.
Result<RowSet, EngineError> run_cluster_call(CypherExecutor& executor, const CallClause& clause,
                                             std::span<const YieldItem> items, const RowSet& rows) {
  TARNEL_TRY(PropMap params, evaluate_call_config(executor, clause, ResultRow{}));
  TARNEL_TRY_VOID(
      resolve_procedure_scope(executor, "cluster", written_parameter_keys(clause), params));
  RowSet out;
  TARNEL_TRY(out.rows, execute_cluster_procedure(executor, params, items, rows.rows));
  TARNEL_TRY_VOID(check_procedure_row_budget(executor, "cluster", out.rows.size()));
  for (const YieldItem& item : items) out.columns.push_back(yield_output_name(item));
  return out;
}

}  // namespace

std::string normalize_procedure_name(std::string_view written) {
  std::string name = unicode_lower(written);
  if (name.starts_with(kTarnelPrefix)) name.erase(0, kTarnelPrefix.size());
  return name;
}

Result<std::vector<YieldItem>, EngineError> validate_call_procedure(
    std::string_view normalized, std::string_view written, std::span<const YieldItem> items) {
  const ProcedureInfo* entry = find_procedure(normalized);
  if (entry == nullptr) {
    std::vector<std::string_view> names;
    for (const ProcedureInfo& info : procedure_catalog()) names.push_back(info.name);
    return std::unexpected(EngineError::execution(
        fmt::format("Unknown procedure '{}'. Available: {}", written, joined(names))));
  }
  if (items.empty()) {
    std::vector<YieldItem> all;
    for (const std::string_view column : entry->yield_columns) {
      all.push_back(YieldItem{std::string(column), std::nullopt});
    }
    return all;
  }
  for (const YieldItem& item : items) {
    if (std::ranges::find(entry->yield_columns, item.name) == entry->yield_columns.end()) {
      return std::unexpected(
          EngineError::execution(fmt::format("Procedure '{}' does not yield '{}'. Available: {}",
                                             written, item.name, joined(entry->yield_columns))));
    }
  }
  return std::vector<YieldItem>(items.begin(), items.end());
}

Status<EngineError> check_yield_columns(const RowSet& rows, std::span<const YieldItem> items) {
  for (const YieldItem& item : items) {
    const std::string name = yield_output_name(item);
    const bool taken = std::ranges::find(rows.columns, name) != rows.columns.end() ||
                       (!rows.rows.empty() && row_binds(rows.rows.front(), name));
    if (taken) {
      return std::unexpected(EngineError::execution(fmt::format(
          "CALL procedure YIELD column `{}` already exists in the outer scope; rename it with "
          "YIELD ... AS ...",
          name)));
    }
  }
  return {};
}

Status<EngineError> check_procedure_row_budget(const CypherExecutor& executor,
                                               std::string_view normalized, std::uint64_t rows) {
  const std::string operation = fmt::format("CALL {}", normalized);
  if (auto over = budget_check_work_units(*executor.work_budget, rows, operation)) {
    return std::unexpected(EngineError::execution(std::move(*over)));
  }
  if (const auto ceiling = materialization_ceiling_for(*executor.work_budget, operation);
      ceiling && rows > ceiling->ceiling) {
    return std::unexpected(
        EngineError::execution(format_materialization_ceiling_error(*ceiling, rows)));
  }
  return {};
}

namespace {

// Whether the procedure's rows can be made on demand (`run_lazy_procedure`).
bool has_lazy_rows(std::string_view normalized) {
  return normalized == "pagerank" || centrality_of(normalized).has_value() ||
         typed_algorithm_of(normalized).has_value();
}

LazyRowsResult run_lazy_procedure(CypherExecutor& executor, std::string_view normalized,
                                  const PropMap& params, std::span<const YieldItem> yield_items,
                                  std::optional<algorithms::NodeSet> scope,
                                  bool any_order = false) {
  if (normalized == "pagerank") {
    return run_pagerank_procedure(executor, params, yield_items, std::move(scope), any_order);
  }
  if (const auto measure = centrality_of(normalized)) {
    return run_centrality_procedure(executor, *measure, params, yield_items, std::move(scope));
  }
  if (const auto algorithm = typed_algorithm_of(normalized)) {
    return run_typed_algorithm_procedure(executor, *algorithm, params, yield_items);
  }
  return std::unexpected(not_available(normalized));
}

// What every call does before its procedure runs: the stop check, the configuration map's keys
// and, for the scoped algorithms, the scope and the whole-graph guard.
Result<std::optional<algorithms::NodeSet>, EngineError> prepare_procedure(
    CypherExecutor& executor, std::string_view normalized, const CallClause& clause,
    const std::vector<std::string>& written_keys, PropMap& params) {
  TARNEL_TRY_VOID(check_stop(executor, 0));
  TARNEL_TRY_VOID(resolve_procedure_scope(executor, normalized, written_keys, params));
  std::optional<algorithms::NodeSet> scope;
  if (is_scoped_algorithm(normalized)) {
    if (typed_algorithm_of(normalized)) {
      // These read the node types themselves (a `where` is refused for them): the set would be
      // built only to tell the guard that a scope is given.
      if (config_string_list(params, "node_type")) scope.emplace();
    } else if (normalized == "pagerank" && procedure_scope_is_type_only(params)) {
      // PageRank takes a type-only scope as the type's node list (`run_pagerank_procedure`): the
      // empty set only tells the guard that a scope is given.
      scope.emplace();
    } else {
      TARNEL_TRY(scope, build_procedure_scope(executor, params));
    }
    if (!is_deadline_exempt(executor, normalized)) {
      TARNEL_TRY_VOID(check_whole_graph_guard(executor, clause.procedure_name, scope));
    }
  }
  return scope;
}

}  // namespace

Result<std::vector<ResultRow>, EngineError> dispatch_procedure(
    CypherExecutor& executor, std::string_view normalized, const CallClause& clause,
    std::span<const YieldItem> yield_items, PropMap params) {
  const std::vector<std::string> written_keys = written_parameter_keys(clause);
  TARNEL_TRY(std::optional<algorithms::NodeSet> scope,
             prepare_procedure(executor, normalized, clause, written_keys, params));
  std::vector<ResultRow> rows;
  if (has_lazy_rows(normalized)) {
    TARNEL_TRY(const LazyProcedureRows lazy,
               run_lazy_procedure(executor, normalized, params, yield_items, std::move(scope)));
    TARNEL_TRY(rows, materialize_procedure_rows(executor, lazy));
  } else if (normalized == "ready_set" || normalized == "dependency_frontier") {
    TARNEL_TRY(rows, run_ready_set_procedure(executor, params, yield_items));
  } else if (normalized == "louvain" || normalized == "louvain_communities" ||
             normalized == "leiden" || normalized == "leiden_communities") {
    TARNEL_TRY(
        rows, run_community_procedure(executor, normalized, params, yield_items, std::move(scope)));
  } else if (normalized == "label_propagation") {
    TARNEL_TRY(rows,
               run_label_propagation_procedure(executor, params, yield_items, std::move(scope)));
  } else if (normalized == "list_procedures") {
    rows = list_procedures_rows(yield_items);
  } else if (is_rule_procedure(normalized)) {
    // The sink stops keeping rows past the ceiling the budget check below refuses anyway.
    RuleRowSink sink(executor.work_budget->max_work_units.value_or(kSafetyCeiling));
    auto ran = dispatch_rule_procedure(executor.graph(), normalized, params, yield_items, sink);
    if (!ran) return std::unexpected(EngineError::execution(std::move(ran).error()));
    TARNEL_TRY_VOID(check_procedure_row_budget(executor, normalized, sink.count()));
    rows = std::move(sink).take_rows();
  } else if (is_analysis_procedure(normalized)) {
    TARNEL_TRY(rows, run_analysis_procedure(normalized, executor.graph(), params, yield_items));
  } else if (normalized.starts_with(kCdcPrefix)) {
    TARNEL_TRY(rows, execute_cdc_read(executor, normalized, params, written_keys, yield_items));
  } else if (is_schema_procedure(normalized)) {
    TARNEL_TRY(rows, run_schema_procedure(executor, normalized, params, yield_items));
  } else {
    return std::unexpected(not_available(normalized));
  }
  TARNEL_TRY_VOID(check_procedure_row_budget(executor, normalized, rows.size()));
  return rows;
}

Result<RowSet, EngineError> run_call_clause(CypherExecutor& executor, const CallClause& clause,
                                            RowSet rows) {
  TARNEL_TRY_VOID(check_stop(executor, 0));
  const std::string normalized = normalize_procedure_name(clause.procedure_name);
  TARNEL_TRY(const std::vector<YieldItem> items,
             validate_call_procedure(normalized, clause.procedure_name, clause.yield_items));
  TARNEL_TRY_VOID(check_yield_columns(rows, items));
  if (normalized == "cluster") return run_cluster_call(executor, clause, items, rows);
  if (procedure_is_mutating(normalized)) {
    return std::unexpected(EngineError::execution(fmt::format(
        "Procedure '{}' changes graph state and cannot run on the read path. Run it as its own "
        "statement on a writable graph \u2014 a read-only transaction or a read-only graph cannot "
        "execute it.",
        normalized)));
  }

  RowSet out;
  out.columns = std::move(rows.columns);
  for (const YieldItem& item : items) {
    std::string name = yield_output_name(item);
    if (std::ranges::find(out.columns, name) == out.columns.end()) {
      out.columns.push_back(std::move(name));
    }
  }
  const std::string join_operation = fmt::format("CALL {} row join", normalized);
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (auto stop = check_deadline_or_cancel(executor, i)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    const ResultRow& incoming = rows.rows[i];
    TARNEL_TRY(PropMap params, evaluate_call_config(executor, clause, incoming));
    TARNEL_TRY(std::vector<ResultRow> produced,
               dispatch_procedure(executor, normalized, clause, items, std::move(params)));
    if (auto over = budget_check_rows(*executor.work_budget, out.rows.size(), produced.size(),
                                      join_operation)) {
      return std::unexpected(EngineError::execution(std::move(*over)));
    }
    // One incoming row (a leading CALL): the produced rows are the output, taken whole.
    if (rows.rows.size() == 1 && row_is_empty(incoming)) {
      out.rows = std::move(produced);
      break;
    }
    out.rows.reserve(out.rows.size() + produced.size());
    for (ResultRow& row : produced) out.rows.push_back(joined_row(incoming, std::move(row)));
  }
  return out;
}

RowSetResult run_call_procedure(CypherExecutor& executor, const CallClause& clause, RowSet rows) {
  return run_call_clause(executor, clause, std::move(rows));
}

std::optional<Result<StreamedCall, EngineError>> stream_call_procedure(CypherExecutor& executor,
                                                                       const CallClause& clause,
                                                                       const RowSet& rows,
                                                                       bool any_order) {
  const std::string normalized = normalize_procedure_name(clause.procedure_name);
  if (!has_lazy_rows(normalized) || rows.rows.size() != 1 || !row_is_empty(rows.rows.front())) {
    return std::nullopt;
  }
  // The steps of run_call_clause for its one incoming row, in the same order.
  auto streamed = [&]() -> Result<StreamedCall, EngineError> {
    TARNEL_TRY_VOID(check_stop(executor, 0));
    TARNEL_TRY(const std::vector<YieldItem> items,
               validate_call_procedure(normalized, clause.procedure_name, clause.yield_items));
    TARNEL_TRY_VOID(check_yield_columns(rows, items));
    std::vector<std::string> columns = rows.columns;
    for (const YieldItem& item : items) {
      std::string name = yield_output_name(item);
      if (std::ranges::find(columns, name) == columns.end()) columns.push_back(std::move(name));
    }
    if (auto stop = check_deadline_or_cancel(executor, 0)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    TARNEL_TRY(PropMap params, evaluate_call_config(executor, clause, rows.rows.front()));
    const std::vector<std::string> written_keys = written_parameter_keys(clause);
    TARNEL_TRY(std::optional<algorithms::NodeSet> scope,
               prepare_procedure(executor, normalized, clause, written_keys, params));
    TARNEL_TRY(LazyProcedureRows lazy, run_lazy_procedure(executor, normalized, params, items,
                                                          std::move(scope), any_order));
    TARNEL_TRY_VOID(check_procedure_row_budget(executor, normalized, lazy.count));
    if (auto over = budget_check_rows(*executor.work_budget, 0, lazy.count,
                                      fmt::format("CALL {} row join", normalized))) {
      return std::unexpected(EngineError::execution(std::move(*over)));
    }
    const std::uint64_t count = lazy.count;
    auto position = std::make_shared<std::size_t>(0);
    auto held = std::make_shared<LazyProcedureRows>(std::move(lazy));
    RowStream stream(std::move(columns), RowStream::Refill([held, position](ResultRow& row) {
                       if (*position >= held->count) return false;
                       held->fill((*position)++, row);
                       return true;
                     }));
    if (held->columns) {
      stream.offer_columns(StreamColumns{count, held->columns, held->numbers});
    }
    return StreamedCall{std::move(stream), count};
  };
  return streamed();
}

}  // namespace tarnel::engine::cypher
