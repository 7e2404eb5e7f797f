#pragma once
// Standard Base64 (the "+" and "/" alphabet, "=" padding, no line breaks), as pictures travel in
// tool results and preview bodies.

#include <cstdint>
#include <span>
#include <string>

namespace tarnel::server {

// The encoded length of `n` bytes: 4 * ceil(n / 3).
[[nodiscard]] constexpr std::uint64_t base64_encoded_length(std::uint64_t n) {
  return (n + 2) / 3 * 4;
}

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace tarnel::server
