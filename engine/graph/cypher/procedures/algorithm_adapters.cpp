/*
 * Connects procedure calls in a query to the graph algorithms and turns their results into rows.
 * Each runner reads its options from the parameter map, hands over the node scope and the
 * deadline, runs the algorithm on the executor's graph and shapes the outcome by the YIELD items.
 * Score results stay lazy: they keep the score list and fill a row on request, and
 * `materialize_procedure_rows` turns them into real rows. Community results are projected into
 * rows at once, with the deadline checked as they are built.
 */
#include "engine/graph/cypher/procedures/algorithm_adapters.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/graph/algorithms/centrality.h"
#include "engine/graph/algorithms/label_propagation.h"
#include "engine/graph/algorithms/leiden.h"
#include "engine/graph/algorithms/louvain.h"
#include "engine/graph/algorithms/pagerank.h"
#include "engine/graph/cypher/binder/procedure_catalog.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/row_conditions.h"
#include "engine/graph/cypher/procedures/procedure_params.h"
#include "engine/graph/cypher/procedures/procedure_rows.h"
#include "engine/graph/cypher/procedures/procedure_scope.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

// `normalized` as configured when it is a Boolean, true otherwise.
bool read_normalized(const PropMap& params) {
  const Value* value = prop_map_lookup(params, "normalized");
  return value == nullptr || value->kind() != ValueKind::Boolean || value->as_boolean();
}

}  // namespace

// Turns a lazy result into rows by calling `fill` for each index from 0 to `count - 1` with a
// fresh row. The deadline is checked before each row, and a stop discards the rows built so far
// and returns an error.
ProcedureRows materialize_procedure_rows(const CypherExecutor& executor,
                                         const LazyProcedureRows& lazy) {
  std::vector<ResultRow> rows;
  rows.reserve(lazy.count);
  for (std::size_t i = 0; i < lazy.count; ++i) {
    if (auto stop = check_deadline_or_cancel(executor, i)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    ResultRow row;
    lazy.fill(i, row);
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// `lazy_node_score_rows` over either kind of score list.
template <class Scores>
LazyProcedureRows lazy_score_rows_of(Scores scores, std::span<const YieldItem> yield_items) {
  LazyProcedureRows lazy;
  // Must be read before the move on the next line, which leaves `scores` without its contents.
  lazy.count = scores.size();
  // The column readers and `fill` run after this function has returned, so they share ownership of
  // the list. It lives as long as one of them does, and being const it cannot change under the
  // others.
  auto held = std::make_shared<const Scores>(std::move(scores));
  lazy.columns = yielded_value_column(
      yield_items, "score", [held](std::size_t i) { return Value::float64((*held)[i].score); });
  lazy.numbers = yielded_number_column(
      yield_items, "score",
      number_column_of(held, [](const algorithms::NodeScore& entry) { return entry.score; }));
  // `yield_items` is a span over the caller's storage, so the lambda takes its own copy of the
  // items; keeping the span could leave it dangling by the time a row is filled.
  lazy.fill = [held, items = std::vector<YieldItem>(yield_items.begin(), yield_items.end())](
                  std::size_t i, ResultRow& into) {
    const algorithms::NodeScore& entry = (*held)[i];
    refill_yielded_row(
        items, into, [&](std::string_view column, std::string output, ResultRow& row) {
          // A column other than `node` and `score` adds nothing to the row. Nodes go into the node
          // bindings, while scores go into the projected values.
          if (column == "node") {
            bindings_insert_node(row.node_bindings, std::move(output), entry.node);
          } else if (column == "score") {
            bindings_insert_value(row.projected, std::move(output), Value::float64(entry.score));
          }
        });
  };
  return lazy;
}

}  // namespace

LazyProcedureRows lazy_node_score_rows(std::vector<algorithms::NodeScore> scores,
                                       std::span<const YieldItem> yield_items) {
  return lazy_score_rows_of(std::move(scores), yield_items);
}

LazyProcedureRows lazy_node_score_rows(algorithms::LargeVector<algorithms::NodeScore> scores,
                                       std::span<const YieldItem> yield_items) {
  return lazy_score_rows_of(std::move(scores), yield_items);
}

LazyRowsResult run_pagerank_procedure(const CypherExecutor& executor, const PropMap& params,
                                      std::span<const YieldItem> yield_items,
                                      std::optional<algorithms::NodeSet> scope, bool any_order) {
  algorithms::PageRankParams run;
  // When the caller does not depend on the order of the rows, the algorithm is told that its
  // scores need not be sorted.
  run.sorted = !any_order;
  // A type-only scope comes as the types' node list (the caller passes an empty set for it).
  if (auto listed = procedure_scope_type_list(executor, params)) {
    run.scope.listed = std::move(*listed);
  } else {
    run.scope.nodes = std::move(scope);
  }
  run.scope.connection_types = param_connection_types(params);
  run.deadline = CallDeadline{executor.deadline, executor.cancel};
  run.damping_factor = param_f64(params, "damping_factor", 0.85);
  run.max_iterations = param_usize(params, "max_iterations", 100);
  run.tolerance = param_f64(params, "tolerance", 0.000001);
  auto scores = algorithms::centrality_pagerank(executor.graph(), run);
  // The algorithm reports failure as plain text, which is wrapped here to become an engine error.
  if (!scores) return std::unexpected(EngineError::execution(std::move(scores).error()));
  return lazy_node_score_rows(std::move(*scores), yield_items);
}

LazyRowsResult run_centrality_procedure(const CypherExecutor& executor, Centrality measure,
                                        const PropMap& params,
                                        std::span<const YieldItem> yield_items,
                                        std::optional<algorithms::NodeSet> scope) {
  algorithms::CentralityParams run;
  run.scope.nodes = std::move(scope);
  run.scope.connection_types = param_connection_types(params);
  run.deadline = CallDeadline{executor.deadline, executor.cancel};
  run.normalized = read_normalized(params);
  // Degree does not read the sample size, so the option has no effect there. For the other
  // measures an absent option leaves the algorithm's own default in place.
  if (measure != Centrality::Degree) {
    if (const auto size = read_sample_size_option(params)) {
      run.sample_size = static_cast<std::uint64_t>(*size);
    }
  }
  // The last branch takes every measure other than Degree and Closeness, so a new enumerator would
  // run as betweenness unless it gets a case here.
  auto scores = measure == Centrality::Degree ? algorithms::centrality_degree(executor.graph(), run)
                : measure == Centrality::Closeness
                    ? algorithms::centrality_closeness(executor.graph(), run)
                    : algorithms::centrality_betweenness(executor.graph(), run);
  if (!scores) return std::unexpected(EngineError::execution(std::move(scores).error()));
  return lazy_node_score_rows(std::move(*scores), yield_items);
}

ProcedureRows project_community_rows(const CypherExecutor& executor,
                                     const algorithms::CommunityResult& result,
                                     std::span<const YieldItem> yield_items) {
  // Rows for all levels are produced when the query yields `level` and the result has levels. With
  // two levels of five entries each, yielding `level` gives ten rows; without it the final
  // partition is projected alone.
  const bool by_level =
      !result.levels.empty() &&
      std::ranges::any_of(yield_items, [](const YieldItem& item) { return item.name == "level"; });
  std::vector<ResultRow> rows;
  // Runs on across levels, so the deadline check sees one rising count for the whole projection
  // instead of starting from 0 at each level.
  std::uint64_t counter = 0;
  const auto project = [&](const std::vector<algorithms::NodeCommunity>& entries,
                           std::int64_t level) -> Status<EngineError> {
    for (const algorithms::NodeCommunity& entry : entries) {
      if (auto stop = check_deadline_or_cancel(executor, counter++)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
      rows.push_back(yielded_row(
          yield_items, [&](std::string_view column, std::string output, ResultRow& row) {
            if (column == "node") {
              bindings_insert_node(row.node_bindings, std::move(output), entry.node);
            } else if (column == "community") {
              bindings_insert_value(row.projected, std::move(output),
                                    Value::int64(static_cast<std::int64_t>(entry.community)));
            } else if (column == "level") {
              bindings_insert_value(row.projected, std::move(output), Value::int64(level));
            }
          }));
    }
    return {};
  };
  if (by_level) {
    for (std::size_t level = 0; level < result.levels.size(); ++level) {
      TARNEL_TRY_VOID(project(result.levels[level], static_cast<std::int64_t>(level)));
    }
  } else {
    // Also reached when `level` is yielded but the result has no levels; each row then carries
    // level 0.
    TARNEL_TRY_VOID(project(result.final, 0));
  }
  return rows;
}

ProcedureRows run_community_procedure(const CypherExecutor& executor, std::string_view normalized,
                                      const PropMap& params, std::span<const YieldItem> yield_items,
                                      std::optional<algorithms::NodeSet> scope) {
  algorithms::CommunityParams run;
  run.weight_property = param_string(params, "weight_property");
  run.connection_types = param_connection_types(params);
  run.resolution = param_f64(params, "resolution", 1.0);
  run.scope = std::move(scope);
  // The exemption affects the algorithm's own run: `run.deadline` is then left at its default. The
  // projection afterwards consults the executor in either case.
  if (!is_deadline_exempt(executor, normalized)) {
    run.deadline = CallDeadline{executor.deadline, executor.cancel};
  }
  // Names that start with `leiden` choose Leiden and all others run Louvain, so the caller must
  // pass a community procedure's name in its normalized form.
  const bool leiden = normalized.starts_with("leiden");
  auto result = leiden ? algorithms::community_leiden(executor.graph(), run)
                       : algorithms::community_louvain(executor.graph(), run);
  // The error is passed on unchanged, whereas the score runners above have to wrap a text.
  if (!result) return std::unexpected(std::move(result).error());
  return project_community_rows(executor, *result, yield_items);
}

// Shares the projection with `run_community_procedure`, but reads no weight property or resolution
// and sets the deadline unconditionally.
ProcedureRows run_label_propagation_procedure(const CypherExecutor& executor, const PropMap& params,
                                              std::span<const YieldItem> yield_items,
                                              std::optional<algorithms::NodeSet> scope) {
  algorithms::LabelPropagationParams run;
  run.connection_types = param_connection_types(params);
  run.max_iterations = param_usize(params, "max_iterations", 100);
  run.scope = std::move(scope);
  run.deadline = CallDeadline{executor.deadline, executor.cancel};
  auto result = algorithms::community_label_propagation(executor.graph(), run);
  if (!result) return std::unexpected(std::move(result).error());
  return project_community_rows(executor, *result, yield_items);
}

// Gives one row per catalog entry in catalog order. It needs neither the graph nor an executor.
std::vector<ResultRow> list_procedures_rows(std::span<const YieldItem> yield_items) {
  std::vector<ResultRow> rows;
  for (const ProcedureInfo& entry : procedure_catalog()) {
    rows.push_back(yielded_row(yield_items, [&](std::string_view column, std::string output,
                                                ResultRow& row) {
      if (column == "name") {
        bindings_insert_value(row.projected, std::move(output), Value::string(entry.name));
      } else if (column == "description") {
        bindings_insert_value(row.projected, std::move(output), Value::string(entry.description));
      } else if (column == "yield_columns") {
        // The column names are joined into one text: an entry with `node` and `score` gives `node,
        // score`, and an entry without columns gives an empty text.
        std::string columns;
        for (const std::string_view c : entry.yield_columns) {
          if (!columns.empty()) columns += ", ";
          columns += c;
        }
        bindings_insert_value(row.projected, std::move(output), Value::string(columns));
      }
    }));
  }
  return rows;
}

}  // namespace tarnel::engine::cypher
