// ... WITH a, count(b) AS n RETURN a.name, n ORDER BY n DESC LIMIT 10: the fused WITH may keep only
// the ten best groups. The RETURN, ORDER BY and LIMIT stay and still decide the rows; nothing may
// drop groups between the cut and the ORDER BY (a WITH WHERE or a HAVING would leave fewer rows
// than the LIMIT allows).

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/graph/cypher/optimizer/fusion/aggregate/grouped_aggregate_passes.h"
#include "engine/graph/cypher/optimizer/fusion/fusion_keys.h"
#include "engine/graph/cypher/optimizer/pushdown/literal_limit.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

std::string output_name(const ReturnItem& item) {
  if (item.alias) return *item.alias;
  if (const auto* v = item.expression.as<Expression::Variable>()) return v->name;
  if (const auto* p = item.expression.as<Expression::PropertyAccess>()) {
    return fmt::format("{}.{}", p->variable, p->property);
  }
  return fusion_key_text(item.expression);
}

std::optional<AggregateTopK> top_k_at(const std::vector<Clause>& clauses, std::size_t i) {
  const auto* fused = clauses[i].as<Clause::FusedMatchWithAggregate>();
  const auto* ret = clauses[i + 1].as<Clause::Return>();
  const auto* order = clauses[i + 2].as<Clause::OrderBy>();
  if (fused == nullptr || fused->top_k || ret == nullptr || order == nullptr) return std::nullopt;
  const WithClause& with = fused->with_clause;
  if (with.where_clause) return std::nullopt;
  NameSet outputs;
  NameSet group_variables;
  std::optional<std::string> score;
  std::size_t aggregates = 0;
  for (const ReturnItem& item : with.items) {
    std::string name = output_name(item);
    if (expression_contains_aggregate(item.expression)) {
      ++aggregates;
      score = name;
    } else if (const auto* v = item.expression.as<Expression::Variable>()) {
      group_variables.insert(v->name);
    } else if (const auto* p = item.expression.as<Expression::PropertyAccess>()) {
      group_variables.insert(p->variable);
    }
    outputs.insert(std::move(name));
  }
  if (aggregates != 1) return std::nullopt;
  const ReturnClause& r = ret->clause;
  if (r.distinct || r.having || r.items.empty()) return std::nullopt;
  for (const ReturnItem& item : r.items) {
    if (const auto* v = item.expression.as<Expression::Variable>()) {
      if (!outputs.contains(v->name)) return std::nullopt;
    } else if (const auto* p = item.expression.as<Expression::PropertyAccess>()) {
      if (!group_variables.contains(p->variable)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (order->clause.items.size() != 1) return std::nullopt;
  const OrderItem& key = order->clause.items.front();
  const auto* ordered = key.expression.as<Expression::Variable>();
  if (ordered == nullptr || ordered->name != *score) return std::nullopt;
  const auto limit = literal_positive_limit(clauses[i + 3]);
  if (!limit) return std::nullopt;
  return AggregateTopK{*limit, !key.ascending};
}

}  // namespace

void fuse_match_with_aggregate_top_k(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  if (clauses.size() < 4) return;
  for (std::size_t i = 0; i + 3 < clauses.size(); ++i) {
    if (auto top_k = top_k_at(clauses, i)) {
      clauses[i].as<Clause::FusedMatchWithAggregate>()->top_k = *top_k;
    }
  }
}

}  // namespace tarnel::engine::cypher
