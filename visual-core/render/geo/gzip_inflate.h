#pragma once
// Inflating a gzip stream held in memory whole (the embedded land maps): zlib reads the member's
// header, inflates its deflate data through a 32 KiB window of output, and checks its CRC-32 and
// length trailer. Bytes after the first member are not read.
//
// Pure; may run on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarnel::visual {

// The inflated bytes of the first gzip member of `compressed`; none when it is not a gzip stream,
// its data is damaged, or it ends before the member does.
[[nodiscard]] std::optional<std::string> gzip_inflate(std::span<const std::uint8_t> compressed);

}  // namespace tarnel::visual
