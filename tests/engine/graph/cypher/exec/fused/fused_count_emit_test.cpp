// The shared counting primitives and row emitters of the fused count clauses.

#include "engine/graph/cypher/exec/fused/fused_count_emit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace fused_count_emit_tests {
namespace {

using match_test::Backend;

// 0, 1 Person; 2, 3 City; 4 Person. Three LIVES_IN edges from two persons into city 2, one from
// city 3 into city 2 (a source of another type), one from person 4 into city 3, one KNOWS.
match_test::Graph small_graph() {
  match_test::Graph g;
  g.nodes = {{"Person", "Ada", 30},
             {"Person", "Bob", 40},
             {"City", "Rome", 0},
             {"City", "Oslo", 0},
             {"Person", "Cy", 50}};
  // The edge from 0 to 2 is there twice, so city 2 has three edges from persons but only two
  // distinct persons; a count of peers instead of edges would give 2.
  g.edges = {{0, 2, "LIVES_IN", {}}, {0, 2, "LIVES_IN", {}}, {1, 2, "LIVES_IN", {}},
             {3, 2, "LIVES_IN", {}}, {4, 3, "LIVES_IN", {}}, {0, 1, "KNOWS", {}}};
  return g;
}

// Copies the counts into pairs ordered by node, so that comparisons don't depend on the map's
// iteration order.
std::vector<std::pair<std::uint32_t, std::uint64_t>> sorted(const FusedCountMap& map) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> out(map.begin(), map.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Feeds peer and group pairs straight to the step, without a sweep over edges, so the pairs need
// not match edges of the graph.
TEST(FusedCountPeerStep, CountsEdgesWhosePeerHasTheWantedType) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(small_graph(), Backend::Memory, dir);
  const QueryParams params;
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  std::uint64_t steps = 0;
  FusedPeerCountContext context;
  // The context only points at the counter, which therefore has to outlive it.
  context.steps = &steps;
  context.executor = executor.get();
  context.peer_type = InternedKey::of("Person").value();
  // Two peers, three edges; a City peer; a peer past the last node (no node, no type).
  for (const auto& [peer, group] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 2}, {0, 2}, {1, 2}, {3, 2}, {2, 3}, {99, 3}}) {
    // True means carry on; it is returned for a peer that isn't counted as well.
    ASSERT_TRUE(fused_count_peer_step(context, peer, group));
  }
  // All six calls add a step, the three that count nothing included.
  EXPECT_EQ(steps, 6u);
  EXPECT_FALSE(context.error);
  // Peers 0, 0 and 1 are persons and give group 2 its 3. Peers 3 and 2 are cities and 99 is no
  // node, so group 3 gets no entry at all, not one of zero.
  EXPECT_EQ(sorted(context.counts), (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{2, 3}}));
}

TEST(FusedCountPeerStep, StopsWithTheCancelTextAtTheStride) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(small_graph(), Backend::Memory, dir);
  const QueryParams params;
  // Without a deadline, the cancel flag is the only thing set up here to stop the count.
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  CancelFlag cancel;
  cancel.cancel();
  executor->cancel = cancel;
  // Starts two short of the stride: the first call reaches kPeerStepStride - 1 and goes on
  // although the flag is already raised, the second reaches the stride and sees it.
  std::uint64_t steps = kPeerStepStride - 2;
  FusedPeerCountContext context;
  context.steps = &steps;
  context.executor = executor.get();
  context.peer_type = InternedKey::of("Person").value();
  EXPECT_TRUE(fused_count_peer_step(context, 0, 2));  // below the stride: not tested
  EXPECT_FALSE(fused_count_peer_step(context, 0, 2));
  // The false return says only that counting stopped; the reason is left in the context.
  EXPECT_EQ(context.error, std::optional<std::string>("Query cancelled"));
}

// Runs the sweep over a disk graph, where the source of an edge is the peer and its target the
// group. Expected pairs are target node and count.
TEST(FusedCountEdgesByPeer, SweepsTheDiskEdgesOfOneType) {
  struct Case {
    const char* name;
    const char* connection_type;
    const char* peer_type;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> expected;
  };
  // Of the LIVES_IN edges, 0, 0 and 1 into 2 and 4 into 3 start at persons, giving 2 with 3 and 3
  // with 1; the one from 3 into 2 starts at a city and shows up only in the second case. A type
  // that no edge has gives an empty map and no error.
  const Case cases[] = {
      {"persons into cities", "LIVES_IN", "Person", {{2, 3}, {3, 1}}},
      {"cities into cities", "LIVES_IN", "City", {{2, 1}}},
      {"another type", "KNOWS", "Person", {{1, 1}}},
      {"no edge of the type", "WORKS_AT", "Person", {}},
  };
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(small_graph(), Backend::Disk, dir);
  const QueryParams params;
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  // A pointer into the graph's backend, so the graph has to stay alive during the sweep.
  const DiskGraph* disk = backend_disk_graph(graph->backend);
  ASSERT_NE(disk, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t steps = 0;
    // A new context for each case, since counts left from the one before would add to the next.
    FusedPeerCountContext context;
    context.steps = &steps;
    context.executor = executor.get();
    context.peer_type = InternedKey::of(c.peer_type).value();
    fused_count_edges_by_peer(*disk, InternedKey::of(c.connection_type).value(), context);
    EXPECT_FALSE(context.error);
    EXPECT_EQ(sorted(context.counts), c.expected);
  }
}

// Covers the cut to the best k groups, where a group with a zero count is dropped before it can
// take a place.
TEST(FusedGroupCountsTopK, KeepsTheBestPositiveCounts) {
  struct Case {
    const char* name;
    std::optional<AggregateTopK> top_k;
    FusedCountList expected;
  };
  // Node 11 has a zero count, and 10 and 13 tie at 5. Descending with limit 2 gives 12 and then
  // 10, the earlier of the tie. Ascending gives 10 and 13; if zeros were kept, 11 would lead.
  // Without a specification the list comes back as it is, the zero included.
  const FusedCountList input{{10, 5}, {11, 0}, {12, 7}, {13, 5}};
  const Case cases[] = {
      {"no specification", std::nullopt, input},
      {"two descending", AggregateTopK{2, true}, {{12, 7}, {10, 5}}},
      {"two ascending", AggregateTopK{2, false}, {{10, 5}, {13, 5}}},
      {"limit above the length", AggregateTopK{9, true}, {{12, 7}, {10, 5}, {13, 5}}},
      {"limit 0", AggregateTopK{0, true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fused_group_counts_top_k(input, c.top_k), c.expected);
  }
}

// Gives each test its own memory graph and executor, and helpers that build the RETURN items and
// turn emitted rows into text.
class FusedEmit : public ::testing::Test {
 protected:
  FusedEmit()
      : graph_(match_test::make_graph(small_graph(), Backend::Memory, dir_)),
        executor_(new_cypher_executor(*graph_, params_, Deadline::none())) {}

  // A null alias leaves the item without one, and its column then takes the text of the
  // expression, such as "count(*)".
  static std::vector<ReturnItem> items(const std::vector<std::pair<std::string, const char*>>& in) {
    std::vector<ReturnItem> out;
    for (const auto& [text, alias] : in) {
      out.push_back({query_test::parse_expression(text),
                     alias == nullptr ? std::nullopt : std::optional<std::string>(alias)});
    }
    return out;
  }

  // "name=value ..." per row, rows sorted.
  static std::vector<std::string> texts(const std::vector<ResultRow>& rows) {
    std::vector<std::string> out;
    for (const ResultRow& row : rows) {
      std::string text;
      for (const auto& [name, value] : row.projected)
        text += name + "=" + debug_string(value) + " ";
      // A row ends with the node bound to c, or "-" when there is no such binding, so a row with
      // the right values but the wrong node still fails.
      const std::uint32_t* node = row.node_binding("c");
      text += node == nullptr ? "-" : std::to_string(*node);
      out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Members are initialised in the order declared: the graph needs the directory, and the executor
  // needs the graph and the parameters. Destruction runs the other way, so the executor goes
  // first. Reordering these lines breaks both.
  fixtures::FixtureDir dir_;
  std::unique_ptr<DirGraph> graph_;
  QueryParams params_;
  std::unique_ptr<CypherExecutor> executor_;
};

TEST_F(FusedEmit, GroupRowsEvaluatePlainItemsAndFilterByTheTrailingWhere) {
  // Only the positions listed in plain and count below are projected. The third item is in
  // neither, and no column for it appears in the expected rows.
  const auto list = items({{"c.name", nullptr}, {"count(*)", "n"}, {"count(*) + 1", nullptr}});
  FusedCountMap counts;
  counts[2] = 3;
  counts[3] = 1;
  const std::size_t plain[] = {0};
  const std::size_t count[] = {1};
  auto all = fused_emit_group_rows(*executor_, counts, list, "c", plain, count, nullptr);
  ASSERT_TRUE(all.has_value());
  const std::vector<std::string> expected{"c.name=String(\"Oslo\") n=Int64(1) 3",
                                          "c.name=String(\"Rome\") n=Int64(3) 2"};
  EXPECT_EQ(texts(*all), expected);

  // The condition uses the alias n, so it can only be tested once the count is in the row: Rome
  // with 3 stays, Oslo with 1 goes.
  const Predicate where = query_test::parse_condition("n > 1");
  auto kept = fused_emit_group_rows(*executor_, counts, list, "c", plain, count, &where);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(texts(*kept), std::vector<std::string>{expected[1]});

  // No groups give no rows and no error, rather than a row with count 0.
  FusedCountMap empty;
  auto none = fused_emit_group_rows(*executor_, empty, list, "c", plain, count, nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(FusedEmit, ListRowsSkipZeroCountsAndKeepListOrder) {
  // The count comes before the plain item here, so the position lists are the reverse of those in
  // the test above.
  const auto list = items({{"count(*)", nullptr}, {"c.name", "city"}});
  const std::size_t plain[] = {1};
  const std::size_t count[] = {0};
  // Node 0 is skipped for its zero count. Node 3 stays ahead of node 2 although its count is
  // lower, because the list is taken as already ranked.
  auto rows = fused_emit_list_rows(*executor_, {{3, 1}, {0, 0}, {2, 4}}, list, "c", plain, count);
  ASSERT_TRUE(rows.has_value());
  // Checked with ASSERT because the lines below index both rows.
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(*(*rows)[0].node_binding("c"), 3u);
  EXPECT_EQ(debug_string(*(*rows)[0].projected_value("city")), "String(\"Oslo\")");
  EXPECT_EQ(debug_string(*(*rows)[1].projected_value("count(*)")), "Int64(4)");
}

// A failing item must make the whole result an error in both emitters, not a shorter list of rows.
TEST_F(FusedEmit, AnEvaluationErrorEndsTheEmitter) {
  const auto list = items({{"c.name + 1 / 0", "x"}, {"count(*)", nullptr}});
  const std::size_t plain[] = {0};
  const std::size_t count[] = {1};
  FusedCountMap counts;
  // One group with a positive count is needed, since the failing expression is evaluated only for
  // a row that is emitted.
  counts[2] = 1;
  auto rows = fused_emit_group_rows(*executor_, counts, list, "c", plain, count, nullptr);
  EXPECT_FALSE(rows.has_value());
  auto listed = fused_emit_list_rows(*executor_, {{2, 1}}, list, "c", plain, count);
  EXPECT_FALSE(listed.has_value());
}

// Compares values, not trees: the substituted expression and the expected one are both evaluated
// and their debug texts matched, so the shape of the replacement is free.
TEST(SubstituteCountCalls, ReplacesEveryCountCall) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;  // an expression without count() of the same value
  };
  // count(*) is 3, a count of an expression is 5.
  const Case cases[] = {
      {"star plus one", "count(*) + 1", "4"},
      {"expression times two", "count(n.name) * 2", "10"},
      {"negation and modulo", "-count(*) % 2", "-1"},
      {"function argument", "toString(count(b))", "'5'"},
      {"concatenation", "'n' || count(*)", "'n3'"},
      {"list and map", "[count(*), {k: count(DISTINCT b)}]", "[3, {k: 5}]"},
      {"CASE", "CASE WHEN count(*) > 2 THEN count(b) ELSE 0 END", "5"},
      {"index and slice", "[1, 2, 3, 4][count(*)..count(b)]", "[4]"},
      {"comprehension", "[x IN [1, 2, 3, 4] WHERE x > count(*) | x * count(b)]", "[20]"},
      {"no count", "1 + 2", "3"},
  };
  query_test::QueryFixture fixture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With 3 for count(*) and 5 for a counted expression, the slice becomes [3..5], whose end lies
    // past the four elements, and leaves [4]. The comprehension keeps x > 3, so 4 * 5 = 20. In -3
    // % 2 the remainder takes the sign of the left side, giving -1.
    const Expression replaced = substitute_count_calls(query_test::parse_expression(c.input), 3, 5);
    // The row is empty, so n and b have no binding; the value has to come from the numbers put in
    // for the calls.
    const auto actual = evaluate_expression(fixture.executor(), replaced, ResultRow{});
    ASSERT_TRUE(actual.has_value()) << query_test::error_text(actual.error());
    EXPECT_EQ(debug_string(*actual), fixture.eval(c.expected));
  }
}

// The replacement belongs in the returned expression, which is dropped here; the input must still
// print the same as a copy taken before the call.
TEST(SubstituteCountCalls, LeavesTheInputUnchanged) {
  const Expression input = query_test::parse_expression("count(*) + 1");
  const Expression before = input;
  (void)substitute_count_calls(input, 1, 2);
  EXPECT_EQ(debug_string(input), debug_string(before));
}

}  // namespace
}  // namespace fused_count_emit_tests
}  // namespace tarnel::engine::cypher
