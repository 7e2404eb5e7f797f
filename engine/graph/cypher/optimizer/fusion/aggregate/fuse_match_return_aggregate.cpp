// MATCH (a)-[r]->(b) RETURN a, count(b): groups of one endpoint counted from its adjacency (or by
// two-hop walks), then an ORDER BY on a count with a literal LIMIT folded into the fused clause.
// Distinct counts over a chain (distinct_count_shape.h) are fused first.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/optimizer/fusion/aggregate/aggregate_clause_shapes.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/distinct_count_shape.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/grouped_aggregate_passes.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate_shapes.h"
#include "engine/graph/cypher/optimizer/fusion/fusion_keys.h"
#include "engine/graph/cypher/optimizer/pushdown/literal_limit.h"
#include "engine/graph/cypher/optimizer/simplification/secondary_label_use.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// Two elements, nodes or edges, carry the same variable.
bool pattern_repeats_variable(const std::vector<PatternElement>& elements) {
  NameSet seen;
  // An unnamed element is skipped, so two anonymous nodes never count as a repeat. In (a)-[r]->(a)
  // the second insert of a fails and the result is true: both ends would have to be one node,
  // which counting per endpoint does not test.
  for (const PatternElement& element : elements) {
    const std::optional<std::string>* variable = nullptr;
    if (const NodePattern* node = element.node()) variable = &node->variable;
    if (const EdgePattern* edge = element.edge()) variable = &edge->variable;
    if (variable != nullptr && *variable && !seen.insert(**variable).second) return true;
  }
  return false;
}

// Returns false for a node as well, so callers may pass an element before they know that it is an
// edge.
bool plain_hop(const PatternElement& element) {
  const EdgePattern* edge = element.edge();
  return edge != nullptr && !edge->var_length && !edge_has_conditions(*edge);
}

bool bare_of_conditions(const PatternElement& element) {
  const NodePattern* node = element.node();
  return node != nullptr && !node_has_conditions(*node);
}

// Steps 1 to 4 of the shape: the pattern, when clause 0 and 1 have it.
const std::vector<PatternElement>* grouped_pattern(const std::vector<Clause>& clauses,
                                                   const DirGraph& graph) {
  // Reads clauses 0 and 1 without a size check, so the caller must ensure that there are at least
  // two. A WHERE standing as its own clause at position 1 makes `ret` null and ends the attempt.
  const auto* match = clauses[0].as<Clause::Match>();
  const auto* ret = clauses[1].as<Clause::Return>();
  if (match == nullptr || ret == nullptr || match->clause.patterns.size() != 1) return nullptr;
  const std::vector<PatternElement>& elements = match->clause.patterns.front().elements;
  // Nodes and edges alternate, so 3 elements are one hop and 5 are two.
  if (elements.size() != 3 && elements.size() != 5) return nullptr;
  for (const PatternElement& element : elements) {
    const NodePattern* node = element.node();
    if (node != nullptr && pattern_uses_secondary_labels(graph, *node)) return nullptr;
  }
  // The first node may carry conditions, and so may the far node of a single hop. With two hops,
  // the middle and last nodes must have none.
  if (elements[0].node() == nullptr || !plain_hop(elements[1])) return nullptr;
  if (elements.size() == 3) {
    if (elements[2].node() == nullptr) return nullptr;
  } else if (!bare_of_conditions(elements[2]) || !plain_hop(elements[3]) ||
             !bare_of_conditions(elements[4])) {
    return nullptr;
  }
  if (pattern_repeats_variable(elements)) return nullptr;
  // A group key has to name an endpoint. This also holds back a lone count(*) when both ends are
  // anonymous.
  if (!node_variable(elements.front()) && !node_variable(elements.back())) return nullptr;
  if (ret->clause.distinct) return nullptr;
  // The pointer leads into clause 0 and is valid only until the clause list is changed.
  return &elements;
}

// Steps 6 to 8: whether the items group by one endpoint and count; sets `distinct_count`.
bool grouped_items_fit(const std::vector<PatternElement>& elements, const ReturnClause& ret,
                       const Clause& match_clause, const Clause& return_clause,
                       bool& distinct_count) {
  std::optional<std::string> group;
  bool bare_key = false;
  bool property_key = false;
  std::vector<const Expression::FunctionCall*> counts;
  for (const ReturnItem& item : ret.items) {
    // Items with an aggregate must be plain count calls, and all others are group keys. The keys
    // may repeat one variable (a.x, a.y) but not mix two (a, b).
    if (expression_contains_aggregate(item.expression)) {
      const Expression::FunctionCall* call = count_call(item.expression);
      if (call == nullptr) return false;
      counts.push_back(call);
      continue;
    }
    std::string variable;
    if (const auto* v = item.expression.as<Expression::Variable>()) {
      variable = v->name;
      bare_key = true;
    } else if (const auto* p = item.expression.as<Expression::PropertyAccess>()) {
      variable = p->variable;
      property_key = true;
    } else {
      return false;
    }
    if (group && *group != variable) return false;
    group = std::move(variable);
  }
  if (!group || counts.empty()) return false;
  const std::optional<std::string>& left = node_variable(elements.front());
  const std::optional<std::string>& end = node_variable(elements.back());
  std::optional<std::string> counted_end;
  // `group` is set by now, so an unnamed endpoint never equals it. For (a)-[r]->(b) RETURN b,
  // count(a), the group is the right end and `counted_end` becomes a.
  if (left == group) {
    counted_end = end;
  } else if (end == group) {
    counted_end = left;
  } else {
    return false;
  }
  // Property keys fit one hop only and cannot stand beside the bare node: a.name, count(b) passes,
  // while a, a.name, count(b) does not.
  if (property_key && (elements.size() == 5 || bare_key)) return false;
  const std::optional<std::string>& edge = elements[1].edge()->variable;
  bool any_distinct = false;
  bool any_plain = false;
  for (const Expression::FunctionCall* call : counts) {
    const Expression& argument = call->args.front();
    const std::optional<std::string> counted = counted_variable(*call);
    // Every match binds the edge, so count(r) equals count(*). Only the first hop's edge is
    // accepted here; a count of the second hop's edge fails the endpoint test below.
    if (argument.is<Expression::Star>() || (edge && counted == edge)) {
      if (call->distinct) return false;
    } else if (!counted_end || counted != counted_end) {
      return false;
    }
    any_distinct = any_distinct || call->distinct;
    any_plain = any_plain || !call->distinct;
  }
  // The fused clause gives every count item the same number: a DISTINCT count and a plain one
  // cannot share it.
  if (any_distinct && any_plain) return false;
  if (any_distinct && (property_key || !group_node_is_constrained(match_clause, return_clause))) {
    return false;
  }
  // Written only on success; a rejected shape leaves the caller's flag as it was.
  distinct_count = any_distinct;
  return true;
}

void fuse_leading_clauses(CypherQuery& query, const DirGraph& graph) {
  std::vector<Clause>& clauses = query.clauses;
  if (clauses.size() < 2) return;
  const std::vector<PatternElement>* elements = grouped_pattern(clauses, graph);
  if (elements == nullptr) return;
  const ReturnClause& ret = clauses[1].as<Clause::Return>()->clause;
  Clause::FusedMatchReturnAggregate fused;
  // A lone count(*) has no group key, which `grouped_items_fit` would reject, so it skips that
  // check and `distinct_count` keeps its initial value.
  const bool short_form =
      ret.items.size() == 1 && !ret.having && is_count_star(ret.items.front().expression);
  if (!short_form &&
      !grouped_items_fit(*elements, ret, clauses[0], clauses[1], fused.distinct_count)) {
    return;
  }
  // `elements` and `ret` refer into the clauses being replaced, so both clauses are copied before
  // the run 0 to 1 is swapped for the fused one.
  fused.match_clause = clauses[0].as<Clause::Match>()->clause;
  fused.return_clause = ret;
  replace_clause_run(clauses, 0, 1, Clause(std::move(fused)));
}

// The position of the RETURN's aggregate item that the ORDER BY expression names.
std::optional<std::size_t> ordered_aggregate_item(const ReturnClause& ret,
                                                  const Expression& order) {
  const std::string text = fusion_key_text(order);
  const auto* bare = order.as<Expression::Variable>();
  // The index counts all RETURN items, not just the aggregates. In RETURN a, count(b) AS n, both
  // ORDER BY n and ORDER BY count(b) give 1, while ORDER BY a gives nothing.
  for (std::size_t i = 0; i < ret.items.size(); ++i) {
    const ReturnItem& item = ret.items[i];
    if (!expression_contains_aggregate(item.expression)) continue;
    if (fusion_key_text(item.expression) == text || (bare != nullptr && item.alias == bare->name)) {
      return i;
    }
  }
  return std::nullopt;
}

void fold_order_limit(CypherQuery& query) {
  std::vector<Clause>& clauses = query.clauses;
  if (clauses.size() < 3) return;
  // The fused clause, ORDER BY and LIMIT must be direct neighbours. The bound is read again on
  // each turn because the body may erase two clauses.
  for (std::size_t i = 0; i + 2 < clauses.size(); ++i) {
    auto* fused = clauses[i].as<Clause::FusedMatchReturnAggregate>();
    const auto* order = clauses[i + 1].as<Clause::OrderBy>();
    if (fused == nullptr || order == nullptr || order->clause.items.empty()) continue;
    // HAVING can drop groups, so a cut made before it could leave fewer rows than the LIMIT
    // allows.
    if (fused->return_clause.having) continue;
    const OrderItem& first = order->clause.items.front();
    const auto item = ordered_aggregate_item(fused->return_clause, first.expression);
    const auto limit = literal_positive_limit(clauses[i + 2]);
    if (!item || !limit) continue;
    // ORDER BY n DESC LIMIT 10 over RETURN a, count(b) AS n gives {1, true, 10}: item position,
    // descending, limit.
    const ItemTopK triple{*item, !first.ascending, *limit};
    // With a single key the fused clause takes over both the ordering and the cut, so the two
    // clauses go. `order` and `first` point into the erased part and must not be used afterwards.
    if (order->clause.items.size() == 1) {
      fused->top_k = triple;
      clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    clauses.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    } else {
      // The first key alone cannot settle ties, so ORDER BY and LIMIT stay in the query and still
      // decide the final rows.
      fused->candidate_emit = triple;
    }
  }
}

}  // namespace

// The order matters: once distinct counts are fused, clause 0 is no longer a MATCH and the second
// step leaves it alone. The fold comes last because it looks for the clause that the earlier steps
// create.
void fuse_match_return_aggregate(CypherQuery& query, const OptimizerContext& context) {
  fuse_distinct_counts(query, context);
  fuse_leading_clauses(query, context.graph);
  fold_order_limit(query);
}

}  // namespace tarnel::engine::cypher
