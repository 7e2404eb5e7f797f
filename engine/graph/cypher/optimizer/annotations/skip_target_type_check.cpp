/*
 * Goes through the MATCH and OPTIONAL MATCH clauses and sets `skip_target_type_check` on a
 * relationship when the connection metadata already proves the label of the node written after it.
 * `far_node_is_guaranteed` makes the decision for one relationship and its far node. A doubtful
 * case leaves the flag untouched, so the label test stays.
 */
#include "engine/graph/cypher/optimizer/annotations/skip_target_type_check.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {
namespace {

// The type list this pass reads: the alternatives when listed and not empty, else the single
// type.
std::vector<std::string> type_list(const EdgePattern& edge) {
  if (edge.connection_types && !edge.connection_types->empty()) return *edge.connection_types;
  if (edge.connection_type) return {*edge.connection_type};
  return {};
}

bool far_node_is_guaranteed(const EdgePattern& edge, const NodePattern& far,
                            const records::ConnectionTypeMetadata& metadata) {
  if (!far.node_type || !far.extra_labels.empty() || far.alt_labels) return false;
  if (edge.direction == PatternDirection::Both) return false;
  const std::vector<std::string> types = type_list(edge);
  if (types.empty()) return false;
  for (const std::string& type : types) {
    const auto it = metadata.find(type);
    // A type the metadata does not know proves nothing, so one such alternative rejects the whole
    // relationship.
    if (it == metadata.end()) return false;
    const std::unordered_set<std::string>& ends = edge.direction == PatternDirection::Outgoing
                                                      ? it->second.target_types
                                                      : it->second.source_types;
    // The size test comes first, so `begin()` is never read from an empty set. With types A and B,
    // where A ends at City and B at City or Town, B's two end types make the result false.
    if (ends.size() != 1 || *ends.begin() != *far.node_type) return false;
  }
  return true;
}

}  // namespace

void mark_skip_target_type_check(CypherQuery& query, const OptimizerContext& context) {
  const records::ConnectionTypeMetadata& metadata = *context.graph.declarations.connection_types;
  if (metadata.empty()) return;
  for (Clause& clause : query.clauses) {
    MatchClause* match = nullptr;
    if (auto* m = clause.as<Clause::Match>()) match = &m->clause;
    if (auto* m = clause.as<Clause::OptionalMatch>()) match = &m->clause;
    if (match == nullptr) continue;
    for (Pattern& pattern : match->patterns) {
      // Slides over element triples. Writing `i + 2 < size` rather than `i < size - 2` keeps the
      // unsigned subtraction from wrapping on patterns of fewer than two elements.
      for (std::size_t i = 0; i + 2 < pattern.elements.size(); ++i) {
        EdgePattern* edge = pattern.elements[i + 1].edge();
        const NodePattern* far = pattern.elements[i + 2].node();
        if (edge == nullptr || far == nullptr) continue;
        if (far_node_is_guaranteed(*edge, *far, metadata)) edge->skip_target_type_check = true;
      }
    }
  }
}

}  // namespace tarnel::engine::cypher
