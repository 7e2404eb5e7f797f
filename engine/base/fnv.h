#pragma once
// FNV-1a, 64-bit: the hash behind every interned type and property name. FNV-1a, 32-bit over
// UTF-16 code units: the hash that picks a node type's hue, as the browser client computes it.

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

inline constexpr std::uint32_t kFnv1a32Basis = 0x811c9dc5U;
inline constexpr std::uint32_t kFnv1a32Prime = 0x01000193U;

// Each 16-bit code unit is folded in whole (not byte by byte), as a browser's charCodeAt gives it.
constexpr std::uint32_t fnv1a32(std::u16string_view units, std::uint32_t state = kFnv1a32Basis) {
  for (char16_t unit : units) {
    state ^= static_cast<std::uint32_t>(unit);
    state *= kFnv1a32Prime;
  }
  return state;
}

}  // namespace tarnel::engine
