#pragma once
// The translations that turn a validated, resolved bookmark's references into the restored view:
// references into view references (selection and highlight), the focus into slots to frame, and a
// static layout into per-slot coordinates. The session has already resolved the members, loaded
// them into its working copy of the view and given every loaded node and type a slot; these only
// read that copy. All of them are exact: a reference that does not land on a loaded slot, a
// coordinate that is not finite, or a layout that does not cover every live slot refuses the
// whole restore.
//
// Refusals: "bookmark reference is out of range", "bookmark schema reference is absent",
// "bookmark reference is not loaded", "bookmark selection exceeds the loaded view bound",
// "bookmark has no concrete static layout kernel", "simulation bookmark cannot contain static
// coordinates", "bookmark static layout does not cover the complete restored view", "bookmark
// contains non-finite coordinates" (tested before the position's reference is looked at),
// "bookmark repeats a static coordinate".

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "visual-core/model/bookmark.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

// What the session prepared for the working copy of the view.
struct BookmarkRestoreContext {
  std::string_view generation;
  // The node index of every member, in member order.
  std::span<const std::uint32_t> member_nodes;
  // The working view's slots: entries in slot order, node slots and type slots.
  const SlotTable& slots;
};

[[nodiscard]] std::expected<ViewReference, std::string> bookmark_reference_view(
    const BookmarkRestoreContext& context, const BookmarkReference& reference);

[[nodiscard]] std::expected<std::uint32_t, std::string> bookmark_reference_slot(
    const BookmarkRestoreContext& context, const BookmarkReference& reference);

// A list longer than the slot count is refused before any reference is examined.
[[nodiscard]] std::expected<std::vector<ViewReference>, std::string> bookmark_references_view(
    const BookmarkRestoreContext& context, std::span<const BookmarkReference> references);

// None without a focus; "fit" gives no slots; "references" gives their slots in order, duplicates
// kept.
[[nodiscard]] std::expected<std::optional<Focus>, std::string> bookmark_focus_restore(
    const BookmarkRestoreContext& context, const std::optional<BookmarkFocus>& focus);

// None for a simulation bookmark; otherwise the static layout over the whole slot space, NaN at
// tombstones, with the seed slot, version 10, the slot and live-slot counts and both kernels.
[[nodiscard]] std::expected<std::optional<ServerLayout>, std::string> bookmark_layout_restore(
    const BookmarkRestoreContext& context, const BookmarkLayout& layout);

}  // namespace tarnel::visual
