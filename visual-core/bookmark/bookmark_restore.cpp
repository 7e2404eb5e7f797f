/*
 * Translates saved references into the restored view along one chain: a reference becomes a view
 * reference, and that becomes a slot. The focus and the static layout are built from those slots.
 * Everything is read from the shared context and written to local results, so a refusal halfway
 * leaves nothing partly applied.
 */
#include "visual-core/bookmark/bookmark_restore.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tarnel::visual {

namespace {

std::unexpected<std::string> restore_refusal(std::string_view text) {
  return std::unexpected(std::string(text));
}

}  // namespace

std::expected<ViewReference, std::string> bookmark_reference_view(
    const BookmarkRestoreContext& context, const BookmarkReference& reference) {
  if (const auto* member = std::get_if<BookmarkReference::Member>(&reference.target)) {
    // Guards the unchecked span access below: with 3 member nodes, member 2 is the last one
    // accepted.
    if (member->member >= context.member_nodes.size()) {
      return restore_refusal("bookmark reference is out of range");
    }
    // Only the member number is checked here. Whether the node has a slot is left to
    // bookmark_reference_slot, unlike a type, which must have one to pass this function.
    return ViewReference::node(
        NodeHandle{std::string(context.generation), context.member_nodes[member->member]});
  }
  const auto& type = std::get<BookmarkReference::Type>(reference.target);
  if (!context.slots.type_slots.contains(type.name)) {
    return restore_refusal("bookmark schema reference is absent");
  }
  return ViewReference::type(type.name);
}

std::expected<std::uint32_t, std::string> bookmark_reference_slot(
    const BookmarkRestoreContext& context, const BookmarkReference& reference) {
  auto view = bookmark_reference_view(context, reference);
  if (!view) return std::unexpected(std::move(view).error());
  if (const auto* node = view->as<ViewReference::Node>()) {
    const auto slot = context.slots.node_slots.find(node->handle.node_id);
    if (slot != context.slots.node_slots.end()) return slot->second;
  } else {
    const auto slot = context.slots.type_slots.find(view->as<ViewReference::Type>()->name);
    if (slot != context.slots.type_slots.end()) return slot->second;
  }
  // In practice a node gets here, since a type missing from type_slots was already refused by
  // bookmark_reference_view.
  return restore_refusal("bookmark reference is not loaded");
}

std::expected<std::vector<ViewReference>, std::string> bookmark_references_view(
    const BookmarkRestoreContext& context, std::span<const BookmarkReference> references) {
  // The bound counts all entries, tombstones included, and repeats in the list count too: 3
  // references against 2 entries are refused. It also limits the reserve below.
  if (references.size() > context.slots.entries.size()) {
    return restore_refusal("bookmark selection exceeds the loaded view bound");
  }
  std::vector<ViewReference> out;
  out.reserve(references.size());
  for (const BookmarkReference& reference : references) {
    auto view = bookmark_reference_view(context, reference);
    if (!view) return std::unexpected(std::move(view).error());
    out.push_back(std::move(*view));
  }
  return out;
}

std::expected<std::optional<Focus>, std::string> bookmark_focus_restore(
    const BookmarkRestoreContext& context, const std::optional<BookmarkFocus>& focus) {
  if (!focus) return std::optional<Focus>();
  Focus out;
  const auto* references = focus->as<BookmarkFocus::References>();
  // An engaged but empty Focus is returned, which the caller can tell apart from the empty
  // optional that means no focus was saved.
  if (references == nullptr) return std::optional<Focus>(std::move(out));
  // The converted list is dropped; the call is made for its checks. It bounds the length before
  // the reserve below and tests every reference before any slot is looked up. If the first
  // reference names an unloaded node and the second is out of range, the range refusal is the one
  // reported.
  if (auto views = bookmark_references_view(context, references->references); !views) {
    return std::unexpected(std::move(views).error());
  }
  out.slots.reserve(references->references.size());
  for (const BookmarkReference& reference : references->references) {
    auto slot = bookmark_reference_slot(context, reference);
    if (!slot) return std::unexpected(std::move(slot).error());
    out.slots.push_back(*slot);
  }
  return std::optional<Focus>(std::move(out));
}

std::expected<std::optional<ServerLayout>, std::string> bookmark_layout_restore(
    const BookmarkRestoreContext& context, const BookmarkLayout& layout) {
  switch (layout.kernel_chosen) {
    case LayoutKernel::Auto:
      return restore_refusal("bookmark has no concrete static layout kernel");
    case LayoutKernel::Simulation:
      if (!layout.positions.empty()) {
        return restore_refusal("simulation bookmark cannot contain static coordinates");
      }
      return std::optional<ServerLayout>();
    case LayoutKernel::Radial:
    case LayoutKernel::Islands:
    case LayoutKernel::Force:
    case LayoutKernel::Geo:
      break;
  }
  const std::vector<SlotEntry>& entries = context.slots.entries;
  std::size_t live = 0;
  for (const SlotEntry& entry : entries) live += entry.is_tombstone() ? 0 : 1;
  // Together with the repeat test below, this count proves full coverage: as many positions as
  // live slots, no two on the same slot, leave no live slot empty. That holds as long as the slot
  // maps name only live entries.
  if (layout.positions.size() != live) {
    return restore_refusal("bookmark static layout does not cover the complete restored view");
  }
  ServerLayout out;
  // Points are stored as x, y pairs by slot, so slot 3 uses indices 6 and 7. Slots that no
  // position reaches keep NaN.
  out.points.assign(2 * entries.size(), std::numeric_limits<float>::quiet_NaN());
  std::vector<bool> placed(entries.size(), false);
  for (const BookmarkPosition& position : layout.positions) {
    // NaN marks a slot without a point, so a saved NaN would look the same as a slot never placed.
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
      return restore_refusal("bookmark contains non-finite coordinates");
    }
    auto slot = bookmark_reference_slot(context, position.reference);
    if (!slot) return std::unexpected(std::move(slot).error());
    // The range test must come first, because indexing placed does not check its bounds.
    if (*slot >= entries.size() || placed[*slot]) {
      return restore_refusal("bookmark repeats a static coordinate");
    }
    placed[*slot] = true;
    out.points[2 * *slot] = position.x;
    out.points[2 * *slot + 1] = position.y;
  }
  // A layout without a seed leaves seed_slot at its default value.
  if (layout.seed) {
    auto seed = bookmark_reference_slot(context, *layout.seed);
    if (!seed) return std::unexpected(std::move(seed).error());
    out.meta.seed_slot = *seed;
  }
  out.meta.protocol_version = 10;
  out.meta.kernel_requested = layout.kernel_requested;
  out.meta.kernel_chosen = layout.kernel_chosen;
  // The two counts differ by the tombstones: 5 entries with 1 tombstone give slot_count 5,
  // live_count 4 and 10 floats in points.
  out.meta.slot_count = static_cast<std::uint32_t>(entries.size());
  out.meta.live_count = static_cast<std::uint32_t>(live);
  return std::optional<ServerLayout>(std::move(out));
}

}  // namespace tarnel::visual
