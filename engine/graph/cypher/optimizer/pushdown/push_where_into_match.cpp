#include <optional>
#include <vector>

#include "engine/graph/cypher/optimizer/pushdown/pushdown_passes.h"
#include "engine/graph/cypher/optimizer/simplification/where_pushdown.h"

namespace tarnel::engine::cypher {
namespace {

// Pushes what it can of `predicate` into the patterns of the MATCH at `index`. None when nothing
// was pushed or the patterns could not take every condition; else the remainder to test, itself
// none when nothing is left.
std::optional<std::optional<Predicate>> push_into(const std::vector<Clause>& clauses,
                                                  std::size_t index, std::vector<Pattern>& patterns,
                                                  const Predicate& predicate,
                                                  const OptimizerContext& context) {
  const NodeBindings bindings = match_node_bindings(patterns);
  PushdownPlan plan = split_pushable_predicates(
      predicate, bindings, outer_node_variables(clauses, index, bindings),
      projected_names_before(clauses, index), context.parameters, inline_property_pairs(patterns));
  if (!plan.pushes_anything() || !apply_pushdown(patterns, plan)) return std::nullopt;
  return std::move(plan.residual);
}

}  // namespace

void push_where_into_match(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (auto* optional = clauses[i].as<Clause::OptionalMatch>();
        optional && optional->clause.where_clause) {
      MatchClause& match = optional->clause;
      const Predicate predicate = match.where_clause->predicate;
      auto remainder = push_into(clauses, i, match.patterns, predicate, context);
      if (remainder && *remainder) match.where_clause->predicate = std::move(**remainder);
      continue;
    }
    MatchClause* match = nullptr;
    if (auto* m = clauses[i].as<Clause::Match>()) match = &m->clause;
    if (auto* m = clauses[i].as<Clause::OptionalMatch>()) match = &m->clause;
    if (match == nullptr || i + 1 >= clauses.size()) continue;
    auto* where = clauses[i + 1].as<Clause::Where>();
    if (where == nullptr) continue;
    const Predicate predicate = where->clause.predicate;
    auto remainder = push_into(clauses, i, match->patterns, predicate, context);
    if (remainder && *remainder) where->clause.predicate = std::move(**remainder);
  }
}

}  // namespace tarnel::engine::cypher
