/*
 * Answers a triangle MATCH with a counting RETURN from per-node triangle counts, without making a
 * row per match. The clauses are first checked and turned into a plan that names one corner of the
 * triangle. The triangles are then counted per node of that corner, the WHERE drops whole nodes
 * from the counts, and the remaining nodes merge into groups by key, each becoming one row. An
 * empty optional at any stage hands the clauses back to the general path, while an error inside
 * the optional ends the query.
 */
#include "engine/graph/cypher/exec/fused/closed_triangle_groups.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/match/closed_triangle.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/row_program/scan_node_key.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/distinct_count_shape.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/cypher/values/value_key_hash.h"

namespace tarnel::engine::cypher {
namespace triangle_groups {
namespace {

// What the accepted clauses ask for. The pointers borrow from the clause span, which must outlive
// the plan. The corner and its variable are set together, by the WHERE or by the first key, and
// stay empty when there is neither.
struct GroupsPlan {
  const MatchClause* match = nullptr;
  const Predicate* where = nullptr;  // a WHERE between them, reading one corner's values
  const ReturnClause* ret = nullptr;
  std::size_t clauses = 2;
  std::vector<std::size_t> keys;    // item indexes, in item order
  std::vector<std::size_t> counts;  // item indexes, in item order
  std::optional<std::string> corner_variable;
  std::optional<std::size_t> corner;
  std::vector<std::string> columns;
};

// count(*), or count(v) of a variable every match binds.
bool plain_count(const MatchClause& match, const Expression& expression) {
  const auto* call = expression.as<Expression::FunctionCall>();
  if (call == nullptr || call->name != "count" || call->distinct || call->args.size() != 1) {
    return false;
  }
  const Expression& argument = call->args.front();
  if (argument.is<Expression::Star>()) return true;
  const auto* variable = argument.as<Expression::Variable>();
  return variable != nullptr && closed_triangle_binds(match, variable->name);
}

std::optional<GroupsPlan> groups_plan(std::span<const Clause> clauses) {
  if (clauses.size() < 2) return std::nullopt;
  const auto* m = clauses[0].as<Clause::Match>();
  if (m == nullptr) return std::nullopt;
  GroupsPlan plan;
  const WhereClause* where = nullptr;
  // WHERE and FILTER clauses are treated alike here. Either one moves the RETURN from index 1 to
  // index 2.
  if (const auto* w = clauses[1].as<Clause::Where>()) where = &w->clause;
  if (const auto* f = clauses[1].as<Clause::Filter>()) where = &f->clause;
  if (where != nullptr) plan.clauses = 3;
  // Repeats the size test for the longer form: a MATCH and a WHERE with nothing after them would
  // otherwise read past the end.
  if (clauses.size() < plan.clauses) return std::nullopt;
  const auto* r = clauses[plan.clauses - 1].as<Clause::Return>();
  if (r == nullptr) return std::nullopt;
  const MatchClause& match = m->clause;
  const ReturnClause& ret = r->clause;
  if (match.limit_hint || match.distinct_node_hint || match.where_clause ||
      !closed_triangle_applies(match) || ret.distinct || ret.having || ret.items.empty()) {
    return std::nullopt;
  }
  plan.match = &match;
  plan.ret = &ret;
  if (where != nullptr) {
    // The condition holds alike on every row of one node of the corner it reads.
    NameSet names;
    collect_predicate_variables(where->predicate, names);
    // A condition over two variables, such as a.x > b.y, cannot be settled per node of one corner,
    // and one that reads no variable names no corner. Both are declined.
    if (names.size() != 1 || !node_predicate(where->predicate)) return std::nullopt;
    plan.corner = closed_triangle_corner(match, *names.begin());
    if (!plan.corner) return std::nullopt;
    plan.corner_variable = *names.begin();
    plan.where = &where->predicate;
  }
  for (std::size_t i = 0; i < ret.items.size(); ++i) {
    const Expression& expression = ret.items[i].expression;
    if (expression_contains_aggregate(expression)) {
      if (!plain_count(match, expression)) return std::nullopt;
      plan.counts.push_back(i);
      continue;
    }
    const auto* access = expression.as<Expression::PropertyAccess>();
    if (access == nullptr) return std::nullopt;
    // All keys must read the corner already chosen. With WHERE c.q > 1, a key a.p is declined,
    // because the counts are kept per node of c and cannot be split by a.
    if (plan.corner_variable && *plan.corner_variable != access->variable) return std::nullopt;
    if (!plan.corner_variable) {
      plan.corner = closed_triangle_corner(match, access->variable);
      if (!plan.corner) return std::nullopt;
      plan.corner_variable = access->variable;
    }
    plan.keys.push_back(i);
  }
  // Without a count the RETURN is a plain projection with one row per match, which groups cannot
  // stand for.
  if (plan.counts.empty()) return std::nullopt;
  plan.columns = projection_column_names(ret.items);
  return plan;
}

// One output row in the making: rows adds up the triangles of all nodes that share the key.
struct Group {
  std::vector<Value> key;
  std::uint32_t node = 0;  // the group's first node
  std::uint64_t rows = 0;
};

// Moves the key values out of the group, so it can be called only once for each group.
ResultRow group_row(const GroupsPlan& plan, const NameSet& referenced, Group& group) {
  ResultRow out;
  out.projected = projected_with_capacity(plan.columns.size());
  for (std::size_t k = 0; k < plan.keys.size(); ++k) {
    // Keys go in before counts whatever the item order: RETURN count(*) AS n, a.p AS p inserts p,
    // then n. The item order is kept by the column list.
    bindings_insert_value(out.projected, plan.columns[plan.keys[k]], std::move(group.key[k]));
  }
  for (const std::size_t item : plan.counts) {
    // The cast keeps the value because the total was tested against the int64 maximum before any
    // group was formed.
    bindings_insert_value(out.projected, plan.columns[item],
                          Value::int64(static_cast<std::int64_t>(group.rows)));
  }
  if (!plan.keys.empty()) {
    // Built as a row of its own so that only names the key items mention are copied to the output
    // row.
    ResultRow first;
    bindings_insert_node(first.node_bindings, *plan.corner_variable, group.node);
    copy_named_bindings(referenced, first, out);
  }
  return out;
}

}  // namespace
}  // namespace triangle_groups

std::optional<Result<ClosedTriangleGroups, EngineError>> try_closed_triangle_groups(
    const CypherExecutor& executor, std::span<const Clause> clauses) {
  using triangle_groups::Group;
  using triangle_groups::GroupsPlan;
  const std::optional<GroupsPlan> plan = triangle_groups::groups_plan(clauses);
  if (!plan) return std::nullopt;
  // The corner is empty when there is neither a key nor a WHERE; then only the total is used
  // below.
  auto counted = count_closed_triangles(executor, *plan->match, plan->corner);
  if (!counted) return std::unexpected(std::move(counted).error());
  if (!*counted) return std::nullopt;
  TriangleCounts& counts = **counted;
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Such a total could not be returned as an Int64, so the general path takes over.
  if (counts.rows > kMost) return std::nullopt;
  if (plan->where != nullptr) {
    // The nodes of the corner whose rows the condition keeps, in their order; a failing
    // evaluation leaves the clauses to the general path, which fails its own way.
    const Predicate folded = fold_constant_predicate(executor, *plan->where);
    ResultRow scratch;
    // A single binding, made once with a placeholder node. Each pass overwrites it through
    // front(), which is right only while the row holds no other node binding.
    bindings_insert_node(scratch.node_bindings, *plan->corner_variable, 0);
    std::size_t kept = 0;
    counts.rows = 0;
    for (std::size_t n = 0; n < counts.nodes.size(); ++n) {
      TARNEL_TRY_VOID(check_stop(executor, n));
      scratch.node_bindings.front().second = counts.nodes[n];
      const auto holds = evaluate_predicate(executor, folded, scratch);
      if (!holds) return std::nullopt;
      // An unknown result, as from comparing a null property, drops the node just as False does.
      if (*holds != TriBool::True) continue;
      // Compacts both arrays in place; kept never passes n, so no unread entry is overwritten.
      // With nodes 4, 7, 9 and counts 2, 5, 1, dropping 7 leaves nodes 4, 9, counts 2, 1 and a
      // total of 3.
      counts.nodes[kept] = counts.nodes[n];
      counts.counts[kept] = counts.counts[n];
      counts.rows += counts.counts[n];
      ++kept;
    }
    counts.nodes.resize(kept);
    counts.counts.resize(kept);
  }

  std::vector<Group> groups;
  if (plan->keys.empty()) {
    // Added even when the total is 0, so that count(*) over no triangles still returns one row
    // holding 0.
    groups.push_back(Group{{}, 0, counts.rows});
  } else {
    // Single keys find their group by value, wider ones by the key vector, as the materialised
    // aggregation finds them.
    std::unordered_map<Value, std::size_t, ValueHash, ValueEq> by_value;
    std::unordered_map<std::vector<Value>, std::size_t, ValueKeyHash, ValueKeyEq> by_key;
    ResultRow scratch;
    bindings_insert_node(scratch.node_bindings, *plan->corner_variable, 0);
    // Each key read as the materialised aggregation reads a node's key: through the lowered
    // scan form when it has one; a failed read is a null key.
    std::vector<Expression> expressions;
    std::vector<ScanNodeKey> reads;
    // Reserved in full so that adding an expression does not relocate those from which earlier
    // reads were built.
    expressions.reserve(plan->keys.size());
    reads.reserve(plan->keys.size());
    for (const std::size_t item : plan->keys) {
      expressions.push_back(
          fold_constant_subexpressions(executor, plan->ret->items[item].expression));
      reads.emplace_back(executor.graph(), *plan->corner_variable, expressions.back());
    }
    std::vector<Value> key;
    for (std::size_t n = 0; n < counts.nodes.size(); ++n) {
      TARNEL_TRY_VOID(check_stop(executor, n));
      const std::uint32_t node = counts.nodes[n];
      scratch.node_bindings.front().second = node;
      key.clear();
      for (std::size_t k = 0; k < plan->keys.size(); ++k) {
        auto value = reads[k].lowered() ? reads[k].read(executor, node, scratch)
                                        : evaluate_expression(executor, expressions[k], scratch);
        // Nodes whose read fails therefore fall into the same group as nodes whose key is null.
        key.push_back(value ? std::move(*value) : Value::null());
      }
      // try_emplace stores the next free index for a new key and returns the old index for a known
      // one. Nodes with keys x, y, x get 0, 1, 0, and with counts 2, 5, 1 the groups hold 3 and 5
      // rows.
      std::size_t at = groups.size();
      if (key.size() == 1) {
        at = by_value.try_emplace(key.front(), groups.size()).first->second;
      } else {
        at = by_key.try_emplace(key, groups.size()).first->second;
      }
      if (at == groups.size()) {
        // The index equals the size only for a key not met before, so groups stand in order of
        // first appearance and keep their first node. The key is copied because the local vector
        // is reused for the next node.
        groups.push_back(Group{key, counts.nodes[n], 0});
      }
      groups[at].rows += counts.counts[n];
    }
    // Cut only after all nodes are read, since a late node may still add its rows to one of the
    // first groups.
    if (plan->ret->group_limit_hint && groups.size() > *plan->ret->group_limit_hint) {
      groups.resize(static_cast<std::size_t>(*plan->ret->group_limit_hint));
    }
  }
  NameSet referenced;
  for (const std::size_t item : plan->keys) {
    collect_expression_variables(plan->ret->items[item].expression, referenced);
  }
  ClosedTriangleGroups out;
  // Tells the caller how many clauses these rows replace: 2, or 3 with a condition between MATCH
  // and RETURN.
  out.clauses = plan->clauses;
  out.rows.columns = plan->columns;
  out.rows.rows.reserve(groups.size());
  for (Group& group : groups) {
    out.rows.rows.push_back(triangle_groups::group_row(*plan, referenced, group));
  }
  return out;
}

}  // namespace tarnel::engine::cypher
