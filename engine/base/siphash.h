#pragma once
// SipHash with a chosen number of compression (c) and finalisation (d) rounds, as a streaming
// hasher. The engine hashes values with SipHash-1-3 (`SipHasher13`); SipHash-2-4 is the published
// reference form. Writes of integers feed their little-endian bytes, so a stream of writes hashes
// the same as one write of their concatenation.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnel::engine {

class SipHasher {
 public:
  SipHasher(std::uint64_t k0, std::uint64_t k1, int c_rounds, int d_rounds);

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  void write_u8(std::uint8_t v) { write(std::span<const std::uint8_t>(&v, 1)); }
  void write_u32(std::uint32_t v);
  void write_u64(std::uint64_t v);

  // The hash of everything written so far; the hasher may go on taking writes afterwards.
  [[nodiscard]] std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;     // pending bytes, little-endian, fewer than 8
  std::size_t ntail_ = 0;      // how many bytes `tail_` holds
  std::uint64_t length_ = 0;   // total bytes written
  int c_rounds_;
  int d_rounds_;
};

class SipHasher13 : public SipHasher {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0) : SipHasher(k0, k1, 1, 3) {}
};

class SipHasher24 : public SipHasher {
 public:
  explicit SipHasher24(std::uint64_t k0 = 0, std::uint64_t k1 = 0) : SipHasher(k0, k1, 2, 4) {}
};

// One-shot forms.
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes,
                      int c_rounds, int d_rounds);
inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1,
                               std::span<const std::uint8_t> bytes) {
  return siphash(k0, k1, bytes, 1, 3);
}

}  // namespace tarnel::engine
