/*
 * Builds id index files, both well formed and damaged, and checks what the loader accepts and how
 * ids are matched afterwards. Fixture entries are encoded to bytes, written as id_indices.bin into
 * a fresh directory and loaded with an interner that knows Person and City. Loading has three
 * outcomes that the tests keep apart: an index, no index, and an error with an exact message. An
 * entry carries either integer pairs or a general payload of mixed values, and lookups treat equal
 * numbers alike in both.
 */
#include "engine/graph/storage/disk/id_index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/disk_graph_writer.h"

namespace tarnel::engine {
namespace id_index_file_tests {
namespace {

using fixtures::IdIndicesFile;

const InternedKey kPerson = InternedKey::of("Person");
const InternedKey kCity = InternedKey::of("City");

// A type key from a file resolves to a name through this interner. "Nobody", used further down, is
// not in it, so that key stays unresolved.
StringInterner names() {
  StringInterner interner;
  (void)interner.intern("Person");
  (void)interner.intern("City");
  return interner;
}

// Each pair is an id and its node. The helper neither sorts nor checks them, so a caller must list
// ids in strictly increasing order unless the load is meant to be refused.
fixtures::IdIndexFileEntry integer_entry(
    InternedKey type, std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs) {
  fixtures::IdIndexFileEntry e;
  e.type_key = type.value();
  e.integer_pairs = std::move(pairs);
  return e;
}

// The payload is the number of pairs, then each id as a value followed by its node as a varint.
// `count` replaces the number declared in the entry, not the one written into the payload.
fixtures::IdIndexFileEntry general_entry(InternedKey type,
                                         const std::vector<std::pair<Value, std::uint32_t>>& pairs,
                                         std::optional<std::uint64_t> count = std::nullopt) {
  fixtures::CompactWriter w;
  w.count(pairs.size());
  for (const auto& [id, node] : pairs) w.value(id).varint(node);
  fixtures::IdIndexFileEntry e;
  e.type_key = type.value();
  e.general_payload = w.take();
  e.count = count.value_or(pairs.size());
  return e;
}

// Sorted by type key, as the directory must be.
std::vector<fixtures::IdIndexFileEntry> sorted(std::vector<fixtures::IdIndexFileEntry> v) {
  // The order follows the numeric key and not the type name, so tests should not assume which type
  // `entries[0]` is.
  std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.type_key < b.type_key; });
  return v;
}

// The directory object and the temporary interner are destroyed on return, so the loaded index has
// to work without either.
Result<std::optional<std::shared_ptr<const IdIndexFile>>, IoError> load_bytes(
    const std::string& bytes) {
  fixtures::FixtureDir fx;
  fx.write("id_indices.bin", bytes);
  return load_id_indices(fx.path(), names());
}

TEST(IdIndexFile, IntegerPayloadMatchesNumericForms) {
  IdIndicesFile f;
  f.entries = {integer_entry(kPerson, {{3, 10}, {7, 20}, {9, 30}})};
  auto loaded = load_bytes(fixtures::encode_id_indices(f));
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_TRUE(loaded->has_value());
  // The three dereferences pass through the Result, the optional and the shared pointer. `loaded`
  // keeps the file alive for this reference.
  const IdIndexFile& file = ***loaded;
  struct Case {
    const char* name;
    Value id;
    std::optional<std::uint32_t> want;
  };
  // An id matches by numeric value: 7 as a unique id, an integer or 7.0 finds node 20. Values that
  // are fractional, negative, NaN or text find nothing, and neither does 1 << 32, which is one
  // more than a u32 can hold.
  const std::vector<Case> cases = {
      {"unique id 7", Value::unique_id(7), 20},
      {"int 7", Value::int64(7), 20},
      {"float 7.0", Value::float64(7.0), 20},
      {"first", Value::unique_id(3), 10},
      {"last", Value::int64(9), 30},
      {"float 7.5", Value::float64(7.5), std::nullopt},
      {"int -7", Value::int64(-7), std::nullopt},
      {"string 7", Value::string("7"), std::nullopt},
      {"absent 8", Value::int64(8), std::nullopt},
      {"too big", Value::int64(1ll << 32), std::nullopt},
      {"NaN", Value::float64(std::nan("")), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lookup_id_in_file(file, "Person", c.id), c.want);
  }
  // City is known to the interner but has no entry in this file, which gives no match and not an
  // error.
  EXPECT_EQ(lookup_id_in_file(file, "City", Value::int64(7)), std::nullopt);
}

TEST(IdIndexFile, GeneralPayloadMatchesNumericForms) {
  IdIndicesFile f;
  f.entries = sorted({general_entry(kPerson, {{Value::int64(42), 5}, {Value::string("k"), 6}}),
                      general_entry(kCity, {{Value::unique_id(42), 8}})});
  auto loaded = load_bytes(fixtures::encode_id_indices(f));
  ASSERT_TRUE(loaded) << loaded.error().message;
  const IdIndexFile& file = ***loaded;
  struct Case {
    const char* type;
    Value id;
    std::optional<std::uint32_t> want;
  };
  // Numeric matching works from either stored form. Person stores 42 as an integer and City stores
  // it as a unique id, yet each is found by all three numeric forms. Text matches text alone, so
  // "42" misses.
  const std::vector<Case> cases = {
      {"Person", Value::int64(42), 5},
      {"Person", Value::unique_id(42), 5},
      {"Person", Value::float64(42.0), 5},
      {"Person", Value::string("k"), 6},
      {"Person", Value::float64(42.5), std::nullopt},
      {"City", Value::unique_id(42), 8},
      {"City", Value::int64(42), 8},
      {"City", Value::float64(42.0), 8},
      {"City", Value::string("42"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type));
    EXPECT_EQ(lookup_id_in_file(file, c.type, c.id), c.want);
  }
  const auto* entry = file.entry("Person");
  ASSERT_NE(entry, nullptr);
  auto map = file.general_payload_for_type("Person", *entry);
  ASSERT_NE(map, nullptr);
  // The map holds the two stored ids; the other numeric forms that a lookup accepts are not extra
  // entries.
  EXPECT_EQ(map->size(), 2u);
}

// A missing file, one shorter than the header and one with another magic all load as "no index"
// without an error. A complete header with no entries is different: it loads as an index whose
// directory is empty.
TEST(IdIndexFile, AbsentShortOrForeignFilesLoadAsNone) {
  fixtures::FixtureDir fx;
  auto absent = load_id_indices(fx.path(), names());
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  IdIndicesFile empty;
  const std::string header = fixtures::encode_id_indices(empty);
  ASSERT_EQ(header.size(), 32u);
  // One byte short of the 32-byte header.
  auto short_file = load_bytes(header.substr(0, 31));
  ASSERT_TRUE(short_file);
  EXPECT_FALSE(short_file->has_value());
  IdIndicesFile foreign;
  foreign.magic = "XRNIIDXR";
  auto other = load_bytes(fixtures::encode_id_indices(foreign));
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->has_value());
  auto empty_index = load_bytes(header);
  ASSERT_TRUE(empty_index);
  ASSERT_TRUE(empty_index->has_value());
  EXPECT_TRUE((**empty_index)->directory().empty());
}

TEST(IdIndexFile, RefusesDamagedFiles) {
  struct Case {
    const char* name;
    IdIndicesFile file;
    std::string text;
  };
  std::vector<Case> cases;
  // The edit runs after sorting and nothing sorts again, so a changed key reaches the loader as it
  // stands. Both entries hold one pair, so an edit has the same effect whichever type comes first.
  auto add = [&](const char* name, auto edit, std::string reason) {
    IdIndicesFile f;
    f.entries = sorted({integer_entry(kPerson, {{1, 1}}), integer_entry(kCity, {{2, 2}})});
    edit(f);
    cases.push_back({name, f, std::move(reason)});
  };
  // This message is spelled out in full because it lacks the prefix that `reason` puts before the
  // others.
  add(
      "version 1", [](IdIndicesFile& f) { f.version = 1; },
      "Unsupported pre-0.14 bincode persistence: id_indices.bin v1. This build reads Postcard "
      "persistence only. Open the artifact with tarnel 0.13.4 and re-save or re-export it, then "
      "retry; alternatively rebuild it from the original source.");
  auto reason = [](const char* r) { return std::string("invalid id_indices.bin: ") + r; };
  add(
      "version 3", [](IdIndicesFile& f) { f.version = 3; },
      reason("unsupported raw index version"));
  add(
      "directory offset", [](IdIndicesFile& f) { f.directory_offset = 40; },
      reason("invalid directory/data boundary"));
  // The offset is 2^64 - 9, so adding the directory's 96 bytes (two records of 48) wraps around.
  add(
      "directory overflow", [](IdIndicesFile& f) { f.directory_offset = ~std::uint64_t{0} - 8; },
      reason("directory range overflow"));
  // The 32-byte header and two 48-byte records end at 128, so data cannot begin at 100.
  add(
      "data offset", [](IdIndicesFile& f) { f.data_offset = 100; },
      reason("invalid directory/data boundary"));
  add(
      "keys not increasing",
      [](IdIndicesFile& f) { f.entries[1].type_key = f.entries[0].type_key; },
      reason("directory keys are not strictly increasing"));
  add(
      "kind 2", [](IdIndicesFile& f) { f.entries[0].kind = 2; },
      reason("directory contains an unknown variant"));
  // 2^32 is the first count that does not fit in a u32.
  add(
      "count over u32", [](IdIndicesFile& f) { f.entries[0].count = 1ull << 32; },
      reason("entry count exceeds u32"));
  add(
      "range overflow", [](IdIndicesFile& f) { f.entries[0].length = ~std::uint64_t{0}; },
      reason("payload range overflow"));
  add(
      "gap", [](IdIndicesFile& f) { f.gap_after_first = "x"; },
      reason("payloads overlap, contain gaps, or exceed the file"));
  add(
      "past the file", [](IdIndicesFile& f) { f.entries[1].length = 100; },
      reason("payloads overlap, contain gaps, or exceed the file"));
  // The entry still carries one pair, so a declared count of 2 disagrees with its length.
  add(
      "integer size", [](IdIndicesFile& f) { f.entries[0].count = 2; },
      reason("integer payload has invalid size"));
  add(
      "trailing byte", [](IdIndicesFile& f) { f.trailing = "x"; },
      reason("payload directory does not cover the file exactly"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = load_bytes(fixtures::encode_id_indices(c.file));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(loaded.error().message, c.text);
  }
}

TEST(IdIndexFile, RefusesGeneralPayloadsOverTheDecodeLimit) {
  IdIndicesFile f;
  auto e = general_entry(kPerson, {{Value::int64(1), 1}});
  // One byte over 2^31. The real payload stays tiny; just the declared length changes.
  e.length = (1ull << 31) + 1;
  f.entries = {e};
  fixtures::FixtureDir fx;
  const auto path = fx.write("id_indices.bin", fixtures::encode_id_indices(f));
  // A sparse file long enough to hold the declared payload.
  std::filesystem::resize_file(path, 32 + 48 + (1ull << 31) + 1);
  auto loaded = load_id_indices(fx.path(), names());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "invalid id_indices.bin: general payload exceeds decode limit");
}

TEST(IdIndexFile, RefusesBadPayloads) {
  struct Case {
    const char* name;
    std::vector<fixtures::IdIndexFileEntry> entries;
    std::string reason;
  };
  fixtures::IdIndexFileEntry malformed;
  malformed.type_key = kPerson.value();
  // In Postcard this byte reads as a count of five, with no pairs behind it. The entry also
  // declares 5, so the two counts agree and the refusal is about the absent pairs.
  malformed.general_payload = "\x05";
  malformed.count = 5;
  const std::vector<Case> cases = {
      {"integer keys repeat",
       {integer_entry(kPerson, {{3, 10}, {7, 20}, {7, 30}})},
       "integer keys are not strictly increasing"},
      {"general ids repeat",
       {general_entry(kPerson, {{Value::int64(1), 1}, {Value::int64(1), 2}})},
       "general payload has duplicate or missing keys"},
      {"general malformed", {malformed}, "general payload Postcard is malformed"},
      {"unresolved integer type",
       {integer_entry(InternedKey::of("Nobody"), {{1, 1}})},
       "directory contains an unresolved type key"},
      {"unresolved general type",
       {general_entry(InternedKey::of("Nobody"), {{Value::int64(1), 1}})},
       "directory contains an unresolved type key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IdIndicesFile f;
    f.entries = c.entries;
    auto loaded = load_bytes(fixtures::encode_id_indices(f));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, "invalid id_indices.bin: " + c.reason);
  }
}

// An unresolved type is tolerated when it has no ids: its entry is dropped, leaving one of the
// file's two. With a single id the load fails, as the test above shows.
TEST(IdIndexFile, SkipsUnresolvedTypesWithoutIds) {
  IdIndicesFile f;
  f.entries =
      sorted({integer_entry(InternedKey::of("Nobody"), {}), integer_entry(kPerson, {{1, 4}})});
  auto loaded = load_bytes(fixtures::encode_id_indices(f));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ((**loaded)->directory().size(), 1u);
  EXPECT_EQ(lookup_id_in_file(***loaded, "Person", Value::int64(1)), 4u);
}

}  // namespace
}  // namespace id_index_file_tests
}  // namespace tarnel::engine
