/*
 * Runs structural checks over a graph and pushes a row for each violation into the caller's sink.
 * A rule first reads its parameters and output columns, then resolves its node type if it has one,
 * and only then scans, so bad input ends the call before any row is pushed. Rules about a type
 * walk that type's node list; the others walk all nodes or all live edges. Connection types are
 * compared as interned keys rather than names. Rules that differ only in direction, endpoint or
 * compared field share one helper and pass that difference in.
 */
#include "engine/graph/cypher/procedures/rule_builders.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/procedures/ontology_declarations.h"
#include "engine/graph/cypher/procedures/rule_dispatch.h"
#include "engine/graph/cypher/procedures/schema_rows.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher {
namespace {

// The targets of the node's outgoing edges of the type, once per edge, in adjacency order.
std::vector<std::uint32_t> out_targets(const DirGraph& graph, std::uint32_t node,
                                       InternedKey type) {
  // Parallel edges repeat their target. rule_cardinality_violation relies on this, since it takes
  // the size of this list as the edge count; rule_transitivity_violation removes the repeats where
  // it needs a set.
  std::vector<std::uint32_t> targets;
  NodeEdgeCursor cursor = backend_node_edges(graph.backend, node, Direction::Outgoing);
  while (const auto step = cursor.next()) {
    if (InternedKey(step->edge.connection_type) == type) targets.push_back(step->edge.target);
  }
  return targets;
}

// A row binding two node columns.
ResultRow node_pair_row(const std::string& first_column, std::uint32_t first,
                        const std::string& second_column, std::uint32_t second) {
  ResultRow row;
  bindings_insert_node(row.node_bindings, first_column, first);
  bindings_insert_node(row.node_bindings, second_column, second);
  return row;
}

// Stops at the first match, so parallel edges do not change the answer. With `from` equal to `to`
// it tests for a self-loop, which is how rule_self_loop uses it.
bool has_out_edge_to(const DirGraph& graph, std::uint32_t from, std::uint32_t to,
                     InternedKey type) {
  NodeEdgeCursor cursor = backend_node_edges(graph.backend, from, Direction::Outgoing);
  while (const auto step = cursor.next()) {
    if (step->edge.target == to && InternedKey(step->edge.connection_type) == type) return true;
  }
  return false;
}

// `max` of cardinality_violation: a number truncated toward zero and saturated, negatives 0; any
// other value (or none) no bound.
std::optional<std::uint64_t> cardinality_max(const PropMap& params) {
  // No bound and a bound of 0 are different results: without `max` no count is too high, while -2
  // becomes 0 and flags every node that has an edge of the type. A float 2.7 becomes 2.
  const Value* value = prop_map_lookup(params, "max");
  if (value == nullptr) return std::nullopt;
  std::int64_t max = 0;
  if (value->kind() == ValueKind::Int64) {
    max = value->as_int64();
  } else if (value->kind() == ValueKind::Float64) {
    max = param_int_or(params, "max", 0);
  } else {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(std::max<std::int64_t>(max, 0));
}

// `direction_hint`: refuse a node type the connection type's metadata shows on the wrong side
// (the hint a hand-written call gets) instead of scanning it.
RuleStatus missing_edge(const DirGraph& graph, const PropMap& params,
                        std::span<const YieldItem> yield_items, std::string_view procedure,
                        Direction direction, bool direction_hint, RuleRowSink& sink) {
  TARNEL_TRY(const std::string type, required_string_param(params, "type", procedure));
  TARNEL_TRY(const std::string edge, required_string_param(params, "edge", procedure));
  TARNEL_TRY(const std::string node_column, required_yield_column(yield_items, procedure, "node"));
  // Tested before the node list is resolved, so a type on the wrong side of the connection gets
  // the hint instead of a row for each of its nodes.
  if (auto hint = direction_hint
                      ? direction_mismatch_hint(graph, type, edge, direction == Direction::Outgoing,
                                                procedure)
                      : std::nullopt) {
    return std::unexpected(std::move(*hint));
  }
  TARNEL_TRY(const TypeNodeList nodes, resolve_rule_type_nodes(graph, type));
  // The connection name is not checked for existence here. If no edge carries it, every node of
  // the type is reported.
  const InternedKey key = InternedKey::of(edge);
  for (const std::uint32_t node : nodes) {
    if (!node_has_edge(graph, node, direction, key.value())) {
      sink.push(single_node_row(node_column, node));
    }
  }
  return {};
}

// Common body of the domain and range rules. `expected_key` names the parameter that holds the
// accepted node type, and `side` picks the endpoint it is tested against; the rows show both
// endpoints either way.
RuleStatus endpoint_rule(const DirGraph& graph, const PropMap& params,
                         std::span<const YieldItem> yield_items, std::string_view procedure,
                         std::string_view expected_key, EndpointSide side, RuleRowSink& sink) {
  TARNEL_TRY(const std::string edge, required_string_param(params, "edge", procedure));
  TARNEL_TRY(std::string expected, required_string_param(params, expected_key, procedure));
  TARNEL_TRY(const std::string source_column,
             required_yield_column(yield_items, procedure, "source"));
  TARNEL_TRY(const std::string target_column,
             required_yield_column(yield_items, procedure, "target"));
  // The shared edge check takes a span of accepted types, so the single expected type is wrapped
  // in an array of one.
  const std::string accepted[] = {std::move(expected)};
  // The pairs are complete before the first push, so a failure during the edge walk leaves the
  // sink untouched.
  TARNEL_TRY(const auto pairs, edges_with_unexpected_endpoint_class(graph, edge, accepted, side));
  for (const auto& [source, target] : pairs) {
    sink.push(node_pair_row(source_column, source, target_column, target));
  }
  return {};
}

// The node's id or title as text: a String as it is, any other value in its debug form; none for
// a Null, a missing value or a node that no longer resolves.
std::optional<std::string> node_field_text(const std::optional<Value>& value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->kind() == ValueKind::String) return std::string(value->as_string());
  std::string text;
  debug_append(text, *value);
  return text;
}

// Counts each text over the whole type first, then walks the nodes again and reports every node of
// a shared text, the first one included. Titles A, B, A on nodes 4, 5, 6 give rows for 4 and 6.
// `field` fetches the compared text, so the id and title rules differ only in that callable.
template <class Field>
RuleStatus duplicates(const DirGraph& graph, const PropMap& params,
                      std::span<const YieldItem> yield_items, std::string_view procedure,
                      Field field, RuleRowSink& sink) {
  TARNEL_TRY(const std::string type, required_string_param(params, "type", procedure));
  TARNEL_TRY(const std::string node_column, required_yield_column(yield_items, procedure, "node"));
  TARNEL_TRY(const TypeNodeList nodes, resolve_rule_type_nodes(graph, type));
  std::vector<std::optional<std::string>> texts;
  texts.reserve(nodes.size());
  // The keys are views into the strings held by `texts`. That vector must be filled before
  // counting starts and stay unchanged while `counts` is used, or the keys would dangle.
  std::unordered_map<std::string_view, std::uint32_t> counts;
  counts.reserve(nodes.size());
  for (const std::uint32_t node : nodes) texts.push_back(field(graph.backend, node));
  for (const auto& text : texts) {
    // Nodes without a text are not counted, so two nodes that both lack an id or title are not
    // duplicates of each other.
    if (text) ++counts[*text];
  }
  std::size_t i = 0;
  for (const std::uint32_t node : nodes) {
    // `texts` holds one entry per node, in node order, including the empty ones. The index
    // therefore has to advance for every node, even for one that is not reported.
    const auto& text = texts[i++];
    if (text && counts[*text] >= 2) sink.push(single_node_row(node_column, node));
  }
  return {};
}

}  // namespace

// A type without an entry in the index is an error rather than an empty list, so a misspelled type
// name cannot pass for a rule that found no violations.
Result<TypeNodeList, std::string> resolve_rule_type_nodes(const DirGraph& graph,
                                                          std::string_view type) {
  auto nodes = type_index_lookup(graph.type_index, type);
  if (!nodes) return std::unexpected(fmt::format("Type '{}' has no nodes in this graph", type));
  return std::move(*nodes);
}

Result<std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::string>
edges_with_unexpected_endpoint_class(const DirGraph& graph, std::string_view connection_type,
                                     std::span<const std::string> accepted, EndpointSide side) {
  const InternedKey key = InternedKey::of(connection_type);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  // The callback can only tell the walk to go on (true) or stop (false), so an error is stored
  // here and returned after the walk, in place of the pairs collected so far.
  std::optional<std::string> failure;
  backend_live_edges(graph.backend,
                     [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
                       // Edges of other types are skipped before the endpoint's type name is
                       // looked up, so that lookup and its possible failure concern only edges of
                       // the requested type.
                       if (type != key) return true;
                       const std::uint32_t tested = side == EndpointSide::Source ? source : target;
                       auto name = node_primary_type_name(graph, tested);
                       if (!name) {
                         failure = std::move(name).error();
                         return false;
                       }
                       // `name` holds an optional inside a result: the outer level was checked
                       // above, and an empty inner one means the endpoint has no type name to
                       // compare, so its edge is not reported.
                       if (*name && std::ranges::find(accepted, **name) == accepted.end()) {
                         pairs.emplace_back(source, target);
                       }
                       return true;
                     });
  if (failure) return std::unexpected(std::move(*failure));
  return pairs;
}

// A node is reported only if every direction asked for lacks a matching edge. With "both", a
// single incoming edge is enough to keep a node out of the rows.
RuleStatus rule_orphan_node(const DirGraph& graph, const PropMap& params,
                            std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  constexpr std::string_view kName = "orphan_node";
  TARNEL_TRY(const std::string type, required_string_param(params, "type", kName));
  TARNEL_TRY(const std::optional<std::string> link_type,
             optional_string_param(params, "link_type", kName));
  TARNEL_TRY(const std::optional<std::string> given_direction,
             optional_string_param(params, "direction", kName));
  const std::string direction = given_direction.value_or("both");
  // Checked before the scan because the two flags below are set by exclusion: any unknown word
  // would otherwise behave like "both".
  if (direction != "in" && direction != "out" && direction != "both") {
    return std::unexpected(fmt::format(
        "CALL orphan_node: invalid direction '{}'. Use 'in', 'out', or 'both'.", direction));
  }
  TARNEL_TRY(const std::string node_column, required_yield_column(yield_items, kName, "node"));
  TARNEL_TRY(const TypeNodeList nodes, resolve_rule_type_nodes(graph, type));
  // Without `link_type` the key stays empty, so the edge test is not tied to one connection type.
  const std::optional<std::uint64_t> key =
      link_type ? std::optional<std::uint64_t>(InternedKey::of(*link_type).value()) : std::nullopt;
  // "both" differs from "in" and from "out", so it sets both flags; "in" clears only `out`, and
  // "out" clears only `in`.
  const bool out = direction != "in";
  const bool in = direction != "out";
  for (const std::uint32_t node : nodes) {
    const bool linked = (out && node_has_edge(graph, node, Direction::Outgoing, key)) ||
                        (in && node_has_edge(graph, node, Direction::Incoming, key));
    if (!linked) sink.push(single_node_row(node_column, node));
  }
  return {};
}

RuleStatus rule_cycle_2step(const DirGraph& graph, const PropMap& params,
                            std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  constexpr std::string_view kName = "cycle_2step";
  TARNEL_TRY(const std::string type, required_string_param(params, "type", kName));
  TARNEL_TRY(const std::string edge, required_string_param(params, "edge", kName));
  TARNEL_TRY(const std::string a_column, required_yield_column(yield_items, kName, "node_a"));
  TARNEL_TRY(const std::string b_column, required_yield_column(yield_items, kName, "node_b"));
  TARNEL_TRY(const TypeNodeList nodes, resolve_rule_type_nodes(graph, type));
  // A set of the type's nodes makes the test on each edge target a hash lookup; the edge itself
  // does not tell whether its target belongs to the type.
  std::unordered_set<std::uint32_t> members;
  members.reserve(nodes.size());
  for (const std::uint32_t node : nodes) members.insert(node);
  const InternedKey key = InternedKey::of(edge);
  for (const std::uint32_t a : nodes) {
    for (const std::uint32_t b : out_targets(graph, a, key)) {
      // Each mutual pair is seen from both ends, and `a >= b` keeps only the view from the lower
      // index. With 3→7 and 7→3, the pair is pushed at a = 3 and skipped at a = 7. The same test
      // drops self-loops. It comes first because the reverse edge search is the costliest of the
      // three.
      if (a >= b || !members.contains(b) || !has_out_edge_to(graph, b, a, key)) continue;
      sink.push(node_pair_row(a_column, a, b_column, b));
    }
  }
  return {};
}

RuleStatus rule_missing_required_edge(const DirGraph& graph, const PropMap& params,
                                      std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  return missing_edge(graph, params, yield_items, "missing_required_edge", Direction::Outgoing,
                      /*direction_hint=*/true, sink);
}

// Passes the same procedure name as the hand-written rule, so its parameter and column errors read
// the same; only the direction hint is turned off.
RuleStatus declared_missing_required_edge(const DirGraph& graph, const PropMap& params,
                                          std::span<const YieldItem> yield_items,
                                          RuleRowSink& sink) {
  return missing_edge(graph, params, yield_items, "missing_required_edge", Direction::Outgoing,
                      /*direction_hint=*/false, sink);
}

RuleStatus rule_missing_inbound_edge(const DirGraph& graph, const PropMap& params,
                                     std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  return missing_edge(graph, params, yield_items, "missing_inbound_edge", Direction::Incoming,
                      /*direction_hint=*/true, sink);
}

// Counts edges, not distinct targets, so two parallel edges to one node count as 2. With min 1 and
// max 3, counts of 1 to 3 pass, while 0 and 4 are reported together with the count.
RuleStatus rule_cardinality_violation(const DirGraph& graph, const PropMap& params,
                                      std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  constexpr std::string_view kName = "cardinality_violation";
  TARNEL_TRY(const std::string type, required_string_param(params, "type", kName));
  TARNEL_TRY(const std::string edge, required_string_param(params, "edge", kName));
  // Raised to 0 before the cast, since a negative number would turn into a huge unsigned minimum
  // and flag every node. An absent `min` is 0, which no count can fall below.
  const auto min =
      static_cast<std::uint64_t>(std::max<std::int64_t>(param_int_or(params, "min", 0), 0));
  const std::optional<std::uint64_t> max = cardinality_max(params);
  TARNEL_TRY(const std::string node_column, required_yield_column(yield_items, kName, "node"));
  TARNEL_TRY(const std::string count_column, required_yield_column(yield_items, kName, "count"));
  TARNEL_TRY(const TypeNodeList nodes, resolve_rule_type_nodes(graph, type));
  const InternedKey key = InternedKey::of(edge);
  for (const std::uint32_t node : nodes) {
    const std::uint64_t count = out_targets(graph, node, key).size();
    // Both bounds are inclusive. If `min` is greater than `max`, no count satisfies both and every
    // node of the type is reported.
    if (count >= min && (!max || count <= *max)) continue;
    ResultRow row = single_node_row(node_column, node);
    bindings_insert_value(row.projected, count_column,
                          Value::int64(static_cast<std::int64_t>(count)));
    sink.push(std::move(row));
  }
  return {};
}

// Takes no node type, so it starts from every node in the graph. Only the direction from `rel_a`
// to `rel_b` is checked; a `rel_b` edge without its `rel_a` partner needs a second call with the
// names swapped. Giving the same name twice tests whether that relation is symmetric.
RuleStatus rule_inverse_violation(const DirGraph& graph, const PropMap& params,
                                  std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  constexpr std::string_view kName = "inverse_violation";
  TARNEL_TRY(const std::string rel_a, required_string_param(params, "rel_a", kName));
  TARNEL_TRY(const std::string rel_b, required_string_param(params, "rel_b", kName));
  TARNEL_TRY(const std::string a_column, required_yield_column(yield_items, kName, "a"));
  TARNEL_TRY(const std::string b_column, required_yield_column(yield_items, kName, "b"));
  const InternedKey key_a = InternedKey::of(rel_a);
  const InternedKey key_b = InternedKey::of(rel_b);
  for (const std::uint32_t a : collect_node_indices(backend_node_iter(graph.backend))) {
    // Each `rel_a` edge is tested by itself, so parallel edges without an inverse give one row
    // each.
    for (const std::uint32_t b : out_targets(graph, a, key_a)) {
      if (has_out_edge_to(graph, b, a, key_b)) continue;
      sink.push(node_pair_row(a_column, a, b_column, b));
    }
  }
  return {};
}

RuleStatus rule_transitivity_violation(const DirGraph& graph, const PropMap& params,
                                       std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  constexpr std::string_view kName = "transitivity_violation";
  TARNEL_TRY(const std::string rel, required_string_param(params, "rel", kName));
  TARNEL_TRY(const std::string a_column, required_yield_column(yield_items, kName, "a"));
  TARNEL_TRY(const std::string b_column, required_yield_column(yield_items, kName, "b"));
  TARNEL_TRY(const std::string c_column, required_yield_column(yield_items, kName, "c"));
  const InternedKey key = InternedKey::of(rel);
  for (const std::uint32_t a : collect_node_indices(backend_node_iter(graph.backend))) {
    std::vector<std::uint32_t> direct = out_targets(graph, a, key);
    // Sorted for two reasons: unique() removes only neighbouring repeats, and the binary search
    // below needs order. Without the removal, parallel edges a→b would repeat every chain through
    // b.
    std::ranges::sort(direct);
    direct.erase(std::ranges::unique(direct).begin(), direct.end());
    for (const std::uint32_t b : direct) {
      for (const std::uint32_t c : out_targets(graph, b, key)) {
        // Chains that return to a or stay on b are not held to need a closing edge. With 1→2, 2→3
        // and 2→1, a = 1 has direct {2}: c = 3 is reported and c = 1 is skipped. Adding 1→3 makes
        // direct {2, 3}, and the search then finds 3.
        if (c == a || c == b || std::ranges::binary_search(direct, c)) continue;
        ResultRow row = node_pair_row(a_column, a, b_column, b);
        bindings_insert_node(row.node_bindings, c_column, c);
        sink.push(std::move(row));
      }
    }
  }
  return {};
}

RuleStatus rule_type_domain_violation(const DirGraph& graph, const PropMap& params,
                                      std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  return endpoint_rule(graph, params, yield_items, "type_domain_violation", "expected_source",
                       EndpointSide::Source, sink);
}

RuleStatus rule_type_range_violation(const DirGraph& graph, const PropMap& params,
                                     std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  return endpoint_rule(graph, params, yield_items, "type_range_violation", "expected_target",
                       EndpointSide::Target, sink);
}

// A node with several loops of the type still gives one row, because the edge search ends at the
// first one.
RuleStatus rule_self_loop(const DirGraph& graph, const PropMap& params,
                          std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  constexpr std::string_view kName = "self_loop";
  TARNEL_TRY(const std::string type, required_string_param(params, "type", kName));
  TARNEL_TRY(const std::string edge, required_string_param(params, "edge", kName));
  TARNEL_TRY(const std::string node_column, required_yield_column(yield_items, kName, "node"));
  TARNEL_TRY(const TypeNodeList nodes, resolve_rule_type_nodes(graph, type));
  const InternedKey key = InternedKey::of(edge);
  for (const std::uint32_t node : nodes) {
    if (has_out_edge_to(graph, node, node, key)) sink.push(single_node_row(node_column, node));
  }
  return {};
}

// Counts edges per ordered pair in a single walk over the live edges, then reports the pairs seen
// at least twice. Edges 2→5 and 5→2 belong to different pairs and do not add up.
RuleStatus rule_parallel_edges(const DirGraph& graph, const PropMap& params,
                               std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  constexpr std::string_view kName = "parallel_edges";
  TARNEL_TRY(const std::string edge, required_string_param(params, "edge", kName));
  TARNEL_TRY(const std::string a_column, required_yield_column(yield_items, kName, "a"));
  TARNEL_TRY(const std::string b_column, required_yield_column(yield_items, kName, "b"));
  TARNEL_TRY(const std::string count_column, required_yield_column(yield_items, kName, "count"));
  const InternedKey key = InternedKey::of(edge);
  // Pairs in order of their first edge, so that the rows come out the same on every run.
  std::unordered_map<std::uint64_t, std::size_t> position;
  // Holds each packed pair with its count in order of first appearance, and `position` maps a pair
  // to its index here. Rows are read from this vector because the hash map's iteration order is
  // unspecified.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> counts;
  backend_live_edges(graph.backend,
                     [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
                       if (type != key) return;
                       // Source in the high 32 bits and target in the low 32 give each ordered
                       // pair its own key: source 2 and target 5 become 8589934597. The shift and
                       // the narrowing cast in the loop below take them apart again.
                       const std::uint64_t pair = (std::uint64_t{source} << 32) | target;
                       // For a new pair, counts.size() is the index its entry is about to get, so
                       // the entry must be appended right after. A pair already present keeps its
                       // old index, and the argument is ignored.
                       const auto [it, added] = position.try_emplace(pair, counts.size());
                       if (added) counts.emplace_back(pair, 0);
                       ++counts[it->second].second;
                     });
  for (const auto& [pair, count] : counts) {
    if (count < 2) continue;
    ResultRow row = node_pair_row(a_column, static_cast<std::uint32_t>(pair >> 32), b_column,
                                  static_cast<std::uint32_t>(pair));
    bindings_insert_value(row.projected, count_column, Value::int64(count));
    sink.push(std::move(row));
  }
  return {};
}

RuleStatus rule_duplicate_id(const DirGraph& graph, const PropMap& params,
                             std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  return duplicates(
      graph, params, yield_items, "duplicate_id",
      [](const GraphBackend& backend, std::uint32_t node) {
        return node_field_text(backend_node_id_value(backend, node));
      },
      sink);
}

RuleStatus rule_duplicate_title(const DirGraph& graph, const PropMap& params,
                                std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  return duplicates(
      graph, params, yield_items, "duplicate_title",
      [](const GraphBackend& backend, std::uint32_t node) {
        return node_field_text(backend_node_title_value(backend, node));
      },
      sink);
}

// Tests each node's value under the property key. Zero, false and text made only of spaces are
// values, so they are not reported.
RuleStatus rule_null_property(const DirGraph& graph, const PropMap& params,
                              std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  constexpr std::string_view kName = "null_property";
  TARNEL_TRY(const std::string type, required_string_param(params, "type", kName));
  TARNEL_TRY(const std::string property, required_string_param(params, "property", kName));
  TARNEL_TRY(const std::string node_column, required_yield_column(yield_items, kName, "node"));
  TARNEL_TRY(const TypeNodeList nodes, resolve_rule_type_nodes(graph, type));
  const InternedKey key = InternedKey::of(property);
  for (const std::uint32_t node : nodes) {
    const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
    // A node that does not resolve is skipped rather than reported, as it cannot be said to lack
    // the property.
    if (!view) continue;
    const std::optional<Value> value = node_column_property_value(*view, key);
    // The order matters: the value is read only once it is known to exist, and as_string() is
    // reached only for a String.
    const bool empty = !value || value->is_null() ||
                       (value->kind() == ValueKind::String && value->as_string().empty());
    if (empty) sink.push(single_node_row(node_column, node));
  }
  return {};
}

}  // namespace tarnel::engine::cypher
