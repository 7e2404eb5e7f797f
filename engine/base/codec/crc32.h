#pragma once
// CRC-32 as zlib and gzip compute it (reflected polynomial 0xEDB88320, initial value and final
// XOR 0xFFFFFFFF), through zlib, which uses the processor's carry-less multiply where present.

#include <cstdint>
#include <span>

namespace tarnel::engine::codec {

[[nodiscard]] std::uint32_t crc32_ieee(std::span<const std::uint8_t> bytes);

}  // namespace tarnel::engine::codec
