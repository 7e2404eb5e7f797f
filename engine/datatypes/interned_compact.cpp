/*
 * Decodes names and name-keyed value maps from a CompactReader, passing each name through
 * intern_decoded_name so that it also lands in the thread's active interner when one is set.
 */
#include "engine/datatypes/interned_compact.h"

#include <string_view>
#include <utility>

#include "engine/base/result.h"
#include "engine/datatypes/value_compact.h"

namespace tarnel::engine {

using codec::compact_error;
using codec::CompactDecodeErrorKind;
using codec::CompactReader;
using codec::CompactResult;

CompactResult<InternedKey> decode_interned_key_compact(CompactReader& reader) {
  TARNEL_TRY(const std::string_view name, reader.read_str());
  auto key = intern_decoded_name(name);
  // The interner's own error, with both colliding texts, is dropped here; the caller sees just the
  // kind.
  if (!key) return compact_error(CompactDecodeErrorKind::Custom);
  return *key;
}

CompactResult<InternedValueMap> decode_interned_value_map_compact(CompactReader& reader) {
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  InternedValueMap map;
  // Reserving for no entries would still allocate buckets.
  if (count > 0) map.reserve(codec::map_reservation(count, codec::kReserveKeyValuePairs));
  for (std::uint64_t i = 0; i < count; ++i) {
    // Each pair is stored key first, so these two reads cannot change places.
    TARNEL_TRY(const InternedKey key, decode_interned_key_compact(reader));
    TARNEL_TRY(Value value, decode_value_compact(reader));
    map.insert_or_assign(key, std::move(value));
  }
  return map;
}

}  // namespace tarnel::engine
