/*
 * Checks that a schema gives keys stable, consecutive slots, stops at its limit, and is copied
 * before a change when another handle shares it.
 */
#include "engine/graph/storage/type_schema.h"

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace type_schema_tests {
namespace {

TEST(TypeSchema, InsertAppendsAndKeepsSlots) {
  TypeSchema s;
  EXPECT_EQ(s.keyset_insert_u64(InternedKey::of("a")), 0);
  EXPECT_EQ(s.keyset_insert_u64(InternedKey::of("b")), 1);
  EXPECT_EQ(s.keyset_insert_u64(InternedKey::of("a")), 0);
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(s.keys()[1], InternedKey::of("b"));
  EXPECT_EQ(s.slot_of(InternedKey::of("b")), 1);
  EXPECT_FALSE(s.slot_of(InternedKey::of("c")).has_value());
}

TEST(TypeSchema, RefusesKeysPastSixteenBitSlots) {
  TypeSchema s;
  // Key k lands in slot k, which fills the schema to its limit.
  for (std::uint64_t k = 0; k < kMaxSchemaKeys; ++k) {
    ASSERT_TRUE(s.keyset_insert_u64(InternedKey(k)).has_value());
  }
  // A key already present still returns its slot when the schema is full; a new one gets no slot
  // and leaves the size unchanged.
  EXPECT_EQ(s.keyset_insert_u64(InternedKey(65'535)), 65'535);
  EXPECT_FALSE(s.keyset_insert_u64(InternedKey(1'000'000)).has_value());
  EXPECT_EQ(s.size(), kMaxSchemaKeys);
}

TEST(TypeSchema, PrivateCopyLeavesOtherHoldersAlone) {
  auto shared = std::make_shared<TypeSchema>();
  (void)shared->keyset_insert_u64(InternedKey::of("a"));
  // The second handle to the same schema is what forces the copy on the first change.
  TypeSchemaHandle mine = shared;
  make_schema_private(mine).keyset_insert_u64(InternedKey::of("b"));
  EXPECT_NE(mine.get(), shared.get());
  EXPECT_EQ(shared->size(), 1u);
  EXPECT_EQ(mine->size(), 2u);
  TypeSchema* before = mine.get();
  make_schema_private(mine);
  EXPECT_EQ(mine.get(), before);  // sole holder: changed in place
}

}  // namespace
}  // namespace type_schema_tests
}  // namespace tarnel::engine
