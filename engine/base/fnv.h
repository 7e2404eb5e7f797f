#pragma once
// FNV-1a, 64-bit: the hash behind every interned type and property name.

#include <cstdint>
#include <span>
#include <string_view>

namespace tarnel::engine {

inline constexpr std::uint64_t kFnv1a64Basis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ULL;

constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t state = kFnv1a64Basis) {
  for (char c : bytes) {
    state ^= static_cast<std::uint8_t>(c);
    state *= kFnv1a64Prime;
  }
  return state;
}

inline std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes,
                             std::uint64_t state = kFnv1a64Basis) {
  for (std::uint8_t b : bytes) {
    state ^= b;
    state *= kFnv1a64Prime;
  }
  return state;
}

}  // namespace tarnel::engine
