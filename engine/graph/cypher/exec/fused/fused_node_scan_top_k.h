#pragma once
// The fused node-scan top-k: MATCH (n:Type {...}) [WHERE ...] RETURN ... ORDER BY ... LIMIT k
// answered in one scan of the pattern's candidate nodes that keeps the k best in a bounded heap
// (top_k_selector.h) and evaluates the RETURN items for the winners alone. The input rows are
// dropped.
//
// The WHERE and the sort keys are constant-folded and lowered to scan-time forms (scan_eval.h)
// where the graph allows it. A node whose WHERE is not true is skipped; so is one whose WHERE
// fails with an error that is not the user's input (a comparison of mismatched kinds, say), while
// an input error (input_error.h) ends the clause. A sort key or RETURN item that fails ends the
// clause. Equal keys keep scan order. Without a variable the node is scanned as "_n".
//
// Failures: the "work units" estimate check against the graph's node count; "FusedNodeScanTopK:
// expected node pattern"; the candidate scan's error; the deadline's and the cancel flag's texts,
// tested at every 10,000th candidate (the first included). No partial rows on failure.
//
// Thread safety: runs on the query's thread.

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// One row per winner, best first; columns are the RETURN's column names.
[[nodiscard]] RowSetResult run_fused_node_scan_top_k(CypherExecutor& executor,
                                                     const Clause::FusedNodeScanTopK& clause);

}  // namespace tarnel::engine::cypher
