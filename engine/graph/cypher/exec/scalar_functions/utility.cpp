/*
 * Answers a call to an aggregate function name with an error and every other name with an empty
 * outcome.
 */
#include "engine/graph/cypher/exec/scalar_functions/utility.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tarnel::engine::cypher {
namespace {

constexpr std::array<std::string_view, 9> kClaimedAggregates = {
    "sum", "avg", "min", "max", "std", "count", "stdev", "mean", "collect"};

}  // namespace

FamilyOutcome utility_function(const CypherExecutor& /*executor*/, std::string_view name,
                               std::span<const Expression> /*args*/, const ResultRow& /*row*/) {
  // The comparison is exact and case-sensitive: "sum" gives the error, while "SUM" falls through
  // to the empty outcome.
  if (std::find(kClaimedAggregates.begin(), kClaimedAggregates.end(), name) !=
      kClaimedAggregates.end()) {
    return EvalResult(std::unexpected(EngineError::execution(
        fmt::format("Aggregate function '{}' cannot be used outside of RETURN/WITH", name))));
  }
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
