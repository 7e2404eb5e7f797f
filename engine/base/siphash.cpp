/*
 * Computes SipHash, a keyed 64-bit hash, over input that may arrive in pieces. Full 8-byte
 * little-endian words are mixed into four state words at once, and up to 7 leftover bytes wait in
 * `tail_` for the next write or for `finish`. The result depends on the keys, the round counts and
 * the byte sequence, not on how the bytes were split between writes.
 */
#include "engine/base/siphash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarnel::engine {
namespace {

// The order of the steps and the rotation amounts are fixed by the algorithm; changing any of them
// changes the hashes. The additions wrap modulo 2^64.
inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    // Starting from p[7] leaves p[0] in the lowest byte, the same value a little-endian load
    // gives.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}

// The first `n` (fewer than 8) bytes at `p` as a little-endian number. Spelled out byte by byte:
// the lengths here are a few bytes (a value's kind tag, a 32-bit key), where a call to copy a
// variable length costs more than the loads.
inline std::uint64_t load_le_partial(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  // Entering at `n` and falling through picks up the lower bytes: 01 02 03 gives 0x030201. With
  // `n` 0 nothing is read.
  switch (n) {
    case 7:
      v |= static_cast<std::uint64_t>(p[6]) << 48;
      [[fallthrough]];
    case 6:
      v |= static_cast<std::uint64_t>(p[5]) << 40;
      [[fallthrough]];
    case 5:
      v |= static_cast<std::uint64_t>(p[4]) << 32;
      [[fallthrough]];
    case 4:
      v |= static_cast<std::uint64_t>(p[3]) << 24;
      [[fallthrough]];
    case 3:
      v |= static_cast<std::uint64_t>(p[2]) << 16;
      [[fallthrough]];
    case 2:
      v |= static_cast<std::uint64_t>(p[1]) << 8;
      [[fallthrough]];
    case 1:
      v |= p[0];
      break;
    default:
      break;
  }
  return v;
}

}  // namespace

SipHasher::SipHasher(std::uint64_t k0, std::uint64_t k1, int c_rounds, int d_rounds)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL),
      c_rounds_(c_rounds),
      d_rounds_(d_rounds) {}

// The word enters `v3_` before the rounds and `v0_` after them; both steps are part of the
// algorithm.
void SipHasher::compress(std::uint64_t m) {
  v3_ ^= m;
  for (int i = 0; i < c_rounds_; ++i) sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher::write(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  if (ntail_ != 0) {
    // With 3 bytes waiting and 10 arriving, 5 complete the word and the other 5 become the new
    // tail. `take` is at most 7 because the tail is not empty.
    const std::size_t take = std::min(n, 8 - ntail_);
    tail_ |= load_le_partial(p, take) << (8 * ntail_);
    ntail_ += take;
    p += take;
    n -= take;
    // Still short of a word, so all the input was taken into the tail.
    if (ntail_ < 8) return;
    compress(tail_);
    tail_ = 0;
    ntail_ = 0;
  }
  while (n >= 8) {
    compress(load_le64(p));
    p += 8;
    n -= 8;
  }
  // The tail is empty here: the remaining bytes start it.
  tail_ = load_le_partial(p, n);
  ntail_ = n;
}

void SipHasher::write(std::string_view bytes) {
  write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size()));
}

void SipHasher::write_u32(std::uint32_t v) {
  std::uint8_t b[4];
  // Low byte first, so the hash does not depend on the machine's byte order.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  write(std::span<const std::uint8_t>(b, 4));
}

void SipHasher::write_u64(std::uint64_t v) {
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  write(std::span<const std::uint8_t>(b, 8));
}

std::uint64_t SipHasher::finish() const {
  // Working on copies leaves the hasher unchanged, so more writes may follow.
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The top byte holds the length modulo 256, and the tail's 7 bytes at most fit below it: 11
  // bytes ending in 01 02 03 give 0x0B00000000030201.
  const std::uint64_t b = (length_ << 56) | tail_;
  v3 ^= b;
  for (int i = 0; i < c_rounds_; ++i) sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  for (int i = 0; i < d_rounds_; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes,
                      int c_rounds, int d_rounds) {
  SipHasher h(k0, k1, c_rounds, d_rounds);
  h.write(bytes);
  return h.finish();
}

}  // namespace tarnel::engine
