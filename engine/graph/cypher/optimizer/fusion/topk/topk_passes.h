#pragma once
// The top-k fusions: a RETURN followed by ORDER BY and LIMIT n becomes one clause that keeps the n
// best rows while they are produced instead of sorting them all.
//
// - `fuse_node_scan_top_k`: MATCH (n:T) [WHERE ...] RETURN ... ORDER BY ... LIMIT n at the start of
//   a query, answered in one scan of the node's candidates. Without a WHERE it steps aside for a
//   retrieval score, which the two retrieval fusions answer from an index.
// - `fuse_vector_score_order_limit`: ORDER BY vector_score(...) DESC LIMIT n (nulls first).
// - `fuse_text_bm25_order_limit`: ORDER BY text_bm25(...) LIMIT n, either direction.
// - `fuse_order_by_top_k`: any remaining RETURN, ORDER BY, LIMIT n.
//
// A LIMIT is usable only as an integer literal of at least 1. The RETURN must map each row to one
// row: no DISTINCT, no aggregate and no HAVING, which would drop rows after the n were chosen. A
// key that reads a RETURN alias cannot be evaluated before the items exist and blocks the fusion.
// Fused clauses are final; each pass leaves every other shape unchanged and never fails.
//
// Thread safety: rewrites a query the calling thread owns; reads the parameters only.

#include <vector>

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void fuse_node_scan_top_k(CypherQuery& query, const OptimizerContext& context);
void fuse_vector_score_order_limit(CypherQuery& query, const OptimizerContext& context);
void fuse_text_bm25_order_limit(CypherQuery& query, const OptimizerContext& context);
void fuse_order_by_top_k(CypherQuery& query, const OptimizerContext& context);

// Whether some key is a call of a retrieval score (vector_score, text_bm25, text_score).
[[nodiscard]] bool is_retrieval_sort_key(const std::vector<FusedSortKey>& keys);

}  // namespace tarnel::engine::cypher
