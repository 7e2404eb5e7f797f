/*
 * Splits a RETURN that groups and aggregates after two adjacent MATCH clauses into a WITH that
 * does the grouping and a RETURN that only projects the columns. The split needs group keys that
 * all read one variable and an alias on each aggregate. Both new clauses are built from copies of
 * the items before the old RETURN is replaced. One run rewrites at most one RETURN.
 */
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

bool plain_match(const Clause& clause) {
  const auto* match = clause.as<Clause::Match>();
  return match != nullptr && match->clause.path_assignments.empty();
}

// The variable a group item reads (v or v.p), or none.
std::optional<std::string> group_variable(const Expression& expression) {
  if (const auto* v = expression.as<Expression::Variable>()) return v->name;
  if (const auto* p = expression.as<Expression::PropertyAccess>()) return p->variable;
  return std::nullopt;
}

// Aggregates with an alias, and group keys over one variable; at least one of each.
bool splittable(const ReturnClause& ret) {
  if (ret.distinct || ret.having || ret.items.empty()) return false;
  std::optional<std::string> key_variable;
  bool any_aggregate = false;
  for (const ReturnItem& item : ret.items) {
    if (expression_contains_aggregate(item.expression)) {
      // The alias becomes the WITH column that the new RETURN reads, so an aggregate without one
      // could not be passed on.
      if (!item.alias) return false;
      any_aggregate = true;
      continue;
    }
    const std::optional<std::string> variable = group_variable(item.expression);
    if (!variable || (key_variable && *key_variable != *variable)) return false;
    key_variable = variable;
  }
  return any_aggregate && key_variable;
}

// Keeps the column name of the result unchanged by the split. The last line dereferences without a
// check, relying on splittable having admitted only variables and property accesses as keys.
std::string group_column_name(const ReturnItem& item) {
  if (item.alias) return *item.alias;
  if (const auto* p = item.expression.as<Expression::PropertyAccess>()) {
    return fmt::format("{}.{}", p->variable, p->property);
  }
  return item.expression.as<Expression::Variable>()->name;
}

}  // namespace

void desugar_multi_match_return_aggregate(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t i = 0; i + 2 < clauses.size(); ++i) {
    if (!plain_match(clauses[i]) || !plain_match(clauses[i + 1]) ||
        !clauses[i + 2].is<Clause::Return>()) {
      continue;
    }
    const ReturnClause& ret = clauses[i + 2].as<Clause::Return>()->clause;
    if (!splittable(ret)) return;
    WithClause grouping;
    ReturnClause projection;
    for (std::size_t k = 0; k < ret.items.size(); ++k) {
      const ReturnItem& item = ret.items[k];
      if (expression_contains_aggregate(item.expression)) {
        grouping.items.push_back(item);
        projection.items.push_back(ReturnItem{Expression::Variable{*item.alias}, item.alias});
        continue;
      }
      // The item's position keeps the keys distinct even if one expression occurs twice. RETURN
      // a.name, count(b) AS c becomes WITH a.name AS __dgr_grp_0, count(b) AS c, then a RETURN of
      // __dgr_grp_0 under the name a.name and of c.
      const std::string key = fmt::format("__dgr_grp_{}", k);
      grouping.items.push_back(ReturnItem{item.expression, key});
      projection.items.push_back(ReturnItem{Expression::Variable{key}, group_column_name(item)});
    }
    // The reference ret points into this clause, so it must not be read from here on.
    clauses[i + 2] = Clause::With{std::move(grouping)};
    clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(i + 3),
                   Clause::Return{std::move(projection)});
    return;
  }
}

}  // namespace tarnel::engine::cypher
