#pragma once
// The fast, unseeded 64-bit hasher of the engine's own tables. Every integer write, whatever its
// width, adds the zero-extended value to the state and multiplies: s = (s + w) * K. A byte string
// is first folded to one word, written like an integer. The hash is the state rotated left by 26.
// Not collision resistant: use it for keys that an adversary does not choose freely, or where a
// slow bucket costs only time.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarnel::engine {

class FxHasher {
 public:
  static constexpr std::uint64_t kMultiplier = 0xf1357aea2e62a9c5ULL;

  void write_u8(std::uint8_t v) noexcept { add(v); }
  void write_u32(std::uint32_t v) noexcept { add(v); }
  void write_u64(std::uint64_t v) noexcept { add(v); }
  void write(std::string_view bytes) noexcept { add(fold(bytes)); }

  [[nodiscard]] std::uint64_t finish() const noexcept { return (state_ << 26) | (state_ >> 38); }

  // The word a byte string is reduced to: its length, then 8-byte little-endian chunks mixed in.
  [[nodiscard]] static std::uint64_t fold(std::string_view bytes) noexcept {
    std::uint64_t w = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, bytes.data() + i, 8);
      w = (((w << 5) | (w >> 59)) ^ chunk) * kMultiplier;
    }
    if (i < bytes.size()) {
      std::uint64_t chunk = 0;
      std::memcpy(&chunk, bytes.data() + i, bytes.size() - i);
      w = (((w << 5) | (w >> 59)) ^ chunk) * kMultiplier;
    }
    return w;
  }

 private:
  void add(std::uint64_t w) noexcept { state_ = (state_ + w) * kMultiplier; }

  std::uint64_t state_ = 0;
};

}  // namespace tarnel::engine
