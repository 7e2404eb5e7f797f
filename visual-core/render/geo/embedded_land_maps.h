#pragma once
// The land outlines the program carries: three gzip-compressed TopoJSON documents of the world's
// land (Natural Earth's, from the world-atlas package), level 0 coarse (1:110m), level 1 medium
// (1:50m), level 2 fine (1:10m). The build compresses them and embeds them in the read-only data;
// the definition is generated (cmake/land_maps.cmake).

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnel::visual {

// The number of embedded levels.
inline constexpr std::size_t kLandMapLevels = 3;

// The gzip bytes of one level; empty for a level past the last.
[[nodiscard]] std::span<const std::uint8_t> embedded_land_map(std::size_t level);

}  // namespace tarnel::visual
