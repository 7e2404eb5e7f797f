/*
 * Checks how stored text indexes are read back into a graph, keyed by node type and property. The
 * fixtures describe an entry, text_index_payload turns entries into bytes, and load returns how
 * many were installed in graph.text_indexes. A fault inside an entry costs that entry and the next
 * is still read, while a payload whose header, entry count or length does not fit yields nothing.
 * The last test needs no payload and builds a core from postings directly.
 */
#include "engine/graph/io/container/text_index_section.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/io/graph_builder.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace text_index_section_tests {
namespace {

using fixtures::byte_span;
using fixtures::TextIndexFixture;
using io_test::TestNode;

std::unique_ptr<DirGraph> doc_graph() {
  const std::vector<TestNode> nodes = {{"Doc", {}}, {"Doc", {}}, {"Doc", {}}};
  auto graph = std::make_unique<DirGraph>(io_test::memory_backend(nodes), std::string(), 0);
  io_test::index_node_types(*graph, nodes);
  return graph;
}

// "hello world" in slot 2, "hello hello" in slot 0, nothing in slot 1; slot 1 waits.
TextIndexFixture body_index() {
  TextIndexFixture index;
  index.node_type = "Doc";
  index.property = "body";
  index.stored_text = "stored";
  index.stored_value = 9;
  index.indexed_slot_count = 3;
  index.auto_refresh_limit = 50;
  // Slot 1 is listed twice and must come out as one waiting slot.
  index.stale_slots = {1, 1};
  // Each posting is a slot and a frequency, with slots rising inside a term.
  index.postings = {{"hello", {{0, 2}, {2, 1}}}, {"gone", {}}, {"world", {{2, 3}}}};
  // Slot 1 has no postings, so this list is what makes it a known, empty document.
  index.documents = {0, 1, 2};
  return index;
}

std::size_t load(const std::string& payload, DirGraph& graph, const TextIndexSkipSet& skip = {}) {
  return load_text_index_section(byte_span(payload), graph, skip);
}

TEST(LoadTextIndexSection, RebuildsAndInstallsAValidEntry) {
  auto owner = doc_graph();
  DirGraph& graph = *owner;
  ASSERT_EQ(load(fixtures::text_index_payload({body_index()}), graph), 1u);
  const auto& index = *graph.text_indexes.at({"Doc", "body"});
  const TextIndexCore& core = index.core;
  // The term without postings takes no id: "world" gets the id "gone" would have had.
  ASSERT_EQ(core.term_names.size(), 2u);
  EXPECT_EQ(*core.term_names[0], "hello");
  EXPECT_EQ(*core.term_names[1], "world");
  EXPECT_EQ(core.dictionary.at("world"), 1u);
  EXPECT_FALSE(core.dictionary.contains("gone"));
  EXPECT_EQ(core.postings[0], (std::vector<TextPosting>{{0, 2}, {2, 1}}));
  // The forward side is derived from the postings: pairs of term id and frequency, then their sum
  // as the length. Slot 2 holds "hello" once and "world" three times, which gives {0, 1}, {1, 3}
  // and 4.
  EXPECT_EQ(core.forward.at(0), (TextDocument{{{0, 2}}, 2}));
  EXPECT_EQ(core.forward.at(1), (TextDocument{{}, 0}));  // listed, no postings
  EXPECT_EQ(core.forward.at(2), (TextDocument{{{0, 1}, {1, 3}}, 4}));
  // 2 + 0 + 4 over the three documents.
  EXPECT_EQ(core.total_length, 6u);
  EXPECT_TRUE(core.free_ids.empty());
  EXPECT_EQ(index.property, "body");
  EXPECT_EQ(index.stored_text, "stored");
  EXPECT_EQ(index.stored_value, 9u);
  EXPECT_EQ(index.auto_refresh_limit.load(), 50u);
  EXPECT_EQ(index.pending->watermark.load(), 3u);
  EXPECT_EQ(index.pending->slots, (std::set<std::uint32_t>{1}));
  EXPECT_EQ(index.pending->count.load(), 1u);
}

// The faulty entry comes first in the payload, so the sound one behind it loads only if the reader
// gets past the fault to the right byte.
TEST(LoadTextIndexSection, DropsFaultyEntriesAndKeepsTheNext) {
  struct Case {
    const char* name;
    TextIndexFixture entry;
    TextIndexSkipSet skip;
  };
  std::vector<Case> cases;
  {
    auto e = body_index();
    // The new property gives this entry a pair of its own; under "body" the sound entry would take
    // its place in the map and hide a wrong install.
    e.property = "title";
    cases.push_back({"pair in the skip set", e, {{"Doc", "title"}}});
  }
  {
    auto e = body_index();
    e.property = "title";
    // Three slots are indexed, 0 to 2, so 3 is the first one out of range.
    e.stale_slots = {3};
    cases.push_back({"stale slot at the indexed count", e, {}});
  }
  {
    auto e = body_index();
    e.node_type = "Ghost";
    cases.push_back({"unknown node type", e, {}});
  }
  {
    auto e = body_index();
    e.property = "title";
    e.postings[0].second = {{0, 0}, {2, 1}};
    cases.push_back({"zero frequency", e, {}});
  }
  {
    auto e = body_index();
    e.property = "title";
    e.postings[0].second = {{2, 1}, {0, 2}};
    cases.push_back({"postings out of order", e, {}});
  }
  {
    auto e = body_index();
    e.property = "title";
    e.postings[2].first = "hello";
    cases.push_back({"a term stored twice", e, {}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = doc_graph();
    DirGraph& graph = *owner;
    EXPECT_EQ(load(fixtures::text_index_payload({c.entry, body_index()}), graph, c.skip), 1u);
    ASSERT_EQ(graph.text_indexes.size(), 1u);
    EXPECT_TRUE(graph.text_indexes.contains({"Doc", "body"}));
  }
}

TEST(LoadTextIndexSection, LeavesOutWholeSectionsItCannotRead) {
  const auto entries = std::vector<TextIndexFixture>{body_index()};
  const struct {
    const char* name;
    std::string payload;
  } cases[] = {
      {"version 2", fixtures::text_index_payload(entries, {.version = 2})},
      {"another magic", fixtures::text_index_payload(entries, {.magic = std::string("TRNTIDXR")})},
      {"trailing byte", fixtures::text_index_payload(entries, {.trailing = std::string("x")})},
      {"one entry short", fixtures::text_index_payload(entries, {.entry_count = 2})},
      {"header cut", fixtures::text_index_payload(entries).substr(0, 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = doc_graph();
    DirGraph& graph = *owner;
    // The trailing-byte and short-count payloads hold a sound entry, yet it is not kept: nothing
    // may be installed from a payload that fails as a whole.
    EXPECT_EQ(load(c.payload, graph), 0u);
    EXPECT_TRUE(graph.text_indexes.empty());
  }
}

TEST(LoadTextIndexSection, ReplacesTheIndexHeldUnderThePair) {
  auto owner = doc_graph();
  DirGraph& graph = *owner;
  auto old_index = std::make_shared<TextIndex>();
  graph.text_indexes[{"Doc", "body"}] = old_index;
  ASSERT_EQ(load(fixtures::text_index_payload({body_index()}), graph), 1u);
  // old_index keeps the former object alive, so a new one cannot reuse its address and comparing
  // the pointers is reliable.
  EXPECT_NE(graph.text_indexes.at({"Doc", "body"}), old_index);
  EXPECT_EQ(graph.text_indexes.at({"Doc", "body"})->core.total_length, 6u);
}

TEST(TextIndexCoreFromPostings, SaturatesDocumentLengths) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Both terms lie in slot 4. In 32 bits (2^32 - 2) + 5 would wrap to 3; the length stops at the
  // maximum instead.
  std::vector<TextIndexTermPostings> postings = {{"a", {{4, kMax - 1}}}, {"b", {{4, 5}}}};
  const TextIndexCore core = text_index_core_from_postings(std::move(postings), {});
  EXPECT_EQ(core.forward.at(4).length, kMax);
  EXPECT_EQ(core.total_length, kMax);
  // The stored frequencies no longer add up to the length: such an index is refused.
  EXPECT_FALSE(text_index_validate(core));
}

}  // namespace
}  // namespace text_index_section_tests
}  // namespace tarnel::engine
