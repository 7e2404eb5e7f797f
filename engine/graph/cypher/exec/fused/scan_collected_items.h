#pragma once
// The collection budget of the lists a fused node-scan aggregate collects.
//
// The items of every collect() count against the query's budget as the general path's collect()
// counts them, one at a time: past the limit it fails at the first item over, and a list whose
// items hold more values than the collection limit fails as that list would. A capped list
// (collect(x)[a..b]) counts the values it dropped, held in its slot's `count`, as collected.
//
// Errors: the budget's "collection items" text, or the collection limit's for one list; the
// deadline's and the cancel flag's texts (every 4,096 groups).

#include <span>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/exec/fused/group_partials.h"
#include "engine/graph/cypher/exec/fused/scan_group_table.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Requires: `kinds` are the table's, one per aggregate.
[[nodiscard]] Status<EngineError> charge_collected_items(const CypherExecutor& executor,
                                                         std::span<const PartialKind> kinds,
                                                         ScanGroupTable& table);

}  // namespace tarnel::engine::cypher
