/*
 * Exercises the decoder that reads a payload of extra node labels and installs them in a graph.
 * The payload is a 16-byte header, ending in a record count, followed by records of a name and a
 * list of node numbers. The outcome is one of three: labels installed, payload not recognised and
 * the graph left as it was, or an InvalidData error for a damaged record. Payloads come from the
 * writer fixtures, or are put together by hand where the damage must be exact.
 */
#include "engine/graph/io/secondary_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace secondary_labels_tests {
namespace {

using fixtures::byte_span;
using fixtures::secondary_labels_payload;
using Labels = std::vector<std::pair<std::string, std::vector<std::uint32_t>>>;

// A graph whose live nodes are 0, 1, 3 and 5 (slots 2 and 4 vacant).
DirGraph graph_with_nodes() {
  StableGraph slots;
  for (int i = 0; i < 6; ++i)
    slots.add_node(NodeRecord{Value::int64(i), Value::null(), InternedKey::of("T"), {}});
  // Removing a node leaves the others at their numbers, so 3 and 5 stay valid. The table below
  // thus has two kinds of missing node: vacant slots (2 and 4) and a number past the end (99).
  slots.remove_node(2);
  slots.remove_node(4);
  return DirGraph(GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots))), "", 0);
}

// Lists are sorted, freed of duplicates and filtered to live nodes, so {5, 3, 5, 1} becomes {1, 3,
// 5} and {0, 2, 4, 99} becomes {0}. A label left with no nodes gets no entry. A repeated name
// replaces the earlier list instead of merging, so {1} then {3} gives {3}.
TEST(DecodeSecondaryLabels, InstallsSortedListsOfLiveNodes) {
  struct Case {
    const char* name;
    Labels labels;
    Labels expected;  // empty: nothing installed
  };
  const Case cases[] = {
      {"sorted and deduplicated", {{"Tag", {5, 3, 5, 1}}}, {{"Tag", {1, 3, 5}}}},
      {"missing nodes dropped", {{"Tag", {0, 2, 4, 99}}}, {{"Tag", {0}}}},
      {"label of missing nodes only", {{"Gone", {99}}}, {}},
      {"empty list", {{"Empty", {}}, {"Tag", {1}}}, {{"Tag", {1}}}},
      {"last record wins", {{"Tag", {1}}, {"Tag", {3}}}, {{"Tag", {3}}}},
      {"no labels", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirGraph graph = graph_with_nodes();
    const std::string payload = secondary_labels_payload(c.labels);
    const auto result = decode_secondary_labels(byte_span(payload), graph);
    ASSERT_TRUE(result) << result.error().message;
    // The payload counts as recognised even when none of its labels survive the filtering.
    EXPECT_EQ(*result, SecondaryLabelsPayload::Recognised);
    // The flag must agree with the map: it is set only if at least one label was installed.
    EXPECT_EQ(graph.has_secondary_labels, !c.expected.empty());
    EXPECT_EQ(graph.secondary_labels.size(), c.expected.size());
    for (const auto& [name, nodes] : c.expected) {
      const auto it = graph.secondary_labels.find(InternedKey::of(name));
      ASSERT_NE(it, graph.secondary_labels.end());
      EXPECT_EQ(it->second, nodes);
      // The map is keyed by interned keys, so the decoder must also register the text or the name
      // could not be recovered.
      EXPECT_EQ(*graph.interner.resolve(InternedKey::of(name)), name);
    }
  }
}

// An unknown format is a successful result with its own value, not an error. The cases fail on
// length (one byte short of the 16-byte header), on version and on the 8-byte magic.
TEST(DecodeSecondaryLabels, LeavesUnrecognisedPayloadsAlone) {
  const std::string good = secondary_labels_payload({{"Tag", {1}}});
  const struct {
    const char* name;
    std::string payload;
  } cases[] = {
      {"15 bytes", good.substr(0, 15)},
      {"version 2", secondary_labels_payload({{"Tag", {1}}}, 2)},
      {"other magic", "TRNSLBL2" + good.substr(8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirGraph graph = graph_with_nodes();
    // Labels already in place reveal a decoder that clears the graph before it has accepted the
    // header.
    graph.has_secondary_labels = true;
    graph.secondary_labels[InternedKey::of("Old")] = {0};
    const auto result = decode_secondary_labels(byte_span(c.payload), graph);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, SecondaryLabelsPayload::NotRecognised);
    EXPECT_EQ(graph.secondary_labels.size(), 1u);
    EXPECT_TRUE(graph.has_secondary_labels);
  }
}

TEST(DecodeSecondaryLabels, RefusesDamagedRecords) {
  // The first 12 bytes are the header without its count, so each case can claim a record count
  // that its body does not live up to.
  const std::string header = secondary_labels_payload({}).substr(0, 12);
  const auto with_count = [&](std::uint32_t count, const std::string& body) {
    std::string out = header;
    fixtures::put_le32(out, count);
    return out + body;
  };
  std::string name_len_only;
  fixtures::put_le32(name_len_only, 3);
  // The three name bytes are all present but nothing follows them, not even the node count. This
  // is still reported as a truncation at the name bytes.
  std::string exact_name = name_len_only + "Tag";
  std::string short_list = exact_name;
  // The list claims two nodes and holds one.
  fixtures::put_le32(short_list, 2);
  fixtures::put_le32(short_list, 1);
  std::string bad_utf8;
  fixtures::put_le32(bad_utf8, 2);
  bad_utf8 += "\xff\xfe";
  // A count this large could never be met, so a decoder that read the list before checking the
  // name would report a truncated node list instead of invalid UTF-8.
  fixtures::put_le32(bad_utf8, 0xffffffff);  // never looked at

  const struct {
    const char* name;
    std::string payload;
    std::string expected;
  } cases[] = {
      {"no name length", with_count(1, "ab"), "secondary_labels payload truncated (name len)"},
      {"name runs to the end", with_count(1, exact_name),
       "secondary_labels payload truncated (name bytes)"},
      {"short node list", with_count(1, short_list),
       "secondary_labels payload truncated (node list)"},
      {"invalid name", with_count(1, bad_utf8), "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirGraph graph = graph_with_nodes();
    const auto result = decode_secondary_labels(byte_span(c.payload), graph);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(result.error().message, c.expected);
    // A failed decode must not leave the graph claiming to have labels.
    EXPECT_FALSE(graph.has_secondary_labels);
  }
}

// The name may already be known to the graph from elsewhere; registering the same text under the
// same key again must not count as a conflict.
TEST(DecodeSecondaryLabels, AcceptsANameAlreadyRegistered) {
  DirGraph graph = graph_with_nodes();
  ASSERT_TRUE(graph.interner.try_intern(InternedKey::of("Tag"), "Tag"));
  const std::string payload = secondary_labels_payload({{"Tag", {1}}});
  ASSERT_TRUE(decode_secondary_labels(byte_span(payload), graph));
}

}  // namespace
}  // namespace secondary_labels_tests
}  // namespace tarnel::engine
