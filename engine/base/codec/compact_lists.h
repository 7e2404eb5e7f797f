#pragma once
// Sequences of the compact encoding that several stored records share.

#include <cstdint>
#include <vector>

#include "engine/base/codec/compact_reader.h"
#include "engine/base/result.h"

namespace tarnel::engine::codec {

// A count, then that many `u32` varints.
[[nodiscard]] inline CompactResult<std::vector<std::uint32_t>> read_u32_list(
    CompactReader& reader) {
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  std::vector<std::uint32_t> out;
  out.reserve(sequence_reservation(count, reader.remaining(), kReserveWords));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(const std::uint32_t v, reader.read_u32());
    out.push_back(v);
  }
  return out;
}

}  // namespace tarnel::engine::codec
