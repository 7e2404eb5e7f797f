/*
 * Checks hashed name keys and the table that maps them back to text. A key is the FNV-1a 64 hash
 * of a name, so two names can share one; the table must then refuse the second instead of mixing
 * them up. Further tests cover tables shared between copies, views that outlive growth, helpers
 * that turn keys into names or compare them, and the per-thread interner that decoding uses while
 * a scope is open.
 */
#include "engine/datatypes/interner.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <thread>
#include <vector>

namespace tarnel::engine {
namespace interner_tests {
namespace {

// Two different names with one FNV-1a 64 key, found once by a parallel rho search.
constexpr std::string_view kCollidingA = "Sx20RLrwy3D";
constexpr std::string_view kCollidingB = "d8ybpdqa3WK";

TEST(InternedKey, IsFnv1a64OfTheBytes) {
  struct Case {
    std::string name;
    std::string text;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"empty is the offset basis", "", 0xcbf29ce484222325ULL},
      {"a", "a", 0xaf63dc4c8601ec8cULL},
      {"foobar", "foobar", 0x85944171f73967e8ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InternedKey::of(c.text).value(), c.expected);
  }
  EXPECT_NE(InternedKey::of("name"), InternedKey::of("NAME"));
  // Holds at compile time as well, so of() must stay constexpr.
  static_assert(InternedKey::of("").value() == 0xcbf29ce484222325ULL);
}

// The multiply pushes the mixing into the high bits and the rotate by 26 brings the top 26 bits
// down to the low end. For key 2 the product exceeds 64 bits and wraps, as unsigned arithmetic
// does, before it is rotated.
TEST(InternedKey, TableHashIsOneMultiplyAndRotate) {
  EXPECT_EQ(interned_key_table_hash(1), std::rotl(0xf1357aea2e62a9c5ULL, 26));
  EXPECT_EQ(InternedKeyHash{}(InternedKey(2)),
            static_cast<std::size_t>(std::rotl(2 * 0xf1357aea2e62a9c5ULL, 26)));
}

TEST(StringInterner, InterningTwiceKeepsOneEntry) {
  StringInterner interner;
  auto first = interner.intern("Person");
  auto second = interner.intern("Person");
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*first, InternedKey::of("Person"));
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(interner.size(), 1u);
  EXPECT_EQ(interner.resolve(*first).value(), "Person");
}

// Uses two names with one real shared key. The refusal must report both texts and leave the table
// as it was: one entry, still resolving to the first name.
TEST(StringInterner, CollisionIsRefusedAndChangesNothing) {
  ASSERT_EQ(InternedKey::of(kCollidingA), InternedKey::of(kCollidingB));
  ASSERT_NE(kCollidingA, kCollidingB);
  StringInterner interner;
  InternedKey key = InternedKey::of(kCollidingA);
  ASSERT_TRUE(interner.try_intern(key, kCollidingA).has_value());
  auto clash = interner.try_intern(key, kCollidingB);
  ASSERT_FALSE(clash.has_value());
  // as() gives a pointer that is null for another kind of error, hence the check before it is
  // used.
  const auto* err = clash.error().as<EngineError::InternerCollision>();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->collision.key, key.value());
  EXPECT_EQ(err->collision.existing, kCollidingA);
  EXPECT_EQ(err->collision.conflicting, kCollidingB);
  // The message names the refused text first and the one already held second, with the key in
  // decimal.
  EXPECT_EQ(fmt_engine_error(clash.error()),
            "InternedKey hash collision at 16283313777233650963: 'd8ybpdqa3WK' conflicts with "
            "'Sx20RLrwy3D'");
  EXPECT_EQ(interner.size(), 1u);
  EXPECT_EQ(interner.resolve(key).value(), kCollidingA);

  // intern() computes the key from the text itself and has to meet the same refusal as
  // try_intern() with a given key.
  auto via_intern = interner.intern(kCollidingB);
  ASSERT_FALSE(via_intern.has_value());
  EXPECT_TRUE(via_intern.error().is<EngineError::InternerCollision>());
  EXPECT_EQ(interner.size(), 1u);
}

TEST(StringInterner, ResolvingAnAbsentKeyIsAnInternalError) {
  StringInterner interner;
  for (std::string_view name : {"a", "b", "c"}) ASSERT_TRUE(interner.intern(name).has_value());
  auto missing = interner.resolve(InternedKey(42));
  ASSERT_FALSE(missing.has_value());
  const auto* internal = missing.error().as<EngineError::Internal>();
  ASSERT_NE(internal, nullptr);
  // The message carries the key and the current number of entries, here the three names interned
  // above.
  EXPECT_EQ(internal->message, "InternedKey 42 not found in StringInterner (3 entries)");
}

// A copy shares its table until a name is really added. Only then does it get a table of its own,
// so the original never sees the new name.
TEST(StringInterner, InsertIntoASharedTableCopiesIt) {
  StringInterner original;
  ASSERT_TRUE(original.intern("old").has_value());
  StringInterner copy = original;
  EXPECT_TRUE(copy.shares_table_with(original));
  // Taken before the tables part, to show at the end that the original's text has not moved.
  std::string_view old_view = original.resolve(InternedKey::of("old")).value();

  ASSERT_TRUE(copy.intern("old").has_value());  // present: nothing to copy
  EXPECT_TRUE(copy.shares_table_with(original));

  // The first new name separates the two: the copy has "old" and "new", the original still just
  // "old".
  ASSERT_TRUE(copy.intern("new").has_value());
  EXPECT_FALSE(copy.shares_table_with(original));
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(original.size(), 1u);
  EXPECT_FALSE(original.resolve(InternedKey::of("new")).has_value());
  EXPECT_EQ(copy.resolve(InternedKey::of("old")).value(), "old");
  EXPECT_EQ(original.resolve(InternedKey::of("old")).value().data(), old_view.data());
}

// The second "a" adds no entry and does not move the first one, so the visit yields b, a, c.
TEST(StringInterner, VisitsEntriesInInsertionOrder) {
  StringInterner interner;
  for (std::string_view name : {"b", "a", "c", "a"}) ASSERT_TRUE(interner.intern(name).has_value());
  std::vector<std::string> seen;
  interner.for_each([&](InternedKey key, std::string_view text) {
    EXPECT_EQ(key, InternedKey::of(text));
    seen.emplace_back(text);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(interner.contains(InternedKey::of("c")));
  EXPECT_FALSE(interner.contains(InternedKey::of("d")));
}

// Callers may keep a resolved view while the table grows. After 10,000 further names the old view
// must still read "first", and resolving again must give the same address, not just equal text.
TEST(StringInterner, ResolvedViewsSurviveGrowth) {
  StringInterner interner;
  ASSERT_TRUE(interner.intern("first").has_value());
  std::string_view view = interner.resolve(InternedKey::of("first")).value();
  for (int i = 0; i < 10'000; ++i) ASSERT_TRUE(interner.intern(std::to_string(i)).has_value());
  EXPECT_EQ(view, "first");
  EXPECT_EQ(interner.resolve(InternedKey::of("first")).value().data(), view.data());
}

TEST(UserPropertyNames, LeavesOutBookkeepingNames) {
  StringInterner interner;
  std::vector<InternedKey> keys;
  for (std::string_view name : {"updated_at", "city", "git_sha", "modified_by_team"}) {
    keys.push_back(interner.intern(name).value());
  }
  // The given list comes first and the remaining names follow in key order. "updated_at" and
  // "git_sha" are dropped; "modified_by_team" stays.
  auto names = user_property_names(interner, keys, {"kept"});
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"kept", "city", "modified_by_team"}));

  // One key that cannot be resolved fails the whole call, even though the other four are known.
  keys.push_back(InternedKey(42));
  auto failed = user_property_names(interner, keys);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().as<EngineError::Internal>()->message,
            "InternedKey 42 not found in StringInterner (4 entries)");
}

// The order is strict, so equal texts give false. Comparison is on the names behind the keys, not
// on the hash values.
TEST(KeyNameLess, ComparesTheTextsByteWise) {
  StringInterner interner;
  struct Case {
    std::string name;
    std::string a, b;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"prefix first", "ab", "abc", true},
      {"longer after prefix", "abc", "ab", false},
      {"upper before lower", "Z", "a", true},
      {"equal", "x", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ka = interner.intern(c.a).value();
    auto kb = interner.intern(c.b).value();
    EXPECT_EQ(key_name_less(interner, ka, kb).value(), c.expected);
  }
  // "x" was interned by the last row, so only key 42 can cause these two failures, once on each
  // side.
  EXPECT_FALSE(key_name_less(interner, InternedKey(42), InternedKey::of("x")).has_value());
  EXPECT_FALSE(key_name_less(interner, InternedKey::of("x"), InternedKey(42)).has_value());
}

TEST(ActiveInterner, DecodersInternOnlyWhileAScopeIsOpen) {
  StringInterner interner;
  EXPECT_EQ(active_interner(), nullptr);
  // With no scope open the name is only hashed, and the table stays empty.
  EXPECT_EQ(intern_decoded_name("free").value(), InternedKey::of("free"));
  EXPECT_EQ(interner.size(), 0u);
  {
    ActiveInternerScope scope(interner);
    EXPECT_EQ(active_interner(), &interner);
    EXPECT_EQ(intern_decoded_name("Person").value(), InternedKey::of("Person"));
    // Another thread has its own, empty slot.
    std::thread other([] { EXPECT_EQ(active_interner(), nullptr); });
    other.join();
    // The first colliding name is accepted as the second entry and the other is refused, which
    // leaves "Person" and kCollidingA: size 2 below.
    ASSERT_TRUE(intern_decoded_name(kCollidingA).has_value());
    EXPECT_FALSE(intern_decoded_name(kCollidingB).has_value());
  }
  EXPECT_EQ(active_interner(), nullptr);
  EXPECT_EQ(interner.size(), 2u);
  EXPECT_EQ(interner.resolve(InternedKey::of("Person")).value(), "Person");
}

}  // namespace
}  // namespace interner_tests
}  // namespace tarnel::engine
