/*
 * Picks the largest binary unit that the count reaches and prints it, as a whole number below one
 * gigabyte.
 */
#include "engine/base/byte_size.h"

#include <fmt/format.h>

namespace tarnel::engine {

std::string format_byte_size(std::uint64_t bytes) {
  constexpr std::uint64_t kKib = 1024;
  constexpr std::uint64_t kMib = kKib * 1024;
  constexpr std::uint64_t kGib = kMib * 1024;
  if (bytes < kKib) return fmt::format("{} B", bytes);
  // Integer division drops the remainder, so 2047 bytes print as "1 KB".
  if (bytes < kMib) return fmt::format("{} KB", bytes / kKib);
  if (bytes < kGib) return fmt::format("{} MB", bytes / kMib);
  // {fmt} rounds the exact binary value, half to even.
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / static_cast<double>(kGib));
}

}  // namespace tarnel::engine
