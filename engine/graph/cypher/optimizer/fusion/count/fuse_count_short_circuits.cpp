/*
 * Replaces a leading MATCH and RETURN that only count nodes or edges by a clause that yields the
 * count directly. fuse_count_short_circuits gets the two clauses from leading_match_return and
 * hands them to count_shape, which sends one-hop patterns to one_hop_count and lone nodes to
 * node_count_shape. If that finds nothing, count_with_constants retries with the literal columns
 * set aside and puts them back through a projection. The helpers only read the query and return
 * new clauses; the entry function alone writes them into it.
 */
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/optimizer/fusion/count/count_items.h"
#include "engine/graph/cypher/optimizer/fusion/count/count_passes.h"
#include "engine/graph/cypher/optimizer/fusion/count/count_shapes.h"
#include "engine/graph/cypher/optimizer/fusion/count/leading_match_return.h"
#include "engine/graph/cypher/parser/column_name.h"

namespace tarnel::engine::cypher {
namespace {

// An empty property map counts as none. The variable is not looked at, since a name alone
// restricts nothing unless it is repeated.
bool unconstrained(const NodePattern& node) {
  return !node.node_type && node.extra_labels.empty() && !node.alt_labels &&
         node.label_params.empty() && (!node.properties || node.properties->empty());
}

std::optional<std::string_view> name_of(const std::optional<std::string>& variable) {
  if (variable) return std::string_view(*variable);
  return std::nullopt;
}

// Two present names that are equal: the pattern then ties two of its parts together.
bool repeats_a_variable(const std::array<std::optional<std::string_view>, 3>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (names[i] && names[j] && *names[i] == *names[j]) return true;
    }
  }
  return false;
}

// The typed count is exact when both ends are unconstrained, or when the type's recorded endpoint
// types imply the labels written on them.
bool typed_ends_exact(const DirGraph& graph, const std::string& type, const NodePattern& left,
                      const NodePattern& right, PatternDirection direction) {
  // Tested before the metadata, so a type without a recorded entry can still be counted when
  // neither end restricts it.
  if (unconstrained(left) && unconstrained(right)) return true;
  const records::ConnectionTypeMetadata& metadata = *graph.declarations.connection_types;
  const auto record = metadata.find(type);
  if (record == metadata.end()) return false;
  // edge_endpoints_fit does not look at label parameters, so a node carrying one could pass there
  // as if it had no label.
  if (!left.label_params.empty() || !right.label_params.empty()) return false;
  return edge_endpoints_fit(left, right, direction, record->second.source_types,
                            record->second.target_types);
}

// The per-type counts put the type column first whatever order the RETURN wrote; a count written
// first would come out in the other column.
bool is_type_column_first(const Clause::FusedCountByType& fused, const ReturnClause& ret) {
  return return_item_name(ret.items.front()) == fused.type_alias &&
         fused.type_alias != fused.count_alias;
}

std::optional<Clause> one_hop_count(const DirGraph& graph, const Pattern& pattern,
                                    const ReturnClause& ret) {
  const NodePattern* left = pattern.elements[0].node();
  const EdgePattern* edge = pattern.elements[1].edge();
  const NodePattern* right = pattern.elements[2].node();
  if (left == nullptr || edge == nullptr || right == nullptr) return std::nullopt;
  // Each of these would narrow or widen the edges in a way the fused clauses built below have no
  // field for; a list of types is refused for the same reason.
  if (edge->var_length || (edge->properties && !edge->properties->empty()) ||
      edge->connection_types || edge->edge_filter || !edge->type_params.empty()) {
    return std::nullopt;
  }
  // The clauses for untyped edges get no direction flag, so an undirected pattern can be fused
  // only with a type.
  if (edge->direction == PatternDirection::Both && !edge->connection_type) return std::nullopt;
  const std::array<std::optional<std::string_view>, 3> names = {
      name_of(left->variable), name_of(edge->variable), name_of(right->variable)};
  if (repeats_a_variable(names)) return std::nullopt;

  if (edge->connection_type) {
    // With a type, the count may name either node or the edge: each match binds all three, so the
    // number is the same.
    if (ret.items.size() != 1 || !is_count_of_any(ret.items.front().expression, names)) {
      return std::nullopt;
    }
    if (!typed_ends_exact(graph, *edge->connection_type, *left, *right, edge->direction)) {
      return std::nullopt;
    }
    // The last field tells the clause that the pattern had no arrow, where an edge can match from
    // both of its ends.
    return Clause::FusedCountTypedEdge{*edge->connection_type, return_item_name(ret.items.front()),
                                       edge->direction == PatternDirection::Both};
  }

  // No single type means no recorded endpoint types to compare with, so here both ends must be
  // free of labels and conditions.
  if (!unconstrained(*left) || !unconstrained(*right)) return std::nullopt;
  const std::optional<std::string_view> edge_name = name_of(edge->variable);
  if (ret.items.size() == 1) {
    if (!is_count_of(ret.items.front().expression, edge_name)) return std::nullopt;
    return Clause::FusedCountAllEdges{return_item_name(ret.items.front())};
  }
  const CountItemRoles roles = classify_edge_type_count_items(ret.items, edge_name);
  // The clause receives just the two names, type first, so a RETURN that writes the count first is
  // refused, much as is_type_column_first does for nodes.
  if (!roles.type_found || !roles.count_found || roles.type_index != 0) return std::nullopt;
  return Clause::FusedCountEdgesByType{return_item_name(ret.items[roles.type_index]),
                                       return_item_name(ret.items[roles.count_index])};
}

std::optional<Clause> count_shape(const DirGraph& graph, const Pattern& pattern,
                                  const ReturnClause& ret) {
  const auto& elements = pattern.elements;
  std::optional<Clause> fused;
  // Three elements are node, edge, node, and one element is a lone node; longer paths give none.
  if (elements.size() == 3) {
    fused = one_hop_count(graph, pattern, ret);
  } else if (elements.size() == 1 && elements.front().node() != nullptr &&
             elements.front().node()->label_params.empty()) {
    fused =
        node_count_shape(*elements.front().node(), ret.items, graph.has_secondary_labels, graph);
    if (fused && fused->is<Clause::FusedCountByType>() &&
        !is_type_column_first(*fused->as<Clause::FusedCountByType>(), ret)) {
      fused.reset();
    }
  }
  return fused;
}

// The fused clauses that answer with one row holding one count.
bool is_single_count(const Clause& clause) {
  return clause.is<Clause::FusedCountAll>() || clause.is<Clause::FusedCountTypedNode>() ||
         clause.is<Clause::FusedCountLabelUnion>() || clause.is<Clause::FusedCountAllEdges>() ||
         clause.is<Clause::FusedCountTypedEdge>();
}

// RETURN 'label' AS t, count(*) AS n: constants beside one count. The count alone is fused, and a
// RETURN behind it adds the constants, every column in the order and under the name written. The
// constants are grouping keys, so nothing matched means no group: a WHERE between the two drops
// the row of a zero count.
std::optional<std::vector<Clause>> count_with_constants(const DirGraph& graph,
                                                        const Pattern& pattern,
                                                        const ReturnClause& ret) {
  // A single item has already been tried by count_shape.
  if (ret.items.size() < 2) return std::nullopt;
  std::optional<std::size_t> counted;
  for (std::size_t i = 0; i < ret.items.size(); ++i) {
    // Exactly one item may be something other than a literal, and it is taken as the candidate
    // count; count_shape decides whether it really is one.
    if (ret.items[i].expression.is<Expression::Literal>()) continue;
    if (counted) return std::nullopt;
    counted = i;
  }
  if (!counted) return std::nullopt;
  ReturnClause count_only;
  // The copied item keeps its alias, so the fused clause names its column exactly as the
  // projection below refers to it.
  count_only.items.push_back(ret.items[*counted]);
  std::optional<Clause> fused = count_shape(graph, pattern, count_only);
  if (!fused || !is_single_count(*fused)) return std::nullopt;
  ReturnClause projection;
  for (std::size_t i = 0; i < ret.items.size(); ++i) {
    const std::string name = return_item_name(ret.items[i]);
    // The count is already computed by now, so the projection reads its column as a variable.
    // RETURN 'x' AS t, count(*) AS n becomes the count n, WHERE n > 0, RETURN 'x' AS t, n AS n.
    if (i == *counted) {
      projection.items.push_back(ReturnItem{Expression::Variable{name}, name});
    } else {
      projection.items.push_back(ReturnItem{ret.items[i].expression, name});
    }
  }
  const std::string count_name = return_item_name(ret.items[*counted]);
  // For five matches 5 > 0 keeps the row. For none, 0 > 0 drops it and the result is empty, as
  // grouping by the constants would give.
  WhereClause some{Predicate::Comparison{Expression::Variable{count_name},
                                         ComparisonOp::GreaterThan,
                                         Expression::Literal{Value::int64(0)}}};
  // The caller relies on this order: count, WHERE, RETURN.
  std::vector<Clause> out;
  out.push_back(std::move(*fused));
  out.emplace_back(Clause::Where{std::move(some)});
  out.emplace_back(Clause::Return{std::move(projection)});
  return out;
}

}  // namespace

void fuse_count_short_circuits(CypherQuery& query, const OptimizerContext& context) {
  const std::optional<LeadingMatchReturn> shape = leading_match_return(query);
  if (!shape) return;
  if (std::optional<Clause> fused = count_shape(context.graph, *shape->pattern, *shape->ret)) {
    replace_leading_match_return(query, std::move(*fused));
    return;
  }
  if (auto fused = count_with_constants(context.graph, *shape->pattern, *shape->ret)) {
    // The shape's pointers lead into clauses 0 and 1 and must not be used after this. The RETURN
    // overwrites slot 1 before the insert moves it to slot 2, so [MATCH, RETURN, rest] becomes
    // [count, WHERE, RETURN, rest].
    query.clauses[0] = std::move((*fused)[0]);
    query.clauses[1] = std::move((*fused)[2]);
    query.clauses.insert(query.clauses.begin() + 1, std::move((*fused)[1]));
  }
}

}  // namespace tarnel::engine::cypher
