#pragma once
// The count of a LIMIT written as a positive integer literal, the only LIMIT a planning hint may
// take over (a parameter is unknown when the plan is cached).

#include <cstdint>
#include <optional>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

[[nodiscard]] inline std::optional<std::uint64_t> literal_positive_limit(const Clause& clause) {
  const auto* limit = clause.as<Clause::Limit>();
  if (limit == nullptr) return std::nullopt;
  const auto* literal = limit->clause.count.as<Expression::Literal>();
  if (literal == nullptr || literal->value.kind() != ValueKind::Int64) return std::nullopt;
  const std::int64_t n = literal->value.as_int64();
  if (n < 1) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

}  // namespace tarnel::engine::cypher
