#pragma once
// The persisted storage mode of a graph.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/result.h"

namespace tarnel::engine {

enum class StorageMode : std::uint8_t { Memory = 0, Mapped = 1, Disk = 2 };

// "default" and "memory" → Memory, "mapped" → Mapped, "disk" → Disk, compared exactly; any other
// text: "Unknown storage mode '{}'. Expected 'memory', 'mapped', or 'disk'."
[[nodiscard]] Result<StorageMode, std::string> parse_storage_mode(std::string_view text);

}  // namespace tarnel::engine
