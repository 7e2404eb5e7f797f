#pragma once
// Compaction: reclaims the tombstones of a slot table. Surviving entries keep their relative
// order and move to dense new slots; maps and edges are renumbered. The result carries the remap
// (one element per old slot, none for a reclaimed tombstone) so that clients never infer a
// renumbering themselves.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "visual-core/model/slot_table.h"

namespace tarnel::visual {

struct Compaction {
  std::uint32_t protocol_version = 10;
  // One element per slot before the compaction: its new slot, or none when it was reclaimed.
  std::vector<std::optional<std::uint32_t>> old_to_new;
  // The table's next_slot after the compaction.
  std::uint32_t slot_count = 0;
  // The tombstone count before the compaction.
  std::uint64_t reclaimed = 0;

  friend bool operator==(const Compaction&, const Compaction&) = default;
};

// Compacts `table` in place. Fails, leaving the table unchanged, with the internal error "an edge
// endpoint was tombstoned without dropping the edge" when an edge touches a tombstone.
[[nodiscard]] std::expected<Compaction, CoreError> slots_compact(SlotTable& table,
                                                                 std::uint32_t protocol_version);

}  // namespace tarnel::visual
