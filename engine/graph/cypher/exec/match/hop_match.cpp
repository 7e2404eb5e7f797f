/*
 * Finds the matches of one graph hop from a start node, choosing among a single-edge visit, a
 * reachability search and a path enumeration. The constructor of the prepared hop does the work
 * that does not depend on the start node: it resolves the edge's types and directions into a
 * context and settles whether any match is possible. Each later call passes that context to the
 * chosen strategy, and the edge and target predicates here read the patterns through it. The only
 * state carried between calls is the visited set, which the caller supplies.
 */
#include "engine/graph/cypher/exec/match/hop_match.h"

#include <algorithm>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/match/edge_condition.h"
#include "engine/graph/cypher/exec/match/hop_walk.h"
#include "engine/graph/cypher/exec/match/node_filter.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/match/property_filter.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine::cypher {
namespace hop_detail {

std::optional<std::string> HopContext::stop() const {
  return stop_condition_error(executor->deadline, executor->cancel, kQueryTimedOut);
}

// Gives a key only when the pattern resolves to exactly one type. An empty result covers every
// other kind, so by itself it does not mean that all types are allowed.
std::optional<std::uint64_t> HopContext::cursor_type() const {
  if (types.kind == ConnectionTypeKeys::Kind::One) return types.keys.front().value();
  return std::nullopt;
}

// The context keeps the addresses of the executor, the edge, the target and the backend, so all of
// them must outlive it.
HopContext make_hop_context(const PatternExecutor& executor, const EdgePattern& edge,
                            const NodePattern& target) {
  HopContext hop;
  hop.executor = &executor;
  hop.backend = &resolve(executor.graph->backend);
  hop.edge = &edge;
  hop.target = &target;
  hop.types = pattern_label_keys(edge);
  switch (edge.direction) {
    case PatternDirection::Outgoing:
      hop.directions = {Direction::Outgoing};
      break;
    case PatternDirection::Incoming:
      hop.directions = {Direction::Incoming};
      break;
    case PatternDirection::Both:
      hop.directions = {Direction::Outgoing, Direction::Incoming};
      break;
  }
  hop.node_context.graph = executor.graph;
  hop.node_context.params = executor.params;
  hop.node_context.deadline = executor.deadline;
  hop.node_context.cancel = executor.cancel;
  return hop;
}

// A list of types takes precedence over the single type, and one known name in it is enough: with
// one known and one unknown name the hop can still match. An edge that names no type passes.
bool edge_types_known(const PatternExecutor& executor, const EdgePattern& edge) {
  const DirGraph& graph = *executor.graph;
  if (edge.connection_types) {
    return std::any_of(edge.connection_types->begin(), edge.connection_types->end(),
                       [&](const std::string& name) { return graph_lookup_type_key(graph, name); });
  }
  if (edge.connection_type) return graph_lookup_type_key(graph, *edge.connection_type);
  return true;
}

// The skip flag waives only the label test; property conditions still apply. An error from the
// property test is returned as such, distinct from a plain mismatch.
Result<bool, std::string> target_passes(const HopContext& hop, std::uint32_t node) {
  const NodePattern& target = *hop.target;
  const DirGraph& graph = *hop.executor->graph;
  if (!hop.edge->skip_target_type_check && !node_carries_pattern_labels(graph, node, target)) {
    return false;
  }
  if (target.properties) return node_matches_pattern(hop.node_context, node, *target.properties);
  return true;
}

namespace {

// Uses the record the step already carries and asks the backend only when there is none. The empty
// list is static so that the returned reference stays valid when no record exists.
const EdgeProperties& edge_properties(const HopContext& hop, const EdgeCursorStep& step) {
  static const EdgeProperties kNone;
  const EdgeRecord* record =
      step.record != nullptr ? step.record : backend_edge_record(*hop.backend, step.edge.edge);
  return record != nullptr ? record->properties : kNone;
}

}  // namespace

// All conditions must hold, and a property the edge lacks fails the hop before its condition is
// evaluated.
bool edge_properties_pass(const HopContext& hop, const EdgeCursorStep& step) {
  if (!hop.edge->properties || hop.edge->properties->empty()) return true;
  const EdgeProperties& properties = edge_properties(hop, step);
  for (const auto& [name, condition] : *hop.edge->properties) {
    const InternedKey key = InternedKey::of(name);
    const auto it = std::find_if(properties.begin(), properties.end(),
                                 [&](const auto& entry) { return entry.first == key; });
    if (it == properties.end()) return false;
    if (!value_matches_condition(hop.executor->params, it->second, condition)) return false;
  }
  return true;
}

// The caller must have checked that the edge has a filter, as it is dereferenced at once. The flag
// comparing anchor and pass is true for a target anchor on an outgoing pass or another anchor on
// an incoming one. An unknown outcome rejects the edge just as false does.
bool edge_filter_passes(const HopContext& hop, const EdgeCursorStep& step, Direction pass) {
  const RelEdgeFilter& filter = *hop.edge->edge_filter;
  const bool anchor = filter.anchor == EdgeFilterAnchor::Target;
  const bool incoming = pass == Direction::Incoming;
  EdgePropertyReader properties = step_property_reader(*hop.backend, step);
  return eval_property_condition(filter.predicate, step.edge.connection_type, anchor != incoming,
                                 step.edge.source, step.edge.target, properties) == TriBool::True;
}

bool reads_neighbour_lists(const HopContext& hop) {
  const EdgePattern& edge = *hop.edge;
  // The neighbour lists know no edge condition: a hop that has one takes the general path, so
  // every backend answers alike.
  return !edge.variable && !edge.connection_types &&
         (!edge.properties || edge.properties->empty()) && !edge.needs_path_info &&
         !edge.edge_filter && backend_disk_graph(*hop.backend) != nullptr;
}

namespace {

Result<HopResults, std::string> single_hop(const HopContext& hop, std::uint32_t start, bool limited,
                                           std::uint64_t limit,
                                           std::optional<std::uint32_t> prebound) {
  HopResults out;
  if (limited && limit == 0 && reads_neighbour_lists(hop)) return out;
  // Returning true from the callback ends the visit: with a limit of 3, the third appended result
  // stops it.
  TARNEL_TRY_VOID(visit_single_hop(hop, start, prebound,
                                   [&](std::uint32_t peer, BindingValue&& value) {
                                     out.emplace_back(peer, std::move(value));
                                     return limited && out.size() >= limit;
                                   }));
  return out;
}

}  // namespace
}  // namespace hop_detail

void visited_set_densify(VisitedSet& visited, std::uint64_t bound) {
  const std::uint64_t size = std::max<std::uint64_t>(visited.sparse.size(), bound);
  visited.dense.assign(size, 0);
  for (const std::uint32_t node : visited.sparse) {
    // A node id may lie beyond the bound: with bound 4 and members 2 and 9, the map starts at 4
    // bytes and grows to 10. Widening before adding 1 keeps the largest 32-bit id from wrapping to
    // 0.
    if (node >= visited.dense.size()) visited.dense.resize(std::uint64_t{node} + 1, 0);
    visited.dense[node] = 1;
  }
  visited.sparse.clear();
  // Must equal the stamp of 1 written above, so that the copied members still count as visited
  // while the zero bytes do not.
  visited.generation = 1;
}

PreparedHop::PreparedHop(const PatternExecutor& executor, const EdgePattern& edge,
                         const NodePattern& target)
    : context(std::make_unique<hop_detail::HopContext>(
          hop_detail::make_hop_context(executor, edge, target))) {
  // A minimum of 0 lets the start match without crossing an edge, so unknown types must not rule
  // the hop out.
  const bool zero_minimum = edge.var_length && edge.var_length->first == 0;
  matches_nothing = !zero_minimum && !hop_detail::edge_types_known(executor, edge);
  // Must stay the exact complement of the reachability test in match_prepared_hop, since
  // match_prepared_hop_ends relies on it to choose a strategy. A minimum of 2 gives true, a
  // minimum of 1 without path info gives false.
  enumerates_paths =
      edge.var_length && !(edge.var_length->first <= 1 && !edge.needs_path_info);
}

// Defined here because destroying the owned context needs its complete type, which the header only
// declares.
PreparedHop::~PreparedHop() = default;

Result<HopResults, std::string> match_prepared_hop(const PreparedHop& prepared, std::uint32_t start,
                                                   bool limited, std::uint64_t limit,
                                                   std::optional<std::uint32_t> prebound,
                                                   VisitedSet& visited) {
  using namespace hop_detail;
  if (prepared.matches_nothing) return HopResults{};
  const HopContext& hop = *prepared.context;
  const EdgePattern& edge = *hop.edge;
  if (!edge.var_length) return single_hop(hop, start, limited, limit, prebound);
  // With a minimum of 0 or 1, a node's first walk is enough to accept it. From 2 up, a node first
  // met one edge away may qualify only through a longer walk, so walks have to be enumerated.
  if (edge.var_length->first <= 1 && !edge.needs_path_info) {
    return reachability_search(hop, start, limited, limit, visited);
  }
  return path_enumeration(hop, start, limited, limit);
}

Result<std::vector<std::uint32_t>, std::string> match_prepared_hop_ends(
    const PreparedHop& prepared, std::uint32_t start, bool limited, std::uint64_t limit,
    std::optional<std::uint32_t> prebound, VisitedSet& visited) {
  using namespace hop_detail;
  // The enumeration called here bypasses match_prepared_hop and its early return, so the
  // impossible hop is tested first and falls through to the call below, which yields an empty
  // list.
  if (!prepared.matches_nothing && prepared.enumerates_paths) {
    return path_enumeration_ends(*prepared.context, start, limited, limit);
  }
  TARNEL_TRY(const HopResults results,
             match_prepared_hop(prepared, start, limited, limit, prebound, visited));
  std::vector<std::uint32_t> ends;
  ends.reserve(results.size());
  for (const auto& entry : results) ends.push_back(entry.first);
  return ends;
}

}  // namespace tarnel::engine::cypher
