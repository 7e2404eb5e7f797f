#include "engine/graph/cypher/exec/clause_pipeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"
#include "engine/graph/cypher/exec/aggregation/streamed_aggregate.h"
#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/closed_triangle_groups.h"
#include "engine/graph/cypher/exec/fused/fused_edge_groups.h"
#include "engine/graph/cypher/exec/fused/fused_optional_aggregate.h"
#include "engine/graph/cypher/exec/fused/fused_scan_aggregate.h"
#include "engine/graph/cypher/exec/fused/match_start_count.h"
#include "engine/graph/cypher/exec/kept_rows.h"
#include "engine/graph/cypher/exec/load_csv/load_csv_driver.h"
#include "engine/graph/cypher/exec/projection/order_by_clause.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/projection/top_k_projection.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/subquery/set_operations.h"
#include "engine/graph/cypher/exec/subquery/subquery_bindings.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/optimizer/clause_labels.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

bool is_match(const Clause& c) { return c.is<Clause::Match>() || c.is<Clause::OptionalMatch>(); }

// Clauses that start from one empty row when they open a query part.
bool seeds_empty_row(const Clause& c) {
  return c.is<Clause::Filter>() || c.is<Clause::Return>() || c.is<Clause::With>() ||
         c.is<Clause::Unwind>() || c.is<Clause::Call>() || c.is<Clause::CallSubquery>();
}

// A fused retrieval behind a first MATCH that the retrieval operators may serve directly.
bool fused_retrieval_qualifies(const Clause& second) {
  if (const auto* v = second.as<Clause::FusedVectorScoreTopK>()) {
    return v->descending && v->limit != 0;
  }
  if (const auto* t = second.as<Clause::FusedTextBm25TopK>()) {
    if (t->limit == 0 || t->sort_keys.size() != 1) return false;
    const FusedSortKey& key = t->sort_keys.front();
    const bool designates_score = key.return_item ? *key.return_item == t->score_item_index
                                                  : t->score_item_index == kScoreIsOrderExpression;
    return !key.ascending && key.nulls == NullsOrder::First && designates_score;
  }
  return false;
}

std::uint64_t elapsed_us(std::chrono::steady_clock::time_point start) {
  const auto now = std::chrono::steady_clock::now();
  if (now < start) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(now - start).count());
}

// The names the ORDER BY right after clause `i` reads, sorted; none without one.
std::vector<std::string> ordering_names_after(const std::vector<Clause>& clauses, std::size_t i) {
  std::vector<std::string> carry;
  if (i + 1 < clauses.size()) {
    if (const auto* order = clauses[i + 1].as<Clause::OrderBy>()) {
      NameSet names;
      for (const OrderItem& item : order->clause.items) {
        collect_expression_variables(item.expression, names);
      }
      carry.assign(names.begin(), names.end());
      std::sort(carry.begin(), carry.end());
    }
  }
  return carry;
}

Status<EngineError> check_clause_rows(const CypherExecutor& executor, std::size_t rows,
                                      std::string_view label) {
  if (auto e = budget_check_rows(*executor.work_budget, 0, rows, label)) {
    return std::unexpected(EngineError::execution(std::move(*e)));
  }
  return {};
}

void reattach(const PipelineOptions& options, RowSet& rows) {
  if (options.imported != nullptr && options.imported->outer_row != nullptr) {
    reattach_imported_bindings(rows.rows, *options.imported->outer_row, options.imported->names);
  }
}

// A literal LIMIT count: a non-negative integer.
std::optional<std::uint64_t> literal_limit(const LimitClause& limit) {
  const auto* literal = limit.count.as<Expression::Literal>();
  if (literal == nullptr || literal->value.kind() != ValueKind::Int64) return std::nullopt;
  const std::int64_t k = literal->value.as_int64();
  if (k < 0) return std::nullopt;
  return static_cast<std::uint64_t>(k);
}

bool is_streamable_aggregate(const Expression& e) {
  const auto* call = e.as<Expression::FunctionCall>();
  if (call == nullptr || call->args.size() != 1) return false;
  static constexpr std::string_view kNames[] = {"count", "sum",  "avg",    "min",
                                                "max",   "mean", "average"};
  if (std::find(std::begin(kNames), std::end(kNames), call->name) == std::end(kNames)) {
    return false;
  }
  // The argument itself must not aggregate: the accumulator folds plain values only.
  return !expression_contains_aggregate(call->args.front());
}

// Whether the aggregation `plan` of `clauses[index]` gives the same answer whatever the order of
// its rows: no grouping key (so no group order), and only counts, or min and max of a bare name,
// whose equal values the procedure guarantees to be the same value.
bool aggregation_ignores_row_order(std::span<const Clause> clauses, std::size_t index,
                                   const StreamingAggregation& plan) {
  if (!plan.key_items.empty()) return false;
  const Clause& clause = clauses[index];
  const std::vector<ReturnItem>* items = nullptr;
  if (const auto* r = clause.as<Clause::Return>()) {
    items = &r->clause.items;
  } else if (const auto* w = clause.as<Clause::With>()) {
    items = &w->clause.items;
  } else {
    return false;
  }
  for (const ReturnItem& item : *items) {
    const auto* call = item.expression.as<Expression::FunctionCall>();
    if (call == nullptr) return false;
    const std::optional<AggKind> kind = agg_kind_of(*call);
    if (!kind) return false;
    if (*kind == AggKind::CountStar || *kind == AggKind::Count) continue;
    if ((*kind == AggKind::Min || *kind == AggKind::Max) && call->args.size() == 1 &&
        call->args.front().is<Expression::Variable>()) {
      continue;
    }
    return false;
  }
  return true;
}

template <class T>
void keep_named(Bindings<T>& list, std::span<const std::string> names) {
  std::erase_if(list, [names](const auto& entry) {
    return std::find(names.begin(), names.end(), entry.first) == names.end();
  });
}

void hide_unprojected_bindings(RowSet& rows) {
  for (ResultRow& row : rows.rows) {
    keep_named(row.node_bindings, rows.columns);
    keep_named(row.edge_bindings, rows.columns);
    keep_named(row.path_bindings, rows.columns);
  }
}

// Every value and binding the columns do not name.
void keep_only_columns(RowSet& rows) {
  hide_unprojected_bindings(rows);
  for (ResultRow& row : rows.rows) keep_named(row.projected, rows.columns);
}

// The last of the ORDER BY, SKIP and LIMIT clauses right after a plain WITH at `index`, whose
// sort keys may still read what the WITH leaves out; none when no ORDER BY follows the WITH.
std::optional<std::size_t> with_ordering_end(std::span<const Clause> clauses, std::size_t index) {
  const auto* with = clauses[index].as<Clause::With>();
  if (with == nullptr || with->clause.distinct || index + 1 >= clauses.size() ||
      !clauses[index + 1].is<Clause::OrderBy>()) {
    return std::nullopt;
  }
  for (const ReturnItem& item : with->clause.items) {
    if (item.expression.is<Expression::Star>() || expression_contains_aggregate(item.expression)) {
      return std::nullopt;
    }
  }
  std::size_t end = index + 1;
  while (end + 1 < clauses.size() &&
         (clauses[end + 1].is<Clause::Skip>() || clauses[end + 1].is<Clause::Limit>())) {
    ++end;
  }
  return end;
}

std::vector<std::string> order_by_names(const OrderByClause& order) {
  NameSet names;
  for (const OrderItem& item : order.items) collect_expression_variables(item.expression, names);
  std::vector<std::string> out(names.begin(), names.end());
  std::sort(out.begin(), out.end());
  return out;
}

ReturnClause projection_of(const WithClause& with) {
  return ReturnClause{with.items, with.distinct, std::nullopt, false, with.group_limit_hint};
}

}  // namespace

std::optional<StreamingAggregation> streaming_aggregation_plan(std::span<const Clause> clauses,
                                                               std::size_t index) {
  const Clause& clause = clauses[index];
  const std::vector<ReturnItem>* items = nullptr;
  if (const auto* r = clause.as<Clause::Return>()) {
    if (r->clause.having) return std::nullopt;
    items = &r->clause.items;
  } else if (const auto* w = clause.as<Clause::With>()) {
    items = &w->clause.items;
  } else {
    return std::nullopt;
  }
  StreamingAggregation plan;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const Expression& e = (*items)[i].expression;
    if (expression_contains_aggregate(e)) {
      if (!is_streamable_aggregate(e)) return std::nullopt;
      plan.aggregate_items.push_back(i);
    } else if (e.is<Expression::Variable>() || e.is<Expression::PropertyAccess>()) {
      plan.key_items.push_back(i);
    } else {
      return std::nullopt;
    }
  }
  if (plan.aggregate_items.empty()) return std::nullopt;
  if (index + 2 < clauses.size()) {
    const auto* order = clauses[index + 1].as<Clause::OrderBy>();
    const auto* limit = clauses[index + 2].as<Clause::Limit>();
    if (order != nullptr && limit != nullptr) {
      if (auto k = literal_limit(limit->clause)) {
        plan.order_by = &order->clause;
        plan.top_k = k;
      }
    }
  }
  return plan;
}

RowSetResult execute_with(CypherExecutor& executor, const WithClause& with, RowSet rows) {
  TARNEL_TRY(RowSet projected,
             execute_projection(executor, projection_of(with), std::move(rows),
                                std::span<const std::string>(), ProjectedNodes::KeptBound));
  // Only what the WITH names reaches the clauses after it: a matched variable it leaves out is
  // unbound again, so a later pattern that reuses the name matches afresh.
  hide_unprojected_bindings(projected);
  if (!with.where_clause) return projected;
  return run_where(executor, with.where_clause->predicate, std::move(projected));
}

namespace {

// Whether `clause` is the plain WITH a fused scan's groups pass through: each of the scan's
// columns, in order, by its own name, and nothing else.
bool passes_columns_through(const Clause& clause, const ReturnClause& scanned) {
  const auto* with = clause.as<Clause::With>();
  if (with == nullptr || with->clause.distinct || with->clause.where_clause ||
      with->clause.group_limit_hint) {
    return false;
  }
  const std::vector<std::string> columns = projection_column_names(scanned.items);
  const std::vector<ReturnItem>& items = with->clause.items;
  if (items.size() != columns.size()) return false;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const auto* variable = items[k].expression.as<Expression::Variable>();
    if (variable == nullptr || variable->name != columns[k] ||
        return_item_name(items[k]) != columns[k]) {
      return false;
    }
  }
  return true;
}

// Whether every aggregate item of the RETURN or WITH has a streaming form.
bool has_streaming_form(const CypherExecutor& executor, const Clause& clause) {
  const auto* r = clause.as<Clause::Return>();
  const auto* w = clause.as<Clause::With>();
  const std::vector<ReturnItem>& items = r != nullptr ? r->clause.items : w->clause.items;
  return std::all_of(items.begin(), items.end(), [&](const ReturnItem& item) {
    return !expression_contains_aggregate(item.expression) ||
           stream_agg_spec_of(executor, item.expression).has_value();
  });
}

// Whether the clause at `index` may take the streaming aggregation path (its plan aside): with
// the streaming switch on, or always after a streamed CALL, whose rows were never gathered.
bool streams_aggregation(const CypherExecutor& executor, const CypherQuery& query,
                         const PipelineOptions& options, std::size_t index, bool after_call) {
  if (!(executor.streaming || after_call) || query.profile) return false;
  const Clause& clause = query.clauses[index];
  if (clause.is<Clause::Return>()) return true;
  const auto* with_clause = clause.as<Clause::With>();
  const bool correlated = options.imported != nullptr;
  return with_clause != nullptr && !(correlated && with_clause->clause.where_clause);
}

RowSetResult run_clause_pipeline_here(CypherExecutor& executor, const CypherQuery& query,
                                      RowSet input, const PipelineOptions& options) {
  const std::vector<Clause>& clauses = query.clauses;
  if (clauses.empty()) return input;
  if (clauses.front().is<Clause::LoadCsv>()) {
    return run_load_csv(executor, query, options);
  }

  RowSet rows = std::move(input);
  std::vector<bool> consumed(clauses.size(), false);
  // The scope before the clause at `scope_until`, brought forward only as far as a CALL { }
  // needs it, so a query of many subqueries folds each clause once.
  std::optional<NameSet> scope_before;
  std::size_t scope_until = 0;
  // The rows of a streamed CALL, until the clause after it takes them.
  std::optional<RowStream> pending_call;
  // The clause after which the names a WITH left out end, when its ORDER BY still reads them.
  // SIZE_MAX when none.
  std::size_t hide_after = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (hide_after < i) {
      keep_only_columns(rows);
      reattach(options, rows);
      hide_after = std::numeric_limits<std::size_t>::max();
    }
    if (consumed[i]) continue;
    if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    const Clause& clause = clauses[i];
    const std::size_t rows_in = rows.rows.size();

    if (i > 0 && rows_in == 0 && is_match(clause)) {
      if (options.profile != nullptr) {
        options.profile->push_back(ProfileEntry{clause_plan_label(clause), 0, 0, 0});
      }
      continue;
    }
    bool seeded = false;
    if (i == 0 && rows_in == 0 && seeds_empty_row(clause)) {
      rows.rows.emplace_back();
      seeded = true;
    }

    // First-clause fast paths.
    std::optional<Predicate> fused_filter;
    bool where_fused = false;
    if (i == 0 && rows_in == 0 && !seeded && rows.columns.empty() && clauses.size() >= 2 &&
        clause.is<Clause::Match>()) {
      const MatchClause& match = clause.as<Clause::Match>()->clause;
      if (!query.profile && options.imported == nullptr && options.subquery == nullptr) {
        if (auto grouped = try_fused_edge_groups(executor, clauses)) {
          if (!*grouped) return std::unexpected(std::move(*grouped).error());
          rows = std::move((*grouped)->rows);
          std::fill_n(consumed.begin() + 1, (*grouped)->clauses - 1, true);
          TARNEL_TRY_VOID(check_clause_rows(executor, rows.rows.size(), "fused edge groups"));
          continue;
        }
        if (auto counted = try_closed_triangle_groups(executor, clauses)) {
          if (!*counted) return std::unexpected(std::move(*counted).error());
          rows = std::move((*counted)->rows);
          const std::size_t last = (*counted)->clauses - 1;
          std::fill_n(consumed.begin() + 1, last, true);
          TARNEL_TRY_VOID(
              check_clause_rows(executor, rows.rows.size(), clause_plan_label(clauses[last])));
          continue;
        }
      }
      if (!query.profile && fused_retrieval_qualifies(clauses[1])) {
        if (auto served = try_fused_retrieval(executor, match, clauses[1])) {
          if (!*served) return std::unexpected(std::move(*served).error());
          rows = std::move(**served);
          consumed[1] = true;
          const char* operation =
              clauses[1].is<Clause::FusedTextBm25TopK>() ? "FusedTextBm25TopK" : "vector retrieval";
          TARNEL_TRY_VOID(check_clause_rows(executor, rows.rows.size(), operation));
          continue;
        }
      }
      if (match.patterns.size() == 1) {
        if (const auto* where = clauses[1].as<Clause::Where>()) {
          consumed[1] = true;
          where_fused = true;
          fused_filter = fold_constant_predicate(executor, where->clause.predicate);
        }
      }
      if (!query.profile && options.imported == nullptr && options.subquery == nullptr) {
        if (auto counted =
                count_match_start(executor, clauses, fused_filter ? &*fused_filter : nullptr)) {
          if (!*counted) return std::unexpected(std::move(*counted).error());
          rows = std::move(**counted);
          std::fill(consumed.begin() + 1, consumed.end(), true);
          TARNEL_TRY_VOID(
              check_clause_rows(executor, rows.rows.size(), clause_plan_label(clauses.back())));
          continue;
        }
      }
    }

    const std::size_t handed = rows.rows.size();
    const bool timing = query.profile;
    const auto start =
        timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};

    // Streaming aggregation.
    const bool correlated = options.imported != nullptr;
    const auto* with_clause = clause.as<Clause::With>();
    if (streams_aggregation(executor, query, options, i, pending_call.has_value()) &&
        !where_fused) {
      if (auto plan = streaming_aggregation_plan(clauses, i)) {
        const ReturnClause projection = with_clause != nullptr
                                            ? projection_of(with_clause->clause)
                                            : clause.as<Clause::Return>()->clause;
        // A WITH's WHERE filters the groups before a folded ORDER BY ... LIMIT keeps any.
        const Predicate* where = with_clause != nullptr && with_clause->clause.where_clause
                                     ? &with_clause->clause.where_clause->predicate
                                     : nullptr;
        auto streamed =
            pending_call
                ? run_streaming_aggregation_over(executor, projection, where, *plan, *pending_call)
                : run_streaming_aggregation(executor, projection, where, *plan, rows);
        if (streamed) {
          pending_call.reset();
          if (!*streamed) return std::unexpected(std::move(*streamed).error());
          rows = std::move(**streamed);
          // The groups keep the bindings their keys read; a WITH still ends every name it does
          // not project.
          if (with_clause != nullptr) hide_unprojected_bindings(rows);
          if (plan->top_k) consumed[i + 1] = consumed[i + 2] = true;
          reattach(options, rows);
          TARNEL_TRY_VOID(check_clause_rows(executor, rows.rows.size(), "streaming pipeline"));
          continue;
        }
      }
    }
    if (pending_call) {
      // The clause after a streamed CALL takes rows whole after all: they are made here.
      TARNEL_TRY(rows, collect_row_stream(std::move(*pending_call)));
      pending_call.reset();
    }

    // A CALL that opens the query and feeds a streaming aggregation hands over its rows as they
    // are made: the procedure's rows are never all held at once.
    if (const auto* call = clause.as<Clause::Call>();
        call != nullptr && options.imported == nullptr && i + 1 < clauses.size() &&
        !consumed[i + 1] && streams_aggregation(executor, query, options, i + 1, true)) {
      const std::optional<StreamingAggregation> plan = streaming_aggregation_plan(clauses, i + 1);
      auto streamed =
          plan ? stream_call_procedure(executor, call->clause, rows,
                                       aggregation_ignores_row_order(clauses, i + 1, *plan))
               : std::nullopt;
      if (streamed) {
        if (!*streamed) return std::unexpected(std::move(*streamed).error());
        TARNEL_TRY_VOID(check_clause_rows(executor, (*streamed)->count, clause_plan_label(clause)));
        pending_call.emplace(std::move((*streamed)->rows));
        rows = RowSet{};
        continue;
      }
    }

    // A CALL that opens the query and feeds a fused RETURN ... ORDER BY ... LIMIT, a WHERE that
    // tests each row alone between them: its rows pass through the condition and the top-k as
    // they are made, and only the kept ones are copied.
    if (const auto* call = clause.as<Clause::Call>();
        call != nullptr && !query.profile && options.imported == nullptr) {
      std::size_t top = i + 1;
      std::optional<Predicate> filter;
      if (top + 1 < clauses.size() && !consumed[top]) {
        const Clause& between = clauses[top];
        const WhereClause* where = nullptr;
        if (const auto* w = between.as<Clause::Where>()) where = &w->clause;
        if (const auto* f = between.as<Clause::Filter>()) where = &f->clause;
        if (where != nullptr) {
          filter = row_by_row_condition(executor, where->predicate);
          top = filter ? top + 1 : clauses.size();
        }
      }
      if (top < clauses.size() && !consumed[top] && clauses[top].is<Clause::FusedOrderByTopK>()) {
        if (auto streamed = stream_call_procedure(executor, call->clause, rows, false)) {
          if (!*streamed) return std::unexpected(std::move(*streamed).error());
          TARNEL_TRY_VOID(
              check_clause_rows(executor, (*streamed)->count, clause_plan_label(clause)));
          TARNEL_TRY(rows, execute_fused_order_by_top_k_stream(
                               executor, *clauses[top].as<Clause::FusedOrderByTopK>(),
                               (*streamed)->rows, (*streamed)->count, filter ? &*filter : nullptr));
          std::fill(consumed.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    consumed.begin() + static_cast<std::ptrdiff_t>(top) + 1, true);
          reattach(options, rows);
          TARNEL_TRY_VOID(
              check_clause_rows(executor, rows.rows.size(), clause_plan_label(clauses[top])));
          continue;
        }
      }
    }

    // A scan's groups grouped again by the RETURN or WITH after it (past the plain WITH that
    // only ends the scan's node variable): they stream into that aggregation, which reads their
    // value columns where it can, so no row is made for them.
    if (const auto* scan = clause.as<Clause::FusedNodeScanAggregate>();
        scan != nullptr && !query.profile && options.imported == nullptr &&
        options.subquery == nullptr && i + 1 < clauses.size() && !consumed[i + 1]) {
      const bool pass_through = passes_columns_through(clauses[i + 1], scan->return_clause);
      const std::size_t at = pass_through ? i + 2 : i + 1;
      std::optional<StreamingAggregation> plan;
      if (at < clauses.size() && !consumed[at] &&
          (clauses[at].is<Clause::Return>() || clauses[at].is<Clause::With>()) &&
          has_streaming_form(executor, clauses[at])) {
        plan = streaming_aggregation_plan(clauses, at);
      }
      if (plan) {
        std::uint64_t made = 0;
        TARNEL_TRY(RowStream groups,
                   stream_fused_node_scan_aggregate(executor, *scan, !pass_through, made));
        TARNEL_TRY_VOID(check_clause_rows(executor, made, clause_plan_label(clause)));
        if (pass_through) {
          TARNEL_TRY_VOID(check_clause_rows(executor, made, clause_plan_label(clauses[i + 1])));
        }
        const auto* with_next = clauses[at].as<Clause::With>();
        const ReturnClause projection = with_next != nullptr
                                            ? projection_of(with_next->clause)
                                            : clauses[at].as<Clause::Return>()->clause;
        const Predicate* where = with_next != nullptr && with_next->clause.where_clause
                                     ? &with_next->clause.where_clause->predicate
                                     : nullptr;
        auto streamed = run_streaming_aggregation_over(executor, projection, where, *plan, groups);
        if (!streamed) {
          // The aggregation has no streaming form after all: it takes the rows whole (a WITH
          // passed through still runs, over rows that no longer bind the node variable).
          TARNEL_TRY(rows, collect_row_stream(std::move(groups)));
          continue;
        }
        if (!*streamed) return std::unexpected(std::move(*streamed).error());
        rows = std::move(**streamed);
        if (with_next != nullptr) hide_unprojected_bindings(rows);
        consumed[i + 1] = consumed[at] = true;
        if (plan->top_k) consumed[at + 1] = consumed[at + 2] = true;
        TARNEL_TRY_VOID(check_clause_rows(executor, rows.rows.size(), "streaming pipeline"));
        continue;
      }
    }

    if (is_match(clause) && i > 0 && !query.profile && options.imported == nullptr &&
        options.subquery == nullptr) {
      // A MATCH from earlier rows whose rows are only counted: counted without making them.
      const std::span<const Clause> rest(clauses.begin() + static_cast<std::ptrdiff_t>(i),
                                         clauses.end());
      if (auto counted = count_continued_match(executor, rest, rows.rows)) {
        if (!*counted) return std::unexpected(std::move(*counted).error());
        rows = std::move(**counted);
        std::fill(consumed.begin() + static_cast<std::ptrdiff_t>(i) + 1, consumed.end(), true);
        TARNEL_TRY_VOID(
            check_clause_rows(executor, rows.rows.size(), clause_plan_label(clauses.back())));
        continue;
      }
    }
    RowSetResult next = std::unexpected(EngineError{});
    if (const auto* m = clause.as<Clause::Match>()) {
      // A MATCH that opens the query and hands its rows straight to such a RETURN, which reads
      // them without fail, needs to build no more rows than the RETURN keeps.
      const std::size_t at = where_fused ? 2 : 1;
      KeptRows* kept =
          i == 0 && rows_in == 0 && !seeded && closing_return_keeps(query, options, at) &&
                  return_reads_match_safely(m->clause, clauses[at].as<Clause::Return>()->clause)
              ? options.kept_rows
              : nullptr;
      next = run_match(executor, m->clause, std::move(rows),
                       fused_filter ? &*fused_filter : nullptr, kept);
    } else if (const auto* optional = clause.as<Clause::FusedOptionalMatchAggregate>();
               optional != nullptr && !query.profile && options.subquery == nullptr &&
               options.imported == nullptr && i + 1 < clauses.size() && !consumed[i + 1] &&
               clauses[i + 1].is<Clause::Return>() &&
               !closing_return_keeps(query, options, i + 1)) {
      // The RETURN after it grouping its rows again reads its groups instead of rows made.
      const std::vector<std::string> carry = ordering_names_after(clauses, i + 1);
      auto regrouped = run_fused_optional_match_regroup(executor, *optional,
                                                        clauses[i + 1].as<Clause::Return>()->clause,
                                                        carry, rows, clause_plan_label(clause));
      if (regrouped) {
        consumed[i + 1] = true;
        next = std::move(*regrouped);
      } else {
        next = dispatch_clause(executor, clause, std::move(rows));
      }
    } else if (const auto* r = clause.as<Clause::Return>()) {
      const std::vector<std::string> carry = ordering_names_after(clauses, i);
      const ReturnClause* projection = &r->clause;
      ReturnClause expanded;
      const auto& items = r->clause.items;
      if (options.subquery != nullptr && items.size() == 1 && !items[0].alias &&
          items[0].expression.is<Expression::Star>()) {
        std::vector<std::string> visible;
        if (options.scope_names != nullptr) {
          visible.assign(options.scope_names->begin(), options.scope_names->end());
        }
        // Names re-attached after every clause stay in scope across WITH.
        const std::vector<std::string> kept =
            options.imported != nullptr ? options.imported->names : std::vector<std::string>{};
        TARNEL_TRY(auto star, subquery_star_items(clauses, i + 1, visible, kept));
        expanded = r->clause;
        expanded.items = std::move(star);
        projection = &expanded;
      }
      if (carry.empty() && closing_return_keeps(query, options, i)) {
        next = execute_projection_keeping(executor, *projection, std::move(rows),
                                          options.kept_rows->limit, options.kept_rows->unbuilt);
      } else {
        next = execute_projection(executor, *projection, std::move(rows), carry);
      }
    } else if (const auto* order = clause.as<Clause::OrderBy>();
               order != nullptr && i + 1 < clauses.size() && clauses[i + 1].is<Clause::Limit>() &&
               literal_limit(clauses[i + 1].as<Clause::Limit>()->clause)) {
      // Only the rows the LIMIT keeps need their place.
      next = execute_order_by_leading(executor, order->clause, std::move(rows),
                                      *literal_limit(clauses[i + 1].as<Clause::Limit>()->clause));
    } else if (auto ordering_end = with_ordering_end(clauses, i)) {
      // The ORDER BY after a plain WITH may sort on what the WITH leaves out: the names end
      // after the ordering clauses instead.
      const std::vector<std::string> carry =
          order_by_names(clauses[i + 1].as<Clause::OrderBy>()->clause);
      next = execute_projection(executor, projection_of(with_clause->clause), std::move(rows),
                                carry, ProjectedNodes::KeptBound);
      if (next && with_clause->clause.where_clause) {
        next = run_where(executor, with_clause->clause.where_clause->predicate, std::move(*next));
      }
      hide_after = *ordering_end;
    } else if (with_clause != nullptr && correlated) {
      next = execute_projection(executor, projection_of(with_clause->clause), std::move(rows),
                                std::span<const std::string>());
      if (next) {
        hide_unprojected_bindings(*next);
        reattach(options, *next);
        if (with_clause->clause.where_clause) {
          next = run_where(executor, with_clause->clause.where_clause->predicate, std::move(*next));
        }
      }
    } else if (const auto* u = clause.as<Clause::Union>()) {
      next = options.subquery != nullptr
                 ? execute_set_operation_in_subquery(executor, u->clause, std::move(rows),
                                                     *options.subquery, options.imported)
                 : execute_set_operation_branch(executor, u->clause, std::move(rows));
    } else if (const auto* sq = clause.as<Clause::CallSubquery>()) {
      if (!scope_before) {
        scope_before = options.scope_names != nullptr ? *options.scope_names : NameSet{};
      }
      for (; scope_until < i; ++scope_until) {
        update_scope_after_clause(*scope_before, clauses[scope_until]);
      }
      NameSet scope = *scope_before;
      if (options.imported != nullptr) {
        scope.insert(options.imported->names.begin(), options.imported->names.end());
      }
      next = run_call_subquery(executor, sq->import, *sq->body, std::move(rows), scope);
    } else if (const auto* scan = clause.as<Clause::FusedNodeScanAggregate>();
               scan != nullptr && !query.profile && i + 2 < clauses.size() &&
               clauses[i + 1].is<Clause::OrderBy>() && clauses[i + 2].is<Clause::Limit>() &&
               literal_limit(clauses[i + 2].as<Clause::Limit>()->clause)) {
      // Only the groups the ORDER BY ... LIMIT after the scan keeps become rows (a profile counts
      // them all).
      const FusedScanTopK top{&clauses[i + 1].as<Clause::OrderBy>()->clause,
                              *literal_limit(clauses[i + 2].as<Clause::Limit>()->clause)};
      next = run_fused_node_scan_aggregate(executor, *scan, &top);
    } else {
      next = dispatch_clause(executor, clause, std::move(rows));
    }
    if (!next) return std::unexpected(std::move(next).error());
    rows = std::move(*next);

    const std::string label = where_fused
                                  ? fmt::format("{} + Where (fused)", clause_plan_label(clause))
                                  : clause_plan_label(clause);
    if (timing && options.profile != nullptr) {
      options.profile->push_back(ProfileEntry{label, handed, rows.rows.size(), elapsed_us(start)});
    }
    reattach(options, rows);
    // The rows a closing RETURN counted without building are still its output.
    const std::uint64_t unbuilt = options.kept_rows != nullptr ? options.kept_rows->unbuilt : 0;
    TARNEL_TRY_VOID(check_clause_rows(executor, rows.rows.size() + unbuilt, label));
  }
  if (hide_after != std::numeric_limits<std::size_t>::max()) {
    keep_only_columns(rows);
    reattach(options, rows);
  }
  return rows;
}

}  // namespace

// UNION arms, CALL { } bodies and EXISTS and COUNT subqueries run their own pipelines, nested as
// deeply as the parser's nesting limit allows: deep levels continue on a fresh stack segment.
RowSetResult run_clause_pipeline(CypherExecutor& executor, const CypherQuery& query, RowSet input,
                                 const PipelineOptions& options) {
  return maybe_grow(
      [&] { return run_clause_pipeline_here(executor, query, std::move(input), options); });
}

}  // namespace tarnel::engine::cypher
