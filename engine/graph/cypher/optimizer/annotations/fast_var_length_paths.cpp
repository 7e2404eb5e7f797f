/*
 * Clears the path-tracking flag on variable-length relationships where repeated rows cannot change
 * the result. For each clause it marks the patterns of the EXISTS found inside, whatever follows
 * the clause; the clause's own MATCH patterns are marked only when a forward scan reaches a
 * projection that ignores duplicates and no path is assigned. Both routes end in the same marking
 * function, which applies its own conditions on names, lengths and types to each relationship.
 */
#include "engine/graph/cypher/optimizer/annotations/fast_var_length_paths.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/graph/cypher/optimizer/annotations/edge_type_sets.h"
#include "engine/graph/cypher/optimizer/annotations/exists_patterns.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

bool shares_a_name(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string& name) {
    return std::find(b.begin(), b.end(), name) != b.end();
  });
}

bool projection_is_dedup_safe(const std::vector<ReturnItem>& items, bool distinct) {
  // Without this test an empty list would pass, since all_of is true for no items.
  if (items.empty()) return false;
  return std::all_of(items.begin(), items.end(), [&](const ReturnItem& item) {
    // DISTINCT removes repeated rows, so plain items pass; an aggregate is computed before that
    // and must ignore duplicates itself. RETURN DISTINCT b passes, while RETURN b, min(c) fails on
    // b, which is neither distinct nor an aggregate.
    if (distinct && !expression_contains_aggregate(item.expression)) return true;
    return is_duplicate_insensitive_aggregate(item.expression);
  });
}

// Every EXISTS reachable from the clause gets its patterns marked.
void mark_exists_patterns(Clause& clause) {
  const ExistsPatternStep step = [](std::vector<Pattern>& patterns) {
    mark_var_length_paths_in(patterns);
  };
  const auto items = [&](std::vector<ReturnItem>& list) {
    for (ReturnItem& item : list) visit_expression_exists_patterns(item.expression, step);
  };
  std::visit(
      [&](auto& c) {
        using T = std::remove_cvref_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Clause::Match> ||
                      std::is_same_v<T, Clause::OptionalMatch>) {
          if (c.clause.where_clause) {
            visit_predicate_exists_patterns(c.clause.where_clause->predicate, step);
          }
        } else if constexpr (std::is_same_v<T, Clause::Where> ||
                             std::is_same_v<T, Clause::Filter>) {
          visit_predicate_exists_patterns(c.clause.predicate, step);
        } else if constexpr (std::is_same_v<T, Clause::Return>) {
          items(c.clause.items);
          if (c.clause.having) visit_predicate_exists_patterns(*c.clause.having, step);
        } else if constexpr (std::is_same_v<T, Clause::With>) {
          items(c.clause.items);
          if (c.clause.where_clause) {
            visit_predicate_exists_patterns(c.clause.where_clause->predicate, step);
          }
        } else if constexpr (std::is_same_v<T, Clause::OrderBy>) {
          for (OrderItem& item : c.clause.items) {
            visit_expression_exists_patterns(item.expression, step);
          }
        } else if constexpr (std::is_same_v<T, Clause::Unwind>) {
          visit_expression_exists_patterns(c.clause.expression, step);
        }
      },
      clause.kind);
}

MatchClause* match_of(Clause& clause) {
  if (auto* m = clause.as<Clause::Match>()) return &m->clause;
  if (auto* m = clause.as<Clause::OptionalMatch>()) return &m->clause;
  return nullptr;
}

}  // namespace

bool is_duplicate_insensitive_aggregate(const Expression& expression) {
  // The call must be the whole expression: min(x) + 1 is not recognised. For the values 3, 3, 5
  // the minimum is 3 with or without the repeat, but a count is 3 against 2, hence the DISTINCT
  // required below.
  const auto* call = expression.as<Expression::FunctionCall>();
  if (call == nullptr) return false;
  std::string name = call->name;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; });
  if (name == "min" || name == "max") return true;
  return (call->name == "count" || call->name == "collect") && call->distinct;
}

bool match_is_dedup_safe(const std::vector<Clause>& clauses, std::size_t index) {
  if (index >= clauses.size()) return false;
  if (!clauses[index].is<Clause::Match>() && !clauses[index].is<Clause::OptionalMatch>()) {
    return false;
  }
  // The first projection after the match decides, and later ones are not consulted: MATCH, WITH b,
  // RETURN DISTINCT b is refused at the WITH. The clauses skipped here let duplicates through to
  // that projection; any other kind, or reaching the end without a projection, counts as unsafe.
  for (std::size_t j = index + 1; j < clauses.size(); ++j) {
    const Clause& c = clauses[j];
    if (c.is<Clause::Match>() || c.is<Clause::OptionalMatch>() || c.is<Clause::Where>() ||
        c.is<Clause::Filter>() || c.is<Clause::OrderBy>() || c.is<Clause::Unwind>()) {
      continue;
    }
    if (const auto* r = c.as<Clause::Return>()) {
      return projection_is_dedup_safe(r->clause.items, r->clause.distinct);
    }
    if (const auto* w = c.as<Clause::With>()) {
      return projection_is_dedup_safe(w->clause.items, w->clause.distinct);
    }
    return false;
  }
  return false;
}

void mark_var_length_paths_in(std::vector<Pattern>& patterns) {
  struct Entry {
    EdgePattern* edge;
    std::optional<std::vector<std::string>> types;
  };
  // Relationships of all patterns in the list are gathered together, because one may be reused
  // across patterns as well as within one. The pointers stay valid as the pattern vectors are not
  // resized here.
  std::vector<Entry> entries;
  for (Pattern& pattern : patterns) {
    for (PatternElement& element : pattern.elements) {
      if (EdgePattern* edge = element.edge()) entries.push_back({edge, edge_type_set(*edge)});
    }
  }
  for (std::size_t f = 0; f < entries.size(); ++f) {
    EdgePattern& edge = *entries[f].edge;
    // A named relationship exposes what it matched, so it keeps its tracking. With a lower bound
    // of 2 or more, cutting a repeated relationship out of a path could leave it too short, so
    // those are left alone too.
    if (edge.variable || !edge.var_length || edge.var_length->first > 1) continue;
    // A lone relationship needs no type. Otherwise it must be typed and share no name with any
    // other: [:A*1..3] beside [:B] is cleared, but beside [:A|C] or an untyped one it is not.
    // Fixed-length relationships take part in this comparison though they are never cleared here.
    bool clear = entries.size() == 1;
    if (!clear && entries[f].types) {
      clear = true;
      for (std::size_t j = 0; j < entries.size() && clear; ++j) {
        if (j == f) continue;
        clear = entries[j].types && !shares_a_name(*entries[f].types, *entries[j].types);
      }
    }
    if (clear) edge.needs_path_info = false;
  }
}

void mark_fast_var_length_paths(CypherQuery& query, const OptimizerContext&) {
  std::vector<bool> dedup_safe(query.clauses.size());
  for (std::size_t i = 0; i < query.clauses.size(); ++i) {
    dedup_safe[i] = match_is_dedup_safe(query.clauses, i);
  }
  for (std::size_t i = 0; i < query.clauses.size(); ++i) {
    Clause& clause = query.clauses[i];
    mark_exists_patterns(clause);
    MatchClause* match = match_of(clause);
    if (match != nullptr && dedup_safe[i] && match->path_assignments.empty()) {
      mark_var_length_paths_in(match->patterns);
    }
  }
}

}  // namespace tarnel::engine::cypher
