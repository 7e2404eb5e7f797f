/*
 * Groups incoming rows by the key items of a WITH or RETURN and counts, row by row, the matches an
 * OPTIONAL MATCH finds, without emitting a row per match. Both entry points share
 * count_row_matches, which yields one number per row, and Group, which adds those numbers into a
 * rows total and a matches total. The plain run turns each group into one output row and then
 * applies the WITH's WHERE. The regroup run goes on to feed the totals straight into the
 * aggregates of a following RETURN. It declines shapes it cannot take before any counting starts,
 * so the caller can still use its input.
 */
#include "engine/graph/cypher/exec/fused/fused_optional_aggregate.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/datatypes/value_hash.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"
#include "engine/graph/cypher/exec/aggregation/single_pass.h"
#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/fused/fused_count_emit.h"
#include "engine/graph/cypher/exec/match/hop_counts.h"
#include "engine/graph/cypher/exec/match/subquery_matches.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/row_program/scan_node_key.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/cypher/values/value_key_hash.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

constexpr char kCountExpansion[] = "OPTIONAL MATCH count expansion";
// The stop test runs when the index is a multiple of this, so it also runs on the first row,
// before any matching is done.
constexpr std::uint64_t kFusedOptionalAggregateStopCheckStride = 2'048;

// Decides how an output item gets its value: Key from the group's first row, Count straight from a
// group total, OtherAggregate by evaluating the expression once its counts are replaced.
enum class ItemClass { Key, Count, OtherAggregate };

// Only a bare call is Count. For example count(m) is Count, while count(m) + 1 contains an
// aggregate but is not itself the call, so it becomes OtherAggregate. Code that sees Count may
// therefore dereference the FunctionCall without a test.
ItemClass classify(const Expression& expression) {
  if (!expression_contains_aggregate(expression)) return ItemClass::Key;
  const auto* call = expression.as<Expression::FunctionCall>();
  return call != nullptr && call->name == "count" ? ItemClass::Count : ItemClass::OtherAggregate;
}

// count() and count(*) read the rows total; a count of an expression the
// matches total.
bool counts_rows(const Expression::FunctionCall& call) {
  // The empty test has to come first, because front() on an empty argument list is undefined.
  return call.args.empty() || call.args.front().is<Expression::Star>();
}

// The running totals of one group. An input row adds its match count to matches and at least 1 to
// rows: two rows with 3 and 0 matches give rows = 4 and matches = 3. first_row indexes the input
// rows, which must stay alive and in place until the output is built. keys stays empty when the
// group was found by node number.
struct Group {
  std::vector<Value> keys;
  std::uint64_t rows = 0;
  std::uint64_t matches = 0;
  std::size_t first_row = 0;
};

// Compares b with the room left above a, so the test itself cannot wrap. With a two below the
// maximum, b = 2 still gives the exact sum and b = 3 is held at the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// The matches the OPTIONAL MATCH finds for `row`.
Result<std::uint64_t, EngineError> count_row_matches(const CypherExecutor& executor,
                                                     const MatchClause& match,
                                                     const ResultRow& row) {
  std::uint64_t matches = 0;
  for (const Pattern& pattern : match.patterns) {
    // The hop counter is tried first because it needs no list of matches. It has three outcomes:
    // an error ends the count, a number is added, and an empty optional means it gave no answer,
    // so the pattern falls through to the full matcher below.
    if (pattern_is_simple_hop(pattern.elements, row)) {
      auto counted = expand_one_hop_targets(executor, pattern.elements, row.node_bindings, false);
      if (!counted) return std::unexpected(EngineError::execution(std::move(counted).error()));
      if (*counted) {
        matches = saturating_add(matches, **counted);
        continue;
      }
    }
    TARNEL_TRY(std::vector<PatternMatch> found,
               match_subquery_pattern(executor, pattern, row, kCountExpansion, std::nullopt));
    for (const PatternMatch& m : found) {
      // A found match counts only if its bindings agree with those the row already holds.
      if (row_compatible_with_match(row, m.bindings)) ++matches;
    }
  }
  return matches;
}

// The groups of a single node key: each row's node, or its absence, names its group. Dense (a
// group number per node of the graph) when the rows are many against the node count, hashed
// otherwise, so the index never outgrows the rows by much.
class NodeGroups {
 public:
  // Chooses the layout once. With 250 rows a graph of up to 1,000 nodes gets the dense table of
  // four-byte entries; with 1,001 nodes dense_ stays empty and lookups go to the hash map.
  NodeGroups(std::uint64_t node_count, std::size_t rows) {
    if (node_count <= 4 * static_cast<std::uint64_t>(rows)) dense_.assign(node_count, kNone);
  }

  // The group of `node` (none: unbound), or nothing when it has none yet.
  [[nodiscard]] std::optional<std::size_t> find(const std::uint32_t* node) const {
    // unbound_ is itself empty until a row without the node has been filed, so this gives the same
    // "no group yet" answer as the other two paths.
    if (node == nullptr) return unbound_;
    // An empty dense_ fails this test for every node, so no separate flag is needed to tell the
    // two layouts apart.
    if (*node < dense_.size()) {
      const std::uint32_t group = dense_[*node];
      return group == kNone ? std::nullopt : std::optional<std::size_t>(group);
    }
    const auto it = sparse_.find(*node);
    return it == sparse_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
  }

  // Files `group` for `node`. Requires: find(node) is nothing.
  void insert(const std::uint32_t* node, std::size_t group) {
    if (node == nullptr) {
      unbound_ = group;
    } else if (*node < dense_.size() && group < kNone) {
      dense_[*node] = static_cast<std::uint32_t>(group);
    } else {
      sparse_.emplace(*node, group);
    }
  }

 private:
  // Marks a dense entry without a group, which is why insert stores only smaller group numbers
  // there.
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> dense_;
  std::unordered_map<std::uint32_t, std::size_t> sparse_;
  std::optional<std::size_t> unbound_;
};

// Whether every row binds `name` to a node or not at all: no row has a value, edge or path of
// that name.
bool binds_only_nodes(const std::vector<ResultRow>& rows, const std::string& name) {
  // One row with another kind of binding under the name makes the answer false for the whole
  // input, since the node shortcut is chosen per key and not per row. A row that binds nothing
  // under the name does not.
  for (const ResultRow& row : rows) {
    if (row.projected_value(name) != nullptr || bindings_get_edge(row.edge_bindings, name) ||
        bindings_get_path(row.path_bindings, name)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Works in three steps: classify the items, total the rows into groups, then build one row per
// group in first-seen order. An error from counting, from a key or from an output expression ends
// the clause with no partial rows.
RowSetResult run_fused_optional_match_aggregate(CypherExecutor& executor,
                                                const Clause::FusedOptionalMatchAggregate& clause,
                                                RowSet rows) {
  const std::uint64_t nodes = backend_node_count(executor.graph().backend);
  if (auto refused = check_work_estimate(executor, nodes, "fused OPTIONAL MATCH aggregate")) {
    return std::unexpected(EngineError::execution(std::move(*refused)));
  }
  if (rows.rows.empty()) return rows;

  const std::vector<ReturnItem>& items = clause.with_clause.items;
  std::vector<ItemClass> classes;
  std::vector<std::size_t> key_items;
  NameSet outer_names;
  // outer_names gathers the variables that the key expressions read; their bindings are carried
  // from the group's first row to the output row at the end.
  for (std::size_t i = 0; i < items.size(); ++i) {
    classes.push_back(classify(items[i].expression));
    if (classes.back() == ItemClass::Key) {
      key_items.push_back(i);
      collect_expression_variables(items[i].expression, outer_names);
    }
  }

  // A key that is a node variable every row binds (or leaves unbound) groups by the node's index:
  // distinct nodes are distinct values, so the groups are the same, and the node's value is made
  // once per group instead of once per row.
  std::vector<const std::string*> node_keys(key_items.size(), nullptr);
  for (std::size_t k = 0; k < key_items.size(); ++k) {
    const auto* v = items[key_items[k]].expression.as<Expression::Variable>();
    if (v != nullptr && binds_only_nodes(rows.rows, v->name)) node_keys[k] = &v->name;
  }

  std::vector<Group> groups;
  std::unordered_map<std::vector<Value>, std::size_t, ValueKeyHash, ValueKeyEq> index;
  // One buffer reused for each row; it is copied only when a row opens a new group.
  std::vector<Value> keys(key_items.size());
  // One key that is a node: groups found by the node's number, with no key values made per row
  // (the output below makes a node key's value from the group's first row).
  std::optional<NodeGroups> node_groups;
  if (key_items.size() == 1 && node_keys[0] != nullptr)
    node_groups.emplace(nodes, rows.rows.size());
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (i % kFusedOptionalAggregateStopCheckStride == 0) {
      if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
    }
    const ResultRow& row = rows.rows[i];
    TARNEL_TRY(const std::uint64_t matches, count_row_matches(executor, clause.match_clause, row));
    // An OPTIONAL MATCH without a match still keeps its row, so such a row counts once for
    // count(*) and not at all for count(m).
    const std::uint64_t yield = std::max<std::uint64_t>(1, matches);
    if (node_groups) {
      const std::uint32_t* node = row.node_binding(*node_keys[0]);
      // A null node is a valid lookup here: rows that leave the variable unbound share one group.
      if (const auto found = node_groups->find(node)) {
        Group& group = groups[*found];
        group.rows = saturating_add(group.rows, yield);
        group.matches = saturating_add(group.matches, matches);
        continue;
      }
      // The number filed is the index the group takes in the next statement, so the insert must
      // come before the push_back.
      node_groups->insert(node, groups.size());
      groups.push_back(Group{{}, yield, matches, i});
      continue;
    }
    for (std::size_t k = 0; k < key_items.size(); ++k) {
      if (node_keys[k] != nullptr) {
        const std::uint32_t* node = row.node_binding(*node_keys[k]);
        // An absent node becomes Null in the key, so unbound rows can fall into one group in the
        // hashed path too.
        keys[k] = node != nullptr ? Value::node_ref(*node) : Value::null();
        continue;
      }
      TARNEL_TRY(keys[k], evaluate_expression(executor, items[key_items[k]].expression, row));
    }
    if (const auto it = index.find(keys); it != index.end()) {
      Group& group = groups[it->second];
      group.rows = saturating_add(group.rows, yield);
      group.matches = saturating_add(group.matches, matches);
      continue;
    }
    // As above, groups.size() is the new group's index only until the push_back.
    index.emplace(keys, groups.size());
    groups.push_back(Group{keys, yield, matches, i});
  }

  RowSet out;
  out.columns = projection_column_names(items);
  out.rows.reserve(groups.size());
  for (Group& group : groups) {
    const ResultRow& first = rows.rows[group.first_row];
    // Groups found by node number were stored with no keys. Without this resize the assignment to
    // group.keys[k] below would be out of range; for the other groups it changes nothing.
    group.keys.resize(key_items.size());
    ResultRow row;
    row.projected.reserve(items.size());
    for (std::size_t k = 0; k < key_items.size(); ++k) {
      if (node_keys[k] != nullptr) {
        // WITH n under its own name keeps n as the binding copied below, which the clauses after
        // it read as they would read the node's value, so that value is not built here.
        if (clause.from_with && out.columns[key_items[k]] == *node_keys[k]) continue;
        TARNEL_TRY(group.keys[k],
                   evaluate_expression(executor, items[key_items[k]].expression, first));
      }
      bindings_insert_value(row.projected, out.columns[key_items[k]], std::move(group.keys[k]));
    }
    // Expressions that contain an aggregate without being a bare count have their count calls
    // replaced by the group's totals, then are evaluated on the first row. With matches = 3,
    // count(m) + 1 is evaluated as 3 + 1. The totals must be final by now, which is why this waits
    // for the output step.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (classes[i] != ItemClass::OtherAggregate) continue;
      const Expression counted =
          substitute_count_calls(items[i].expression, group.rows, group.matches);
      TARNEL_TRY(Value value, evaluate_expression(executor, counted, first));
      bindings_insert_value(row.projected, out.columns[i], std::move(value));
    }
    // Values are inserted in three passes (keys, mixed expressions, bare counts), so insertion
    // order can differ from item order. out.columns holds the item order, and each value is filed
    // under its column name.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (classes[i] != ItemClass::Count) continue;
      const auto& call = *items[i].expression.as<Expression::FunctionCall>();
      bindings_insert_value(row.projected, out.columns[i],
                            fused_count_value(counts_rows(call) ? group.rows : group.matches));
    }
    // This also supplies the node key skipped above when the WITH keeps it under its own name;
    // without it that column would have neither a value nor a binding.
    copy_named_bindings(outer_names, first, row);
    out.rows.push_back(std::move(row));
  }
  // The predicate runs on the finished group rows, so it can test a count, as in WITH n, count(m)
  // AS k WHERE k > 2.
  if (clause.with_clause.where_clause) {
    return execute_where(executor, clause.with_clause.where_clause->predicate, std::move(out));
  }
  return out;
}

namespace {

// The WITH's node key and its count columns, when those are all its items: `WITH n, count(m) AS k`.
struct RegroupedWith {
  // Borrowed from the clause's expression tree, so this struct must not outlive the clause.
  const std::string* node = nullptr;
  // Per count column: its name and whether it counts rows (count(*)) rather than matches.
  std::vector<std::pair<std::string, bool>> counts;
};

// Recognises the WITH shape whose groups can be held as one node and two totals. `WITH n, count(m)
// AS k` gives node "n" and counts {("k", false)}. Filters, DISTINCT and group limits are refused,
// as they would change which groups reach the RETURN.
std::optional<RegroupedWith> regrouped_with(const Clause::FusedOptionalMatchAggregate& clause) {
  const WithClause& with = clause.with_clause;
  if (!clause.from_with || with.distinct || with.where_clause || with.group_limit_hint) {
    return std::nullopt;
  }
  RegroupedWith out;
  const std::vector<std::string> columns = projection_column_names(with.items);
  for (std::size_t i = 0; i < with.items.size(); ++i) {
    const Expression& e = with.items[i].expression;
    if (classify(e) == ItemClass::Key) {
      const auto* v = e.as<Expression::Variable>();
      // Refuses a second key, a key that is not a plain variable, and a renamed one such as WITH n
      // AS x, because the RETURN's property reads are matched against this one name.
      if (v == nullptr || out.node != nullptr || columns[i] != v->name) return std::nullopt;
      out.node = &v->name;
      continue;
    }
    const auto* call = e.as<Expression::FunctionCall>();
    // The order matters: call may be null for a mixed expression, and the class test stops the
    // evaluation before call->distinct is read.
    if (classify(e) != ItemClass::Count || call->distinct) return std::nullopt;
    out.counts.emplace_back(columns[i], counts_rows(*call));
  }
  if (out.node == nullptr || out.counts.empty()) return std::nullopt;
  return out;
}

// The RETURN's keys (properties of the node) and its single-pass aggregates of the count columns.
struct RegroupPlan {
  // key_items and aggregate_items index the RETURN's items. count_of runs parallel to aggregates,
  // and its entry is empty for an aggregate that has no argument.
  std::vector<std::size_t> key_items;
  std::vector<std::size_t> aggregate_items;
  std::vector<SimpleAggregate> aggregates;
  std::vector<std::optional<std::size_t>> count_of;  // per aggregate: the count column it reads
};

// Maps the RETURN onto the WITH's columns, or gives nothing when some item needs more than the
// node's properties and the counts. After `WITH n, count(m) AS k`, RETURN n.city, sum(k) gives
// key_items {0} and aggregate_items {1}, with count_of {0} if simple_aggregates_of accepts the
// sum.
std::optional<RegroupPlan> regroup_plan(const RegroupedWith& with, const ReturnClause& regroup,
                                        std::span<const std::string> carry) {
  if (regroup.distinct || regroup.having || regroup.group_limit_hint) return std::nullopt;
  RegroupPlan plan;
  std::vector<const ReturnItem*> aggregate_items;
  const std::vector<std::string> columns = projection_column_names(regroup.items);
  std::vector<std::string> aggregate_columns;
  for (std::size_t i = 0; i < regroup.items.size(); ++i) {
    const Expression& e = regroup.items[i].expression;
    if (expression_contains_aggregate(e)) {
      plan.aggregate_items.push_back(i);
      aggregate_items.push_back(&regroup.items[i]);
      aggregate_columns.push_back(columns[i]);
      continue;
    }
    const auto* access = e.as<Expression::PropertyAccess>();
    // Keys are later read from the node alone, so a key that is the node itself, a count column or
    // a compound expression is refused.
    if (access == nullptr || access->variable != *with.node) return std::nullopt;
    plan.key_items.push_back(i);
  }
  if (plan.key_items.empty() || plan.aggregate_items.empty()) return std::nullopt;
  // The ordering after the RETURN may read its columns only.
  for (const std::string& name : carry) {
    if (std::find(columns.begin(), columns.end(), name) == columns.end()) return std::nullopt;
  }
  std::optional<std::vector<SimpleAggregate>> simple =
      simple_aggregates_of(aggregate_items, aggregate_columns);
  if (!simple) return std::nullopt;
  for (const SimpleAggregate& aggregate : *simple) {
    if (aggregate.argument == nullptr) {
      plan.count_of.emplace_back();
      continue;
    }
    const auto* v = aggregate.argument->as<Expression::Variable>();
    if (v == nullptr) return std::nullopt;
    std::optional<std::size_t> column;
    // The loop does not stop at the first hit, so if two count columns share a name the later one
    // is read.
    for (std::size_t c = 0; c < with.counts.size(); ++c) {
      if (with.counts[c].first == v->name) column = c;
    }
    if (!column) return std::nullopt;
    plan.count_of.push_back(column);
  }
  plan.aggregates = std::move(*simple);
  return plan;
}

// states runs parallel to the plan's aggregates. first_node is the node that opened the group,
// although nodes with equal key values are merged into it.
struct RegroupedGroup {
  std::vector<Value> keys;
  std::vector<AggState> states;
  std::uint32_t first_node = 0;
};

}  // namespace

// Tests the clauses alone. A true answer does not promise a run: run_fused_optional_match_regroup
// also looks at the rows and may still return nothing.
bool optional_match_regroup_fits(const Clause::FusedOptionalMatchAggregate& clause,
                                 const ReturnClause& regroup, std::span<const std::string> carry) {
  const std::optional<RegroupedWith> with = regrouped_with(clause);
  return with && regroup_plan(*with, regroup, carry);
}

// Nothing means declined, with rows untouched, so the caller can take another path. A returned
// value is final, be it rows or an error. It runs two groupings: input rows by node, then those
// node groups by the RETURN's keys. The input rows are released only on success.
std::optional<RowSetResult> run_fused_optional_match_regroup(
    CypherExecutor& executor, const Clause::FusedOptionalMatchAggregate& clause,
    const ReturnClause& regroup, std::span<const std::string> carry, RowSet& rows,
    std::string_view label) {
  const std::optional<RegroupedWith> with = regrouped_with(clause);
  if (!with) return std::nullopt;
  const std::optional<RegroupPlan> plan = regroup_plan(*with, regroup, carry);
  if (!plan || rows.rows.empty()) return std::nullopt;
  // Every row has to bind the node, since the second grouping dereferences the binding without a
  // null test.
  for (const ResultRow& row : rows.rows) {
    if (row.node_binding(*with->node) == nullptr) return std::nullopt;
  }
  if (!binds_only_nodes(rows.rows, *with->node)) return std::nullopt;

  const std::uint64_t nodes = backend_node_count(executor.graph().backend);
  if (auto refused = check_work_estimate(executor, nodes, "fused OPTIONAL MATCH aggregate")) {
    return RowSetResult(std::unexpected(EngineError::execution(std::move(*refused))));
  }
  // The WITH's groups: one per node, in first-seen order, with its two totals.
  std::vector<Group> groups;
  NodeGroups node_groups(nodes, rows.rows.size());
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (i % kFusedOptionalAggregateStopCheckStride == 0) {
      if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
        return RowSetResult(std::unexpected(EngineError::execution(std::move(*stop))));
      }
    }
    const ResultRow& row = rows.rows[i];
    auto counted = count_row_matches(executor, clause.match_clause, row);
    if (!counted) return RowSetResult(std::unexpected(std::move(counted).error()));
    const std::uint64_t matches = *counted;
    const std::uint64_t yield = std::max<std::uint64_t>(1, matches);
    const std::uint32_t* node = row.node_binding(*with->node);
    if (const auto found = node_groups.find(node)) {
      Group& group = groups[*found];
      group.rows = saturating_add(group.rows, yield);
      group.matches = saturating_add(group.matches, matches);
      continue;
    }
    node_groups.insert(node, groups.size());
    groups.push_back(Group{{}, yield, matches, i});
  }
  // The WITH's rows are the groups, held to the budget as if they were made.
  if (auto e = budget_check_rows(*executor.work_budget, 0, groups.size(), label)) {
    return RowSetResult(std::unexpected(EngineError::execution(std::move(*e))));
  }

  // The RETURN's groups over them, keys read per node and merged in first-seen order, as the
  // grouping of the WITH's rows would merge them.
  std::vector<Expression> keys;
  // The folded keys are complete before the readers below are built from them, and the vector is
  // not changed afterwards.
  keys.reserve(plan->key_items.size());
  for (const std::size_t item : plan->key_items) {
    keys.push_back(fold_constant_subexpressions(executor, regroup.items[item].expression));
  }
  std::vector<std::optional<ScanNodeKey>> key_reads(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    key_reads[k].emplace(executor.graph(), *with->node, keys[k]);
  }
  std::vector<RegroupedGroup> regrouped;
  // Only one of these maps is filled in a run: a single key is looked up as a plain Value, which
  // spares hashing and storing a vector.
  std::unordered_map<std::vector<Value>, std::size_t, ValueKeyHash, ValueKeyEq> wide_index;
  std::unordered_map<Value, std::size_t, ValueHash, ValueEq> single_index;
  // A scratch row that holds nothing but the current node. It is enough for evaluation because the
  // plan admits only properties of that node as keys.
  ResultRow node_row;
  std::vector<Value> key(keys.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g % kFusedOptionalAggregateStopCheckStride == 0) {
      if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
        return RowSetResult(std::unexpected(EngineError::execution(std::move(*stop))));
      }
    }
    const std::uint32_t node = *rows.rows[groups[g].first_row].node_binding(*with->node);
    node_row.node_bindings.clear();
    bindings_insert_node(node_row.node_bindings, *with->node, node);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      // A key that fails to read groups as Null, as the grouping's node keys do.
      auto value = key_reads[k]->lowered() ? key_reads[k]->read(executor, node, node_row)
                                           : evaluate_expression(executor, keys[k], node_row);
      key[k] = value ? std::move(*value) : Value::null();
    }
    // Starts as the index a new group would get. try_emplace returns that number for a new key and
    // the stored one for a known key: with 3 groups so far, 3 means a group must be appended,
    // while 1 means merge into the second.
    std::size_t at = regrouped.size();
    if (keys.size() == 1) {
      at = single_index.try_emplace(key.front(), at).first->second;
    } else {
      at = wide_index.try_emplace(key, at).first->second;
    }
    if (at == regrouped.size()) {
      regrouped.push_back(
          RegroupedGroup{key, std::vector<AggState>(plan->aggregates.size()), node});
    }
    // Taken after the push_back, which may move the vector's elements and would leave an earlier
    // reference dangling.
    RegroupedGroup& into = regrouped[at];
    for (std::size_t a = 0; a < plan->aggregates.size(); ++a) {
      // count(*) in the RETURN counts the WITH's rows, and each node group stands for one such
      // row, so it adds 1 whatever the group's totals are. It also has no count column to look up,
      // so it must be handled before count_of is dereferenced.
      if (plan->aggregates[a].kind == AggKind::CountStar) {
        ++into.states[a].count;
        continue;
      }
      const bool counts_rows = with->counts[*plan->count_of[a]].second;
      // The aggregate sees one value per node. If two nodes share a key and have 3 and 5 matches,
      // sum(k) takes in 3 and then 5.
      aggregate_update(into.states[a],
                       fused_count_value(counts_rows ? groups[g].rows : groups[g].matches),
                       plan->aggregates[a].kind);
    }
  }

  RowSet out;
  out.columns = projection_column_names(regroup.items);
  out.rows.reserve(regrouped.size());
  for (RegroupedGroup& group : regrouped) {
    ResultRow row;
    row.projected.reserve(regroup.items.size());
    for (std::size_t k = 0; k < plan->key_items.size(); ++k) {
      bindings_insert_value(row.projected, out.columns[plan->key_items[k]],
                            std::move(group.keys[k]));
    }
    for (std::size_t a = 0; a < plan->aggregates.size(); ++a) {
      auto value = aggregate_finish(group.states[a], false, plan->aggregates[a].kind);
      if (!value) return RowSetResult(std::unexpected(std::move(value).error()));
      bindings_insert_value(row.projected, plan->aggregates[a].column, std::move(*value));
    }
    // The output row keeps the WITH's node name bound, to the first node merged into the group.
    bindings_insert_node(row.node_bindings, *with->node, group.first_node);
    out.rows.push_back(std::move(row));
  }
  // Cleared last, because the groups refer to the input by row index and an earlier failure must
  // leave it intact.
  rows = RowSet{};
  return RowSetResult(std::move(out));
}

}  // namespace tarnel::engine::cypher
