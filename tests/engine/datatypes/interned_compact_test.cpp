/*
 * Checks decoding of names into hashed keys, and of maps from such keys to values, out of compact
 * bytes. CompactWriter builds the input, a CompactReader walks it, and the decoder returns either
 * a result or an error whose kind is checked. Names are also registered with a StringInterner
 * while an ActiveInternerScope is open, which is how a hash collision can make decoding fail.
 */
#include "engine/datatypes/interned_compact.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/datatypes/value_compare.h"
#include "tests/fixtures/allocation_probe.h"
#include "tools/graph_writer/compact_writer.h"

namespace tarnel::engine {
namespace interned_compact_tests {
namespace {

using codec::CompactDecodeErrorKind;
using codec::CompactReader;
using fixtures::CompactWriter;

// The empty text leaves the FNV-1a state untouched, so its key is the offset basis itself.
TEST(DecodeInternedKeyCompact, HashesTheTextWithFnv1a) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"empty text hashes to the offset basis", "", 0xcbf29ce484222325ull},
      {"a", "a", 0xaf63dc4c8601ec8cull},
      {"foobar", "foobar", 0x85944171f73967e8ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = CompactWriter().str(c.text).take();
    CompactReader reader(input);
    auto key = decode_interned_key_compact(reader);
    // The text after << is built only when the check fails, so error() is not called on a key that
    // decoded.
    ASSERT_TRUE(key) << key.error().message();
    EXPECT_EQ(key->value(), c.expected);
    // Decoding a key must take both the length and the text, leaving nothing for the next read.
    EXPECT_TRUE(reader.at_end());
  }
}

TEST(DecodeInternedKeyCompact, RefusesBadStrings) {
  // 0xC0 never occurs in valid UTF-8, so the length is right and only the text is refused.
  const std::string not_utf8 = CompactWriter().str("\xC0\xAF").take();
  CompactReader a(not_utf8);
  EXPECT_EQ(decode_interned_key_compact(a).error().kind, CompactDecodeErrorKind::BadUtf8);
  // The length promises five bytes but three follow, so the input ends inside the text.
  const std::string cut = CompactWriter().varint(5).raw("abc").take();
  CompactReader b(cut);
  EXPECT_EQ(decode_interned_key_compact(b).error().kind, CompactDecodeErrorKind::UnexpectedEnd);
}

TEST(DecodeInternedKeyCompact, RegistersNamesWithTheActiveInterner) {
  StringInterner interner;
  const std::string input = CompactWriter().str("Person").str("Person").str("Place").take();
  {
    // Decoding registers names only while this scope lives; the inner block closes it before the
    // table is examined.
    ActiveInternerScope scope(interner);
    CompactReader reader(input);
    for (int i = 0; i < 3; ++i) {
      auto key = decode_interned_key_compact(reader);
      ASSERT_TRUE(key) << key.error().message();
    }
  }
  // Three names were decoded but "Person" came twice, so two entries remain.
  EXPECT_EQ(interner.size(), 2u);
  auto person = interner.resolve(InternedKey::of("Person"));
  ASSERT_TRUE(person);
  EXPECT_EQ(*person, "Person");

  // Without an installed interner the key is only hashed.
  CompactReader reader(input);
  auto key = decode_interned_key_compact(reader);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, InternedKey::of("Person"));
}

TEST(DecodeInternedKeyCompact, ACollisionFailsWithCustom) {
  // Another text already held under the key of "Person" stands in for an FNV-1a collision.
  StringInterner interner;
  ASSERT_TRUE(interner.try_intern(InternedKey::of("Person"), "Persom"));
  ActiveInternerScope scope(interner);
  const std::string input = CompactWriter().str("Person").take();
  CompactReader reader(input);
  auto key = decode_interned_key_compact(reader);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().kind, CompactDecodeErrorKind::Custom);
  // The refused name was not added, and the entry that was there first stays alone.
  EXPECT_EQ(interner.size(), 1u);
}

// The count covers pairs, not distinct names: three pairs with "name" twice give a map of two, and
// the later "Ada Lovelace" wins.
TEST(DecodeInternedValueMapCompact, LaterPairsReplaceEarlierOnes) {
  const std::string input = CompactWriter()
                                .count(3)
                                .str("name")
                                .value(Value::string("Ada"))
                                .str("age")
                                .value(Value::int64(36))
                                .str("name")
                                .value(Value::string("Ada Lovelace"))
                                .take();
  CompactReader reader(input);
  auto map = decode_interned_value_map_compact(reader);
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_TRUE(reader.at_end());
  ASSERT_EQ(map->size(), 2u);
  EXPECT_TRUE(value_eq(map->at(InternedKey::of("name")), Value::string("Ada Lovelace")));
  EXPECT_TRUE(value_eq(map->at(InternedKey::of("age")), Value::int64(36)));
}

// Variant 7 is a null and has no payload, so the "lying count" row holds one complete pair and
// runs out at the second key. Variant 16 names no kind, which gives Custom rather than
// UnexpectedEnd.
TEST(DecodeInternedValueMapCompact, RefusesBrokenPairs) {
  struct Case {
    const char* name;
    std::string input;
    CompactDecodeErrorKind expected;
  };
  const Case cases[] = {
      {"no count", "", CompactDecodeErrorKind::UnexpectedEnd},
      {"missing value", CompactWriter().count(1).str("k").take(),
       CompactDecodeErrorKind::UnexpectedEnd},
      {"bad value", CompactWriter().count(1).str("k").variant(16).take(),
       CompactDecodeErrorKind::Custom},
      {"lying count", CompactWriter().count(2).str("k").variant(7).take(),
       CompactDecodeErrorKind::UnexpectedEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompactReader reader(c.input);
    auto map = decode_interned_value_map_compact(reader);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().kind, c.expected);
  }
}

TEST(DecodeInternedValueMapCompact, AHugeCountReservesAboutOneMebibyteAtMost) {
  const std::string input = CompactWriter().count(4'000'000'000ull).take();
  // Created after the input is built, so the writer's own allocations do not count.
  fixtures::LargestAllocation probe;
  CompactReader reader(input);
  auto map = decode_interned_value_map_compact(reader);
  // Read before the checks, so that nothing they allocate can enter the figure.
  const std::size_t largest = probe.bytes();
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().kind, CompactDecodeErrorKind::UnexpectedEnd);
  // The input declares four billion pairs but holds none, so memory must not follow the declared
  // count; the ceiling is 1,048,576 bytes.
  EXPECT_LE(largest, std::size_t{1} << 20);
}

}  // namespace
}  // namespace interned_compact_tests
}  // namespace tarnel::engine
