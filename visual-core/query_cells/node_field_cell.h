#pragma once
// Node field cells: one named field of one stored node, read straight from the graph's storage, as
// a bounded `RecordCell`. Record pages, field details, appearance and caption mappings, output
// captions and bookmark member keys all read fields here, so every panel tells a value, a stored
// null and a field the node does not have apart in the same way.
//
// Field names: "type" is the node's type name, "id" and "title" its built-in fields (a columnar
// node's null id or title stands for its store's id or title column); every other name is a stored
// property, found by the name's interned key in the node's column-store row, else in its own
// property map. Texts already in storage form take the fast path of `text_cell`, which never copies
// more than the cell can carry; other values go through `cell_from_value`. A field with no value is
// null when the node lists its key and missing when it does not; that question is not asked of a
// node with more than 4096 property keys.
//
// Thread safety: reads only; any number of threads may read one graph. A disk graph's records are
// read under a read scope of its storage, held for the call.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "visual-core/model/record_cell.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

// The longest text a value cell carries: the 4096-unit budget less the 32 units of the value.
inline constexpr std::size_t kTextCellMaxBytes = 4064;
// The most property keys looked through to tell a stored null from an absent field.
inline constexpr std::size_t kFieldCellMaxInspectedKeys = 4096;

inline constexpr std::string_view kTextCellBudgetReason =
    "string exceeds 4096 byte conversion budget";
inline constexpr std::string_view kFieldCellAbsentNodeReason =
    "node is absent from this source snapshot";
inline constexpr std::string_view kFieldCellInspectionReason =
    "null/absence inspection exceeds 4096 source properties";

// The cell of field `name` of node `node` (its index in the graph's storage). Never fails.
[[nodiscard]] RecordCell node_field_cell(const engine::DirGraph& graph, std::uint32_t node,
                                         std::string_view name);

// The cell of a text: a string value cell up to 4064 bytes; beyond that a truncated cell with the
// first 256 characters, made without copying the whole text.
[[nodiscard]] RecordCell text_cell(std::string_view text);

}  // namespace tarnel::visual
