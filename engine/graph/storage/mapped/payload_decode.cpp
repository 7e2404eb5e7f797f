/*
 * Decodes compact payloads into a list of values or a map from value to node index. Both functions
 * compare the payload length and the caller's allocation estimate with their limits, then decode
 * through one CompactReader and refuse leftover bytes. A failure at any step returns an error and
 * drops what was decoded so far.
 */
#include "engine/graph/storage/mapped/payload_decode.h"

#include <algorithm>

#include "engine/datatypes/value_compact.h"

namespace tarnel::engine {

Result<std::vector<Value>, BinaryCodecError> decode_value_list_payload(
    std::span<const std::uint8_t> payload, std::uint64_t allocation_estimate,
    std::uint64_t payload_limit, std::uint64_t allocation_limit) {
  if (payload.size() > payload_limit) {
    return std::unexpected(BinaryCodecError::payload_too_large(payload.size(), payload_limit));
  }
  if (allocation_estimate > allocation_limit) {
    return std::unexpected(
        BinaryCodecError::allocation_too_large(allocation_estimate, allocation_limit));
  }
  codec::CompactReader reader(payload);
  auto values = decode_value_list_compact(reader);
  if (!values) return std::unexpected(BinaryCodecError::decode_failed(values.error()));
  if (!reader.at_end())
    return std::unexpected(BinaryCodecError::trailing_bytes(reader.remaining()));
  return std::move(*values);
}

Result<IdPayloadMap, BinaryCodecError> decode_binary_payload(std::span<const std::uint8_t> payload,
                                                             std::uint64_t allocation_estimate) {
  // Both limits are inclusive: exactly 2^31 passes.
  if (payload.size() > kBinaryPayloadLimit) {
    return std::unexpected(
        BinaryCodecError::payload_too_large(payload.size(), kBinaryPayloadLimit));
  }
  if (allocation_estimate > kBinaryPayloadLimit) {
    return std::unexpected(
        BinaryCodecError::allocation_too_large(allocation_estimate, kBinaryPayloadLimit));
  }
  codec::CompactReader reader(payload);
  auto count = reader.read_count();
  if (!count) return std::unexpected(BinaryCodecError::decode_failed(count.error()));
  IdPayloadMap map;
  // The count is read from the payload before its entries are, so it sizes the reservation only up
  // to kReserveNodes. A larger count still decodes, with the map growing as entries arrive.
  map.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, codec::kReserveNodes)));
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto value = decode_value_compact(reader);
    if (!value) return std::unexpected(BinaryCodecError::decode_failed(value.error()));
    auto index = reader.read_u32();
    if (!index) return std::unexpected(BinaryCodecError::decode_failed(index.error()));
    // Pairs (x, 3) and then (x, 7) leave x mapped to 7, so the map may hold fewer entries than the
    // count.
    map.insert_or_assign(std::move(*value), *index);
  }
  if (!reader.at_end())
    return std::unexpected(BinaryCodecError::trailing_bytes(reader.remaining()));
  return map;
}

}  // namespace tarnel::engine
