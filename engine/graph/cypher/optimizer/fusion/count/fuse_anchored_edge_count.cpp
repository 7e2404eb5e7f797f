/*
 * Turns a leading MATCH of one hop between an id-anchored node and a plain variable, followed by a
 * lone count of that variable, into a clause that counts the edges at the anchor.
 * fuse_anchored_edge_count first checks the syntax, then finds which end is the anchor through
 * anchor_id_literal, and turns the direction round when it is the right one. Only then does it ask
 * the graph for the node. Until the final replacement each failed test returns with the query
 * untouched.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/id_lookup.h"
#include "engine/graph/cypher/optimizer/fusion/count/count_items.h"
#include "engine/graph/cypher/optimizer/fusion/count/count_passes.h"
#include "engine/graph/cypher/optimizer/fusion/count/leading_match_return.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/storage/disk/type_index.h"

namespace tarnel::engine::cypher {
namespace {

bool has_label(const NodePattern& node) {
  return node.node_type || !node.extra_labels.empty() || node.alt_labels ||
         !node.label_params.empty();
}

bool has_conditions(const NodePattern& node) {
  return node.properties && !node.properties->empty();
}

// The end whose edges are counted: a variable, no label, no conditions.
bool plain_counted_end(const NodePattern& node) {
  return node.variable && !has_label(node) && !has_conditions(node);
}

// Maps everything except Outgoing to Outgoing, so Both must not reach it; the pass returns on Both
// before calling.
PatternDirection reversed(PatternDirection direction) {
  return direction == PatternDirection::Outgoing ? PatternDirection::Incoming
                                                 : PatternDirection::Outgoing;
}

// The node holding `id`, when exactly one node type has it: the unfused pattern would match the
// id in every type, which one anchor cannot stand for.
std::optional<std::uint32_t> only_node_with_id(const DirGraph& graph, const Value& id) {
  std::vector<std::string_view> types = collect_node_type_names(graph.type_index);
  // std::unique drops only neighbouring repeats, so the names are sorted first; each type is then
  // looked up once.
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  std::optional<std::uint32_t> found;
  for (const std::string_view type : types) {
    const std::optional<std::uint32_t> node = lookup_node_by_id(graph, type, id);
    if (!node) continue;
    // Id 7 held by node 3 under one type and node 9 under another gives none, while node 3 found
    // twice is still one node. An id that no type holds also gives none, and the query then stays
    // unfused.
    if (found && *found != *node) return std::nullopt;
    found = node;
  }
  return found;
}

// The written types without repeats; none (every type) when the edge names no type.
std::optional<std::vector<std::string>> edge_type_list(const EdgePattern& edge) {
  // A non-empty list wins over the single type, and an empty list falls through to it. The list A,
  // B, A comes out as {A, B}.
  if (edge.connection_types && !edge.connection_types->empty()) {
    std::vector<std::string> out;
    for (const std::string& name : *edge.connection_types) {
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
  }
  if (edge.connection_type) return std::vector<std::string>{*edge.connection_type};
  return std::nullopt;
}

}  // namespace

// Gives 7 for ({id: 7}). A second property, a label, a variable on the node or a condition other
// than Equals gives none, since the anchor clause carries nothing but the node found.
std::optional<Value> anchor_id_literal(const NodePattern& node) {
  if (node.variable || has_label(node) || !node.properties || node.properties->size() != 1) {
    return std::nullopt;
  }
  const auto it = node.properties->find("id");
  if (it == node.properties->end()) return std::nullopt;
  const auto* equals = std::get_if<PropertyCondition::Equals>(&it->second.kind);
  if (equals == nullptr) return std::nullopt;
  return equals->value;
}

void fuse_anchored_edge_count(CypherQuery& query, const OptimizerContext& context) {
  const std::optional<LeadingMatchReturn> shape = leading_match_return(query);
  if (!shape || shape->pattern->elements.size() != 3) return;
  const auto& elements = shape->pattern->elements;
  const NodePattern* left = elements[0].node();
  const EdgePattern* edge = elements[1].edge();
  const NodePattern* right = elements[2].node();
  if (left == nullptr || edge == nullptr || right == nullptr) return;
  // The fused clause holds only an anchor, a direction and type names, so an edge that asks for
  // anything more is left to the normal match.
  if (edge->var_length || (edge->properties && !edge->properties->empty()) || edge->edge_filter ||
      !edge->type_params.empty() || edge->direction == PatternDirection::Both) {
    return;
  }

  std::optional<Value> id;
  const NodePattern* counted = nullptr;
  PatternDirection direction = edge->direction;
  // The two branches cannot both apply: an anchor has no variable and a counted end must have one.
  // In (p)-[:R]->({id: 7}) the edge leaves p, so seen from the anchor it is Incoming; with the
  // anchor on the left the written direction already is the anchor's.
  if (auto right_id = anchor_id_literal(*right); right_id && plain_counted_end(*left)) {
    id = std::move(right_id);
    counted = left;
    direction = reversed(edge->direction);
  } else if (auto left_id = anchor_id_literal(*left); left_id && plain_counted_end(*right)) {
    id = std::move(left_id);
    counted = right;
  } else {
    return;
  }

  if (shape->ret->items.size() != 1) return;
  const ReturnItem& item = shape->ret->items.front();
  // The dereference holds because plain_counted_end accepted only a node with a variable.
  if (!is_count_of(item.expression, *counted->variable)) return;

  // Comes last because it does one lookup per node type, which a query of the wrong shape should
  // not pay for.
  const std::optional<std::uint32_t> anchor = only_node_with_id(context.graph, *id);
  if (!anchor) return;
  Clause fused = Clause::FusedCountAnchoredEdges{*anchor, direction, edge_type_list(*edge),
                                                 return_item_name(item)};
  replace_leading_match_return(query, std::move(fused));
}

}  // namespace tarnel::engine::cypher
