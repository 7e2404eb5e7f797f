/*
 * Decides whether row work may go parallel, testing the switch and the count before it looks at
 * the graph; a count equal to the threshold is enough.
 */
#include "engine/graph/cypher/exec/parallel_rows.h"

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"

namespace tarnel::engine::cypher {

bool parallel_rows_allowed(const CypherExecutor& executor, std::size_t count,
                           std::size_t threshold) {
  if (!executor.parallel || count < threshold) return false;
  const DirGraph& graph = executor.graph();
  if (resolve(graph.backend).kind() == BackendKind::Disk) return false;
  return graph.declarations.spatial_configs.empty();
}

}  // namespace tarnel::engine::cypher
