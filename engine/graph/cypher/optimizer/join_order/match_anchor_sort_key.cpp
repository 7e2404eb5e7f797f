/*
 * Ranks a MATCH clause by testing its patterns, and in each pattern the two end nodes, for an
 * inline id equality. Only the clause itself is read, with no graph or statistics.
 */
#include "engine/graph/cypher/optimizer/join_order/match_anchor_sort_key.h"

#include <algorithm>
#include <variant>

namespace tarnel::engine::cypher {
namespace {

bool id_anchored_node(const PatternElement& element) {
  const NodePattern* node = element.node();
  if (node == nullptr || !node->properties) return false;
  const auto it = node->properties->find("id");
  if (it == node->properties->end()) return false;
  return std::holds_alternative<PropertyCondition::Equals>(it->second.kind) ||
         std::holds_alternative<PropertyCondition::EqualsParam>(it->second.kind);
}

bool anchored_pattern(const Pattern& pattern) {
  // front and back need at least one element; in a one-node pattern both are the same node.
  if (pattern.elements.empty()) return false;
  return id_anchored_node(pattern.elements.front()) || id_anchored_node(pattern.elements.back());
}

}  // namespace

bool match_clause_id_anchored(const MatchClause& match) {
  // std::all_of is true for an empty range, so the empty clause is ruled out first.
  return !match.patterns.empty() &&
         std::all_of(match.patterns.begin(), match.patterns.end(), anchored_pattern);
}

std::pair<bool, std::uint64_t> match_anchor_sort_key(const std::vector<Clause>& clauses,
                                                     std::size_t index) {
  const auto* match = clauses[index].as<Clause::Match>();
  const bool anchored = match != nullptr && match_clause_id_anchored(match->clause);
  // Negated because false sorts before true: if only clauses 1 and 2 of 0 to 2 are anchored, the
  // order is 1, 2, 0.
  return {!anchored, static_cast<std::uint64_t>(index)};
}

}  // namespace tarnel::engine::cypher
