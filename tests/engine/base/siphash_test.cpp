/*
 * Checks SipHash and FNV-1a against fixed values, because a silent change of either function would
 * alter every hash computed with it. The streaming SipHasher13 is then compared with the one-shot
 * siphash13: writes may be cut anywhere, so bytes that do not fill an eight-byte word have to be
 * carried over to the next write or to finish.
 */
#include "engine/base/siphash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/fnv.h"

namespace tarnel::engine {
namespace siphash_tests {
namespace {

// Byte i holds i modulo 256, so misplaced or swapped bytes change the hash.
std::vector<std::uint8_t> iota_bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

// The span only borrows the text, which must outlive it.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The reference vectors of SipHash-2-4: key 00 01 .. 0f, message 00 01 .. (n-1).
TEST(SipHash, TwoFourMatchesReferenceVectors) {
  // The words are the key bytes read in little-endian order, so byte 00 is the lowest byte of k0
  // and byte 08 the lowest of k1.
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  struct Case {
    std::size_t len;
    std::uint64_t expected;
  };
  // Length 15 is one full word plus the longest possible tail of seven bytes; length 0 hashes the
  // final length block alone.
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31ULL},
      {1, 0x74f839c593dc67fdULL},
      {2, 0x0d6c8009d9a94f5aULL},
      {15, 0xa129ca6149be45e5ULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.len);
    EXPECT_EQ(siphash(k0, k1, iota_bytes(c.len), 2, 4), c.expected);
  }
}

// SipHash-1-3 with zero keys, as Python's bytes hash computes it under PYTHONHASHSEED=0
// (values printed by Debian's python3, masked to 64 bits).
TEST(SipHash, OneThreeMatchesPythonBytesHash) {
  struct Case {
    std::string text;
    std::uint64_t expected;
  };
  // Seven and eight letters sit on either side of a word boundary: the first is all tail, the
  // second one full word with an empty tail.
  const Case cases[] = {
      {"abc", 0xc03bc3a0042630f2ULL},
      {"a", 0x407448d2b89b1813ULL},
      {"abcdefg", 0x6db12aae9070f506ULL},
      {"abcdefgh", 0x3f7b849c0b8e35eaULL},
      {"The quick brown fox jumps over the lazy dog", 0x8df676d3d00c451eULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(siphash13(0, 0, as_bytes(c.text)), c.expected);
  }
  EXPECT_EQ(siphash13(0, 0, iota_bytes(64)), 0x75e05fd5bbc870c6ULL);
}

TEST(SipHash, StreamingWritesEqualOneWrite) {
  const auto bytes = iota_bytes(64);
  const std::uint64_t whole = siphash13(1, 2, bytes);
  // Each round makes three writes. split2 starts at split1, so the middle write is empty at first;
  // with split1 = 1 it runs 1, 8, ... 64, and the last write is empty too.
  for (std::size_t split1 = 0; split1 <= 20; ++split1) {
    for (std::size_t split2 = split1; split2 <= 64; split2 += 7) {
      SipHasher13 h(1, 2);
      h.write(std::span(bytes).subspan(0, split1));
      h.write(std::span(bytes).subspan(split1, split2 - split1));
      h.write(std::span(bytes).subspan(split2));
      ASSERT_EQ(h.finish(), whole) << split1 << "," << split2;
    }
  }
  SipHasher13 a, b;
  a.write_u64(0x7ff8000000000000ULL);
  // The little-endian bytes of the word above: write_u64 must equal writing these eight bytes,
  // whatever the host's byte order.
  const std::uint8_t le[8] = {0, 0, 0, 0, 0, 0, 0xf8, 0x7f};
  b.write(std::span<const std::uint8_t>(le, 8));
  EXPECT_EQ(a.finish(), b.finish());
}

TEST(SipHash, ShortPiecesEqualOneWrite) {
  // Pieces shorter than a word, so that most of them start and end inside a pending tail.
  const auto bytes = iota_bytes(64);
  const std::uint64_t whole = siphash13(3, 4, bytes);
  for (std::size_t piece = 1; piece <= 9; ++piece) {
    SipHasher13 h(3, 4);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      // subspan does not clamp its count, so the last piece is cut by hand: with pieces of 9, the
      // write at 63 takes the one byte left.
      h.write(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    }
    ASSERT_EQ(h.finish(), whole) << piece;
  }
  // Lengths up to 17 cover no word, one word and two words, with tails on both sides of each
  // boundary.
  for (std::size_t length = 0; length <= 17; ++length) {
    SipHasher13 one(5, 6);
    SipHasher13 bytewise(5, 6);
    one.write(std::span(bytes).subspan(0, length));
    for (std::size_t i = 0; i < length; ++i) bytewise.write(std::span(bytes).subspan(i, 1));
    ASSERT_EQ(one.finish(), bytewise.finish()) << length;
  }
}

TEST(Fnv1a64, KnownValues) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
  // Also proves that the function can be evaluated at compile time.
  static_assert(fnv1a64("") == kFnv1a64Basis);
}

}  // namespace
}  // namespace siphash_tests
}  // namespace tarnel::engine
