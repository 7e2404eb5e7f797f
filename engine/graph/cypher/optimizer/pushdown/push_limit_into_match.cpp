#include <algorithm>
#include <optional>
#include <vector>

#include "engine/graph/cypher/optimizer/pushdown/literal_limit.h"
#include "engine/graph/cypher/optimizer/pushdown/pushdown_passes.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

bool single_node(const Pattern& pattern) {
  return pattern.elements.size() == 1 && pattern.elements.front().node() != nullptr;
}

// A RETURN that maps each row to one row: no DISTINCT, no aggregate, no window, and no HAVING
// (which would drop rows after the matcher stopped counting).
bool row_for_row(const ReturnClause& ret) {
  if (ret.distinct || ret.having) return false;
  return std::none_of(ret.items.begin(), ret.items.end(), [](const ReturnItem& item) {
    return item.expression.is<Expression::WindowFunction>() ||
           expression_contains_aggregate(item.expression);
  });
}

bool later_match(const std::vector<Clause>& clauses, std::size_t from) {
  return std::any_of(
      clauses.begin() + static_cast<std::ptrdiff_t>(from), clauses.end(),
      [](const Clause& c) { return c.is<Clause::Match>() || c.is<Clause::OptionalMatch>(); });
}

// Whether the clauses from 0 are MATCH, [WHERE,] RETURN, LIMIT n that the hint may replace; the
// LIMIT's position and n.
std::optional<std::pair<std::size_t, std::uint64_t>> hint_shape(const CypherQuery& query,
                                                                bool with_where) {
  const std::vector<Clause>& clauses = query.clauses;
  const std::size_t ret_at = with_where ? 2 : 1;
  if (clauses.size() <= ret_at + 1) return std::nullopt;
  const auto* match = clauses[0].as<Clause::Match>();
  const auto* ret = clauses[ret_at].as<Clause::Return>();
  if (match == nullptr || ret == nullptr) return std::nullopt;
  if (with_where && !clauses[1].is<Clause::Where>()) return std::nullopt;
  if (!row_for_row(ret->clause)) return std::nullopt;
  const std::optional<std::uint64_t> n = literal_positive_limit(clauses[ret_at + 1]);
  if (!n || later_match(clauses, 1)) return std::nullopt;
  const std::vector<Pattern>& patterns = match->clause.patterns;
  const bool shape_ok = patterns.size() == 1 ||
                        (!with_where && std::all_of(patterns.begin(), patterns.end(), single_node));
  if (!shape_ok) return std::nullopt;
  return std::pair{ret_at + 1, *n};
}

}  // namespace

// Only a MATCH in first position qualifies, so one scan from the front finds every case.
void push_limit_into_match(CypherQuery& query, const OptimizerContext& context) {
  if (query.clauses.size() <= 2) return;
  const bool where_counted = !query.profile && !context.in_call_body;
  std::optional<std::pair<std::size_t, std::uint64_t>> shape;
  if (where_counted) shape = hint_shape(query, true);
  if (!shape) shape = hint_shape(query, false);
  if (!shape) return;
  query.clauses[0].as<Clause::Match>()->clause.limit_hint = shape->second;
  query.clauses.erase(query.clauses.begin() + static_cast<std::ptrdiff_t>(shape->first));
}

}  // namespace tarnel::engine::cypher
