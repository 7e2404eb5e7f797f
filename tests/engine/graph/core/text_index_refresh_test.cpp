/*
 * Drives the refresh of a text index from a small graph and compares the indexed documents with a
 * fresh analysis of the expected texts. Work reaches a refresh in two ways: slots marked pending,
 * and slots at or above the watermark, which count as new. The tests change nodes in a slot graph,
 * install it as the memory backend, set the pending state by hand and then refresh. Others cover
 * the choice of strategy by amount of work, the staleness limit, and the step that takes the
 * pending set.
 */
#include "engine/graph/core/text_index_refresh.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/indexes/index_take_pending.h"
#include "engine/graph/indexes/text_index_documents.h"
#include "tests/engine/graph/indexes/text_core_view.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace text_index_refresh_tests {
namespace {

using node_test::own_record;
using text_test::document_texts;
using text_test::DocumentTexts;
using text_test::term_id;

// A memory graph of Doc nodes with a "body" property, rebuilt from its slot graph after each
// change, with the type index listing the Doc nodes.
struct DocGraph {
  StableGraph slots;
  DirGraph graph = new_graph();
  TextIndex index;

  DocGraph() { index.property = "body"; }

  // Slots are numbered from 0 in the order of these calls, which the tests rely on when they name
  // slots. The graph sees a new node only after install().
  std::uint32_t add(Value body, std::string_view type = "Doc") {
    return slots.add_node(own_record(type, {{"body", std::move(body)}}));
  }
  void set(std::uint32_t slot, Value body) {
    *slots.node_weight_mut(slot) = own_record("Doc", {{"body", std::move(body)}});
  }
  // Leaves the index and its pending state alone, so a test that changes an already indexed slot
  // must also mark it pending for the refresh to look at it.
  void install() {
    graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(slots));
    std::vector<std::uint32_t> docs;
    for (std::uint32_t n = 0; n < slots.node_bound(); ++n) {
      const NodeRecord* r = slots.node_weight(n);
      // A slot may hold no node, so the pointer is checked before the type is compared.
      if (r != nullptr && r->node_type == InternedKey::of("Doc")) docs.push_back(n);
    }
    graph.type_index.live.clear();
    graph.type_index.live["Doc"] = {std::make_shared<const std::vector<std::uint32_t>>(docs)};
  }
  std::uint64_t refresh(bool read_only = false) {
    return text_index_build_batch(index, graph, "Doc", read_only);
  }
  // Call it once per slot between refreshes: the count grows on every call, while the set keeps a
  // slot only once.
  void mark_pending(std::uint32_t slot) {
    std::lock_guard lock(index.pending->mutex);
    index.pending->slots.insert(slot);
    index.pending->count.fetch_add(1);
  }
  void set_watermark(std::uint32_t w) { index.pending->watermark.store(w); }
};

// What a fresh full analysis of the given texts holds.
DocumentTexts expected_of(const std::vector<std::pair<std::uint32_t, std::string>>& docs) {
  TextIndexCore core;
  for (const auto& [slot, text] : docs) text_index_put_document(core, slot, text);
  return document_texts(core);
}

TEST(TextIndexRefresh, IndexesNewNodesAndSkipsOtherTypesAndNonTexts) {
  DocGraph g;
  g.add(Value::string("Hello, World!"));
  g.add(Value::string("hello"), "Other");
  g.add(Value::list({Value::string("a"), Value::null(), Value::string("b c")}));
  g.add(Value::list({Value::string("a"), Value::int64(3)}));
  g.add(Value::string("!!!"));
  g.add(Value::int64(7));
  g.install();

  EXPECT_TRUE(text_index_is_stale(g.index, g.graph));
  // The watermark starts at 0 and the bound is 6, so all six slots count, including the node of
  // another type and those without text. The refresh below reports the same six as examined.
  EXPECT_EQ(text_index_unindexed_count(g.index, g.graph), 6u);
  EXPECT_EQ(g.refresh(), 6u);
  // The null in slot 2 is skipped and its strings are joined by a blank, giving "a b c". The
  // integer in slot 3's list keeps that whole list from being text.
  EXPECT_EQ(document_texts(g.index.core),
            expected_of({{0, "Hello, World!"}, {2, "a b c"}, {4, "!!!"}}));
  // Text without any terms still makes a document, of length 0, so it differs from a node that has
  // no text.
  EXPECT_EQ(g.index.core.forward.at(4).length, 0u);
  EXPECT_TRUE(text_index_validate(g.index.core));
  EXPECT_EQ(g.index.refresh_counter.load(), 1u);
  EXPECT_FALSE(text_index_is_stale(g.index, g.graph));
}

TEST(TextIndexRefresh, DoesNothingWithoutPendingWorkOrOnAReadOnlyGraph) {
  DocGraph g;
  g.add(Value::string("one"));
  g.install();
  // A read-only refresh leaves the watermark at 0, so the next writable one still finds the node.
  EXPECT_EQ(g.refresh(/*read_only=*/true), 0u);
  EXPECT_TRUE(g.index.core.forward.empty());
  EXPECT_EQ(g.index.refresh_counter.load(), 0u);
  EXPECT_EQ(g.index.pending->watermark.load(), 0u);

  EXPECT_EQ(g.refresh(), 1u);
  EXPECT_EQ(g.index.refresh_counter.load(), 1u);
  EXPECT_EQ(g.refresh(), 0u);
  EXPECT_EQ(g.index.refresh_counter.load(), 1u);

  g.mark_pending(0);
  EXPECT_EQ(g.refresh(/*read_only=*/true), 0u);
  // The pending mark must survive the read-only call, or the change would be lost to later
  // refreshes.
  EXPECT_EQ(g.index.pending->count.load(), 1u);
}

TEST(TextIndexRefresh, PendingSlotsTakeTheirNewTextOrLoseTheirDocument) {
  DocGraph g;
  g.add(Value::string("old words"));
  g.add(Value::string("stays"));
  g.add(Value::string("goes away"));
  g.install();
  ASSERT_EQ(g.refresh(), 3u);
  g.set(0, Value::string("new words"));
  g.set(2, Value::int64(1));
  g.install();
  g.mark_pending(0);
  g.mark_pending(2);
  EXPECT_EQ(text_index_unindexed_count(g.index, g.graph), 2u);
  EXPECT_EQ(g.refresh(), 2u);
  // Slot 2 now holds an integer, so its document goes; slot 1 was not marked and keeps its own.
  EXPECT_EQ(document_texts(g.index.core), expected_of({{0, "new words"}, {1, "stays"}}));
  // A term leaves the dictionary with its last document.
  EXPECT_FALSE(g.index.core.dictionary.contains("old"));
  EXPECT_FALSE(g.index.core.dictionary.contains("goes"));
  EXPECT_TRUE(text_index_validate(g.index.core));
  EXPECT_EQ(g.index.pending->count.load(), 0u);
}

// Slot 0 holds «fresh» in the graph while the index still has «stale» for it (term id 0, pending);
// slots 1 .. affected-1 are new, and the last of them has no text. Where «fresh» lands tells the
// strategy: one document at a time frees id 0 before «fresh» is interned and reuses it, a batch
// interns «fresh» before the merge frees id 0, and a full rebuild starts a new core and counts the
// untexted node.
struct Strategy {
  std::uint64_t examined = 0;
  std::uint32_t fresh_id = 0;
  std::uint64_t untexted = 0;
};

// Builds a graph of exactly that many slots. With 99, slot 0 is pending and slots 1 to 98 are new
// because the watermark is 1, so 1 + 98 = 99 are examined.
Strategy refresh_with(std::uint32_t affected) {
  DocGraph g;
  g.add(Value::string("fresh"));
  for (std::uint32_t i = 1; i + 1 < affected; ++i)
    g.add(Value::string(fmt::format("w{} common", i)));
  g.add(Value::null());
  g.install();
  // Written straight into the empty core, so that "stale" takes term id 0.
  text_index_put_document(g.index.core, 0, "stale");
  g.set_watermark(1);
  g.mark_pending(0);
  Strategy s;
  s.examined = g.refresh();
  s.fresh_id = term_id(g.index.core, "fresh");
  s.untexted = g.index.untexted_count;

  std::vector<std::pair<std::uint32_t, std::string>> expected{{0, "fresh"}};
  for (std::uint32_t i = 1; i + 1 < affected; ++i)
    expected.emplace_back(i, fmt::format("w{} common", i));
  // The fresh analysis may number its terms differently, as it does for a batch, so this
  // comparison must not depend on term ids.
  EXPECT_EQ(document_texts(g.index.core), expected_of(expected));
  EXPECT_TRUE(text_index_validate(g.index.core));
  EXPECT_FALSE(g.index.core.dictionary.contains("stale"));
  return s;
}

TEST(TextIndexRefresh, PicksTheStrategyByTheAffectedCount) {
  struct Case {
    const char* name;
    std::uint32_t affected;
    bool reuses_id;
    std::uint64_t untexted;
  };
  // The counts sit on both sides of each switch. Id 0 alone cannot tell one by one from a full
  // rebuild, since a new core also gives "fresh" the first id; the untexted count of 1 separates
  // them.
  const std::vector<Case> cases{
      {"99: one by one", 99, true, 0},
      {"100: batch", 100, false, 0},
      {"1,500: batch", 1'500, false, 0},
      {"1,501: full rebuild", 1'501, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Strategy s = refresh_with(c.affected);
    EXPECT_EQ(s.examined, c.affected);
    EXPECT_EQ(s.fresh_id == 0, c.reuses_id);
    EXPECT_EQ(s.untexted, c.untexted);
  }
}

// A slot marked pending at or above the watermark is also new: it is a candidate once, so the
// batch merge gives it one posting per term.
TEST(TextIndexRefresh, APendingSlotThatIsAlsoNewIsTakenOnce) {
  DocGraph g;
  std::vector<std::pair<std::uint32_t, std::string>> expected;
  // 150 slots fall in the batch range. Taking slot 5 twice would examine 151 and give "shared" two
  // postings for it.
  for (std::uint32_t i = 0; i < 150; ++i) {
    g.add(Value::string(fmt::format("doc{} shared", i)));
    expected.emplace_back(i, fmt::format("doc{} shared", i));
  }
  g.install();
  g.mark_pending(5);
  EXPECT_EQ(g.refresh(), 150u);
  EXPECT_TRUE(text_index_validate(g.index.core));
  EXPECT_EQ(g.index.core.postings[term_id(g.index.core, "shared")].size(), 150u);
  EXPECT_EQ(document_texts(g.index.core), expected_of(expected));
}

TEST(TextIndexRefresh, StalenessCountsPendingAndNewSlotsAgainstTheLimit) {
  DocGraph g;
  for (int i = 0; i < 5; ++i) g.add(Value::string("x"));
  g.install();
  g.set_watermark(3);
  g.mark_pending(1);
  g.index.auto_refresh_limit.store(2);
  // Slots 3 and 4 are new and slot 1 is pending, so 2 + 1 = 3. That exceeds a limit of 2, while a
  // limit of 3 is still met because the limit is inclusive.
  EXPECT_EQ(text_index_unindexed_count(g.index, g.graph), 3u);
  EXPECT_TRUE(text_index_is_stale(g.index, g.graph));
  EXPECT_FALSE(text_index_within_refresh_limit(g.index, g.graph));
  g.index.auto_refresh_limit.store(3);
  EXPECT_TRUE(text_index_within_refresh_limit(g.index, g.graph));
  g.set_watermark(9);  // above the bound: only the pending count
  EXPECT_EQ(text_index_unindexed_count(g.index, g.graph), 1u);
}

TEST(IndexTakePending, TakesTheSetAndRaisesTheWatermark) {
  IndexPending pending;
  // With nothing pending and the bound no higher than the watermark there is no work, and the
  // result is empty.
  EXPECT_FALSE(index_take_pending(pending, 0).has_value());
  pending.slots = {4, 2};
  pending.count = 2;
  pending.watermark = 5;
  // Bound 3 lies below watermark 5, so the watermark stays at 5: it never moves down. The set and
  // its count are cleared together.
  const auto taken = index_take_pending(pending, 3);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->slots, (std::set<std::uint32_t>{2, 4}));
  EXPECT_EQ(taken->old_watermark, 5u);
  EXPECT_EQ(taken->new_watermark, 5u);
  EXPECT_TRUE(pending.slots.empty());
  EXPECT_EQ(pending.count.load(), 0u);
  EXPECT_FALSE(index_take_pending(pending, 5).has_value());
  // Nothing is pending now, but raising the bound from 5 to 8 is work by itself: slots 5, 6 and 7
  // are new.
  const auto grown = index_take_pending(pending, 8);
  ASSERT_TRUE(grown.has_value());
  EXPECT_EQ(grown->old_watermark, 5u);
  EXPECT_EQ(grown->new_watermark, 8u);
  EXPECT_EQ(pending.watermark.load(), 8u);
}

}  // namespace
}  // namespace text_index_refresh_tests
}  // namespace tarnel::engine
