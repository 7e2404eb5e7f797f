#pragma once
// Edge directions as seen from a node: its outgoing edges (it is the source) or its incoming ones
// (it is the target).

#include <cstdint>

namespace tarnel::engine {

enum class Direction : std::uint8_t { Outgoing = 0, Incoming = 1 };

// Node and edge indexes are u32; this one means "none" (no edge, a hole, a deleted edge's source).
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

}  // namespace tarnel::engine
