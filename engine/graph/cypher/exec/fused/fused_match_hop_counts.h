#pragma once
// Every candidate's count of a one-hop pattern whose relationship carries a compiled condition
// (the WHERE on its properties that planning moved into the pattern), for the grouped modes of the
// fused MATCH-RETURN aggregate: the counts the per-node hop count gives, with the pattern's parts
// looked up once instead of per node, over ranges of the candidates on the query pool when there
// are many (whatever the parallel switch, as the matcher's hop expansion). On an in-memory or
// mapped graph, or a directory unchanged since it was opened, whose edge slots are at most eight
// per candidate, one parallel scan of the edge arrays counts every candidate instead (a
// relationship meets its anchor once either way); on a directory a condition that reads only
// properties is decided once per distinct stored entry.
//
// Applies to three elements, a plain count, one named connection type in one direction, and a far
// node without property map or further labels; none otherwise. Fails with the deadline's or
// cancel flag's text.
//
// Thread safety: runs on the query's thread; the ranges only read the graph.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/graph/cypher/exec/fused/fused_match_groups.h"

namespace tarnel::engine::cypher {

// Counts in candidate order.
[[nodiscard]] std::optional<Result<std::vector<std::int64_t>, EngineError>>
fused_filtered_hop_counts(const CypherExecutor& executor, const FusedGroupPlan& plan,
                          const std::vector<std::uint32_t>& candidates);

}  // namespace tarnel::engine::cypher
