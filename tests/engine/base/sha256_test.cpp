/*
 * Checks SHA-256 against known digests, then checks that the incremental hasher agrees with the
 * one-shot function however the input is cut up. A hasher takes any number of update calls
 * followed by finish, and its state can be moved to another hasher in between.
 */
#include "engine/base/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::engine {
namespace sha256_tests {
namespace {

TEST(Sha256, DigestsOfKnownInputs) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // The "two blocks" text has 56 bytes; with the 0x80 marker and the 8-byte length it needs 65,
  // one more than a block holds, so padding spills into a second block.
  const Case cases[] = {
      {"empty input", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a NUL byte", std::string(1, '\0'),
       "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
      {"a million a", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sha256_hex(sha256_digest(c.input)), c.expected);
  }
}

TEST(Sha256, HexTextIsLowercaseTwoDigitsPerByteInOrder) {
  Sha256Digest digest{};
  // Small values such as 0 and 8 must print as "00" and "08", which shows that leading zeros are
  // kept.
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 8);
  digest[31] = 0xFF;
  EXPECT_EQ(sha256_hex(digest), "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0ff");
}

TEST(Sha256, PiecesHashLikeTheirConcatenation) {
  std::string input;
  for (int i = 0; i < 200'000; ++i) input.push_back(static_cast<char>((i * 131) & 0xFF));
  const Sha256Digest whole = sha256_digest(input);
  // Sizes just around the 64-byte block exercise a partly filled, an exactly filled and an
  // overfull buffer. 199'999 leaves a final piece of one byte.
  for (const std::size_t piece : {1uz, 63uz, 64uz, 65uz, 65'536uz, 199'999uz}) {
    SCOPED_TRACE(piece);
    Sha256Hasher hasher;
    for (std::size_t at = 0; at < input.size(); at += piece) {
      hasher.update(std::string_view(input).substr(at, piece));
    }
    // An empty view with a null data pointer must leave the state unchanged.
    hasher.update(std::string_view());
    EXPECT_EQ(hasher.finish(), whole);
  }
}

TEST(Sha256, AMovedHasherKeepsItsState) {
  Sha256Hasher first;
  first.update("ab");
  Sha256Hasher second = std::move(first);
  // The moved-to hasher already holds "ab", so this byte completes "abc" and the known digest
  // applies. It also covers the byte-span overload.
  second.update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("c"), 1));
  EXPECT_EQ(sha256_hex(second.finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace sha256_tests
}  // namespace tarnel::engine
