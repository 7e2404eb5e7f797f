#pragma once
// The groups of a fused node-scan aggregate that an ORDER BY and LIMIT right after it keep, chosen
// before any other group becomes a row.
//
// Thread safety: reads only its arguments.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/fused/fused_scan_aggregate.h"
#include "engine/graph/cypher/exec/fused/scan_group_table.h"

namespace tarnel::engine::cypher {

// The groups an ORDER BY of RETURN columns followed by a LIMIT keeps, in group order: the best
// k under the ORDER BY's comparison, ties to the earlier group, as its stable sort would place
// them. None when an ORDER BY item is not a column of its own name.
// `finished` holds group g's aggregate a at g * aggregates + a; `key_items` and `aggregate_items`
// are the RETURN items' positions among `columns`.
[[nodiscard]] std::optional<std::vector<std::size_t>> scan_top_groups(
    const ScanGroupTable& table, std::span<const Value> finished, std::size_t aggregates,
    std::span<const std::size_t> key_items, std::span<const std::size_t> aggregate_items,
    std::span<const std::string> columns, const std::string& node_variable,
    const FusedScanTopK& top);

}  // namespace tarnel::engine::cypher
