/*
 * Answers slot questions from the live view under its read lock, returning refusals as request
 * errors.
 */
#include "visual-core/session/session_slots.h"

#include <fmt/format.h>

namespace tarnel::visual {

std::expected<SlotEntry, CoreError> session_slot_entry(const Session& session, std::uint32_t slot) {
  TARNEL_TRY(auto guard, session.state().read());
  const auto& entries = guard.view().slots.entries;
  if (slot >= entries.size()) {
    return std::unexpected(CoreError::request(fmt::format("slot {} is not in this view", slot)));
  }
  // The result is copied out before the guard releases the lock; `entries` refers into the locked
  // view.
  return entries[slot];
}

std::expected<void, CoreError> session_check_steering_slots(const Session& session,
                                                            std::span<const std::uint32_t> slots) {
  if (slots.size() > session.meta_type_count() + kMaxSteeringSlots) {
    return std::unexpected(CoreError::request("too many slots in steering request"));
  }
  TARNEL_TRY(auto guard, session.state().read());
  const SlotTable& table = guard.view().slots;
  for (const std::uint32_t slot : slots) {
    // The entries size is tested as well as next_slot because the slot indexes that vector below.
    // The range named in the message excludes its end: with next_slot 3 and three entries, slots 0
    // to 2 pass and slot 3 is refused.
    if (slot >= table.next_slot || slot >= table.entries.size()) {
      return std::unexpected(CoreError::request(fmt::format(
          "slot {} is not in this view, which holds slots 0..{}", slot, table.next_slot)));
    }
    if (table.entries[slot].is_tombstone()) {
      return std::unexpected(CoreError::request(
          fmt::format("slot {} was collapsed; there is nothing there to point at", slot)));
    }
  }
  return {};
}

}  // namespace tarnel::visual
