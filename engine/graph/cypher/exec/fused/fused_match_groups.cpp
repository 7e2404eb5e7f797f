/*
 * Supplies the steps that the grouped modes combine: analyse the clause into a plan, list the
 * nodes of the group end, count matches per node, build rows and apply HAVING. The plan comes
 * first, since its group end and item indexes steer the later steps, and it points into the
 * clause, which must outlive it. Counts come either from walking a node's pattern or from an
 * edge-count table, and the table is valid only for plans that pass the peer-path test. Failures
 * from the helpers are rewrapped as execution errors.
 */
#include "engine/graph/cypher/exec/fused/fused_match_groups.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/base/fnv.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/fused/fused_count_emit.h"
#include "engine/graph/cypher/exec/match/hop_counts.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_parts.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine::cypher {
namespace {

std::string clause_text(std::string_view what) {
  return fmt::format("{}: {}", kFusedClauseName, what);
}

// The variable of a group item: `v` or `v.p`; none for anything else.
std::optional<std::string> group_item_variable(const Expression& expression) {
  if (const auto* v = expression.as<Expression::Variable>()) return v->name;
  if (const auto* p = expression.as<Expression::PropertyAccess>()) return p->variable;
  return std::nullopt;
}

}  // namespace

EngineError fused_failure(std::string message) {
  return EngineError::execution(std::move(message));
}

std::optional<std::string> fused_stop(const CypherExecutor& executor) {
  return stop_condition_error(executor.deadline, executor.cancel);
}

// Dereferences without a check: `fused_group_plan` has verified that both end elements are nodes,
// so a plan built in another way must ensure the same.
const NodePattern& FusedGroupPlan::group_node() const { return *(*elements)[group_end].node(); }

// The end opposite the group. With five elements and `group_end` 4 it is element 0, and with
// `group_end` 0 it is element 4; for a lone node both ends are the same element.
const NodePattern& FusedGroupPlan::far_node() const {
  return *(*elements)[group_end == 0 ? elements->size() - 1 : 0].node();
}

const EdgePattern* FusedGroupPlan::edge() const {
  return elements->size() > 1 ? (*elements)[1].edge() : nullptr;
}

// Direction is written left to right, so the meaning flips with the end: in `(g)<-[e]-(x)` the
// group is element 0 and Incoming points at it, while in `(x)-[e]->(g)` Outgoing does. It looks at
// the first edge alone, so it describes the group's own edge only when that edge touches the
// group, as in a three-element pattern.
bool FusedGroupPlan::into_group() const {
  const EdgePattern* e1 = edge();
  if (e1 == nullptr) return false;
  return group_end == 0 ? e1->direction == PatternDirection::Incoming
                        : e1->direction == PatternDirection::Outgoing;
}

// Not the negation of `into_group`: an edge without direction, or no edge at all, makes both
// false.
bool FusedGroupPlan::out_of_group() const {
  const EdgePattern* e1 = edge();
  if (e1 == nullptr) return false;
  return group_end == 0 ? e1->direction == PatternDirection::Outgoing
                        : e1->direction == PatternDirection::Incoming;
}

// Splits the RETURN items by index. For `RETURN n.name, count(m) AS c` the result is `group_items`
// {0}, `aggregate_items` {1}, `names[1]` "c" and variable `n`.
Result<FusedGroupPlan, EngineError> fused_group_plan(const std::vector<PatternElement>& elements,
                                                     const ReturnClause& return_clause,
                                                     bool distinct_count) {
  if (elements.empty() || elements.front().node() == nullptr || elements.back().node() == nullptr) {
    return std::unexpected(fused_failure(clause_text("expected node pattern")));
  }
  FusedGroupPlan plan;
  plan.elements = &elements;
  plan.return_clause = &return_clause;
  plan.distinct_count = distinct_count;
  std::optional<std::string> variable;
  bool first_group_item = true;
  for (std::size_t i = 0; i < return_clause.items.size(); ++i) {
    const ReturnItem& item = return_clause.items[i];
    // Names are pushed for every item, before the split, so that an item index is valid in both
    // `names` and `items`.
    plan.names.push_back(item.alias ? *item.alias : expression_column_name(item.expression));
    if (expression_contains_aggregate(item.expression)) {
      plan.aggregate_items.push_back(i);
      continue;
    }
    plan.group_items.push_back(i);
    // Only the first group item is asked for the variable. If it is neither `v` nor `v.p`, the
    // analysis fails even when a later item would name one.
    if (first_group_item) variable = group_item_variable(item.expression);
    first_group_item = false;
  }
  if (!variable) return std::unexpected(fused_failure(clause_text("no group-by variable found")));
  plan.variable = *variable;
  // The first element wins when both ends carry the same variable. An inner node of a two-hop
  // pattern cannot be the group.
  if (elements.front().node()->variable == plan.variable) {
    plan.group_end = 0;
  } else if (elements.back().node()->variable == plan.variable) {
    plan.group_end = elements.size() - 1;
  } else {
    return std::unexpected(fused_failure(clause_text("group variable not in pattern")));
  }
  return plan;
}

// Repeated nodes are kept, and a match without a node under this name adds nothing, so the result
// can be shorter than `matches`. A binding of the right name that holds no node is passed over and
// the search goes on.
std::vector<std::uint32_t> fused_group_nodes_from_matches(const std::vector<PatternMatch>& matches,
                                                          const std::string& variable) {
  std::vector<std::uint32_t> nodes;
  nodes.reserve(matches.size());
  for (const PatternMatch& match : matches) {
    for (const MatchBinding& binding : match.bindings) {
      if (binding.name != variable) continue;
      if (const auto node = binding_node(binding.value)) {
        nodes.push_back(*node);
        break;
      }
    }
  }
  return nodes;
}

// Runs the pattern executor on a pattern of this one element, so the node's own conditions are
// applied but not its edges. A listed node can therefore still have a match count of 0.
Result<std::vector<std::uint32_t>, EngineError> fused_list_nodes(const CypherExecutor& executor,
                                                                 const NodePattern& node,
                                                                 const std::string& variable) {
  const std::vector<PatternElement> single{PatternElement(clone_node_pattern(node))};
  PatternExecutor matcher;
  matcher.graph = &executor.graph();
  matcher.params = &executor.params();
  matcher.deadline = executor.deadline;
  matcher.cancel = executor.cancel;
  matcher.node_refs_only = true;
  matcher.parallel = executor.parallel;
  auto matches = execute_pattern_with_fallback(matcher, single);
  if (!matches) return std::unexpected(fused_failure(std::move(matches).error()));
  return fused_group_nodes_from_matches(*matches, variable);
}

Result<std::uint64_t, EngineError> fused_pattern_count(const CypherExecutor& executor,
                                                       const std::vector<PatternElement>& elements,
                                                       std::size_t end, const std::string& variable,
                                                       bool distinct, std::uint32_t node) {
  // Five elements are node, edge, node, edge, node: two hops. The boolean tells the walk which end
  // `node` sits at.
  if (elements.size() == 5) {
    auto count = count_two_hop_paths(executor, elements, node, end != 0);
    if (!count) return std::unexpected(fused_failure(std::move(count).error()));
    return *count;
  }
  Bindings<std::uint32_t> bindings;
  bindings_insert_node(bindings, variable, node);
  auto count = expand_one_hop_targets(executor, elements, bindings, distinct);
  if (!count) return std::unexpected(fused_failure(std::move(count).error()));
  // An empty optional means the one-hop count does not handle this pattern. It is an error here,
  // because a total that silently left nodes out would look valid; `fused_group_match_count`
  // treats the same case as 0.
  if (!*count) return std::unexpected(fused_failure(clause_text("unsupported count-only pattern")));
  return **count;
}

Result<std::int64_t, EngineError> fused_group_match_count(const CypherExecutor& executor,
                                                          const FusedGroupPlan& plan,
                                                          std::uint32_t node) {
  std::optional<std::uint64_t> count;
  if (plan.elements->size() == 5) {
    auto walked = count_two_hop_paths(executor, *plan.elements, node, plan.group_end != 0);
    if (!walked) return std::unexpected(fused_failure(std::move(walked).error()));
    count = *walked;
  } else {
    Bindings<std::uint32_t> bindings;
    bindings_insert_node(bindings, plan.variable, node);
    auto hop = expand_one_hop_targets(executor, *plan.elements, bindings, plan.distinct_count);
    if (!hop) return std::unexpected(fused_failure(std::move(hop).error()));
    count = hop->value_or(0);
  }
  // Saturates instead of failing: a count above INT64_MAX becomes INT64_MAX, where a plain cast
  // would give a negative number.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(*count, kMax));
}

// Evaluates the group items against a row that binds just the group variable, so an item that
// refers to another pattern variable finds no binding for it. Every aggregate item receives the
// same number: with a count of 7, `RETURN n, count(*), count(m)` shows 7 twice.
Result<ResultRow, EngineError> fused_group_row(const CypherExecutor& executor,
                                               const FusedGroupPlan& plan, std::uint32_t node,
                                               std::int64_t count) {
  ResultRow scratch;
  bindings_insert_node(scratch.node_bindings, plan.variable, node);
  Bindings<Value> projected = projected_with_capacity(plan.names.size());
  for (const std::size_t i : plan.group_items) {
    TARNEL_TRY(Value value,
               evaluate_expression(executor, plan.return_clause->items[i].expression, scratch));
    bindings_insert_value(projected, plan.names[i], std::move(value));
  }
  for (const std::size_t i : plan.aggregate_items) {
    bindings_insert_value(projected, plan.names[i], Value::int64(count));
  }
  // Attached last, so that the items are evaluated without seeing the values projected before
  // them.
  scratch.projected = std::move(projected);
  return scratch;
}

// Picks the cheapest source the backend offers. The memory graph hands out a shared pair of
// tables, one per edge side; other backends try their stored counts, which serve the per-target
// side only, and otherwise scan the edges under the deadline.
Result<std::shared_ptr<const PeerCounts>, EngineError> fused_peer_table(
    const CypherExecutor& executor, std::uint64_t type, bool outgoing) {
  const GraphBackend& backend = executor.graph().backend;
  const backend_detail::Parts parts = backend_detail::parts_of(backend);
  if (parts.memory != nullptr) {
    auto pair = memory_peer_counts(*parts.memory, type, executor.deadline);
    if (!pair) return std::unexpected(fused_failure(std::move(pair).error()));
    return outgoing ? (*pair)->by_source : (*pair)->by_target;
  }
  if (!outgoing) {
    if (auto stored = backend_peer_counts(backend, type)) {
      return std::make_shared<const PeerCounts>(std::move(*stored));
    }
  }
  auto scanned = backend_peer_counts_scan(backend, type, outgoing, executor.deadline);
  if (!scanned) return std::unexpected(fused_failure(std::move(scanned).error()));
  return std::make_shared<const PeerCounts>(std::move(*scanned));
}

// Accepts a plan only if a table of edges per node gives exactly its match counts. The table holds
// a node and a number, nothing about the far node or the edge, so each condition it cannot check
// forces a refusal.
bool fused_node_peer_path(const CypherExecutor& executor, const FusedGroupPlan& plan,
                          bool either_direction) {
  // Distinct counts are refused because the table does not record which far nodes its edges lead
  // to. The size test also comes first because the direction tests further down assume a single
  // hop.
  if (!plan.three_elements() || plan.distinct_count) return false;
  const DirGraph& graph = executor.graph();
  if (backend_forked_graph(graph.backend) != nullptr) return false;
  const NodePattern& group = plan.group_node();
  const NodePattern& far = plan.far_node();
  if (group.properties || !group.extra_labels.empty() || group.alt_labels ||
      !group.label_params.empty()) {
    return false;
  }
  // `FusedTypeAdmission` consults the type index alone, so a type that also occurs among the
  // secondary labels is refused rather than risk missing nodes.
  if (group.node_type && graph.secondary_labels.contains(InternedKey::of(*group.node_type))) {
    return false;
  }
  // Any restriction on the far node would make the table overcount: with 5 incoming edges of which
  // 3 start at the wanted type, it still says 5.
  if (far.node_type || !far.extra_labels.empty() || far.alt_labels || far.properties ||
      !far.label_params.empty()) {
    return false;
  }
  const EdgePattern* e1 = plan.edge();
  if (e1 == nullptr || !e1->connection_type || e1->connection_types || e1->edge_filter ||
      e1->properties || e1->var_length || !e1->type_params.empty()) {
    return false;
  }
  // `either_direction` is for callers that can ask for the per-source table as well. Node grouping
  // passes false, since it reads the per-target one.
  return plan.into_group() || (either_direction && plan.out_of_group());
}

FusedTypeAdmission::FusedTypeAdmission(const CypherExecutor& executor,
                                       const NodePattern& group_node) {
  if (!group_node.node_type) return;
  // Cleared before the lookup, so that a type unknown to the index admits no node: `members_`
  // stays empty and every test fails.
  any_ = false;
  const DirGraph& graph = executor.graph();
  const auto list = type_index_lookup(graph.type_index, *group_node.node_type);
  if (!list) return;
  // One flag per possible node id makes each test a single lookup, which matters because the
  // caller tests table entries one by one. Ids at or above the bound are ignored here and rejected
  // in `admits`.
  members_.assign(static_cast<std::size_t>(backend_node_bound(graph.backend)), false);
  for (const std::uint32_t node : *list) {
    if (node < members_.size()) members_[node] = true;
  }
}

bool FusedTypeAdmission::admits(std::uint32_t node) const {
  return any_ || (node < members_.size() && members_[node]);
}

RowSet fused_rows(const FusedGroupPlan& plan, std::vector<ResultRow> rows) {
  RowSet out;
  out.rows = std::move(rows);
  out.columns = projection_column_names(plan.return_clause->items);
  return out;
}

// HAVING filters finished rows, so it sees the final counts. Without HAVING the rows pass through
// unchanged.
RowSetResult fused_finish(const CypherExecutor& executor, const FusedGroupPlan& plan,
                          std::vector<ResultRow> rows) {
  if (plan.return_clause->having) {
    // Must precede the filter: rows hold an aggregate under its alias, while HAVING may refer to
    // it by its expression text.
    add_aggregate_text_aliases(rows, plan.return_clause->items);
    // Folded once, before the loop over rows, so constant parts are not evaluated again for each
    // row.
    const Predicate having = fold_constant_predicate(executor, *plan.return_clause->having);
    TARNEL_TRY_VOID(retain_rows_matching(executor, rows, having));
  }
  return fused_rows(plan, std::move(rows));
}

}  // namespace tarnel::engine::cypher
