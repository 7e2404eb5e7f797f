/*
 * Counts the matches of one-hop and two-hop patterns by walking the edges of a bound node. A
 * one-hop count is reduced to sums of the backend's edge counters where it can be; when a filter,
 * a label or `distinct` rules that out, it walks a cursor and tests each edge. A two-hop count
 * nests one such walk inside another. Both turn the pattern's direction and the anchor's side into
 * storage walks, and both test an edge before the node behind it. Sums saturate, and an error ends
 * the count instead of yielding a partial one.
 */
#include "engine/graph/cypher/exec/match/hop_counts.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/cypher/exec/match/edge_condition.h"
#include "engine/graph/cypher/exec/match/node_filter.h"
#include "engine/graph/cypher/exec/match/one_hop_edge_count.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::uint64_t kOneHopCheckStride = 1u << 20;
constexpr std::uint64_t kTwoHopCheckStride = 4096;

// A sum past the 64-bit range stays at the maximum instead of wrapping round to a small count.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

bool has_row_condition(const NodePattern& node) {
  if (!node.properties) return false;
  return std::any_of(node.properties->begin(), node.properties->end(), [](const auto& entry) {
    return std::holds_alternative<PropertyCondition::EqualsVar>(entry.second.kind) ||
           std::holds_alternative<PropertyCondition::EqualsNodeProp>(entry.second.kind);
  });
}

bool is_bare(const NodePattern& node) {
  return !node.properties && !node.node_type && node.extra_labels.empty() && !node.alt_labels;
}

// The walks of an edge whose anchor stands before it (`anchor_first`) or after it.
std::vector<Direction> walk_directions(PatternDirection direction, bool anchor_first) {
  switch (direction) {
    case PatternDirection::Outgoing:
      // Seen from its far end an edge is crossed backwards: for (a)-->(b) with b bound, the edges
      // arriving at b are walked, hence Incoming.
      return {anchor_first ? Direction::Outgoing : Direction::Incoming};
    case PatternDirection::Incoming:
      return {anchor_first ? Direction::Incoming : Direction::Outgoing};
    case PatternDirection::Both:
      break;
  }
  return {Direction::Outgoing, Direction::Incoming};
}

bool edge_condition_holds(const GraphBackend& backend, const EdgePattern& edge,
                          const EdgeCursorStep& step, Direction walk) {
  if (!edge.edge_filter) return true;
  EdgePropertyReader properties = step_property_reader(backend, step);
  // On an Incoming walk the peer is the stored start node, so the flag follows the walk, and a
  // filter anchored at Target inverts it. For an Incoming walk, Target gives true != true, not
  // flipped; another anchor gives false != true, flipped.
  const bool flipped =
      (edge.edge_filter->anchor == EdgeFilterAnchor::Target) != (walk == Direction::Incoming);
  return eval_property_condition(edge.edge_filter->predicate, step.edge.connection_type, flipped,
                                 step.edge.source, step.edge.target, properties) == TriBool::True;
}

// The cursor can be narrowed to one type at most. With several keys it walks edges of every type,
// so callers must still pass each edge through `keys.admits`.
std::optional<std::uint64_t> cursor_type(const ConnectionTypeKeys& keys) {
  if (keys.kind == ConnectionTypeKeys::Kind::One) return keys.keys.front().value();
  return std::nullopt;
}

// The fast count: the backend's edge counters per walk and per key.
OneHopCount fast_count(const CypherExecutor& executor, const EdgePattern& edge,
                       const NodePattern& far, std::uint32_t anchor,
                       const std::vector<Direction>& walks, const ConnectionTypeKeys& keys) {
  const GraphBackend& backend = executor.graph().backend;
  std::optional<std::uint64_t> far_type;
  if (far.node_type) far_type = InternedKey::of(*far.node_type).value();
  const bool undirected = edge.direction == PatternDirection::Both;
  std::vector<std::optional<std::uint64_t>> types;
  // Any asks once without a type; otherwise each key is asked for separately, so three types
  // walked both ways take six counts. An empty key list would add up to 0.
  if (keys.kind == ConnectionTypeKeys::Kind::Any) {
    types.push_back(std::nullopt);
  } else {
    for (const InternedKey key : keys.keys) types.push_back(key.value());
  }
  std::uint64_t total = 0;
  for (const Direction walk : walks) {
    for (const auto& type : types) {
      auto count =
          for_each_node_edge(backend, anchor, walk, undirected, type, far_type, executor.deadline);
      if (!count) return std::unexpected(std::move(count).error());
      total = saturating_add(total, *count);
    }
  }
  return total;
}

}  // namespace

bool pattern_is_simple_hop(const std::vector<PatternElement>& elements, const ResultRow& row) {
  if (elements.size() != 3) return false;
  const NodePattern* first = elements[0].node();
  const EdgePattern* edge = elements[1].edge();
  const NodePattern* last = elements[2].node();
  if (first == nullptr || edge == nullptr || last == nullptr) return false;
  if (edge->var_length || edge->properties) return false;
  // A row that already holds this variable fixes which edge may match, and the counts do not
  // compare edges with a bound one.
  if (edge->variable && (bindings_get_edge(row.edge_bindings, *edge->variable) != nullptr ||
                         row.projected_value(*edge->variable) != nullptr)) {
    return false;
  }
  for (const NodePattern* node : {first, last}) {
    if (has_row_condition(*node)) return false;
    if (!node->variable) continue;
    if (row.node_binding(*node->variable) != nullptr) {
      // expand_one_hop_targets takes the bound node as its anchor without testing the labels or
      // properties written on it, so with `a` bound, (a) qualifies and (a:X) does not.
      if (!is_bare(*node)) return false;
    } else if (row.projected_value(*node->variable) != nullptr) {
      return false;
    }
  }
  // True does not promise an anchor: two unbound ends pass as well, and expand_one_hop_targets
  // answers those with none.
  return true;
}

OneHopCount expand_one_hop_targets(const CypherExecutor& executor,
                                   const std::vector<PatternElement>& elements,
                                   const Bindings<std::uint32_t>& node_bindings, bool distinct) {
  if (elements.size() != 3) return std::nullopt;
  const NodePattern* first = elements[0].node();
  const EdgePattern* edge = elements[1].edge();
  const NodePattern* last = elements[2].node();
  if (first == nullptr || edge == nullptr || last == nullptr) return std::nullopt;
  if (edge->var_length || edge->properties) return std::nullopt;

  const auto bound = [&](const NodePattern& node) -> const std::uint32_t* {
    return node.variable ? bindings_get_node(node_bindings, *node.variable) : nullptr;
  };
  const std::uint32_t* first_node = bound(*first);
  const std::uint32_t* last_node = bound(*last);
  // With both ends bound the walk would have to keep only the edges to one given peer, and with
  // neither there is nothing to walk from. None means not counted, unlike 0, which is a real
  // answer.
  if (first_node != nullptr && last_node != nullptr) return std::nullopt;
  if (first_node == nullptr && last_node == nullptr) return std::nullopt;
  const bool anchor_first = first_node != nullptr;
  const std::uint32_t anchor = anchor_first ? *first_node : *last_node;
  const NodePattern& far = anchor_first ? *last : *first;
  const std::vector<Direction> walks = walk_directions(edge->direction, anchor_first);
  const ConnectionTypeKeys keys = pattern_label_keys(*edge);
  const DirGraph& graph = executor.graph();

  // A label that nodes may carry as a secondary one cannot be left to the edge counters, which go
  // by primary type, so such a pattern is tested node by node below.
  const bool far_type_is_secondary =
      far.node_type && graph.has_secondary_labels &&
      graph.secondary_labels.contains(InternedKey::of(*far.node_type));
  if (far.extra_labels.empty() && !far.alt_labels && !far_type_is_secondary && !distinct &&
      !far.properties && !edge->edge_filter) {
    return fast_count(executor, *edge, far, anchor, walks, keys);
  }

  const GraphBackend& backend = graph.backend;
  // Cursor steps, labels and relationship properties are read without records; only the far
  // node's property conditions may build one, so only they open the keep-alive arena.
  const auto scope =
      far.properties ? arena_begin_read(backend) : decltype(arena_begin_read(backend)){};
  const ScanContext context = executor_scan_context(executor);
  // A far node with one plain label is tested by its key, hashed once here.
  std::optional<InternedKey> far_type;
  if (far.node_type && !far.alt_labels && far.extra_labels.empty()) {
    far_type = InternedKey::of(*far.node_type);
  }
  const auto far_labels_hold = [&](std::uint32_t peer) {
    return far_type ? node_has_type(graph, peer, *far_type)
                    : node_carries_pattern_labels(graph, peer, far);
  };
  std::uint64_t steps = 0;
  std::uint64_t count = 0;
  std::unordered_set<std::uint32_t> seen;
  for (const Direction walk : walks) {
    NodeEdgeCursor cursor = storage_edges_directed_iter(backend, anchor, walk, cursor_type(keys));
    while (auto step = cursor.next()) {
      // Edges are counted before any test, so a long run of rejected edges still reaches the stop
      // check. An anchor with fewer than 1,048,576 edges finishes without one.
      if (++steps % kOneHopCheckStride == 0) {
        if (auto error = stop_condition_error(executor.deadline, executor.cancel)) {
          return std::unexpected(std::move(*error));
        }
      }
      if (!keys.admits(step->edge.connection_type)) continue;
      const std::uint32_t peer =
          walk == Direction::Outgoing ? step->edge.target : step->edge.source;
      // An Incoming walk yields edges that end at the anchor, so a source equal to it marks a
      // self-loop, which the Outgoing walk has already met. With anchor 7 the edge 7->7 appears in
      // both walks and counts once.
      if (edge->direction == PatternDirection::Both && walk == Direction::Incoming &&
          step->edge.source == anchor) {
        continue;
      }
      // Only peers that passed every test are in `seen`. One that failed is tested again on its
      // next edge, since a parallel edge may satisfy the edge condition.
      if (distinct && !seen.empty() && seen.contains(peer)) continue;
      // The relationship's own test first: it needs no read of the far node.
      if (!edge_condition_holds(backend, *edge, *step, walk)) continue;
      if (!far_labels_hold(peer)) continue;
      if (far.properties) {
        auto passes = node_matches_pattern(context, peer, *far.properties);
        if (!passes) return std::unexpected(std::move(passes).error());
        if (!*passes) continue;
      }
      if (distinct) {
        seen.insert(peer);
      } else {
        count = saturating_add(count, 1);
      }
    }
  }
  return distinct ? seen.size() : count;
}

Result<std::uint64_t, std::string> count_two_hop_paths(const CypherExecutor& executor,
                                                       const std::vector<PatternElement>& elements,
                                                       std::uint32_t anchor, bool reverse) {
  if (elements.size() != 5) return 0;
  // In reverse the anchor stands for element 4: edge 3 is crossed first, then edge 1, and element
  // 0 is the far end. The anchor is taken as given: its own labels and properties are not tested
  // here, nor are the middle node's properties.
  const EdgePattern* first_hop = elements[reverse ? 3 : 1].edge();
  const EdgePattern* second_hop = elements[reverse ? 1 : 3].edge();
  const NodePattern* middle = elements[2].node();
  const NodePattern* far = elements[reverse ? 0 : 4].node();
  if (first_hop == nullptr || second_hop == nullptr || middle == nullptr || far == nullptr) {
    return 0;
  }
  // Walking towards element 4 an edge is crossed in pattern order; in reverse against it.
  const std::vector<Direction> first_walks = walk_directions(first_hop->direction, !reverse);
  const std::vector<Direction> second_walks = walk_directions(second_hop->direction, !reverse);
  const ConnectionTypeKeys keys1 = pattern_label_keys(*first_hop);
  const ConnectionTypeKeys keys2 = pattern_label_keys(*second_hop);
  const DirGraph& graph = executor.graph();
  const GraphBackend& backend = graph.backend;
  const auto scope = arena_begin_read(backend);
  const ScanContext context = executor_scan_context(executor);

  std::uint64_t steps = 0;
  std::uint64_t count = 0;
  // Visitors can only answer true or false, so an error's text leaves the nested walks through
  // this variable, while false unwinds them.
  std::optional<std::string> failure;
  // Calls visit(step, walk) for each edge of `node` that the hop keeps; false from visit stops.
  const auto walk_edges = [&](std::uint32_t node, const EdgePattern& edge,
                              const std::vector<Direction>& walks, const ConnectionTypeKeys& keys,
                              auto&& visit) {
    for (const Direction walk : walks) {
      NodeEdgeCursor cursor = storage_edges_directed_iter(backend, node, walk, cursor_type(keys));
      while (auto step = cursor.next()) {
        // The counter spans both hops, so many middle nodes with few edges each still reach the
        // check together. It is read before it grows, which makes the very first edge run it.
        if (steps % kTwoHopCheckStride == 0) {
          if (auto error = stop_condition_error(executor.deadline, executor.cancel)) {
            failure = std::move(*error);
            return false;
          }
        }
        steps = saturating_add(steps, 1);
        if (!keys.admits(step->edge.connection_type)) continue;
        if (edge.direction == PatternDirection::Both && walk == Direction::Incoming &&
            step->edge.source == node && step->edge.target == node) {
          continue;
        }
        if (!edge_condition_holds(backend, edge, *step, walk)) continue;
        const std::uint32_t peer =
            walk == Direction::Outgoing ? step->edge.target : step->edge.source;
        if (!visit(*step, peer)) return false;
      }
    }
    return true;
  };

  walk_edges(anchor, *first_hop, first_walks, keys1,
             [&](const EdgeCursorStep& first_edge, std::uint32_t mid) {
               if (!node_carries_pattern_labels(graph, mid, *middle)) return true;
               return walk_edges(mid, *second_hop, second_walks, keys2,
                                 [&](const EdgeCursorStep& second_edge, std::uint32_t end) {
                                   // Edge identity, not the end node, decides: after going from a
                                   // to m by edge 1, returning to a by edge 1 is dropped, while
                                   // returning by a parallel edge 2 counts.
                                   if (second_edge.edge.edge == first_edge.edge.edge) return true;
                                   if (!node_carries_pattern_labels(graph, end, *far)) return true;
                                   if (far->properties) {
                                     auto passes =
                                         node_matches_pattern(context, end, *far->properties);
                                     if (!passes) {
                                       failure = std::move(passes).error();
                                       return false;
                                     }
                                     if (!*passes) return true;
                                   }
                                   // Paths are counted, not end nodes: the same end reached
                                   // through two middle nodes adds 2.
                                   count = saturating_add(count, 1);
                                   return true;
                                 });
             });
  if (failure) return std::unexpected(std::move(*failure));
  return count;
}

}  // namespace tarnel::engine::cypher
