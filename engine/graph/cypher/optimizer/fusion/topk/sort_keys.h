#pragma once
// The sort keys of a fused top-k clause: each ORDER BY item tied to the RETURN item it names (by
// key text), taking that item's expression, or kept as written. A key that would read one of the
// RETURN's aliases cannot be evaluated before the items exist, so the whole list is refused.
// NULLS defaults to LAST for ascending and FIRST for descending keys.

#include <optional>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

[[nodiscard]] std::optional<std::vector<FusedSortKey>> resolve_sort_keys(
    const std::vector<OrderItem>& order_items, const std::vector<ReturnItem>& return_items);

}  // namespace tarnel::engine::cypher
