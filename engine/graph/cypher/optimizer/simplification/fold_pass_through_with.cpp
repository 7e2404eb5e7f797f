#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {
namespace {

bool has_star_item(const std::vector<ReturnItem>& items) {
  return std::any_of(items.begin(), items.end(),
                     [](const ReturnItem& item) { return item.expression.is<Expression::Star>(); });
}

// The names a WITH passes through unchanged, or none when it does anything else.
std::optional<NameSet> passed_through_names(const Clause& clause) {
  const auto* with = clause.as<Clause::With>();
  if (with == nullptr || with->clause.distinct || with->clause.where_clause) return std::nullopt;
  NameSet names;
  for (const ReturnItem& item : with->clause.items) {
    const auto* variable = item.expression.as<Expression::Variable>();
    if (variable == nullptr || (item.alias && *item.alias != variable->name)) return std::nullopt;
    names.insert(variable->name);
  }
  return names;
}

// A later RETURN * or WITH * would see what the WITH hides, so it pins the WITH.
bool later_star_item(const std::vector<Clause>& clauses, std::size_t index) {
  for (std::size_t i = index + 1; i < clauses.size(); ++i) {
    if (const auto* ret = clauses[i].as<Clause::Return>();
        ret && has_star_item(ret->clause.items)) {
      return true;
    }
    if (const auto* with = clauses[i].as<Clause::With>();
        with && has_star_item(with->clause.items)) {
      return true;
    }
  }
  return false;
}

bool foldable(const std::vector<Clause>& clauses, std::size_t index) {
  const std::optional<NameSet> passed = passed_through_names(clauses[index]);
  if (!passed) return false;
  if (index + 1 < clauses.size()) {
    const Clause& next = clauses[index + 1];
    if (next.is<Clause::OrderBy>() || next.is<Clause::Skip>() || next.is<Clause::Limit>()) {
      return false;
    }
  }
  if (clauses.back().is<Clause::Call>() || later_star_item(clauses, index)) return false;
  NameSet bound;
  for (std::size_t i = 0; i < index; ++i) collect_clause_bound_names(clauses[i], bound);
  NameSet read;
  for (std::size_t i = index + 1; i < clauses.size(); ++i) {
    collect_clause_variables(clauses[i], read);
  }
  return std::all_of(read.begin(), read.end(), [&](const std::string& name) {
    return !bound.contains(name) || passed->contains(name);
  });
}

}  // namespace

void fold_pass_through_with(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  std::size_t i = 0;
  while (i < clauses.size()) {
    if (foldable(clauses, i)) {
      clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace tarnel::engine::cypher
