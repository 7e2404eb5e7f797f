#pragma once
// The candidates of a fused node-scan aggregate put in the order of the ORDER BY they pass
// through before they are grouped (`FusedNodeScanAggregate::input_order`): each candidate's keys
// are read once, folded and lowered as the scan reads its own (scan_eval.h), and the candidates
// are sorted stably by them under the ORDER BY's comparison (order_by_keys.h), so equal keys keep
// the candidate order, as the rows reaching that ORDER BY would. A key that holds the same kind of
// value (an Int64, a String) for every candidate, Null aside, is compared without a Value, and
// the first such key through a number per candidate that orders it (a text by its first eight
// bytes, the rest compared only on a tie).
//
// The keys are read for every candidate, also for those the scan's WHERE then drops: the
// optimiser gives only keys that cannot fail (properties of the node). Any key's error ends the
// run; the deadline's and the cancel flag's texts are tested every 4,096 candidates.
//
// Thread safety: runs on the query's thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Reorders `candidates` in place. Requires: `node_variable` is the scanned node's name.
[[nodiscard]] Status<EngineError> order_scan_candidates(const CypherExecutor& executor,
                                                        const std::string& node_variable,
                                                        std::span<const FusedSortKey> order,
                                                        std::vector<std::uint32_t>& candidates);

}  // namespace tarnel::engine::cypher
