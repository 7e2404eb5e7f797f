// MATCH ... WITH node, count(...) at the start of a query: per-node counts of one hop (form B), or
// of a second hop joined on an endpoint of the first (form A), without building the matches.

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/aggregate_clause_shapes.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/grouped_aggregate_passes.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate_shapes.h"
#include "engine/graph/cypher/optimizer/simplification/secondary_label_use.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// `name` when it equals one of the two, else nothing.
std::optional<std::string> shared_endpoint_variable(const std::string& name,
                                                    const std::optional<std::string>& left,
                                                    const std::optional<std::string>& right) {
  if (name == left || name == right) return name;
  return std::nullopt;
}

bool plain_edge(const EdgePattern& edge) { return !edge.var_length && !edge_has_conditions(edge); }

// The one variable every group key names (each key a bare variable); none when the keys differ,
// a key is anything else, or there is no key.
std::optional<std::string> bare_group_variable(const std::vector<ReturnItem>& items) {
  std::optional<std::string> group;
  for (const ReturnItem& item : items) {
    if (expression_contains_aggregate(item.expression)) continue;
    const auto* v = item.expression.as<Expression::Variable>();
    if (v == nullptr || (group && *group != v->name)) return std::nullopt;
    group = v->name;
  }
  return group;
}

// A second one-hop MATCH joined on an endpoint of the first.
std::optional<Clause> form_a(const std::vector<Clause>& clauses) {
  if (clauses.size() < 3) return std::nullopt;
  const auto* first = clauses[0].as<Clause::Match>();
  const auto* second = clauses[1].as<Clause::Match>();
  const auto* with = clauses[2].as<Clause::With>();
  if (first == nullptr || second == nullptr || with == nullptr) return std::nullopt;
  if (first->clause.patterns.size() != 1 || second->clause.patterns.size() != 1) {
    return std::nullopt;
  }
  const std::vector<PatternElement>& hop = first->clause.patterns.front().elements;
  if (!is_one_hop(hop) || !plain_edge(*hop[1].edge())) return std::nullopt;
  const std::vector<PatternElement>& next = second->clause.patterns.front().elements;
  if (!is_one_hop(next)) return std::nullopt;
  const std::optional<std::string> bare = unlabeled_node_variable(next[0]);
  if (!bare) return std::nullopt;
  const std::optional<std::string>& left = node_variable(hop[0]);
  const std::optional<std::string>& right = node_variable(hop[2]);
  const std::optional<std::string>& first_edge = hop[1].edge()->variable;
  const std::optional<std::string> join = shared_endpoint_variable(*bare, left, right);
  if (!join) return std::nullopt;
  const EdgePattern& edge = *next[1].edge();
  if (!plain_edge(edge) || !edge.variable) return std::nullopt;
  const auto taken = [&](const std::optional<std::string>& name) {
    return name && (name == first_edge || name == left || name == right);
  };
  if (taken(edge.variable)) return std::nullopt;
  // A far node named like a first-hop variable would have to be that node: the per-node count
  // cannot see that join.
  if (taken(node_variable(next[2]))) return std::nullopt;

  const WithClause& w = with->clause;
  if (w.distinct || w.items.empty()) return std::nullopt;
  const std::optional<std::string> group = bare_group_variable(w.items);
  if (!group || *group != *join) return std::nullopt;
  bool counts = false;
  for (const ReturnItem& item : w.items) {
    if (!expression_contains_aggregate(item.expression)) continue;
    const Expression::FunctionCall* call = count_call(item.expression);
    if (call == nullptr || call->distinct) return std::nullopt;
    if (!call->args.front().is<Expression::Star>() && counted_variable(*call) != edge.variable) {
      return std::nullopt;
    }
    counts = true;
  }
  if (!counts) return std::nullopt;
  Clause::FusedMatchWithAggregate fused;
  fused.match_clause = first->clause;
  fused.with_clause = w;
  fused.secondary_match = second->clause;
  return Clause(std::move(fused));
}

// Whether the connection type's endpoint record names exactly the node's label for its end (the
// left end when `node_is_left`), so that every edge of the type reaches a node of that label.
bool label_implied_by_connection_type(const DirGraph& graph, const NodePattern& node,
                                      const EdgePattern& edge, bool node_is_left) {
  if (!node.node_type) return true;
  if (node_has_conditions(node)) return false;
  if (!edge.connection_type || edge.connection_types) return false;
  const records::ConnectionTypeMetadata& metadata = *graph.declarations.connection_types;
  const auto it = metadata.find(*edge.connection_type);
  if (it == metadata.end()) return false;
  const auto implied = [&](const std::unordered_set<std::string>& types) {
    return types.size() == 1 && *types.begin() == *node.node_type;
  };
  switch (edge.direction) {
    case PatternDirection::Outgoing:
      return implied(node_is_left ? it->second.source_types : it->second.target_types);
    case PatternDirection::Incoming:
      return implied(node_is_left ? it->second.target_types : it->second.source_types);
    case PatternDirection::Both:
      return implied(it->second.source_types) && implied(it->second.target_types);
  }
  return false;
}

// One hop grouped by one of its nodes.
std::optional<Clause> form_b(const std::vector<Clause>& clauses, const DirGraph& graph) {
  if (clauses.size() < 2) return std::nullopt;
  const auto* match = clauses[0].as<Clause::Match>();
  const auto* with = clauses[1].as<Clause::With>();
  if (match == nullptr || with == nullptr || match->clause.patterns.size() != 1) {
    return std::nullopt;
  }
  const std::vector<PatternElement>& hop = match->clause.patterns.front().elements;
  if (!is_one_hop(hop)) return std::nullopt;
  const NodePattern& left_node = *hop[0].node();
  const NodePattern& right_node = *hop[2].node();
  const EdgePattern& edge = *hop[1].edge();
  if (pattern_uses_secondary_labels(graph, left_node) ||
      pattern_uses_secondary_labels(graph, right_node)) {
    return std::nullopt;
  }
  // Execution may count from the edges alone: a node's further labels are never tested there.
  for (const NodePattern* node : {&left_node, &right_node}) {
    if (!node->extra_labels.empty() || node->alt_labels) return std::nullopt;
  }
  if (!plain_edge(edge) || node_has_conditions(right_node)) return std::nullopt;
  const std::optional<std::string>& left = left_node.variable;
  const std::optional<std::string>& right = right_node.variable;
  if (!left && !right) return std::nullopt;
  // (a)-[]->(a) asks for the far node to be the group node itself, which a per-node count of the
  // hop does not test.
  if (left && left == right) return std::nullopt;

  const WithClause& w = with->clause;
  if (w.distinct || w.items.empty()) return std::nullopt;
  const std::optional<std::string> group = bare_group_variable(w.items);
  if (!group || (*group != left && *group != right)) return std::nullopt;
  const bool group_is_left = *group == left;
  const std::optional<std::string>& counted_end = group_is_left ? right : left;
  const NodePattern& group_node = group_is_left ? left_node : right_node;
  if (!label_implied_by_connection_type(graph, group_node, edge, group_is_left)) {
    return std::nullopt;
  }
  bool counts = false;
  bool distinct = false;
  bool plain = false;
  for (const ReturnItem& item : w.items) {
    if (!expression_contains_aggregate(item.expression)) continue;
    const Expression::FunctionCall* call = count_call(item.expression);
    if (call == nullptr) return std::nullopt;
    const std::optional<std::string> counted = counted_variable(*call);
    if (call->args.front().is<Expression::Star>() || (edge.variable && counted == edge.variable)) {
      if (call->distinct) return std::nullopt;
    } else if (!counted_end || counted != counted_end) {
      return std::nullopt;
    }
    distinct = distinct || call->distinct;
    plain = plain || !call->distinct;
    counts = true;
  }
  // Every count item gets the same number: DISTINCT and plain counts cannot share it.
  if (!counts || (distinct && plain)) return std::nullopt;
  if (distinct && !group_node_is_constrained(clauses[0], clauses[1])) return std::nullopt;
  Clause::FusedMatchWithAggregate fused;
  fused.match_clause = match->clause;
  fused.with_clause = w;
  fused.distinct_count = distinct;
  return Clause(std::move(fused));
}

}  // namespace

void fuse_match_with_aggregate(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  if (auto fused = form_a(clauses)) {
    replace_clause_run(clauses, 0, 2, std::move(*fused));
  } else if (auto one_hop = form_b(clauses, context.graph)) {
    replace_clause_run(clauses, 0, 1, std::move(*one_hop));
  }
}

}  // namespace tarnel::engine::cypher
