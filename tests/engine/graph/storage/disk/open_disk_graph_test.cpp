/*
 * Writes complete graph directories, opens them with open_disk_graph and checks the resulting
 * graph or the error. Most tests start from the same four-node graph, change its count record,
 * manifest or edge property entries, and let open_written store and open it. The property tests
 * compare ways of reading the same stored bytes: decoding the whole list, finding one key in the
 * mapped entry, and going through the store that puts later edits in front. The tests at the end
 * call the byte slicing, key ordering and error wording helpers directly.
 */
#include "engine/graph/storage/disk/open_disk_graph.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/temp_dir.h"
#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/disk_graph_writer.h"

namespace tarnel::engine {
namespace open_disk_graph_tests {
namespace {

constexpr std::uint64_t kType = 0x1234;
// Kept in full because RefusesBadCountRecords compares InvalidData messages for equality, so a
// change of wording in the loader has to be made here as well.
constexpr char kRetired[] =
    "Unsupported pre-0.14 bincode persistence: disk graph snapshot. This build reads Postcard "
    "persistence only. Open the artifact with tarnel 0.13.4 and re-save or re-export it, then "
    "retry; alternatively rebuild it from the original source.";

// A chain 0 to 1 to 2 to 3 with three edges, so nodes 0, 1 and 2 have one outgoing neighbour each.
// Tests rely on these counts: four slots, three edges and next edge index 3.
fixtures::DiskGraphDir small_graph() {
  fixtures::DiskGraphDir dir;
  std::vector<fixtures::SlotRecord> slots(4, fixtures::SlotRecord{kType, 0, 1});
  dir.arrays = fixtures::build_csr(slots, {{0, 1, 7}, {1, 2, 7}, {2, 3, 8}}, false);
  return dir;
}

// The fixture stays with the caller, so the files remain on disk while the caller checks the
// opened graph.
Result<OpenedDiskGraph, IoError> open_written(const fixtures::FixtureDir& fx,
                                              const fixtures::DiskGraphDir& dir) {
  fixtures::write_disk_graph_dir(fx.path() / "g", dir);
  return open_disk_graph(fx.path() / "g");
}

TEST(OpenDiskGraph, OpensArraysOnly) {
  fixtures::FixtureDir fx;
  auto opened = open_written(fx, small_graph());
  ASSERT_TRUE(opened) << opened.error().message;
  const DiskGraph& g = opened->graph;
  EXPECT_EQ(g.arrays.node_slots.size(), 4u);
  EXPECT_EQ(g.node_count, 4u);
  EXPECT_EQ(g.edge_count, 3u);
  EXPECT_EQ(g.next_edge_idx, 3u);
  EXPECT_TRUE(g.has_tombstones);
  EXPECT_FALSE(g.csr_sorted_by_type);
  EXPECT_EQ(g.edge_properties.stored, nullptr);
  EXPECT_TRUE(g.out_overflow.empty());
  EXPECT_TRUE(g.in_overflow.empty());
  EXPECT_FALSE(opened->segments.has_value());
  EXPECT_EQ(g.sealed_nodes_bound, 0u);
  // Plain arrays are read where they lie, so no cache directory is made and the path stays empty.
  EXPECT_TRUE(g.zst_cache_dir.empty());
  EXPECT_EQ(disk_neighbors(g, 0, Direction::Outgoing), std::vector<std::uint32_t>{1});
  EXPECT_EQ(g.directory, fx.path() / "g");
}

TEST(OpenDiskGraph, OpensCompressedArraysIntoAPrivateCache) {
  fixtures::FixtureDir fx;
  auto dir = small_graph();
  dir.compress_arrays = true;
  auto opened = open_written(fx, dir);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_FALSE(opened->graph.zst_cache_dir.empty());
  EXPECT_EQ(disk_neighbors(opened->graph, 1, Direction::Outgoing), std::vector<std::uint32_t>{2});
  EXPECT_FALSE(std::filesystem::exists(fx.path() / "g" / "_zst_cache"));
  // The opened graph reports its cache directory and the test removes it, after the last read
  // because the decompressed arrays live there.
  remove_private_dir(opened->graph.zst_cache_dir);
}

// Flags that are unset read as tombstones present and not sorted. A stored sealed bound is used as
// it is. Without one, a manifest that lists a segment makes the node count the bound, while an
// empty or broken manifest gives 0. A broken manifest does not stop the open; it just leaves the
// segments unset.
TEST(OpenDiskGraph, CountRecordFlagsAndSealedBound) {
  struct Case {
    const char* name;
    std::optional<bool> tombstones;
    std::optional<bool> sorted;
    std::optional<std::uint64_t> sealed;
    std::optional<std::uint64_t> node_count;
    std::optional<std::string> manifest;
    bool want_tombstones;
    bool want_sorted;
    std::uint32_t want_sealed;
    bool want_segments;
  };
  // The node count 5000 differs from the four slots on purpose: a bound of 5000 can then only come
  // from the count record and not from the length of the slot array.
  const std::vector<Case> cases = {
      {"flags set", false, true, std::nullopt, std::nullopt, std::nullopt, false, true, 0, false},
      {"stored bound", std::nullopt, std::nullopt, 9, std::nullopt, std::nullopt, true, false, 9,
       false},
      {"bound from manifest", std::nullopt, std::nullopt, std::nullopt, 5000,
       R"({"segments":[{"id":0}]})", true, false, 5000, true},
      {"empty manifest", std::nullopt, std::nullopt, std::nullopt, 5000, R"({"segments":[]})", true,
       false, 0, true},
      {"broken manifest", std::nullopt, std::nullopt, std::nullopt, 5000, R"({"segments":[)", true,
       false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir fx;
    auto dir = small_graph();
    dir.meta.has_tombstones = c.tombstones;
    dir.meta.csr_sorted_by_type = c.sorted;
    dir.meta.sealed_nodes_bound = c.sealed;
    dir.meta.node_count = c.node_count;
    dir.manifest = c.manifest;
    auto opened = open_written(fx, dir);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(opened->graph.has_tombstones, c.want_tombstones);
    EXPECT_EQ(opened->graph.csr_sorted_by_type, c.want_sorted);
    EXPECT_EQ(opened->graph.sealed_nodes_bound, c.want_sealed);
    EXPECT_EQ(opened->segments.has_value(), c.want_segments);
  }
}

// An absent codec version or property format is refused like version 1 or format 1, with the text
// about retired files. Format 3 gets its own message. Faults in the JSON itself are reported as
// kind Other.
TEST(OpenDiskGraph, RefusesBadCountRecords) {
  struct Case {
    const char* name;
    fixtures::DiskMetaFields meta;
    IoErrorKind kind;
    std::string text;  // a prefix of the message
  };
  fixtures::DiskMetaFields no_version;
  no_version.serde_codec_version = std::nullopt;
  fixtures::DiskMetaFields version_one;
  version_one.serde_codec_version = 1;
  fixtures::DiskMetaFields format_one;
  format_one.edge_properties_format = 1;
  fixtures::DiskMetaFields format_absent;
  format_absent.edge_properties_format = std::nullopt;
  fixtures::DiskMetaFields format_three;
  format_three.edge_properties_format = 3;
  fixtures::DiskMetaFields no_count;
  // Leaving node_count unset is not the same as omitting it: the table in the test above has cases
  // that leave it unset and still open. The missing field therefore needs a switch of its own.
  no_count.omit_node_count = true;
  fixtures::DiskMetaFields twice;
  // The second edge_count repeats the right value, 3, so the refusal is about the repeated key and
  // not about a conflict between numbers.
  twice.extra = "\"edge_count\":3";
  const std::vector<Case> cases = {
      {"no version", no_version, IoErrorKind::InvalidData, kRetired},
      {"version 1", version_one, IoErrorKind::InvalidData, kRetired},
      {"format 1", format_one, IoErrorKind::InvalidData, kRetired},
      {"format absent", format_absent, IoErrorKind::InvalidData, kRetired},
      {"format 3", format_three, IoErrorKind::InvalidData, "unsupported edge property format 3"},
      {"missing node_count", no_count, IoErrorKind::Other, "missing field `node_count`"},
      {"duplicate key", twice, IoErrorKind::Other, "duplicate field `edge_count`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir fx;
    auto dir = small_graph();
    dir.meta = c.meta;
    auto opened = open_written(fx, dir);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, c.kind);
    // Comparing just the first part allows JSON errors to carry more text after the cause.
    // InvalidData messages are also compared whole below.
    EXPECT_EQ(opened.error().message.substr(0, c.text.size()), c.text) << opened.error().message;
    if (c.kind == IoErrorKind::InvalidData) {
      EXPECT_EQ(opened.error().message, c.text);
    }
  }
}

TEST(OpenDiskGraph, RefusesTextAfterTheRecordAndAMissingFile) {
  fixtures::FixtureDir fx;
  fixtures::write_disk_graph_dir(fx.path() / "g", small_graph());
  // Replaces the record written one line earlier with a valid one plus extra text, so the tail is
  // the sole reason to refuse it.
  fx.write("g/disk_graph_meta.json", fixtures::disk_meta_json(small_graph()) + " x");
  auto opened = open_disk_graph(fx.path() / "g");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, IoErrorKind::Other);
  EXPECT_NE(opened.error().message.find("trailing characters"), std::string::npos);
  // A missing directory keeps the kind NotFound, so a caller can tell it from a damaged record,
  // which gives Other.
  auto missing = open_disk_graph(fx.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
}

TEST(OpenDiskGraph, AcceptsTheArrayFormOfTheCountRecord) {
  fixtures::FixtureDir fx;
  fixtures::write_disk_graph_dir(fx.path() / "g", small_graph());
  // Version, node_count, slots, edge_count, next_edge, four CSR lengths, endpoints, two free lists,
  // then sorted and tombstones and the format.
  fx.write("g/disk_graph_meta.json", "[2,4,4,3,3,5,3,5,3,3,[],[],true,false,2]");
  // In this form a field is known by its position alone. The record says sorted and no tombstones,
  // the reverse of what absent flags mean, so swapped or ignored positions would show.
  auto opened = open_disk_graph(fx.path() / "g");
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_TRUE(opened->graph.csr_sorted_by_type);
  EXPECT_FALSE(opened->graph.has_tombstones);
  // Cut after the first free list, the array has 11 elements, which is the number the error names.
  fx.write("g/disk_graph_meta.json", "[2,4,4,3,3,5,3,5,3,3,[]]");
  auto short_form = open_disk_graph(fx.path() / "g");
  ASSERT_FALSE(short_form);
  EXPECT_NE(short_form.error().message.find("invalid length 11"), std::string::npos)
      << short_form.error().message;
}

// An entry is a pair count followed by that many keys and values. The count has to match what
// follows; the damaged entries in later tests break exactly this rule.
std::string property_entry(std::string_view name, std::int64_t v) {
  fixtures::CompactWriter w;
  w.count(1).str(name).value(Value::int64(v));
  return w.take();
}

TEST(OpenDiskGraph, MapsEdgePropertiesAndSlicesEntries) {
  fixtures::FixtureDir fx;
  auto dir = small_graph();
  // The position in this list is the edge index. Edge 1 gets an empty entry, which reads as no
  // properties, and edge 2 shows that slicing goes on correctly after it.
  dir.edge_property_entries = {property_entry("w", 5), "", property_entry("w", -3)};
  auto opened = open_written(fx, dir);
  ASSERT_TRUE(opened) << opened.error().message;
  const auto& stored = opened->graph.edge_properties.stored;
  ASSERT_NE(stored, nullptr);
  // Three entries need four offsets, since each entry ends where the next one starts.
  EXPECT_EQ(stored->offsets_len(), 4u);
  auto first = stored->lookup(0);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ(first->front().first, InternedKey::of("w"));
  EXPECT_TRUE(value_eq(first->front().second, Value::int64(5)));
  EXPECT_FALSE(stored->lookup(1).has_value());
  EXPECT_TRUE(value_eq(stored->lookup(2)->front().second, Value::int64(-3)));
  // Edge 3 is the first index past the stored entries; it answers none and is not an error.
  EXPECT_FALSE(stored->lookup(3).has_value());
}

// Reading one property in the mapped entry answers what the decoded list answers: the first pair
// under the key, none for a missing key, an empty entry, one past the stored entries, and for an
// entry that fails to decode after the pair that was found.
TEST(OpenDiskGraph, FindsOneEdgePropertyAsTheDecodedListHasIt) {
  fixtures::FixtureDir fx;
  auto dir = small_graph();
  fixtures::CompactWriter pairs;
  // The key "kind" is stored twice with different values, so the test can tell that the first pair
  // wins.
  pairs.count(3).str("kind").value(Value::string("Pre-Depends")).str("w").value(Value::int64(4));
  pairs.str("kind").value(Value::string("Depends"));
  fixtures::CompactWriter damaged;
  // Announces two pairs but ends after the second key. The "kind" pair before it is complete, yet
  // the whole entry must answer none, so a search cannot return at its first match without also
  // checking the rest of the entry.
  damaged.count(2).str("kind").value(Value::string("Depends")).str("w");
  dir.edge_property_entries = {pairs.take(), damaged.take(), ""};
  auto opened = open_written(fx, dir);
  ASSERT_TRUE(opened) << opened.error().message;
  EdgePropertyStore& store = opened->graph.edge_properties;
  ASSERT_NE(store.stored, nullptr);
  struct Case {
    std::uint32_t edge;
    const char* key;
    std::optional<Value> expected;
  };
  // Three entries are stored, so edge 3 is just past the end and edge 40 far past it. Edge 1 is
  // the damaged entry and edge 2 the empty one.
  const std::vector<Case> cases = {
      {0, "kind", Value::string("Pre-Depends")},
      {0, "w", Value::int64(4)},
      {0, "size", std::nullopt},
      {1, "kind", std::nullopt},
      {2, "kind", std::nullopt},
      {3, "kind", std::nullopt},
      {40, "kind", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "edge " << c.edge << " key " << c.key);
    const InternedKey key = InternedKey::of(c.key);
    const auto found = store.stored->find(c.edge, key);
    const auto list = store.stored->lookup(c.edge);
    std::optional<Value> from_list;
    if (list) {
      for (const auto& [name, value] : *list) {
        if (name == key) {
          // Stops at the first pair under the key, the same choice that find has to make.
          from_list = value;
          break;
        }
      }
    }
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    ASSERT_EQ(from_list.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_TRUE(value_eq(*found, *c.expected));
      EXPECT_TRUE(value_eq(*from_list, *c.expected));
    }
    // Nothing has been edited yet, so the store has to pass on the stored answer unchanged.
    const auto through_store = edge_property_find(store, c.edge, key);
    ASSERT_EQ(through_store.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_TRUE(value_eq(*through_store, *c.expected));
    }
  }
  // A list set since opening stands in front of the stored entry; a cleared edge has none.
  edge_property_set(store, 0, PropertyList{{InternedKey::of("kind"), Value::string("Suggests")}});
  edge_property_clear(store, 2);
  const auto replaced = edge_property_find(store, 0, InternedKey::of("kind"));
  ASSERT_TRUE(replaced.has_value());
  EXPECT_TRUE(value_eq(*replaced, Value::string("Suggests")));
  // The stored entry of edge 0 does have "w" with value 4. A set list replaces the whole entry and
  // is not merged with it, so "w" is gone.
  EXPECT_FALSE(edge_property_find(store, 0, InternedKey::of("w")).has_value());
  EXPECT_FALSE(edge_property_find(store, 2, InternedKey::of("kind")).has_value());
}

// The value the decoded list holds under `key`, none when the list or the key is missing.
std::optional<Value> listed_value(const StoredEdgeProperties& stored, std::uint32_t edge,
                                  InternedKey key) {
  // Takes the first pair under the key, so it can serve as the reference for find when a key is
  // repeated.
  const auto list = stored.lookup(edge);
  if (!list) return std::nullopt;
  for (const auto& [name, value] : *list) {
    if (name == key) return value;
  }
  return std::nullopt;
}

// Turns answers into text so that whole runs of reads can be compared as vectors, with missing
// values shown as "none". Kinds other than string and int64 all become "other", which is enough
// here because the entries hold just those two.
std::string shown(const std::optional<Value>& value) {
  if (!value) return "none";
  if (value->kind() == ValueKind::String) return std::string(value->as_string());
  if (value->kind() == ValueKind::Int64) return std::to_string(value->as_int64());
  return "other";
}

// Reads by key in an order that meets equal entries one after another, the same entry under
// another key, a damaged entry twice, a long entry twice and a second store whose first entry
// differs: every answer is the decoded list's, on this thread and on another.
TEST(OpenDiskGraph, RepeatedEntryReadsAnswerAsTheDecodedList) {
  fixtures::FixtureDir fx;
  const auto entry = [](const char* kind) {
    fixtures::CompactWriter w;
    w.count(1).str("kind").value(Value::string(kind));
    return w.take();
  };
  // Its "kind" equals that of entries 0 and 1 while the bytes differ, so the entry has to be read
  // for itself to find "w".
  fixtures::CompactWriter two;
  two.count(2).str("kind").value(Value::string("Depends")).str("w").value(Value::int64(1));
  fixtures::CompactWriter damaged;
  damaged.count(2).str("kind").value(Value::string("Depends")).str("w");
  const std::string long_text(300, 'x');
  auto dir = small_graph();
  dir.edge_property_entries = {
      entry("Depends"), entry("Depends"),         entry("Pre-Depends"),    two.take(),
      damaged.take(),   entry(long_text.c_str()), entry(long_text.c_str())};
  auto opened = open_written(fx, dir);
  ASSERT_TRUE(opened) << opened.error().message;
  // A second graph whose edge 0 holds a different value under the same key. An answer remembered
  // by edge index and key alone would be wrong when the reads switch between the stores.
  auto other_dir = small_graph();
  other_dir.edge_property_entries = {entry("Recommends")};
  fixtures::FixtureDir other_fx;
  auto other = open_written(other_fx, other_dir);
  ASSERT_TRUE(other) << other.error().message;
  const StoredEdgeProperties& stored = *opened->graph.edge_properties.stored;
  const StoredEdgeProperties& other_stored = *other->graph.edge_properties.stored;
  struct Read {
    const StoredEdgeProperties* store;
    std::uint32_t edge;
    const char* key;
    const char* expected;
  };
  // The order is part of the test. For example, edge 1 is read by "kind", then "w", then "kind":
  // an answer remembered for the entry without its key would give "Depends" for "w". Later, edge 0
  // is read in one store, then the other, then the first again, and must give "Depends",
  // "Recommends", "Depends".
  const std::vector<Read> reads = {
      {&stored, 0, "kind", "Depends"},
      {&stored, 1, "kind", "Depends"},
      {&stored, 1, "w", "none"},
      {&stored, 1, "kind", "Depends"},
      {&stored, 2, "kind", "Pre-Depends"},
      {&stored, 0, "kind", "Depends"},
      {&stored, 3, "kind", "Depends"},
      {&stored, 3, "w", "1"},
      {&stored, 4, "kind", "none"},
      {&stored, 4, "kind", "none"},
      {&stored, 0, "kind", "Depends"},
      {&other_stored, 0, "kind", "Recommends"},
      {&stored, 0, "kind", "Depends"},
      {&stored, 5, "kind", long_text.c_str()},
      {&stored, 6, "kind", long_text.c_str()},
  };
  const auto read_all = [&](std::vector<std::string>& found, std::vector<std::string>& listed) {
    // Each read is done both ways before the next one, so both threads go through the same
    // sequence of entries and keys.
    for (const Read& r : reads) {
      const InternedKey key = InternedKey::of(r.key);
      found.push_back(shown(r.store->find(r.edge, key)));
      listed.push_back(shown(listed_value(*r.store, r.edge, key)));
    }
  };
  std::vector<std::string> expected;
  for (const Read& r : reads) expected.emplace_back(r.expected);
  std::vector<std::string> found, listed;
  read_all(found, listed);
  EXPECT_EQ(found, expected);
  EXPECT_EQ(listed, expected);
  std::vector<std::string> found_elsewhere, listed_elsewhere;
  // Joined within the same statement, so the vectors are complete before they are compared and the
  // captured locals outlive the thread.
  std::thread([&] { read_all(found_elsewhere, listed_elsewhere); }).join();
  EXPECT_EQ(found_elsewhere, expected);
}

TEST(OpenDiskGraph, EdgePropertyOffsetsZeroOrUnmappable) {
  {
    fixtures::FixtureDir fx;
    auto dir = small_graph();
    dir.edge_property_entries = {property_entry("w", 5)};
    dir.meta.offsets_len = 0;
    fixtures::write_disk_graph_dir(fx.path() / "g", dir);
    // With an offsets length of 0 there is nothing to map. Removing the heap file shows that it is
    // not needed: the open succeeds and no stored properties are attached.
    std::filesystem::remove(fx.path() / "g" / "edge_prop_heap.bin");
    auto opened = open_disk_graph(fx.path() / "g");
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(opened->graph.edge_properties.stored, nullptr);
  }
  {
    fixtures::FixtureDir fx;
    auto dir = small_graph();
    dir.edge_property_entries = {property_entry("w", 5)};
    // Declares far more heap than the single short entry takes up. The length is checked against
    // the file when it is mapped, so the open fails there and not at some later read.
    dir.meta.heap_len = 1000;
    auto opened = open_written(fx, dir);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "File too small for byte buffer");
  }
}

// Entry e spans offsets[e] to offsets[e + 1] in a heap of nine bytes. Six offsets describe five
// entries: 0 to 5 is "abcde", 5 to 5 is empty, 5 to 9 is "fghi", 9 to 4 runs backwards and 4 to 50
// passes the end. Index 5 has a start but no end, so it is refused like 99.
TEST(EdgePropertyBytes, SlicesTheHeapByOffsets) {
  fixtures::FixtureDir fx;
  const auto offsets = fx.write("o.bin", fixtures::encode_u64s({0, 5, 5, 9, 4, 50}));
  const auto heap = fx.write("h.bin", "abcdefghi");
  auto off = MmapOrVec<std::uint64_t>::open(offsets.string(), 6);
  auto bytes = MmapBytes::map_file(heap.string(), 9);
  // Both results are dereferenced on the next line, so a failed mapping has to end the test here.
  ASSERT_TRUE(off && bytes);
  MappedEdgeProperties store(std::move(*off), std::move(*bytes));
  // Keeps an empty entry apart from a refused one: the first gives an empty string, the second no
  // value.
  auto text = [&](std::uint32_t e) -> std::optional<std::string> {
    auto s = edge_property_bytes(store, e);
    if (!s) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(s->data()), s->size());
  };
  EXPECT_EQ(text(0), "abcde");
  EXPECT_EQ(text(1), "");
  EXPECT_EQ(text(2), "fghi");
  EXPECT_EQ(text(3), std::nullopt);  // runs backwards
  EXPECT_EQ(text(4), std::nullopt);  // past the heap
  EXPECT_EQ(text(5), std::nullopt);
  EXPECT_EQ(text(99), std::nullopt);
}

// Keys decide first and ids count only between equal keys, so ("ab", 1) comes before ("abc", 0),
// while ("abc", 5) does not come before ("abc", 4). Equal pairs answer true. The "\xff" case needs
// bytes compared as unsigned: as a signed char 0xff is -1, which would sort before "a".
TEST(KeyIdPairAtMost, OrdersKeysThenIds) {
  struct Case {
    const char* pk;
    std::uint32_t pi;
    const char* ek;
    std::uint32_t ei;
    bool want;
  };
  const std::vector<Case> cases = {{"ab", 1, "abc", 0, true},  {"b", 0, "abc", 9, false},
                                   {"abc", 4, "abc", 4, true}, {"abc", 5, "abc", 4, false},
                                   {"abc", 0, "ab", 9, false}, {"\xff", 0, "a", 0, false},
                                   {"", 3, "", 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pk) + "/" + c.ek);
    EXPECT_EQ(key_id_pair_at_most(c.pk, c.pi, c.ek, c.ei), c.want);
  }
}

TEST(ColumnMetaJsonError, NamesThePathAndCause) {
  // A lone brace yields a real parser error to wrap.
  auto cause = json::decode_text<json::Value>("{");
  ASSERT_FALSE(cause);
  // The expected text is built from the parser's own wording, so the test pins the path and the
  // phrase around the cause but not how the parser puts it.
  const std::string cause_text = cause.error().text();
  const IoError e = column_meta_json_error("/g/seg_000/columns_meta.json", cause.error());
  EXPECT_EQ(e.kind, IoErrorKind::InvalidData);
  EXPECT_EQ(e.message,
            "disk graph column metadata '/g/seg_000/columns_meta.json' is not valid "
            "JSON: " +
                cause_text);
}

}  // namespace
}  // namespace open_disk_graph_tests
}  // namespace tarnel::engine
