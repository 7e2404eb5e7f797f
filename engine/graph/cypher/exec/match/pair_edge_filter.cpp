/*
 * Splits a WHERE into edge tests the matcher can answer itself and a remainder that stays a
 * predicate. The predicate is flattened into its AND conjuncts, each is checked against the narrow
 * shape of a single plain hop between two pattern nodes, and those that do not fit are joined
 * again with AND.
 */
#include "engine/graph/cypher/exec/match/pair_edge_filter.h"

#include <algorithm>
#include <utility>

namespace tarnel::engine::cypher {
namespace {

// Visits left before right, so `a AND (b AND c)` gives a, b, c. An OR or a NOT is kept whole as
// one conjunct.
void collect_conjuncts(const Predicate& predicate, std::vector<const Predicate*>& out) {
  if (const auto* both = predicate.as<Predicate::And>()) {
    collect_conjuncts(*both->left, out);
    collect_conjuncts(*both->right, out);
    return;
  }
  out.push_back(&predicate);
}

bool bare(const NodePattern& node) {
  return node.variable && !node.node_type && node.extra_labels.empty() && !node.alt_labels &&
         !node.properties && node.label_params.empty();
}

bool names_pattern_node(const std::vector<PatternElement>& elements, const std::string& name) {
  return std::any_of(elements.begin(), elements.end(), [&](const PatternElement& element) {
    const NodePattern* node = element.node();
    return node != nullptr && node->variable && *node->variable == name;
  });
}

std::optional<PairEdgeFilter> filter_of(const Predicate& conjunct,
                                        const std::vector<PatternElement>& elements) {
  bool joined = true;
  const Predicate* inner = &conjunct;
  // Peels off a single NOT; under a second one the operand is no EXISTS, so a doubly negated test
  // stays in the remainder.
  if (const auto* negated = conjunct.as<Predicate::Not>()) {
    joined = false;
    inner = &*negated->operand;
  }
  const auto* exists = inner->as<Predicate::Exists>();
  if (exists == nullptr || exists->where_clause || exists->patterns.size() != 1) {
    return std::nullopt;
  }
  const std::vector<PatternElement>& hop = exists->patterns.front().elements;
  if (hop.size() != 3) return std::nullopt;
  const NodePattern* first = hop[0].node();
  const EdgePattern* edge = hop[1].edge();
  const NodePattern* last = hop[2].node();
  if (first == nullptr || edge == nullptr || last == nullptr || !bare(*first) || !bare(*last)) {
    return std::nullopt;
  }
  if (edge->variable || edge->var_length || edge->properties || edge->edge_filter ||
      !edge->type_params.empty()) {
    return std::nullopt;
  }
  if (!names_pattern_node(elements, *first->variable) ||
      !names_pattern_node(elements, *last->variable)) {
    return std::nullopt;
  }
  return PairEdgeFilter{*first->variable, *last->variable, edge->direction,
                        pattern_label_keys(*edge), joined};
}

}  // namespace

std::optional<PairEdgeSplit> split_pair_edge_filters(const Predicate& predicate,
                                                     const std::vector<PatternElement>& elements) {
  // One hop takes three elements, node, edge, node; a shorter pattern has no hop at which to test.
  if (elements.size() < 3) return std::nullopt;
  std::vector<const Predicate*> conjuncts;
  collect_conjuncts(predicate, conjuncts);
  PairEdgeSplit split;
  for (const Predicate* conjunct : conjuncts) {
    if (auto filter = filter_of(*conjunct, elements)) {
      split.filters.push_back(std::move(*filter));
    } else if (split.rest) {
      // Rebuilds the remainder leaning left: a, b, c become `(a AND b) AND c`. The conjuncts are
      // copied, as the pointers lead into the caller's tree.
      split.rest = Predicate(Predicate::And{std::move(*split.rest), *conjunct});
    } else {
      split.rest = *conjunct;
    }
  }
  if (split.filters.empty()) return std::nullopt;
  return split;
}

}  // namespace tarnel::engine::cypher
