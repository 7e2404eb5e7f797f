#include <string>

#include <fmt/format.h>

#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"
#include "engine/graph/cypher/parser/parser.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {
namespace {

void add_element_variables(const MatchClause& match, NameSet& names) {
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      const std::optional<std::string>& variable =
          element.node() != nullptr ? element.node()->variable : element.edge()->variable;
      if (variable) names.insert(*variable);
    }
  }
}

// The variable v of a lone count(v) item, or null.
const std::string* counted_variable(const ReturnClause& ret) {
  if (ret.distinct || ret.having || ret.items.size() != 1) return nullptr;
  const auto* call = ret.items.front().expression.as<Expression::FunctionCall>();
  if (call == nullptr || call->distinct || call->args.size() != 1 ||
      !equals_ignore_ascii_case(call->name, "count")) {
    return nullptr;
  }
  const auto* variable = call->args.front().as<Expression::Variable>();
  return variable != nullptr ? &variable->name : nullptr;
}

}  // namespace

// A variable every MATCH row binds is never null there, so counting it counts rows. WITH could
// rebind the name and ORDER BY could read the item, so neither may be present; an OPTIONAL MATCH
// may leave the variable null.
void rewrite_count_bound_var_to_star(CypherQuery& query, const OptimizerContext&) {
  NameSet matched;
  NameSet optional;
  for (const Clause& clause : query.clauses) {
    if (clause.is<Clause::With>() || clause.is<Clause::OrderBy>()) return;
    if (const auto* m = clause.as<Clause::Match>()) add_element_variables(m->clause, matched);
    if (const auto* m = clause.as<Clause::OptionalMatch>()) {
      add_element_variables(m->clause, optional);
    }
  }
  if (matched.empty()) return;
  for (Clause& clause : query.clauses) {
    auto* ret = clause.as<Clause::Return>();
    if (ret == nullptr) continue;
    const std::string* variable = counted_variable(ret->clause);
    if (variable == nullptr || !matched.contains(*variable) || optional.contains(*variable)) {
      continue;
    }
    ReturnItem& item = ret->clause.items.front();
    if (!item.alias) item.alias = fmt::format("count({})", *variable);
    item.expression.as<Expression::FunctionCall>()->args.front() = Expression::Star{};
  }
}

}  // namespace tarnel::engine::cypher
