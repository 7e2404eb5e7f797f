#pragma once
// Decoding compact value payloads under size limits checked before any allocation.
//
// Errors are `BinaryCodecError` values (the codec's `CodecError`) with the label "postcard-v1".

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/base/codec/codec_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"

namespace tarnel::engine {

using BinaryCodecError = codec::CodecError;

// Id value → node index, hashed and compared as values are.
using IdPayloadMap = std::unordered_map<Value, std::uint32_t, ValueHash, ValueEq>;

// The largest payload, and allocation estimate, `decode_binary_payload` accepts (2^31).
inline constexpr std::uint64_t kBinaryPayloadLimit = std::uint64_t{1} << 31;

// A varint count and that many values. Payload length above `payload_limit`: payload too large;
// estimate above `allocation_limit`: allocation too large; malformed: decode failed; bytes left
// after the list: trailing bytes.
[[nodiscard]] Result<std::vector<Value>, BinaryCodecError> decode_value_list_payload(
    std::span<const std::uint8_t> payload, std::uint64_t allocation_estimate,
    std::uint64_t payload_limit, std::uint64_t allocation_limit);

// A varint count, then (value, u32 varint node index) pairs; a repeated value keeps the later
// index. At most 26,214 entries are reserved ahead of decoding, whatever the count says.
[[nodiscard]] Result<IdPayloadMap, BinaryCodecError> decode_binary_payload(
    std::span<const std::uint8_t> payload, std::uint64_t allocation_estimate);

}  // namespace tarnel::engine
