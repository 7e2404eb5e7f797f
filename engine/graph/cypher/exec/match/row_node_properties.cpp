/*
 * Supplies a matcher run with its pattern's row-dependent conditions already filled in, asking
 * first whether any condition reads the row, so that a pattern without one costs no copy of its
 * elements.
 */
#include "engine/graph/cypher/exec/match/row_node_properties.h"

#include <utility>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/row_conditions.h"

namespace tarnel::engine::cypher {

Result<std::optional<std::vector<PatternElement>>, EngineError> hydrate_row_node_properties(
    const CypherExecutor& executor, const Pattern& pattern, const ResultRow& row) {
  if (!pattern_reads_row(pattern.elements)) return std::nullopt;
  TARNEL_TRY(std::vector<PatternElement> bound,
             bind_pattern_conditions(pattern.elements, executor.graph(), row));
  return std::optional<std::vector<PatternElement>>(std::move(bound));
}

}  // namespace tarnel::engine::cypher
