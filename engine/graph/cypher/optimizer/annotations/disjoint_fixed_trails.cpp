/*
 * Looks at each MATCH or OPTIONAL MATCH by itself and first checks the whole pattern without
 * changing it, then clears the flag on its relationships, so a pattern that fails halfway is left
 * untouched.
 */
#include "engine/graph/cypher/optimizer/annotations/disjoint_fixed_trails.h"

#include <set>
#include <string>

#include "engine/graph/cypher/optimizer/annotations/edge_type_sets.h"

namespace tarnel::engine::cypher {
namespace {

bool has_disjoint_fixed_types(const Pattern& pattern) {
  std::set<std::string> seen;
  std::size_t count = 0;
  for (const PatternElement& element : pattern.elements) {
    const EdgePattern* edge = element.edge();
    if (edge == nullptr) continue;
    if (edge->var_length) return false;
    ++count;
    const auto types = edge_type_set(*edge);
    if (!types) return false;
    for (const std::string& name : *types) {
      // One set serves all relationships: [:A|B] followed by [:B] fails on the second B. A name
      // listed twice within one relationship fails as well.
      if (!seen.insert(name).second) return false;
    }
  }
  // A pattern of nodes alone has no relationship to mark.
  return count >= 1;
}

}  // namespace

void mark_disjoint_fixed_trails(CypherQuery& query, const OptimizerContext&) {
  for (Clause& clause : query.clauses) {
    MatchClause* match = nullptr;
    if (auto* m = clause.as<Clause::Match>()) match = &m->clause;
    if (auto* m = clause.as<Clause::OptionalMatch>()) match = &m->clause;
    if (match == nullptr || match->patterns.size() != 1 || !match->path_assignments.empty()) {
      continue;
    }
    Pattern& pattern = match->patterns.front();
    if (!has_disjoint_fixed_types(pattern)) continue;
    for (PatternElement& element : pattern.elements) {
      if (EdgePattern* edge = element.edge()) edge->needs_path_info = false;
    }
  }
}

}  // namespace tarnel::engine::cypher
