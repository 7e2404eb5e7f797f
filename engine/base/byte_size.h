#pragma once
// Human-readable byte counts for load-memory messages. The units are binary (1 KB is 1,024 bytes)
// although the labels say KB, MB and GB: "1023 B", "1023 KB", "1023 MB", then gigabytes with one
// decimal ("1.5 GB").

#include <cstdint>
#include <string>

namespace tarnel::engine {

[[nodiscard]] std::string format_byte_size(std::uint64_t bytes);

}  // namespace tarnel::engine
