#pragma once
// Interned names and (name, value) maps read from the compact binary encoding.
//
// An `InternedKey` is stored as its text; the key is the text's FNV-1a hash. While a loader has
// installed its interner for the decoding thread (`ActiveInternerScope`), every decoded name is
// registered there: a new key is added, the same text again is accepted, and another text under a
// key already held is a collision that fails the decode with `Custom`. With no interner installed
// the hash is returned unchecked.

#include <unordered_map>

#include "engine/base/codec/compact_reader.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine {

// Properties keyed by interned name; nothing may depend on iteration order.
using InternedValueMap = std::unordered_map<InternedKey, Value, InternedKeyHash>;

// A name string, hashed (and registered with the thread's active interner).
[[nodiscard]] codec::CompactResult<InternedKey> decode_interned_key_compact(
    codec::CompactReader& reader);

// A count, then that many (key, value) pairs; a repeated key keeps its last value.
[[nodiscard]] codec::CompactResult<InternedValueMap> decode_interned_value_map_compact(
    codec::CompactReader& reader);

}  // namespace tarnel::engine
