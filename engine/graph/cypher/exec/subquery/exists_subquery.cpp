/*
 * Decides whether an input row has at least one match of a subquery, trying narrow methods before
 * the general one. A null met by a pattern gives False at once. Then come an edge test between two
 * bound ends, a walk along the relationships of one bound end, and last the pattern matcher with
 * joins. The first two turn down a shape with an empty optional, which hands the row to the next
 * method, so their shape checks must refuse whatever they would leave untested. The choice is made
 * per row because it depends on what the row binds.
 */
#include "engine/graph/cypher/exec/subquery/exists_subquery.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/input_error.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/cypher/exec/match/edge_between.h"
#include "engine/graph/cypher/exec/match/hop_counts.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/match/subquery_matches.h"
#include "engine/graph/cypher/values/filter_equality.h"
#include "engine/graph/cypher/values/membership_set.h"
#include "engine/graph/cypher/values/ternary_equality.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

using ExistsResult = Result<TriBool, EngineError>;

constexpr char kExpansionOperation[] = "EXISTS subquery expansion";

// The single-hop walk: the anchor, the directions to walk from it and the peer's pattern.
struct SingleHop {
  std::uint32_t anchor = 0;
  std::vector<Direction> walks;
  // Both pointers lead into the predicate's own pattern, so the hop must not outlive the predicate
  // it was built from.
  const NodePattern* peer = nullptr;
  const EdgePattern* edge = nullptr;
};

// A true result also promises that the node has a variable and that its binding exists; callers
// dereference both on the strength of it.
bool bound_as_node(const ResultRow& row, const NodePattern& node) {
  return node.variable && row.node_binding(*node.variable) != nullptr;
}

// Whether the peer's conditions are all equalities and IN lists, the only ones the walk tests.
bool walk_tests_conditions(const NodePattern& peer) {
  if (!peer.properties) return true;
  for (const auto& [name, condition] : *peer.properties) {
    // Every other kind must be refused here, because condition_holds reads whatever is not an IN
    // list as an equality, and std::get would throw on a third kind.
    if (!std::holds_alternative<PropertyCondition::Equals>(condition.kind) &&
        !std::holds_alternative<PropertyCondition::In>(condition.kind)) {
      return false;
    }
  }
  return true;
}

std::optional<SingleHop> single_hop_of(const Predicate::Exists& exists, const ResultRow& row) {
  if (exists.patterns.size() != 1) return std::nullopt;
  const std::vector<PatternElement>& elements = exists.patterns.front().elements;
  if (elements.size() != 3) return std::nullopt;
  const NodePattern* first = elements[0].node();
  const EdgePattern* edge = elements[1].edge();
  const NodePattern* last = elements[2].node();
  if (first == nullptr || edge == nullptr || last == nullptr || edge->var_length) {
    return std::nullopt;
  }
  // The walk writes only the peer into the row it evaluates, so a condition that reads the
  // relationship's variable would not find it there.
  if (exists.where_clause && edge->variable) return std::nullopt;
  if (!pattern_is_simple_hop(elements, row)) return std::nullopt;
  const bool first_bound = bound_as_node(row, *first);
  const bool last_bound = bound_as_node(row, *last);
  // Exactly one end must be bound. With neither there is no anchor to start from; with both, the
  // peer would have to be compared with its own binding, which the walk does not do.
  if (first_bound == last_bound) return std::nullopt;
  SingleHop hop;
  hop.edge = edge;
  hop.peer = first_bound ? last : first;
  if (!walk_tests_conditions(*hop.peer)) return std::nullopt;
  hop.anchor = *row.node_binding(first_bound ? *first->variable : *last->variable);
  // Directions are turned to the anchor's point of view. For (a)-[:T]->(b) with only b bound, the
  // anchor is b and forward is Incoming, so b's incoming relationships are walked and a is the
  // peer.
  const Direction forward = first_bound ? Direction::Outgoing : Direction::Incoming;
  const Direction backward = first_bound ? Direction::Incoming : Direction::Outgoing;
  switch (edge->direction) {
    case PatternDirection::Outgoing:
      hop.walks = {forward};
      break;
    case PatternDirection::Incoming:
      hop.walks = {backward};
      break;
    case PatternDirection::Both:
      // A relationship from the anchor to itself may turn up in both walks, which cannot change a
      // yes-or-no answer.
      hop.walks = {Direction::Outgoing, Direction::Incoming};
      break;
  }
  return hop;
}

// A single hop between two nodes the row binds, with nothing to bind nor test but the edge's
// types: (a)-[:T]->(b) asks only whether such an edge exists. None for every other shape.
std::optional<TriBool> joined_ends(const CypherExecutor& executor, const Predicate::Exists& exists,
                                   const ResultRow& row) {
  if (exists.patterns.size() != 1 || exists.where_clause) return std::nullopt;
  const std::vector<PatternElement>& elements = exists.patterns.front().elements;
  if (elements.size() != 3) return std::nullopt;
  const NodePattern* first = elements[0].node();
  const EdgePattern* edge = elements[1].edge();
  const NodePattern* last = elements[2].node();
  // The edge test is built from direction and types alone, so a variable length or a filter on the
  // edge has to go to another method.
  if (first == nullptr || edge == nullptr || last == nullptr || edge->var_length ||
      edge->edge_filter) {
    return std::nullopt;
  }
  // This has to come before the bindings are read below, which dereference the variable and the
  // binding unchecked.
  if (!bound_as_node(row, *first) || !bound_as_node(row, *last)) return std::nullopt;
  if (!pattern_is_simple_hop(elements, row)) return std::nullopt;
  const std::uint32_t near = *row.node_binding(*first->variable);
  const std::uint32_t far = *row.node_binding(*last->variable);
  const EdgeTest test(resolve(executor.graph().backend), edge->direction,
                      pattern_label_keys(*edge));
  // The ends go in as written, first then last, because the direction was also taken from the
  // pattern as written.
  const bool joined = test.joins(near, far);
  // False is a final answer too; only an empty optional sends the row on to the other methods.
  return joined ? TriBool::True : TriBool::False;
}

bool condition_holds(const Value& stored, const PropertyCondition& condition) {
  // A stored null fails every condition, even an IN list that itself holds a null.
  if (stored.is_null()) return false;
  if (const auto* in = std::get_if<PropertyCondition::In>(&condition.kind)) {
    return membership_set_contains(in->set, stored);
  }
  const Value& wanted = std::get<PropertyCondition::Equals>(condition.kind).value;
  // Two lists or two maps are compared with three-valued equality, and an Unknown result counts as
  // no match. A list against a map, or any pair with a scalar, takes the filter comparison
  // instead.
  const bool containers = stored.kind() == wanted.kind() &&
                          (stored.kind() == ValueKind::List || stored.kind() == ValueKind::Map);
  if (containers) return values_equal_ternary(stored, wanted) == TriBool::True;
  return filter_values_equal(stored, wanted);
}

Result<bool, EngineError> peer_qualifies(const DirGraph& graph, std::uint32_t peer,
                                         const NodePattern& pattern) {
  if (!node_carries_pattern_labels(graph, peer, pattern)) return false;
  // Labels are enough when there are no conditions, so the node is resolved only if a property
  // must be read.
  if (!pattern.properties || pattern.properties->empty()) return true;
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, peer);
  // A peer that storage cannot resolve does not qualify; it is not an error. A failed property
  // read below is one, and ends the predicate.
  if (!view) return false;
  for (const auto& [name, condition] : *pattern.properties) {
    TARNEL_TRY(const Value stored, node_property_value(*view, name, graph));
    if (!condition_holds(stored, condition)) return false;
  }
  return true;
}

ExistsResult walk_single_hop(const CypherExecutor& executor, const Predicate::Exists& exists,
                             const SingleHop& hop, const ResultRow& row) {
  const DirGraph& graph = executor.graph();
  const ConnectionTypeKeys types = pattern_label_keys(*hop.edge);
  std::optional<std::uint64_t> cursor_type;
  // The cursor can be narrowed to one type only. For any other set of types it gets no type, and
  // the admits test in the loop does the selecting.
  if (types.kind == ConnectionTypeKeys::Kind::One) cursor_type = types.keys.front().value();
  std::optional<ResultRow> evaluation;
  // The row is copied only when there is a condition to evaluate. An empty copy later means that
  // the first qualifying peer settles the answer.
  if (exists.where_clause) evaluation = row;
  for (const Direction walk : hop.walks) {
    NodeEdgeCursor cursor =
        storage_edges_directed_iter(graph.backend, hop.anchor, walk, cursor_type);
    while (const std::optional<EdgeCursorStep> step = cursor.next()) {
      if (!types.admits(step->edge.connection_type)) continue;
      // The peer is the end away from the anchor: the target when walking outgoing, the source
      // when walking incoming.
      const std::uint32_t peer =
          walk == Direction::Outgoing ? step->edge.target : step->edge.source;
      TARNEL_TRY(const bool qualifies, peer_qualifies(graph, peer, *hop.peer));
      if (!qualifies) continue;
      if (!evaluation) return TriBool::True;
      // One copy serves all peers, so each insertion has to take the place of the previous peer. A
      // peer without a variable has no name the condition could use.
      if (hop.peer->variable)
        bindings_insert_node(evaluation->node_bindings, *hop.peer->variable, peer);
      TARNEL_TRY(const TriBool holds,
                 evaluate_predicate(executor, **exists.where_clause, *evaluation));
      // False and Unknown both let the walk go on to the next peer.
      if (holds == TriBool::True) return TriBool::True;
    }
  }
  return TriBool::False;
}

ExistsResult match_patterns(const CypherExecutor& executor, const Predicate::Exists& exists,
                            const ResultRow& row) {
  std::vector<WorkingRow> rows{WorkingRow{row, {}}};
  for (std::size_t i = 0; i < exists.patterns.size(); ++i) {
    if (i > 0 &&
        pattern_group(exists.pattern_groups, i) != pattern_group(exists.pattern_groups, i - 1)) {
      for (WorkingRow& working : rows) working.used_edges.clear();
    }
    TARNEL_TRY(const std::vector<PatternMatch> matches,
               match_subquery_pattern(executor, exists.patterns[i], row, kExpansionOperation,
                                      std::nullopt));
    // Used edges are tracked in every case here, unlike in COUNT, and the join is given no budget.
    TARNEL_TRY(rows, join_subquery_matches(rows, matches, true, nullptr));
    // No later pattern can bring a row back, so the answer is settled. It also means that at least
    // one row exists after the loop, which is why a missing condition gives True.
    if (rows.empty()) return TriBool::False;
  }
  if (!exists.where_clause) return TriBool::True;
  for (const WorkingRow& working : rows) {
    auto holds = evaluate_predicate(executor, **exists.where_clause, working.row);
    if (!holds) {
      if (is_input_error(holds.error())) return std::unexpected(std::move(holds).error());
      // A later row can still make the answer True; if every row is skipped or fails, the result
      // is False.
      continue;
    }
    if (*holds == TriBool::True) return TriBool::True;
  }
  return TriBool::False;
}

}  // namespace

Result<TriBool, EngineError> evaluate_exists(const CypherExecutor& executor,
                                             const Predicate::Exists& exists,
                                             const ResultRow& row) {
  const auto meets_null = [&](const Pattern& p) { return pattern_meets_null(p, row); };
  if (std::any_of(exists.patterns.begin(), exists.patterns.end(), meets_null)) {
    return TriBool::False;
  }
  // The two shortcuts do not compete: this one needs both ends bound, the next exactly one. Two
  // bound ends with a WHERE are refused by both and reach the matcher.
  if (const std::optional<TriBool> joined = joined_ends(executor, exists, row)) return *joined;
  if (const std::optional<SingleHop> hop = single_hop_of(exists, row)) {
    return walk_single_hop(executor, exists, *hop, row);
  }
  return match_patterns(executor, exists, row);
}

}  // namespace tarnel::engine::cypher
