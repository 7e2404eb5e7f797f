/*
 * Builds the value of a path variable as a start node plus one step per hop, each step holding the
 * edge's type, the node reached and the edge. The match is tried first and the row's bindings
 * second, and either source gives a complete walk or none. Because of that fallback, the match
 * must already be bound into the row when the paths are bound.
 */
#include "engine/graph/cypher/exec/match/match_paths.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

// The result points into `match` and is valid only as long as its binding list is unchanged.
const MatchBinding* find_binding(const PatternMatch& match, const std::string& name) {
  for (const MatchBinding& binding : match.bindings) {
    if (binding.name == name) return &binding;
  }
  return nullptr;
}

}  // namespace

std::optional<PathBinding> path_from_match(const Pattern& pattern, const PatternMatch& match) {
  const std::vector<PatternElement>& elements = pattern.elements;
  if (elements.empty()) return std::nullopt;
  const NodePattern* first = elements[0].node();
  if (first == nullptr) return std::nullopt;
  // Stays empty when the first node is unnamed or not bound by the match; the first hop then
  // supplies the start.
  std::optional<std::uint32_t> start;
  if (first->variable) {
    if (const MatchBinding* bound = find_binding(match, *first->variable)) {
      start = binding_node(bound->value);
    }
  }
  std::vector<PathStep> steps;
  std::size_t fixed_cursor = 0;
  // Nodes and edges alternate, so edges sit at the odd positions 1, 3, 5.
  for (std::size_t e = 1; e < elements.size(); e += 2) {
    const EdgePattern* edge = elements[e].edge();
    if (edge == nullptr) return std::nullopt;
    if (edge->var_length) {
      std::string name;
      if (edge->variable) {
        name = *edge->variable;
      } else if (edge->needs_path_info) {
        // This must equal the name the match carries: the edge at position 1 is looked up as
        // "__anon_vlpath_2".
        name = fmt::format("__anon_vlpath_{}", e + 1);
      } else {
        return std::nullopt;
      }
      const MatchBinding* bound = find_binding(match, name);
      const auto* path = bound != nullptr ? std::get_if<BoundPath>(&bound->value) : nullptr;
      // A path that counted hops without recording them has fewer steps than hops and cannot be
      // used. A zero-length path passes, with 0 steps for 0 hops.
      if (path == nullptr || path->steps.size() != path->hops) return std::nullopt;
      if (!start && steps.empty()) start = path->start;
      steps.insert(steps.end(), path->steps.begin(), path->steps.end());
    } else if (edge->needs_path_info) {
      // The cursor advances only on single hops that take their step here. With such hops at
      // positions 1 and 5 and a variable-length one at 3, they take fixed steps 0 and 1.
      if (!match.fixed_path || fixed_cursor >= match.fixed_path->steps.size()) return std::nullopt;
      if (!start && steps.empty() && fixed_cursor == 0) start = match.fixed_path->start;
      steps.push_back(match.fixed_path->steps[fixed_cursor++]);
    } else if (edge->variable) {
      const MatchBinding* bound = find_binding(match, *edge->variable);
      const auto* hop = bound != nullptr ? std::get_if<BoundEdge>(&bound->value) : nullptr;
      if (hop == nullptr) return std::nullopt;
      if (!start && steps.empty()) start = hop->from;
      steps.push_back(PathStep{hop->type_key, hop->to, hop->edge});
    } else {
      return std::nullopt;
    }
  }
  if (!start) return std::nullopt;
  // Read before the move below, which leaves `steps` without its elements.
  const std::uint64_t hops = steps.size();
  return PathBinding{std::move(steps), hops, *start};
}

std::optional<PathBinding> assemble_path_from_row(const DirGraph& graph, const Pattern& pattern,
                                                  const ResultRow& row) {
  std::vector<const std::string*> nodes;
  std::vector<std::pair<const EdgePattern*, std::size_t>> edges;
  for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
    const PatternElement& element = pattern.elements[i];
    if (const NodePattern* node = element.node()) {
      if (node->variable) nodes.push_back(&*node->variable);
    } else {
      // The position is kept because the name of an unnamed edge derives from its place in the
      // whole pattern, not among the edges.
      edges.emplace_back(element.edge(), i);
    }
  }
  if (nodes.empty()) return std::nullopt;
  const std::uint32_t* start = row.node_binding(*nodes.front());
  if (start == nullptr) return std::nullopt;
  // A pattern of a single node is a walk of zero hops.
  if (edges.empty()) return PathBinding{{}, 0, *start};
  if (nodes.size() < 2) return std::nullopt;
  std::vector<PathStep> steps;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const auto& [edge, position] = edges[k];
    const std::string name =
        edge->variable ? *edge->variable : fmt::format("__anon_edge_{}", position + 1);
    const EdgeBinding* bound = bindings_get_edge(row.edge_bindings, name);
    // Unnamed nodes are not in `nodes`, so n edges need n + 1 named nodes. For
    // (a)-[r]->()-[s]->(c) there are 2 names for 2 edges, and the walk is given up at k = 1
    // instead of being returned with shifted nodes.
    if (bound == nullptr || k + 1 >= nodes.size()) return std::nullopt;
    const std::uint32_t* reached = row.node_binding(*nodes[k + 1]);
    if (reached == nullptr) return std::nullopt;
    const EdgeRecord* record = backend_edge_record(graph.backend, bound->edge);
    if (record == nullptr) return std::nullopt;
    // The node reached comes from the row, not from the record's ends, so the step follows the
    // pattern's order even where the edge is stored the other way.
    steps.push_back(PathStep{record->connection_type.value(), *reached, bound->edge});
  }
  const std::uint64_t hops = steps.size();
  return PathBinding{std::move(steps), hops, *start};
}

void bind_pattern_paths(const DirGraph& graph, const MatchClause& clause, std::size_t pattern_index,
                        const PatternMatch* match, ResultRow& row) {
  // Several variables may name the same pattern; each gets a walk built for it, since the insert
  // moves the walk away.
  for (const PathAssignment& assignment : clause.path_assignments) {
    if (assignment.is_shortest_path || assignment.pattern_index != pattern_index) continue;
    if (pattern_index >= clause.patterns.size()) continue;
    const Pattern& pattern = clause.patterns[pattern_index];
    std::optional<PathBinding> path;
    if (match != nullptr) path = path_from_match(pattern, *match);
    if (!path) path = assemble_path_from_row(graph, pattern, row);
    if (path) bindings_insert_path(row.path_bindings, assignment.variable, std::move(*path));
  }
}

// Applies the same two conditions as the loop in bind_pattern_paths; change them together.
bool pattern_has_path_variable(const MatchClause& clause, std::size_t pattern_index) {
  for (const PathAssignment& assignment : clause.path_assignments) {
    if (!assignment.is_shortest_path && assignment.pattern_index == pattern_index) return true;
  }
  return false;
}

}  // namespace tarnel::engine::cypher
