#pragma once
// The node inspector's property reader: named properties of one stored node as bounded cells.
// Names longer than 256 bytes are passed over (they show only in the caller's count of names);
// every other name is looked up among the node's stored properties by its interned key (its type's
// column-store row, else its own property map) and becomes (name, cell): the value's
// `cell_from_value` cell, null for a stored null, missing when the node has no such property.
//
// Thread safety: reads only. Requires: the caller holds a read scope of the view's storage for
// a disk graph (the view borrows its records).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "visual-core/graph_reads/node_view_fields.h"
#include "visual-core/model/record_cell.h"

namespace tarnel::visual {

// The longest property name the reader looks up, in bytes.
inline constexpr std::size_t kNodePropertyNameBytes = 256;

// Pairs for the first `count` readable names of `names`, in their order.
[[nodiscard]] std::vector<std::pair<std::string, RecordCell>> node_property_cells(
    const engine::NodeView& view, std::span<const std::string_view> names, std::size_t count);

}  // namespace tarnel::visual
