/*
 * Turns a storage mode's text into its enum value; case counts, so "Disk" gives the error, which
 * quotes the text as received.
 */
#include "engine/graph/core/storage_mode.h"

#include <fmt/format.h>

namespace tarnel::engine {

Result<StorageMode, std::string> parse_storage_mode(std::string_view text) {
  if (text == "default" || text == "memory") return StorageMode::Memory;
  if (text == "mapped") return StorageMode::Mapped;
  if (text == "disk") return StorageMode::Disk;
  return std::unexpected(
      fmt::format("Unknown storage mode '{}'. Expected 'memory', 'mapped', or 'disk'.", text));
}

}  // namespace tarnel::engine
