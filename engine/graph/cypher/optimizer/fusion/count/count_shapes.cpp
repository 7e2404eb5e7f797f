/*
 * Decides from the syntax of a one-node MATCH and its RETURN items whether a fused count clause
 * can answer them, and builds that clause. node_count_shape splits on whether the node has a
 * label: without one it takes a grouped pair or a lone count, with one only a lone count, and
 * label_union_types prepares the alternatives. The edge tests stand apart: edge_endpoints_fit asks
 * node_pattern_fits_endpoint about both ends for each reading of the arrow. A refusal is an empty
 * result or false.
 */
#include "engine/graph/cypher/optimizer/fusion/count/count_shapes.h"

#include <algorithm>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/type_like_property.h"
#include "engine/graph/cypher/optimizer/fusion/count/count_items.h"
#include "engine/graph/cypher/parser/column_name.h"

namespace tarnel::engine::cypher {

std::optional<Clause> node_count_shape(const NodePattern& node,
                                       const std::vector<ReturnItem>& return_items,
                                       bool secondary_labels, const DirGraph& graph) {
  // An empty property map counts as no map. Label parameters are not looked at here, so a caller
  // must rule them out first.
  if ((node.properties && !node.properties->empty()) || !node.extra_labels.empty()) {
    return std::nullopt;
  }
  std::optional<std::string_view> variable;
  if (node.variable) variable = *node.variable;
  if (!node.node_type && !node.alt_labels) {
    if (return_items.size() == 2) {
      // The roles are found by position, so the type item may stand second; a caller that depends
      // on column order has to test it itself.
      const CountItemRoles roles = classify_type_count_items(
          return_items, variable, secondary_labels, graph_has_type_like_property(graph));
      if (!roles.type_found || !roles.count_found) return std::nullopt;
      const ReturnItem& type_item = return_items[roles.type_index];
      // The last field is true only when the type column is a labels() call on this node's own
      // variable; an unnamed node gives false.
      return Clause(Clause::FusedCountByType{
          return_item_name(type_item), return_item_name(return_items[roles.count_index]),
          variable && is_labels_call_of(type_item.expression, *variable)});
    }
    if (return_items.size() == 1 && is_count_of(return_items.front().expression, variable)) {
      return Clause(Clause::FusedCountAll{return_item_name(return_items.front())});
    }
    return std::nullopt;
  }
  if (return_items.size() != 1 || !is_count_of(return_items.front().expression, variable)) {
    return std::nullopt;
  }
  const std::string alias = return_item_name(return_items.front());
  if (!node.alt_labels) {
    if (!node.node_type) return std::nullopt;
    return Clause(Clause::FusedCountTypedNode{*node.node_type, alias});
  }
  // Alternatives are used even when node_type is set as well.
  auto labels = label_union_types(graph, *node.alt_labels);
  if (!labels) return std::nullopt;
  return Clause(Clause::FusedCountLabelUnion{std::move(*labels), alias});
}

std::optional<std::vector<std::string>> label_union_types(const DirGraph& graph,
                                                          const std::vector<std::string>& labels) {
  std::vector<std::string> out;
  for (const std::string& label : labels) {
    // A label written twice is kept once: A|B|A gives {A, B}.
    if (std::find(out.begin(), out.end(), label) == out.end()) out.push_back(label);
  }
  if (out.empty()) return std::nullopt;
  if (graph.has_secondary_labels) {
    for (const std::string& label : out) {
      if (graph.secondary_labels.contains(InternedKey::of(label))) return std::nullopt;
    }
  }
  return out;
}

bool node_pattern_fits_endpoint(const NodePattern& node,
                                const std::unordered_set<std::string>& types) {
  if ((node.properties && !node.properties->empty()) || !node.extra_labels.empty() ||
      node.alt_labels) {
    return false;
  }
  if (!node.node_type) return true;
  // With recorded types {Person, Robot} the label Person does not fit, because some of the edges
  // may end at a Robot. An empty set fits no label either.
  return types.size() == 1 && *types.begin() == *node.node_type;
}

bool edge_endpoints_fit(const NodePattern& start, const NodePattern& end,
                        PatternDirection direction, const std::unordered_set<std::string>& sources,
                        const std::unordered_set<std::string>& targets) {
  // For sources {Person} and targets {City}, (:Person)-->(:City) fits forward only, and
  // (:City)<--(:Person) fits backward only.
  const bool forward =
      node_pattern_fits_endpoint(start, sources) && node_pattern_fits_endpoint(end, targets);
  const bool backward =
      node_pattern_fits_endpoint(start, targets) && node_pattern_fits_endpoint(end, sources);
  switch (direction) {
    case PatternDirection::Outgoing:
      return forward;
    case PatternDirection::Incoming:
      return backward;
    default:
      // Without an arrow an edge may be read from either end, so the labels must hold both ways:
      // (:Person)--() fits only if sources and targets are both {Person}.
      return forward && backward;
  }
}

}  // namespace tarnel::engine::cypher
