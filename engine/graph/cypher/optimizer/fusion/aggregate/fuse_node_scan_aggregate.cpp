// MATCH (n:T) [WHERE ...] RETURN (or WITH) keys, count/sum/avg/min/max/collect(...): one scan of
// the node pattern aggregates as it goes. A WHERE that tests an id keeps the unfused plan, which
// answers it from the id lookup instead of a scan; so does the body of a CALL { } that imports.
// A WITH n ORDER BY n.p, ... between the MATCH and the aggregation becomes the scan's input
// order: the nodes are sorted by those properties before they are grouped.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/bounded_collect.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/aggregate_clause_shapes.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/grouped_aggregate_passes.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate_shapes.h"
#include "engine/graph/cypher/optimizer/simplification/where_pushdown.h"
#include "engine/graph/cypher/optimizer/with_boundary/inline_with_aggregate.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::array<std::string_view, 8> kScanAggregates = {"count", "sum",  "avg",     "min",
                                                             "max",   "mean", "average", "collect"};

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool scan_aggregate_item(const Expression& expression) {
  if (bounded_collect_of(expression)) return true;
  const auto* call = expression.as<Expression::FunctionCall>();
  if (call == nullptr) return false;
  const std::string name = lowered(call->name);
  if (std::find(kScanAggregates.begin(), kScanAggregates.end(), name) == kScanAggregates.end()) {
    return false;
  }
  if (!call->distinct) return true;
  return (name == "count" || name == "collect") && !call->args.empty() &&
         !call->args.front().is<Expression::Star>();
}

bool items_fit(const ReturnClause& ret) {
  bool aggregates = false;
  for (const ReturnItem& item : ret.items) {
    if (!expression_contains_aggregate(item.expression)) continue;
    if (!scan_aggregate_item(item.expression)) return false;
    aggregates = true;
  }
  return aggregates;
}

// RETURN DISTINCT of values only (no aggregate, no bare variable): the scan's groups without
// aggregates are the distinct rows, in the order the rows first appear.
bool distinct_values_only(const ReturnClause& ret) {
  if (!ret.distinct || ret.having || ret.items.empty()) return false;
  for (const ReturnItem& item : ret.items) {
    if (item.expression.is<Expression::Variable>() || item.expression.is<Expression::Star>() ||
        expression_contains_aggregate(item.expression)) {
      return false;
    }
  }
  return true;
}

// A grouping WITH the scan can answer: its keys are values, never a bare variable (the WITH keeps
// a node variable as a node for the clauses after it, where the scan's keys are values).
bool with_fits(const WithClause& with) {
  for (const ReturnItem& item : with.items) {
    if (item.expression.is<Expression::Variable>() || item.expression.is<Expression::Star>()) {
      return false;
    }
  }
  return true;
}

// The WITH that the fused scan's groups pass through: every column by its name, so it hides the
// scan's node variable from the clauses after it as the WITH did, and then applies the WHERE.
Clause pass_through_with(const WithClause& with) {
  WithClause out;
  for (const ReturnItem& item : with.items) {
    const std::string name = return_item_name(item);
    out.items.push_back(ReturnItem{Expression::Variable{name}, name});
  }
  out.where_clause = with.where_clause;
  return Clause::With{std::move(out)};
}

// `WITH n ORDER BY n.p, ...` at `at`: a WITH that passes the scanned node on alone, then an ORDER
// BY of that node's properties only (they cannot fail, so reading them for every node the scan
// meets is safe), followed by an aggregating RETURN or WITH. The ORDER BY's keys, else none.
std::optional<std::vector<FusedSortKey>> ordered_input_at(const std::vector<Clause>& clauses,
                                                          std::size_t at,
                                                          const std::optional<std::string>& node) {
  if (!node || at + 2 >= clauses.size()) return std::nullopt;
  const auto* with = clauses[at].as<Clause::With>();
  const auto* order = clauses[at + 1].as<Clause::OrderBy>();
  if (with == nullptr || order == nullptr) return std::nullopt;
  if (!clauses[at + 2].is<Clause::Return>() && !clauses[at + 2].is<Clause::With>()) {
    return std::nullopt;
  }
  const WithClause& w = with->clause;
  if (w.distinct || w.where_clause || w.group_limit_hint || w.items.size() != 1) {
    return std::nullopt;
  }
  const auto* passed = w.items.front().expression.as<Expression::Variable>();
  if (passed == nullptr || passed->name != *node ||
      (w.items.front().alias && *w.items.front().alias != *node)) {
    return std::nullopt;
  }
  if (order->clause.items.empty()) return std::nullopt;
  std::vector<FusedSortKey> keys;
  for (const OrderItem& item : order->clause.items) {
    const auto* property = item.expression.as<Expression::PropertyAccess>();
    if (property == nullptr || property->variable != *node) return std::nullopt;
    const bool nulls_last = item.nulls ? *item.nulls == NullsOrder::Last : item.ascending;
    keys.push_back(FusedSortKey{item.expression, item.ascending,
                                nulls_last ? NullsOrder::Last : NullsOrder::First, std::nullopt});
  }
  return keys;
}

}  // namespace

void fuse_node_scan_aggregate(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  // The fused scan starts from no row: a body that runs from an imported row may bind the scanned
  // node already or read an imported name in its WHERE, which only the unfused plan sees.
  if (clauses.size() < 2 || context.call_body_imports || !context.outer_scope.empty()) return;
  const auto* match = clauses[0].as<Clause::Match>();
  if (match == nullptr) return;
  const bool has_where = clauses.size() >= 3 && clauses[1].is<Clause::Where>() &&
                         (clauses[2].is<Clause::Return>() || clauses[2].is<Clause::With>());
  const std::size_t projection_at = has_where ? 2 : 1;
  const MatchClause& m = match->clause;
  if (m.patterns.size() != 1 || m.patterns.front().elements.size() != 1 ||
      m.patterns.front().elements.front().node() == nullptr || !m.path_assignments.empty()) {
    return;
  }
  const std::optional<std::string>& node = m.patterns.front().elements.front().node()->variable;
  if (auto order = ordered_input_at(clauses, projection_at, node)) {
    // The sort's WITH and ORDER BY leave; kept only when the scan then answers the aggregation,
    // which takes their order as its input order.
    const auto at = clauses.begin() + static_cast<std::ptrdiff_t>(projection_at);
    std::vector<Clause> original(std::make_move_iterator(at), std::make_move_iterator(at + 2));
    clauses.erase(at, at + 2);
    fuse_node_scan_aggregate(query, context);
    auto* fused = clauses.front().as<Clause::FusedNodeScanAggregate>();
    if (fused != nullptr && fused->input_order.empty()) {
      fused->input_order = std::move(*order);
      return;
    }
    clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(projection_at),
                   std::make_move_iterator(original.begin()),
                   std::make_move_iterator(original.end()));
    return;
  }
  if (auto inlined = inline_with_into_aggregate(clauses, projection_at)) {
    // A WITH that only computes the values of the aggregating RETURN after it is written into
    // that RETURN, kept only when the scan then answers it.
    const auto at = clauses.begin() + static_cast<std::ptrdiff_t>(projection_at);
    std::vector<Clause> original(at, at + 2);
    clauses.erase(at + 1);
    clauses[projection_at] = std::move(*inlined);
    const std::size_t before = clauses.size();
    fuse_node_scan_aggregate(query, context);
    if (clauses.size() == before) {
      clauses[projection_at] = std::move(original[0]);
      clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(projection_at) + 1,
                     std::move(original[1]));
    }
    return;
  }
  if (const auto* with = clauses[projection_at].as<Clause::With>()) {
    // The grouping WITH fuses as a RETURN would, followed by what the WITH itself still does.
    const WithClause w = with->clause;
    if (!with_fits(w)) return;
    const ReturnClause as_return{w.items, w.distinct, std::nullopt, false, std::nullopt};
    if (!items_fit(as_return)) return;
    Clause after = pass_through_with(w);
    clauses[projection_at] = Clause::Return{as_return};
    const std::size_t before = clauses.size();
    fuse_node_scan_aggregate(query, context);
    if (clauses.size() == before) {
      clauses[projection_at] = Clause::With{w};
      return;
    }
    clauses.insert(clauses.begin() + 1, std::move(after));
    return;
  }
  if (!has_where && !clauses[1].is<Clause::Return>()) return;
  const std::size_t return_at = has_where ? 2 : 1;
  const ReturnClause& ret = clauses[return_at].as<Clause::Return>()->clause;
  if (!items_fit(ret) && !distinct_values_only(ret)) return;

  Clause::FusedNodeScanAggregate fused;
  if (has_where) {
    const Predicate& predicate = clauses[1].as<Clause::Where>()->clause.predicate;
    if (predicate_tests_id(predicate)) return;
    if (!where_restates_pattern(predicate, m.patterns, context.parameters)) {
      fused.where_predicate = predicate;
    }
  }
  fused.match_clause = m;
  fused.return_clause = ret;
  replace_clause_run(clauses, 0, return_at, Clause(std::move(fused)));
}

}  // namespace tarnel::engine::cypher
