#include "engine/graph/cypher/optimizer/with_boundary/hoist_with_where.h"

#include <utility>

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

}  // namespace

bool hoistable(const std::vector<Clause>& clauses, std::size_t match_index) {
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
  NameSet bound;
  for (std::size_t i = 0; i <= match_index; ++i) update_scope_after_clause(bound, clauses[i]);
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

void hoist_with_where(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  std::size_t m = 0;
  while (m + 1 < clauses.size()) {
    if (!hoistable(clauses, m)) {
      ++m;
      continue;
    }
    // `hoistable` guarantees a WITH with a WHERE at m + 1.
    auto* with = clauses[m + 1].as<Clause::With>();
    if (with == nullptr || !with->clause.where_clause) return;
    WhereClause where = std::move(*with->clause.where_clause);
    with->clause.where_clause.reset();
    clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(m + 1),
                   Clause(Clause::Where{std::move(where)}));
    m += 2;
  }
}

}  // namespace tarnel::engine::cypher
