/*
 * Caps the rows an UNWIND makes when a literal LIMIT bounds how many can be used. From each UNWIND
 * the pass steps over WITHs that pass rows through, then over at most one SKIP, and needs a LIMIT
 * next. Those clauses stay in place, so the cap must also cover the rows that the SKIP discards.
 */
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/graph/cypher/optimizer/pushdown/pushdown_passes.h"

namespace tarnel::engine::cypher {
namespace {

// A non-negative integer literal count of a SKIP or LIMIT.
std::optional<std::uint64_t> unwind_cap_count(const Expression& count) {
  const auto* literal = count.as<Expression::Literal>();
  if (literal == nullptr || literal->value.kind() != ValueKind::Int64) return std::nullopt;
  const std::int64_t n = literal->value.as_int64();
  // Zero is accepted, so LIMIT 0 without a SKIP gives a cap of 0.
  if (n < 0) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

// A WITH that keeps every row and evaluates nothing that could fail: only variables, passed on
// or renamed (or *), no DISTINCT, no WHERE.
bool passes_rows_through(const WithClause& with) {
  if (with.distinct || with.where_clause) return false;
  for (const ReturnItem& item : with.items) {
    if (!item.expression.is<Expression::Variable>() && !item.expression.is<Expression::Star>()) {
      return false;
    }
  }
  return !with.items.empty();
}

}  // namespace

void push_limit_into_unwind(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    auto* unwind = clauses[i].as<Clause::Unwind>();
    if (unwind == nullptr) continue;
    std::size_t j = i + 1;
    while (j < clauses.size()) {
      const auto* with = clauses[j].as<Clause::With>();
      if (with == nullptr || !passes_rows_through(with->clause)) break;
      ++j;
    }
    std::uint64_t skipped = 0;
    if (j < clauses.size()) {
      if (const auto* skip = clauses[j].as<Clause::Skip>()) {
        const std::optional<std::uint64_t> m = unwind_cap_count(skip->clause.count);
        // A SKIP count that is not a literal makes the needed number of rows unknown, so no cap is
        // set.
        if (!m) continue;
        skipped = *m;
        ++j;
      }
    }
    if (j >= clauses.size()) continue;
    const auto* limit = clauses[j].as<Clause::Limit>();
    if (limit == nullptr) continue;
    const std::optional<std::uint64_t> n = unwind_cap_count(limit->clause.count);
    if (!n || *n > UINT64_MAX - skipped) continue;
    // SKIP 5 LIMIT 10 gives 15; a cap of 10 would leave only 5 rows after the skip.
    unwind->clause.row_cap = skipped + *n;
  }
}

}  // namespace tarnel::engine::cypher
