// Starting a chain of single hops at the end whose walk does the least relationship work: the plan
// turns round by the type connectivity, and the turned walk gives the rows of the walk as written
// on the memory, mapped and disk backends.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/cypher/optimizer/join_order/row_estimates.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"

namespace tarnel::engine::cypher {
namespace walk_order_tests {
namespace {

constexpr const char* kPass = "optimize_pattern_start_node";

// Shelves s0-s2, items i3-i14 and owners o15-o20. Item i goes IN shelf (i % 3) and is OWNED_BY
// owner (i % 6); items i13 and i14 have no owner. Owners' names: "lists-a", "team", "lists-b",
// "", "x-lists", "solo"; owner ages 15 + k. The IN edges of items 3-5 carry a "slot" (1, 2,
// then the text "two"); the others carry none.
match_test::Graph shelves() {
  match_test::Graph g;
  for (int i = 0; i < 3; ++i) g.nodes.push_back({"Shelf", "s" + std::to_string(i), 0});
  for (int i = 3; i < 15; ++i) g.nodes.push_back({"Item", "i" + std::to_string(i), i});
  const char* owners[] = {"lists-a", "team", "lists-b", "", "x-lists", "solo"};
  for (int k = 0; k < 6; ++k) g.nodes.push_back({"Owner", owners[k], 15 + k});
  for (std::uint32_t i = 3; i < 15; ++i) {
    node_test::Props slot;
    if (i == 3) slot = {{"slot", Value::int64(1)}};
    if (i == 4) slot = {{"slot", Value::int64(2)}};
    if (i == 5) slot = {{"slot", Value::string("two")}};
    g.edges.push_back({i, i % 3, "IN", slot});
    if (i < 13) g.edges.push_back({i, 15 + i % 6, "OWNED_BY", {}});
  }
  return g;
}

std::vector<std::string> sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(WalkCost, CountsTheRowsEachHopReaches) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(shelves(), match_test::Backend::Memory, dir);
  const auto connectivity = type_connectivity(*graph);
  ASSERT_TRUE(connectivity.has_value());
  const CypherQuery q = testing::parse_query(
      "MATCH (s:Shelf)<-[:IN]-(p:Item)-[:OWNED_BY]->(m:Owner {age: 16}) "
      "RETURN p");
  const Pattern& pattern = q.clauses.front().as<Clause::Match>()->clause.patterns.front();
  // From the shelves: 3, then 12 items, then 10 owners.
  EXPECT_EQ(estimate_walk_cost(pattern, true, *graph, {}, *connectivity), 25.0);
  // From the one owner of age 16: 1, then 10 / 6 items, then as many shelves.
  const auto from_end = estimate_walk_cost(pattern, false, *graph, {}, *connectivity);
  ASSERT_TRUE(from_end.has_value());
  EXPECT_DOUBLE_EQ(*from_end, 1.0 + 2.0 * 10.0 / 6.0);
  // A bound start is one row.
  const auto bound = estimate_walk_cost(pattern, true, *graph, {"s"}, *connectivity);
  ASSERT_TRUE(bound.has_value());
  EXPECT_DOUBLE_EQ(*bound, 1.0 + 4.0 + 4.0 * 10.0 / 12.0);
  for (const char* other :
       {"MATCH (s:Shelf)<-[:IN*1..2]-(p:Item) RETURN p", "MATCH (s:Shelf)<-[:IN]-(p) RETURN p",
        "MATCH (s:Shelf)<-[:IN|OWNED_BY]-(p:Item) RETURN p", "MATCH (s:Shelf)<--(p:Item) RETURN p",
        "MATCH (s:Shelf:Item)<-[:IN]-(p:Item) RETURN p"}) {
    SCOPED_TRACE(other);
    const CypherQuery o = testing::parse_query(other);
    const Pattern& p = o.clauses.front().as<Clause::Match>()->clause.patterns.front();
    EXPECT_FALSE(estimate_walk_cost(p, true, *graph, {}, *connectivity).has_value());
  }
}

TEST(WalkOrder, TurnsAChainTowardsItsFilteredEnd) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(shelves(), match_test::Backend::Memory, dir);
  // One owner against three shelves: no five-fold start difference, but the walk from the owner
  // reaches far fewer items.
  EXPECT_EQ(testing::plan_after_row(
                kPass, "MATCH (s:Shelf)<-[:IN]-(p:Item)-[:OWNED_BY]->(m:Owner {age: 16}) RETURN p",
                *graph),
            testing::parsed_plan(
                "MATCH (m:Owner {age: 16})<-[:OWNED_BY]-(p:Item)-[:IN]->(s:Shelf) RETURN p"));
  // A WHERE test on the owners, pushed into the pattern, keeps a tenth of them.
  EXPECT_TRUE(testing::pass_changed(*graph,
                                    "MATCH (s:Shelf)<-[:IN]-(p:Item)-[:OWNED_BY]->(m:Owner) WHERE "
                                    "m.name CONTAINS 'lists' RETURN p",
                                    kPass));
  // Unfiltered, the walk from the owners does as much work: the pattern stays as written.
  EXPECT_FALSE(testing::pass_changed(
      *graph, "MATCH (s:Shelf)<-[:IN]-(p:Item)-[:OWNED_BY]->(m:Owner) RETURN p", kPass));
}

TEST(WalkOrder, TheTurnedWalkKeepsTheRowsOnEveryBackend) {
  const std::vector<std::string> ordered = {
      "MATCH (s:Shelf)<-[:IN]-(p:Item)-[:OWNED_BY]->(m:Owner) WHERE m.name CONTAINS 'lists' "
      "RETURN count(DISTINCT s) AS s, count(DISTINCT m) AS m, count(DISTINCT p) AS p",
      "MATCH (s:Shelf)<-[r:IN]-(p:Item)-[:OWNED_BY]->(m:Owner {age: 16}) RETURN s.name, p.name, "
      "r.slot, p.missing ORDER BY p.name DESC LIMIT 3",
      "MATCH (s:Shelf)<-[r:IN]-(p:Item)-[:OWNED_BY]->(m:Owner) WHERE m.name = '' RETURN p.name, "
      "r.slot ORDER BY p.name",
      "MATCH (s:Shelf)<-[:IN]-(p:Item)-[:OWNED_BY]->(m:Owner) WHERE m.name CONTAINS 'none' "
      "RETURN count(*) AS n",
  };
  const std::vector<std::string> unordered = {
      "MATCH (s:Shelf)<-[r:IN]-(p:Item)-[:OWNED_BY]->(m:Owner) WHERE m.name CONTAINS 'lists' "
      "RETURN s.name, p.name, m.name, r.slot, m.missing",
      "MATCH (s:Shelf {name: 's1'}) MATCH (s)<-[:IN]-(p:Item)-[:OWNED_BY]->(m:Owner) "
      "WHERE m.age > 17 RETURN p.name, m.age",
  };
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(shelves(), backend, dir);
    const NameSet as_written = {kPass};
    EXPECT_TRUE(testing::pass_changed(*graph, ordered.front(), kPass));
    for (const std::string& query : ordered) {
      SCOPED_TRACE(query);
      const auto rows = testing::result_rows(*graph, query);
      EXPECT_FALSE(rows.empty());
      EXPECT_EQ(rows, testing::result_rows(*graph, query, as_written));
    }
    for (const std::string& query : unordered) {
      SCOPED_TRACE(query);
      const auto rows = sorted(testing::result_rows(*graph, query));
      EXPECT_FALSE(rows.empty());
      EXPECT_EQ(rows, sorted(testing::result_rows(*graph, query, as_written)));
    }
  }
}

}  // namespace
}  // namespace walk_order_tests
}  // namespace tarnel::engine::cypher
