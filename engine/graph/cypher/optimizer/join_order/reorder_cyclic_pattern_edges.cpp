/*
 * Finds MATCH patterns that form a closed cycle and rewrites their element list to begin and end
 * at the node with the fewest estimated rows. cycle_length must accept a pattern first, because
 * the later steps dereference node and edge pointers and edge types that it has checked. The row
 * estimates choose the new start, and the edge type counts choose which way round to walk.
 * Patterns of other clause kinds, OPTIONAL MATCH among them, are not touched.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/cypher/optimizer/join_order/reordering_passes.h"
#include "engine/graph/cypher/optimizer/join_order/row_estimates.h"
#include "engine/graph/cypher/optimizer/join_order/turn_around.h"

namespace tarnel::engine::cypher {
namespace {

// Below 2^62 an estimate can be multiplied by 4 without overflowing 64 bits, which the comparison
// in reorder_cycle relies on.
constexpr std::uint64_t kEstimateCeiling = std::uint64_t{1} << 62;

// A path bound to the pattern would list its nodes from another start after a rotation, so such
// patterns are skipped.
bool pattern_named_by_path(const MatchClause& match, std::size_t index) {
  return std::any_of(match.path_assignments.begin(), match.path_assignments.end(),
                     [&](const PathAssignment& p) { return p.pattern_index == index; });
}

// The edge must have exactly the single connection_type; edge_count dereferences it without a
// check.
bool plain_typed_edge(const EdgePattern& edge) {
  return !edge.variable && edge.connection_type && !edge.connection_types && !edge.var_length &&
         !edge.properties && !edge.edge_filter;
}

// The closing node only repeats the first one's variable; a label or condition written there
// would be lost when another node closes the rotated cycle.
bool bare_node(const NodePattern& node) {
  return !node.node_type && node.extra_labels.empty() && !node.alt_labels &&
         (!node.properties || node.properties->empty()) && node.label_params.empty();
}

// k node positions at elements 0, 2, ..., 2k - 2, closed by element 2k with the first variable;
// none when the pattern is no such cycle.
std::optional<std::size_t> cycle_length(const Pattern& pattern) {
  const std::vector<PatternElement>& elements = pattern.elements;
  // Five elements is the smallest cycle taken, two nodes and two edges. A triangle has seven
  // elements, so k is 3.
  if (elements.size() < 5 || elements.size() % 2 == 0) return std::nullopt;
  const std::size_t k = (elements.size() - 1) / 2;
  const NodePattern* closing = elements.back().node();
  const NodePattern* opening = elements.front().node();
  if (closing == nullptr || opening == nullptr || !opening->variable ||
      closing->variable != opening->variable || !bare_node(*closing)) {
    return std::nullopt;
  }
  NameSet seen;
  for (std::size_t p = 0; p < k; ++p) {
    const NodePattern* node = elements[2 * p].node();
    // Node variables must be present and distinct within the cycle. A name met twice would mean
    // the walk crosses itself, and the pattern is left alone.
    if (node == nullptr || !node->variable || !seen.insert(*node->variable).second) {
      return std::nullopt;
    }
    const EdgePattern* edge = elements[2 * p + 1].edge();
    if (edge == nullptr || !plain_typed_edge(*edge)) return std::nullopt;
  }
  return k;
}

// The relationship count of the edge's type; the largest value for a type without a count, and 0
// for every edge when the graph has not counted its relationships.
std::uint64_t edge_count(const EdgePattern& edge, const EdgeTypeCounts& counts) {
  if (!counts) return 0;
  const auto it = counts->find(*edge.connection_type);
  return it != counts->end() ? it->second : ~std::uint64_t{0};
}

// Rebuilds the cycle from position m. For a e0 b e1 c e2 a with m = 1, the forward result is b e1
// c e2 a e0 b, and the backward one is b e0 a e2 c e1 b with each edge turned. The old closing
// element is dropped; node m is copied to both ends with its label and conditions.
void rotate(Pattern& pattern, std::size_t k, std::size_t m, bool backwards) {
  const std::vector<PatternElement>& old = pattern.elements;
  // Elements are returned by value because node m is needed twice and old still refers to the
  // pattern until the final assignment.
  const auto node_at = [&](std::size_t p) { return old[2 * (p % k)]; };
  const auto edge_at = [&](std::size_t e) { return old[2 * (e % k) + 1]; };
  std::vector<PatternElement> rotated;
  rotated.reserve(old.size());
  rotated.push_back(node_at(m));
  for (std::size_t t = 1; t <= k; ++t) {
    if (backwards) {
      // Since t is at most k, the unsigned index m + k - t cannot go below zero.
      PatternElement edge = edge_at(m + k - t);
      walk_edge_backwards(*edge.edge());
      rotated.push_back(std::move(edge));
      rotated.push_back(node_at(m + k - t));
    } else {
      rotated.push_back(edge_at(m + t - 1));
      rotated.push_back(node_at(m + t));
    }
  }
  pattern.elements = std::move(rotated);
}

void reorder_cycle(Pattern& pattern, const DirGraph& graph, const EdgeTypeCounts& counts) {
  const std::optional<std::size_t> k = cycle_length(pattern);
  if (!k) return;
  std::vector<std::uint64_t> estimates;
  estimates.reserve(*k);
  for (std::size_t p = 0; p < *k; ++p) {
    estimates.push_back(estimate_node_pattern_rows(*pattern.elements[2 * p].node(), graph));
  }
  const std::size_t m = static_cast<std::size_t>(
      std::min_element(estimates.begin(), estimates.end()) - estimates.begin());
  // With estimates 100, 20 and 50 the cycle rotates to the second node, as 80 < 100; at 25 instead
  // of 20 it would stay. When the first node is the minimum this test also returns, so m is at
  // least 1 from here on.
  if (estimates[m] >= kEstimateCeiling || 4 * estimates[m] >= estimates[0]) return;
  const std::uint64_t leaving = edge_count(*pattern.elements[2 * m + 1].edge(), counts);
  const std::uint64_t entering =
      edge_count(*pattern.elements[2 * ((m + *k - 1) % *k) + 1].edge(), counts);
  // Backwards only when the edge before node m has strictly fewer relationships than the one after
  // it. With no counts both are 0 and the walk goes forwards.
  rotate(pattern, *k, m, entering < leaving);
}

}  // namespace

void reorder_cyclic_pattern_edges(CypherQuery& query, const OptimizerContext& context) {
  EdgeTypeCounts counts;
  if (has_edge_type_counts(context.graph)) {
    if (auto built = edge_type_counts(context.graph)) counts = std::move(*built);
  }
  for (Clause& clause : query.clauses) {
    auto* match = clause.as<Clause::Match>();
    if (match == nullptr) continue;
    for (std::size_t i = 0; i < match->clause.patterns.size(); ++i) {
      if (!pattern_named_by_path(match->clause, i)) {
        reorder_cycle(match->clause.patterns[i], context.graph, counts);
      }
    }
  }
}

}  // namespace tarnel::engine::cypher
