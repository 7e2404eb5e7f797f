#pragma once
// Overflow rows: per row, the properties that have no column of their own.
//
// A row is a u16 entry count E, then E entries: an 8-byte `InternedKey`, a one-byte tag and its
// payload (all little-endian). Tags 0 Null, 1 Int64, 2 Float64, 3 UniqueId (4 bytes), 4 Boolean
// (1 byte), 5 DateTime (4-byte signed day number), 6 String (u32 length + bytes; invalid UTF-8
// reads as U+FFFD), 7 Timestamp (8-byte signed seconds since the epoch), 9 List and 10 Map
// (u32 length + a compact payload consumed exactly); 8 and 11..255 are skipped by their u32 length.
//
// Readers never fail: damaged entries and unknown tags give fewer values or none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine {

using OverflowPair = std::pair<InternedKey, Value>;

// The payload of tag `tag` at `position`, advancing it past the payload; none for a payload that
// does not fit, does not decode, or a skipped tag.
[[nodiscard]] std::optional<Value> overflow_decode_value(std::span<const std::uint8_t> row,
                                                         std::size_t& position, std::uint8_t tag);
// The row's (key, value) pairs in entry order, stopping at the first damaged entry.
[[nodiscard]] std::vector<OverflowPair> overflow_row_pairs(std::span<const std::uint8_t> row);
// The value of the first entry with `key`.
[[nodiscard]] std::optional<Value> overflow_row_get(std::span<const std::uint8_t> row,
                                                    InternedKey key);

}  // namespace tarnel::engine
