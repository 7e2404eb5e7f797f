/*
 * Routes a scalar call by name through the function families until one claims it. The string,
 * inline numeric and inline temporal families are called directly, then offer walks the table of
 * the remaining ones. The order matters only where two families would claim the same name: the
 * earlier one wins.
 */
#include "engine/graph/cypher/exec/functions/function_dispatch.h"

#include <fmt/format.h>

#include "engine/graph/cypher/exec/functions/collection.h"
#include "engine/graph/cypher/exec/functions/graph.h"
#include "engine/graph/cypher/exec/functions/numeric.h"
#include "engine/graph/cypher/exec/functions/spatial.h"
#include "engine/graph/cypher/exec/functions/string.h"
#include "engine/graph/cypher/exec/functions/temporal.h"
#include "engine/graph/cypher/exec/functions/timeseries.h"
#include "engine/graph/cypher/exec/functions/utility.h"
#include "engine/graph/cypher/exec/functions/vector.h"

namespace tarnel::engine::cypher {
namespace {

// The families offered a call after the inline functions, in order: graph, collection, spatial,
// timeseries, vector, utility. Those not landed yet claim nothing and are left out.
constexpr FunctionFamily kTrailingFamilies[] = {&graph_function,   &collection_function,
                                                &spatial_function, &timeseries_function,
                                                &vector_function,  &utility_function};

// The test asks whether the optional is filled, not whether the call succeeded. A family that
// returns an error or a Null value has therefore claimed the name, and the loop stops there
// instead of trying later families.
FamilyOutcome offer(std::span<const FunctionFamily> families, const CypherExecutor& executor,
                    std::string_view name, std::span<const Expression> args, const ResultRow& row) {
  for (FunctionFamily family : families) {
    if (FamilyOutcome outcome = family(executor, name, args, row)) return outcome;
  }
  return std::nullopt;
}

}  // namespace

EvalResult call_scalar_function(const CypherExecutor& executor, std::string_view name,
                                std::span<const Expression> args, const ResultRow& row) {
  if (FamilyOutcome outcome = string_function(executor, name, args, row)) {
    return std::move(*outcome);
  }
  if (FamilyOutcome outcome = inline_numeric_function(executor, name, args, row)) {
    return std::move(*outcome);
  }
  if (FamilyOutcome outcome = inline_temporal_function(executor, name, args, row)) {
    return std::move(*outcome);
  }
  if (FamilyOutcome outcome = offer(kTrailingFamilies, executor, name, args, row)) {
    return std::move(*outcome);
  }
  // Reached only when every family returned an empty optional, so a known function with bad
  // arguments reports its own error instead of this one.
  return std::unexpected(EngineError::execution(fmt::format("Unknown function: {}", name)));
}

}  // namespace tarnel::engine::cypher
