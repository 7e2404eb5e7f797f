/*
 * Runs a projection clause over a row set. A `*` is first spelled out from the first row, then the
 * clause goes to window evaluation, grouped aggregation, deferral or row-by-row projection. The
 * last of these folds the items once, works out which may keep a node binding or move their value,
 * and rewrites each row in place through `project_row_taking`. Large row sets go through the
 * parallel driver, whose text errors are matched back to the original errors. DISTINCT on the
 * row-by-row path runs after projection, and HAVING runs last on every path but the deferred one.
 */
#include "engine/graph/cypher/exec/projection/return_clause.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/datatypes/fx_hasher.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"
#include "engine/graph/cypher/exec/par_map_rows.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/cypher/values/value_key_hash.h"

namespace tarnel::engine::cypher {
namespace {

// Rows from which projection fans out to the query pool.
constexpr std::size_t kReturnClauseParallelRowThreshold = 4096;

bool is_lone_star(const ReturnClause& clause) {
  return clause.items.size() == 1 && !clause.items[0].alias &&
         clause.items[0].expression.is<Expression::Star>();
}

// The alias is always set, and `star_beside_items` relies on that when it dereferences it.
ReturnItem variable_item(const std::string& name) {
  return ReturnItem{Expression(Expression::Variable{name}), name};
}

// The items of a `*` over `first`: projected names, then node variables, then relationship
// variables, each name once.
std::vector<ReturnItem> star_items(const ResultRow& first) {
  std::vector<ReturnItem> items;
  std::unordered_set<std::string> taken;
  auto add = [&](const std::string& name) {
    if (taken.insert(name).second) items.push_back(variable_item(name));
  };
  for (const auto& entry : first.projected) add(entry.first);
  for (const auto& entry : first.node_bindings) add(entry.first);
  for (const auto& entry : first.edge_bindings) add(entry.first);
  return items;
}

bool is_bare_star(const ReturnItem& item) {
  return !item.alias && item.expression.is<Expression::Star>();
}

// The items with a `*` beside other items replaced by the variables of `first` that no other
// item names, in place of the `*`: WITH *, x AS y keeps every variable in scope and adds y.
std::vector<ReturnItem> star_beside_items(std::span<const ReturnItem> items,
                                          const ResultRow& first) {
  // Names are gathered from all items before any star is expanded, so an item after the star also
  // suppresses its name. With variables x and y, `*, x AS y` becomes x, then x AS y: the old y is
  // left out because the new column takes its name.
  std::unordered_set<std::string> named;
  for (const ReturnItem& item : items) {
    if (!is_bare_star(item)) named.insert(return_item_name(item));
  }
  std::vector<ReturnItem> out;
  for (const ReturnItem& item : items) {
    if (!is_bare_star(item)) {
      out.push_back(item);
      continue;
    }
    for (ReturnItem& kept : star_items(first)) {
      if (!named.contains(*kept.alias)) out.push_back(std::move(kept));
    }
  }
  return out;
}

}  // namespace

void keep_distinct_rows(std::vector<ResultRow>& rows, const std::vector<std::string>& columns) {
  std::unordered_set<std::vector<Value>, ValueKeyHash, ValueKeyEq> seen;
  std::vector<ResultRow> kept;
  kept.reserve(rows.size());
  for (ResultRow& row : rows) {
    std::vector<Value> key;
    key.reserve(columns.size());
    for (const std::string& column : columns) {
      const Value* v = row.projected_value(column);
      // A row without the column and a row holding Null there get the same key entry, so absence
      // alone never makes two rows distinct.
      key.push_back(v != nullptr ? *v : Value::null());
    }
    // The set owns the key copies, so the row can be moved to `kept` as soon as its key proves
    // new. A row with a repeated key stays behind and goes away when `rows` is replaced.
    if (seen.insert(std::move(key)).second) kept.push_back(std::move(row));
  }
  rows = std::move(kept);
}

namespace {

// The text of an error, as the parallel driver carries it.
std::string error_text(const EngineError& error) {
  // The text serves twice: as the error the driver returns and as the key that finds the original
  // error again. An execution error gives its bare message, because a text without a match is
  // wrapped as an execution error again.
  if (const auto* e = error.as<EngineError::CypherExecution>()) return e->message;
  return fmt_engine_error(error);
}

// One entry per item: whether the item is a bare variable under its own name, so a row binding
// it as a node may keep the binding.
std::vector<bool> node_items_kept_bound(std::span<const ReturnItem> items,
                                        std::span<const Expression> folded) {
  std::vector<bool> kept(items.size(), false);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* variable = folded[i].as<Expression::Variable>();
    // `a` qualifies, but `a AS b` does not: the row's binding is stored under a, so a later reader
    // of b would not find it.
    kept[i] = variable != nullptr && variable->name == return_item_name(items[i]);
  }
  return kept;
}

// One entry per item: whether the item is a bare variable that no later item and no carried name
// reads, so its projected value may move from the row to the item's column instead of being
// copied (a collected list or a long text is not copied once more per clause).
std::vector<bool> items_taking_their_value(std::span<const Expression> folded,
                                           std::span<const std::string> carry_names) {
  std::vector<bool> taken(folded.size(), false);
  NameSet later(carry_names.begin(), carry_names.end());
  // Walking backwards means `later` holds just the names read after item i, plus the carried ones.
  // For `x, x AS y`, item 1 may take x, while item 0 finds x in `later` and must copy, so the copy
  // happens before the move. The item's own names are added after its test, or no variable could
  // ever qualify.
  for (std::size_t i = folded.size(); i-- > 0;) {
    const auto* variable = folded[i].as<Expression::Variable>();
    taken[i] = variable != nullptr && !later.contains(variable->name);
    collect_expression_variables(folded[i], later);
  }
  return taken;
}

// Builds the new values in `projected` and replaces the row's own only at the end, so expressions
// read the row as it came in. `y AS x, x AS y` therefore swaps the two. An empty `kept_bound` or
// `taken` span means that no item has that treatment; otherwise each needs one entry per item.
Status<EngineError> project_row_taking(const CypherExecutor& executor,
                                       std::span<const ReturnItem> items,
                                       std::span<const Expression> folded,
                                       std::span<const std::string> carry_names,
                                       std::span<const bool> kept_bound,
                                       std::span<const bool> taken, ResultRow& row) {
  Bindings<Value> projected = projected_with_capacity(items.size() + carry_names.size());
  // The values moved out of the row, by their place there and in `projected`, so that an error
  // puts them back; a few per row, held without an allocation (further ones are copied).
  constexpr std::size_t kMovedPerRow = 8;
  std::array<std::pair<std::size_t, std::size_t>, kMovedPerRow> moved;
  std::size_t moved_count = 0;
  const auto restore = [&] {
    for (std::size_t m = 0; m < moved_count; ++m) {
      row.projected[moved[m].first].second = std::move(projected[moved[m].second].second);
    }
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The variable would read the node binding itself: the row keeps it, so later readers see
    // the same node and read only the properties they use.
    if (!kept_bound.empty() && kept_bound[i]) {
      const std::string& name = folded[i].as<Expression::Variable>()->name;
      // Skipping leaves no projected entry for the column, so the value is found only through the
      // node binding. A projected value of the same name rules this out and is projected like any
      // other.
      if (row.node_binding(name) != nullptr && row.projected_value(name) == nullptr) continue;
    }
    std::string column = return_item_name(items[i]);
    // The move below appends without looking for an existing entry, so it is used only while the
    // column is new. A repeated column, or a ninth movable value, falls through to normal
    // evaluation and insertion.
    if (!taken.empty() && taken[i] && moved_count < kMovedPerRow &&
        bindings_get_value(projected, column) == nullptr) {
      const std::string& name = folded[i].as<Expression::Variable>()->name;
      if (const Value* held = row.projected_value(name)) {
        std::size_t from = 0;
        while (&row.projected[from].second != held) ++from;
        // The size is read before the append, so it is the index the new entry will get: with two
        // entries present, the moved value is recorded at 2.
        moved[moved_count++] = {from, projected.size()};
        projected.emplace_back(std::move(column), std::move(row.projected[from].second));
        continue;
      }
    }
    auto value = evaluate_expression(executor, folded[i], row);
    if (!value) {
      restore();
      return std::unexpected(std::move(value).error());
    }
    bindings_insert_value(projected, std::move(column), std::move(*value));
  }
  // Carried values come after the items, so an item with the same name wins. A name the row does
  // not hold is skipped rather than filled with Null. The old values are still in place to copy,
  // since `items_taking_their_value` never marks a variable that is also carried.
  for (const std::string& name : carry_names) {
    if (bindings_get_value(projected, name) != nullptr) continue;
    if (const Value* old = row.projected_value(name)) projected.emplace_back(name, *old);
  }
  row.projected = std::move(projected);
  return {};
}

Status<EngineError> project_rows(const CypherExecutor& executor, std::span<const ReturnItem> items,
                                 std::span<const Expression> folded,
                                 std::span<const std::string> carry_names, ProjectedNodes nodes,
                                 std::span<ResultRow> rows) {
  // `std::vector<bool>` packs its elements and cannot be viewed as a span of bool, so the flags
  // are copied into plain arrays. When no item qualifies, `kept_bound` stays empty and the rows
  // skip that test. The arrays are owned here and must outlive the loop or the parallel call that
  // reads them.
  std::unique_ptr<bool[]> kept_flags;
  std::span<const bool> kept_bound;
  if (nodes == ProjectedNodes::KeptBound) {
    const std::vector<bool> kept = node_items_kept_bound(items, folded);
    if (std::find(kept.begin(), kept.end(), true) != kept.end()) {
      kept_flags = std::make_unique<bool[]>(kept.size());
      std::copy(kept.begin(), kept.end(), kept_flags.get());
      kept_bound = std::span<const bool>(kept_flags.get(), kept.size());
    }
  }
  const std::vector<bool> taken_flags = items_taking_their_value(folded, carry_names);
  const auto taken = std::make_unique<bool[]>(taken_flags.size() + 1);
  std::copy(taken_flags.begin(), taken_flags.end(), taken.get());
  const std::span<const bool> taking(taken.get(), taken_flags.size());
  // 4,095 rows still run on the calling thread, and 4,096 go to the driver. The serial loop stops
  // at the first failing row, with the rows before it already rewritten.
  if (rows.size() < kReturnClauseParallelRowThreshold) {
    for (ResultRow& row : rows) {
      if (auto r =
              project_row_taking(executor, items, folded, carry_names, kept_bound, taking, row);
          !r) {
        return r;
      }
    }
    return {};
  }
  // Workers report errors as texts; keep the errors themselves so that the first one reaches the
  // caller with its kind.
  std::mutex mutex;
  std::vector<std::pair<std::string, EngineError>> failures;
  // Workers share the items, folded expressions and flags read-only, and each changes just the row
  // it was given. `failures` is the one thing they write in common, hence the lock.
  auto projected = par_map_rows(
      executor, rows, CheckRule::Every4096th, [&](ResultRow& row) -> Result<bool, std::string> {
        auto r = project_row_taking(executor, items, folded, carry_names, kept_bound, taking, row);
        if (r) return true;
        std::string text = error_text(r.error());
        const std::lock_guard lock(mutex);
        // The text is copied here because the return below still needs it, and it was built before
        // the error is moved out.
        failures.emplace_back(text, std::move(r).error());
        return std::unexpected(std::move(text));
      });
  if (projected) return {};
  // The driver returns one text, and the first recorded error with that text is taken. If none
  // matches, the failure did not come from a row's projection and is wrapped as an execution
  // error.
  for (auto& [text, error] : failures) {
    if (text == projected.error()) return std::unexpected(std::move(error));
  }
  return std::unexpected(EngineError::execution(std::move(projected).error()));
}

}  // namespace

std::vector<std::string> projection_column_names(std::span<const ReturnItem> items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const ReturnItem& item : items) names.push_back(return_item_name(item));
  return names;
}

Status<EngineError> project_row(const CypherExecutor& executor, std::span<const ReturnItem> items,
                                std::span<const Expression> folded,
                                std::span<const std::string> carry_names, ResultRow& row) {
  return project_row(executor, items, folded, carry_names, std::span<const bool>(), row);
}

Status<EngineError> project_row(const CypherExecutor& executor, std::span<const ReturnItem> items,
                                std::span<const Expression> folded,
                                std::span<const std::string> carry_names,
                                std::span<const bool> kept_bound, ResultRow& row) {
  // The empty span for `taken` means that no value is moved out of the row; variables are
  // evaluated like other expressions.
  return project_row_taking(executor, items, folded, carry_names, kept_bound, {}, row);
}

// The text is that of the whole item, not of the aggregate inside it. If an item `count(n) AS c`
// left 3 under c, the row also gets 3 under the item's text. Only the rows' projected values grow,
// not the column list, and a row that already has the text is left alone, so a second call adds
// nothing.
void add_aggregate_text_aliases(std::vector<ResultRow>& rows, std::span<const ReturnItem> items) {
  for (const ReturnItem& item : items) {
    if (!expression_contains_aggregate(item.expression)) continue;
    const std::string text = expression_column_name(item.expression);
    const std::string name = return_item_name(item);
    if (name == text) continue;
    for (ResultRow& row : rows) {
      if (row.projected_value(text) != nullptr) continue;
      if (const Value* v = row.projected_value(name)) row.projected.emplace_back(text, *v);
    }
  }
}

namespace {

// The clause with its `*` items spelled out from the first row; none when it has nothing to
// expand.
std::optional<ReturnClause> expand_star(const ReturnClause& clause, const RowSet& rows) {
  // Without rows there is no first row to take names from, so the star stays an item and the
  // caller goes on with the clause as given. The variables come from the first row alone: a name
  // that only later rows bind gets no column.
  if (is_lone_star(clause) && !rows.rows.empty()) {
    return ReturnClause{star_items(rows.rows.front()), clause.distinct, clause.having,
                        clause.lazy_eligible, clause.group_limit_hint};
  }
  if (clause.items.size() > 1 && !rows.rows.empty() &&
      std::any_of(clause.items.begin(), clause.items.end(), is_bare_star)) {
    return ReturnClause{star_beside_items(clause.items, rows.rows.front()), clause.distinct,
                        clause.having, clause.lazy_eligible, clause.group_limit_hint};
  }
  return std::nullopt;
}

bool has_window_item(const ReturnClause& c) {
  return std::any_of(c.items.begin(), c.items.end(), [](const ReturnItem& i) {
    return i.expression.is<Expression::WindowFunction>();
  });
}

bool has_aggregate_item(const ReturnClause& c) {
  return std::any_of(c.items.begin(), c.items.end(), [](const ReturnItem& i) {
    return expression_contains_aggregate(i.expression);
  });
}

// Keeps one expression per item in item order, because the projection code pairs `items[i]` with
// `folded[i]`.
std::vector<Expression> folded_items(const CypherExecutor& executor, const ReturnClause& c) {
  std::vector<Expression> folded;
  folded.reserve(c.items.size());
  for (const ReturnItem& item : c.items) {
    folded.push_back(fold_constant_subexpressions(executor, item.expression));
  }
  return folded;
}

// Evaluates the `checked` items on every row and drops the values: the rows are not kept, but
// an item that fails on one of them still fails the query.
Status<EngineError> check_rows_evaluate(const CypherExecutor& executor,
                                        std::span<const Expression> checked,
                                        std::span<ResultRow> rows) {
  // Takes the row as const: the values are dropped at once and the row keeps what it held.
  auto check = [&](const ResultRow& row) -> Status<EngineError> {
    for (const Expression& expression : checked) {
      if (auto value = evaluate_expression(executor, expression, row); !value) {
        return std::unexpected(std::move(value).error());
      }
    }
    return {};
  };
  if (rows.size() < kReturnClauseParallelRowThreshold) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The serial loop must look for a stop request itself, passing the row index; the parallel
      // path leaves this to the driver's check rule.
      TARNEL_TRY_VOID(check_stop(executor, i));
      TARNEL_TRY_VOID(check(rows[i]));
    }
    return {};
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, EngineError>> failures;
  auto checked_rows = par_map_rows(executor, rows, CheckRule::Every4096th,
                                   [&](ResultRow& row) -> Result<bool, std::string> {
                                     // Errors are carried as in `project_rows`: the text goes to
                                     // the driver, and the original is kept under the lock to be
                                     // looked up afterwards.
                                     auto r = check(row);
                                     if (r) return true;
                                     std::string text = error_text(r.error());
                                     const std::lock_guard lock(mutex);
                                     failures.emplace_back(text, std::move(r).error());
                                     return std::unexpected(std::move(text));
                                   });
  if (checked_rows) return {};
  for (auto& [text, error] : failures) {
    if (text == checked_rows.error()) return std::unexpected(std::move(error));
  }
  return std::unexpected(EngineError::execution(std::move(checked_rows).error()));
}

}  // namespace

// Every condition here names something that needs more than one row or is handled by another
// stage. `execute_projection_keeping` depends on it, since cutting the rows early would change the
// result of such a clause.
bool projects_row_by_row(const ReturnClause& clause) {
  return !clause.distinct && !clause.having && !clause.lazy_eligible && !has_window_item(clause) &&
         !has_aggregate_item(clause);
}

Result<RowSet, EngineError> execute_projection_keeping(CypherExecutor& executor,
                                                       const ReturnClause& clause, RowSet rows,
                                                       std::uint64_t keep, std::uint64_t& unbuilt) {
  const std::optional<ReturnClause> expanded = expand_star(clause, rows);
  const ReturnClause& c = expanded ? *expanded : clause;
  // Nothing has been changed yet, so the original clause is passed on and `execute_projection`
  // expands the star again from the same rows. Past this point there are more rows than `keep`,
  // which keeps `first(keep)` and `subspan(keep)` within bounds.
  if (rows.rows.size() <= keep || !projects_row_by_row(c)) {
    return execute_projection(executor, clause, std::move(rows), std::span<const std::string>());
  }
  const std::vector<Expression> folded = folded_items(executor, c);
  const std::span<ResultRow> all(rows.rows);
  // With 10 rows and a `keep` of 3, the first 3 are projected in place, the other 7 are only
  // evaluated, and `unbuilt` becomes 7. The kept rows come first, so an error in one of them is
  // returned before the rest are looked at.
  TARNEL_TRY_VOID(project_rows(executor, c.items, folded, std::span<const std::string>(),
                               ProjectedNodes::Values, all.first(keep)));
  // Reading a variable cannot fail, and a node's or path's value is the costly part of a row.
  std::vector<Expression> checked;
  for (const Expression& expression : folded) {
    if (!expression.is<Expression::Variable>()) checked.push_back(expression);
  }
  if (!checked.empty()) TARNEL_TRY_VOID(check_rows_evaluate(executor, checked, all.subspan(keep)));
  // Counted before the erase shrinks the vector, and only once all evaluation has succeeded, so an
  // error leaves the caller's counter untouched.
  unbuilt = rows.rows.size() - keep;
  rows.rows.erase(rows.rows.begin() + static_cast<std::ptrdiff_t>(keep), rows.rows.end());
  rows.columns = projection_column_names(c.items);
  return rows;
}

Result<RowSet, EngineError> execute_projection(CypherExecutor& executor, const ReturnClause& clause,
                                               RowSet rows,
                                               std::span<const std::string> carry_names,
                                               ProjectedNodes nodes) {
  // The expansion reads the first row, so it must come before `rows` is moved into any branch. `c`
  // may refer to `expanded`, which therefore has to live until the function ends.
  const std::optional<ReturnClause> expanded = expand_star(clause, rows);
  const ReturnClause& c = expanded ? *expanded : clause;

  const bool has_window = has_window_item(c);
  const bool has_aggregate = has_aggregate_item(c);

  RowSet out;
  // The window test comes first, so a clause with both a window function and an aggregate goes to
  // window evaluation.
  if (has_window) {
    TARNEL_TRY(out, run_window_projection(executor, c, std::move(rows)));
  } else if (has_aggregate) {
    TARNEL_TRY(out, run_grouped_aggregation(executor, c, std::move(rows), carry_names));
  } else if (c.lazy_eligible && !c.distinct && !c.having) {
    // The rows pass through untouched, with the items stored beside them for later evaluation.
    // Carry names need no work here, because the rows keep all their projected values.
    out = std::move(rows);
    out.columns = projection_column_names(c.items);
    out.deferred_items = c.items;
    return out;
  } else {
    const std::vector<Expression> folded = folded_items(executor, c);
    out = std::move(rows);
    // DISTINCT compares projected values, and an item kept as a binding has none. Its key entry
    // would be Null in every such row, so rows with different nodes would collapse into one; hence
    // nodes are always projected as values here.
    const ProjectedNodes kept = c.distinct ? ProjectedNodes::Values : nodes;
    if (auto r = project_rows(executor, c.items, folded, carry_names, kept, out.rows); !r) {
      return std::unexpected(std::move(r).error());
    }
    out.columns = projection_column_names(c.items);
    if (c.distinct) keep_distinct_rows(out.rows, out.columns);
  }

  if (c.having) {
    // Must run before the filter, which may look an aggregate up by its text instead of its alias.
    // For a clause without aggregates it changes nothing.
    add_aggregate_text_aliases(out.rows, c.items);
    return run_where(executor, *c.having, std::move(out));
  }
  return out;
}

Result<QueryParams, EngineError> evaluate_call_parameters(
    const CypherExecutor& executor, std::span<const std::pair<std::string, Expression>> parameters,
    const ResultRow& row) {
  // Each expression reads only the row, not the parameters gathered so far. The first failure
  // returns its error and drops the values already evaluated.
  QueryParams values;
  for (const auto& [name, expression] : parameters) {
    auto value = evaluate_expression(executor, expression, row);
    if (!value) return std::unexpected(std::move(value).error());
    values.insert_or_assign(name, std::move(*value));
  }
  return values;
}

}  // namespace tarnel::engine::cypher
