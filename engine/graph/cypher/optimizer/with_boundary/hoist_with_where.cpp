#include "engine/graph/cypher/optimizer/with_boundary/hoist_with_where.h"

#include <utility>
#include <vector>

#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

bool has_star_item(const WithClause& with) {
  for (const ReturnItem& item : with.items) {
    if (item.expression.is<Expression::Star>()) return true;
  }
  return false;
}

// No item named like `name` computes anything but the bare variable `name`.
bool passes_through_unchanged(const WithClause& with, const std::string& name) {
  for (const ReturnItem& item : with.items) {
    const auto output = projection_output_name(item);
    if (!output || *output != name) continue;
    const auto* v = item.expression.as<Expression::Variable>();
    if (v == nullptr || v->name != name) return false;
  }
  return true;
}

// `bound`: the scope after the MATCH at `match_index`.
bool hoistable_in_scope(const std::vector<Clause>& clauses, std::size_t match_index,
                        const NameSet& bound) {
  if (match_index + 1 >= clauses.size()) return false;
  if (!clauses[match_index].is<Clause::Match>()) return false;
  const auto* with_clause = clauses[match_index + 1].as<Clause::With>();
  if (with_clause == nullptr) return false;
  const WithClause& with = with_clause->clause;
  if (!with.where_clause || with.distinct || with.group_limit_hint) return false;
  for (const ReturnItem& item : with.items) {
    if (expression_contains_aggregate(item.expression)) return false;
  }
  const Predicate& where = with.where_clause->predicate;
  if (predicate_contains_aggregate(where)) return false;
  NameSet where_names;
  collect_predicate_variables(where, where_names);
  NameSet outputs;
  update_scope_after_clause(outputs, clauses[match_index + 1]);
  const bool star = has_star_item(with);
  for (const std::string& name : where_names) {
    if (!bound.contains(name)) return false;
    if (!star && !outputs.contains(name)) return false;
    if (!passes_through_unchanged(with, name)) return false;
  }
  return true;
}

}  // namespace

bool hoistable(const std::vector<Clause>& clauses, std::size_t match_index) {
  if (match_index >= clauses.size()) return false;
  NameSet bound;
  for (std::size_t i = 0; i <= match_index; ++i) update_scope_after_clause(bound, clauses[i]);
  return hoistable_in_scope(clauses, match_index, bound);
}

// The scope is brought forward one clause at a time and the clauses move to a new list, so a
// query of many clauses costs time linear in its length.
void hoist_with_where(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  std::vector<Clause> out;
  out.reserve(clauses.size());
  NameSet scope;
  std::size_t m = 0;
  while (m < clauses.size()) {
    update_scope_after_clause(scope, clauses[m]);
    const bool hoist = hoistable_in_scope(clauses, m, scope);
    out.push_back(std::move(clauses[m]));
    if (!hoist) {
      ++m;
      continue;
    }
    // `hoistable_in_scope` guarantees a WITH with a WHERE at m + 1.
    auto* with = clauses[m + 1].as<Clause::With>();
    Clause where(Clause::Where{std::move(*with->clause.where_clause)});
    with->clause.where_clause.reset();
    update_scope_after_clause(scope, where);
    out.push_back(std::move(where));
    update_scope_after_clause(scope, clauses[m + 1]);
    out.push_back(std::move(clauses[m + 1]));
    m += 2;
  }
  clauses = std::move(out);
}

}  // namespace tarnel::engine::cypher
