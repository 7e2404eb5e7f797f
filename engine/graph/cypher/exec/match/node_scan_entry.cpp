/*
 * Runs the index-predicate scan for one node pattern under a storage snapshot of the executor's
 * graph.
 */
#include "engine/graph/cypher/exec/match/node_scan_entry.h"

#include "engine/graph/core/storage_snapshot.h"
#include "engine/graph/cypher/exec/cypher_executor.h"

namespace tarnel::engine::cypher {

NodeCandidates scan_nodes_with_index_predicates(const CypherExecutor& executor,
                                                const NodePattern& pattern) {
  StorageSnapshot snapshot = graph_storage_snapshot(executor.graph());
  NodeCandidates found = scan_index_predicates(executor_scan_context(executor), pattern);
  // Released only once the scan has returned, so its reads all fall within the snapshot.
  snapshot.reset();
  return found;
}

}  // namespace tarnel::engine::cypher
