// OPTIONAL MATCH ... WITH/RETURN keys, count(...): the counts per outer row are all the grouping
// needs, so the matches are never built. The new variables of the OPTIONAL MATCH may only be
// counted: a key or a computed item that reads one would need the matched rows.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/optimizer/fusion/aggregate/aggregate_clause_shapes.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/grouped_aggregate_passes.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate_shapes.h"
#include "engine/graph/cypher/optimizer/fusion/fusion_keys.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// The variables of every node and edge of the patterns, in order, repeats kept.
std::vector<std::string> collect_pattern_variables(const std::vector<Pattern>& patterns) {
  std::vector<std::string> names;
  for (const Pattern& pattern : patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const NodePattern* node = element.node(); node != nullptr && node->variable) {
        names.push_back(*node->variable);
      } else if (const EdgePattern* edge = element.edge(); edge != nullptr && edge->variable) {
        names.push_back(*edge->variable);
      }
    }
  }
  return names;
}

// Adds the names `clause` binds for the clauses after it. The pass brings this set forward one
// clause at a time, so a query of many clauses costs time linear in its length.
void add_outer_variables(const Clause& clause, NameSet& names) {
  const auto add_patterns = [&](const MatchClause& match) {
    for (std::string& name : collect_pattern_variables(match.patterns)) {
      names.insert(std::move(name));
    }
  };
  if (const auto* m = clause.as<Clause::Match>()) add_patterns(m->clause);
  if (const auto* m = clause.as<Clause::OptionalMatch>()) add_patterns(m->clause);
  if (const auto* u = clause.as<Clause::Unwind>()) names.insert(u->clause.alias);
  if (const auto* w = clause.as<Clause::With>()) {
    for (const ReturnItem& item : w->clause.items) {
      if (item.alias) {
        names.insert(*item.alias);
      } else if (const auto* v = item.expression.as<Expression::Variable>()) {
        names.insert(v->name);
      }
    }
  }
}

// Whether the items group by outer values and aggregate only by counting the new variables.
bool optional_items_fit(const std::vector<ReturnItem>& items, bool is_return,
                        const NameSet& fresh) {
  std::size_t keys = 0;
  std::size_t aggregates = 0;
  for (const ReturnItem& item : items) {
    const Expression& e = item.expression;
    if (!counts_only_of(e, fresh)) return false;
    if (expression_contains_aggregate(e)) {
      ++aggregates;
      if (count_call(e) != nullptr) continue;
      if (!only_count_aggregates(e)) return false;
      if (is_return && expression_uses_names(e, fresh)) return false;
      continue;
    }
    ++keys;
    // A key is evaluated on the outer row, where a new variable is not bound.
    if (const auto* v = e.as<Expression::Variable>()) {
      if (fresh.contains(v->name)) return false;
      continue;
    }
    const auto* property = e.as<Expression::PropertyAccess>();
    if (!is_return || property == nullptr || fresh.contains(property->variable)) return false;
  }
  return keys > 0 && aggregates > 0;
}

// `outer`: the names the clauses before `i` bind.
std::optional<Clause> fused_at(const std::vector<Clause>& clauses, std::size_t i,
                               const NameSet& outer) {
  const auto* optional = clauses[i].as<Clause::OptionalMatch>();
  if (optional == nullptr) return std::nullopt;
  const MatchClause& match = optional->clause;
  if (match.patterns.size() != 1 || match.where_clause) return std::nullopt;
  const auto* ret = clauses[i + 1].as<Clause::Return>();
  const auto* with = clauses[i + 1].as<Clause::With>();
  if (ret == nullptr && with == nullptr) return std::nullopt;

  NameSet fresh;
  for (std::string& name : collect_pattern_variables(match.patterns)) {
    if (!outer.contains(name)) fresh.insert(std::move(name));
  }
  for (const PatternElement& element : match.patterns.front().elements) {
    const EdgePattern* edge = element.edge();
    if (edge != nullptr && edge->variable && outer.contains(*edge->variable)) return std::nullopt;
  }
  const std::vector<ReturnItem>& items = ret != nullptr ? ret->clause.items : with->clause.items;
  if (!optional_items_fit(items, ret != nullptr, fresh)) return std::nullopt;
  // The fused clause filters its group rows by their columns: a HAVING that repeats an aggregate
  // call instead of naming its column is left to the unfused RETURN, which reads it.
  const Predicate* filter = nullptr;
  if (ret != nullptr && ret->clause.having) filter = &*ret->clause.having;
  if (with != nullptr && with->clause.where_clause) filter = &with->clause.where_clause->predicate;
  if (filter != nullptr && predicate_contains_aggregate(*filter)) return std::nullopt;

  Clause::FusedOptionalMatchAggregate fused;
  fused.match_clause = match;
  if (with != nullptr) {
    fused.with_clause = with->clause;
    fused.from_with = true;
  } else {
    fused.with_clause.items = ret->clause.items;
    fused.with_clause.distinct = ret->clause.distinct;
    fused.with_clause.group_limit_hint = ret->clause.group_limit_hint;
    if (ret->clause.having) fused.with_clause.where_clause = WhereClause{*ret->clause.having};
  }
  return Clause(std::move(fused));
}

}  // namespace

void fuse_optional_match_aggregate(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  // The clauses move to a new list, so fusing many pairs costs no shifting of the rest.
  std::vector<Clause> out;
  out.reserve(clauses.size());
  NameSet outer;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    std::optional<Clause> fused;
    if (i + 1 < clauses.size()) fused = fused_at(clauses, i, outer);
    if (fused) {
      out.push_back(std::move(*fused));
      ++i;  // the WITH or RETURN is part of the fused clause
    } else {
      out.push_back(std::move(clauses[i]));
    }
    add_outer_variables(out.back(), outer);
  }
  clauses = std::move(out);
}

}  // namespace tarnel::engine::cypher
