#pragma once
// Read-only slot questions that requests ask of the live view: what a slot shows, and whether the
// slots a focus or highlight request names may be steered to.

#include <cstdint>
#include <expected>
#include <span>

#include "visual-core/model/core_error.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

// The most slots beyond the meta-graph's node types that one steering request may name.
inline constexpr std::size_t kMaxSteeringSlots = 5000;

// A copy of the slot's entry, or the request error "slot {} is not in this view".
[[nodiscard]] std::expected<SlotEntry, CoreError> session_slot_entry(const Session& session,
                                                                     std::uint32_t slot);

// Ok when every slot names a live entry. Fails, first failing slot deciding, with "slot {} is not
// in this view, which holds slots 0..{}" (the slot, next_slot) or "slot {} was collapsed; there is
// nothing there to point at"; a list longer than the meta-graph's node types plus 5000 fails with
// "too many slots in steering request" before the lock is taken.
[[nodiscard]] std::expected<void, CoreError> session_check_steering_slots(
    const Session& session, std::span<const std::uint32_t> slots);

}  // namespace tarnel::visual
