#pragma once
// The value hash, consistent with `value_eq`: values equal under it hash alike (every NaN is fed
// as one canonical word, -0.0 as 0). The same feed of tags and payloads goes to either hasher:
// `FxHasher` for the engine's own tables, SipHash-1-3 for tables with random keys; except that
// `FxHasher` takes a map of 64 or more values (as expanded) as its head and a digest the map
// keeps, so a map that repeats one shared map is hashed in steps of its distinct maps.

#include <cstddef>
#include <cstdint>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

class FxHasher;
class SipHasher;

// Feeds the value's tag and payload (nested values included) into the hasher.
void hash_value(const Value& value, FxHasher& hasher);
void hash_value(const Value& value, SipHasher& hasher);

// The canonical 64 bits of a double as the hash sees them.
[[nodiscard]] std::uint64_t canonical_float_bits(double x) noexcept;

// The finished `FxHasher` hash of one value.
[[nodiscard]] std::uint64_t value_hash(const Value& value);

// Function object for hash tables keyed by values (with `ValueEq` of value_compare.h).
struct ValueHash {
  std::size_t operator()(const Value& v) const { return static_cast<std::size_t>(value_hash(v)); }
};

}  // namespace tarnel::engine
