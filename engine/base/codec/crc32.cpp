/*
 * Passes the span to zlib's `crc32_z`, whose length is a `size_t` and so is not cut to `uInt`.
 */
#include "engine/base/codec/crc32.h"

#include <zlib.h>

namespace tarnel::engine::codec {

std::uint32_t crc32_ieee(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(0L, bytes.data(), bytes.size()));
}

}  // namespace tarnel::engine::codec
