/*
 * Checks equality and prefix searches over a StringIndex, which pairs a sorted list of keys with a
 * parallel list of node numbers. The first tests call the lookups on an index directly, and the
 * last one goes through a GraphBackend, where having no usable index must be distinguishable from
 * finding no match.
 */
#include "engine/graph/storage/backend/property_index_lookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/storage/backend/mapped_graph.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine {
namespace property_index_lookup_tests {
namespace {

using Nodes = std::vector<std::uint32_t>;

// Entry i of the second list belongs to key i, so "ab" maps to 5 and then 2. Results keep this
// stored order and are not sorted by node number.
StringIndex sample() { return StringIndex{{"ab", "ab", "abc", "b"}, {5, 2, 9, 1}}; }

TEST(StringIndexLookup, EqualityAndPrefix) {
  struct Case {
    const char* name;
    std::string probe;
    bool prefix;
    Nodes want;
  };
  const std::vector<Case> cases = {
      {"eq ab", "ab", false, {5, 2}},
      {"prefix ab", "ab", true, {5, 2, 9}},
      {"eq proper prefix of keys", "a", false, {}},
      {"prefix a", "a", true, {5, 2, 9}},
      {"empty prefix", "", true, {5, 2, 9, 1}},
      {"eq empty", "", false, {}},
      {"eq last", "b", false, {1}},
      {"eq past the end", "c", false, {}},
      {"prefix longer than keys", "abcd", true, {}},
  };
  const StringIndex index = sample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.prefix ? string_index_lookup_prefix(index, c.probe)
                       : string_index_lookup_eq(index, c.probe),
              c.want);
  }
}

TEST(StringIndexLookup, HighBytesSortAfterAscii) {
  // The first byte of the accented key is 0xC3, above 'z' (0x7A) only when bytes compare as
  // unsigned. A signed comparison would see this list as unsorted and the search could miss keys.
  const StringIndex index{{"z", "\xc3\xa9", "\xc3\xa9t\xc3\xa9"}, {1, 2, 3}};
  EXPECT_EQ(string_index_lookup_eq(index, "\xc3\xa9"), (Nodes{2}));
  EXPECT_EQ(string_index_lookup_prefix(index, "\xc3\xa9"), (Nodes{2, 3}));
  EXPECT_EQ(string_index_lookup_eq(index, "z"), (Nodes{1}));
}

TEST(StringIndexLookup, UnevenListsNeverReadPastEither) {
  // Three keys match but there is one node number, so the result stops at the shorter list.
  const StringIndex index{{"a", "a", "a"}, {7}};
  EXPECT_EQ(string_index_lookup_eq(index, "a"), (Nodes{7}));
  EXPECT_EQ(string_index_lookup_prefix(index, ""), (Nodes{7}));
}

TEST(IndexLookupAny, PicksTheBackendsIndex) {
  MappedGraph mapped;
  mapped.property_string_indexes.insert("name", std::make_shared<const StringIndex>(sample()));
  mapped.property_string_indexes.insert("empty", std::make_shared<const StringIndex>());
  const GraphBackend backend = GraphBackend::mapped(std::move(mapped));
  EXPECT_EQ(index_lookup_eq_any(backend, "name", "ab"), (Nodes{5, 2}));
  EXPECT_EQ(index_lookup_prefix_any(backend, "name", "ab"), (Nodes{5, 2, 9}));
  EXPECT_EQ(index_lookup_eq_any(backend, "name", "zz"), Nodes{});
  // An index without entries answers nullopt, just like an unknown property, whereas "zz" in a
  // filled index gives an empty list. Callers can thus tell "no index to ask" from "no such
  // value".
  EXPECT_EQ(index_lookup_eq_any(backend, "empty", "ab"), std::nullopt);
  EXPECT_EQ(index_lookup_prefix_any(backend, "empty", ""), std::nullopt);
  EXPECT_EQ(index_lookup_eq_any(backend, "other", "ab"), std::nullopt);

  const GraphBackend memory = GraphBackend::memory(MemoryGraph{});
  EXPECT_EQ(index_lookup_eq_any(memory, "name", "ab"), std::nullopt);
  EXPECT_EQ(index_lookup_prefix_any(memory, "name", "ab"), std::nullopt);
  const GraphBackend disk = GraphBackend::disk(std::make_unique<DiskGraph>());
  EXPECT_EQ(index_lookup_eq_any(disk, "name", "ab"), std::nullopt);
}

}  // namespace
}  // namespace property_index_lookup_tests
}  // namespace tarnel::engine
