#pragma once
// The expansion preview: what expanding a slot would bring, without changing the view. One entry
// per (relationship type, peer node type, direction) with a count: for a type slot from the
// graph's type connectivity, for a loaded node from its own relations (entries it has none of are
// left out). Entries are sorted by count descending, then relationship and peer type ascending
// (byte-wise); entries equal on all three keep their order, out before in.

#include <expected>
#include <string_view>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/model/expansion_preview_record.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

class Session;

// The preview of `slot` in the view of `session` (read lock held only to copy the entry). Fails
// with "slot {} is not in this view" or "slot {} was collapsed; there is nothing there to expand".
[[nodiscard]] std::expected<ExpansionPreview, CoreError> expansion_preview(const Session& session,
                                                                           std::uint32_t slot);

// Every connectivity entry with a count whose source type is `type` (out) and, separately, whose
// target type is (in; a self-referencing pair gives both), sorted.
[[nodiscard]] std::expected<std::vector<PreviewEntry>, CoreError> type_expansion_preview(
    const engine::DirGraph& graph, std::string_view type);

// The type's entries counted over the node's own relations: of the relationship type, in the
// direction, whose peer has the entry's other type; entries counting none are dropped. Sorted.
[[nodiscard]] std::expected<std::vector<PreviewEntry>, CoreError> node_expansion_preview(
    const engine::DirGraph& graph, std::uint32_t node, std::string_view type);

}  // namespace tarnel::visual
