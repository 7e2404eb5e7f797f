/*
 * Gives a MATCH a hint that names the one node variable whose repeats its RETURN cannot notice.
 * The RETURN must follow directly or after a single WHERE, and its items alone decide whether
 * repeats matter. The hint is set only if the MATCH has a single pattern that binds the variable
 * to a node. No clause is removed, so the RETURN still does its own deduplication or aggregation.
 */
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/pushdown/pushdown_passes.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// The variable of v or v.p.
std::optional<std::string> node_read(const Expression& expression) {
  if (const auto* v = expression.as<Expression::Variable>()) return v->name;
  if (const auto* p = expression.as<Expression::PropertyAccess>()) return p->variable;
  return std::nullopt;
}

// Aggregates whose result one repeat of a node cannot change: min and max, and DISTINCT counts and
// collections; the variable they read.
std::optional<std::string> repeat_insensitive_aggregate(const Expression& expression) {
  const auto* call = expression.as<Expression::FunctionCall>();
  if (call == nullptr || call->args.size() != 1) return std::nullopt;
  // For the values 3, 3, 5 max gives 5 and a DISTINCT count gives 2 with or without the second 3,
  // but a plain count would fall from 3 to 2.
  const bool insensitive = call->name == "min" || call->name == "max" ||
                           (call->distinct && (call->name == "count" || call->name == "collect"));
  if (!insensitive) return std::nullopt;
  return node_read(call->args.front());
}

std::optional<DistinctNodeHint> distinct_hint(const ReturnClause& ret) {
  if (ret.items.empty()) return std::nullopt;
  bool any_aggregate = false;
  for (const ReturnItem& item : ret.items) {
    any_aggregate = any_aggregate || expression_contains_aggregate(item.expression);
  }
  // One aggregate sends all items down the aggregate path: RETURN DISTINCT v, max(v.p) gets no
  // hint, because the item v is not an aggregate call.
  const bool plain_distinct = ret.distinct && !any_aggregate;
  std::optional<std::string> variable;
  for (const ReturnItem& item : ret.items) {
    const std::optional<std::string> read =
        plain_distinct ? node_read(item.expression) : repeat_insensitive_aggregate(item.expression);
    // Items over two variables give no hint: min(a.x), max(a.y) yields a, but min(a.x), max(b.y)
    // yields none.
    if (!read || (variable && *variable != *read)) return std::nullopt;
    variable = read;
  }
  return DistinctNodeHint{*variable, !plain_distinct};
}

// Only node elements are compared, so a name bound to a relationship is not found and gets no
// hint.
bool single_pattern_binds(const MatchClause& match, const std::string& variable) {
  if (match.patterns.size() != 1) return false;
  for (const PatternElement& element : match.patterns.front().elements) {
    const NodePattern* node = element.node();
    if (node != nullptr && node->variable == variable) return true;
  }
  return false;
}

}  // namespace

void push_distinct_into_match(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t i = 0; i + 1 < clauses.size(); ++i) {
    auto* match = clauses[i].as<Clause::Match>();
    if (match == nullptr) continue;
    std::size_t ret_at = i + 1;
    if (clauses[ret_at].is<Clause::Where>()) ++ret_at;
    if (ret_at >= clauses.size()) continue;
    const auto* ret = clauses[ret_at].as<Clause::Return>();
    if (ret == nullptr) continue;
    std::optional<DistinctNodeHint> hint = distinct_hint(ret->clause);
    if (hint && single_pattern_binds(match->clause, hint->var)) {
      match->clause.distinct_node_hint = std::move(hint);
    }
  }
}

}  // namespace tarnel::engine::cypher
