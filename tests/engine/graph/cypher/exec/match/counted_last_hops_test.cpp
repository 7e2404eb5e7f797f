// Counting the last hops of a chain without building them: the count of a pattern equals the number
// of matches the matcher builds for it, whatever the chain's edge reuse (relationships of one type
// met twice, parallel edges, self-loops, named relationships, undirected hops, a hop back to a
// bound node), on every backend, sequentially and on the query pool, and under a count limit; and
// a clause continuing from earlier rows counts the rows it would build.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace counted_last_hops_tests {
namespace {

using match_test::Backend;

// Packages (forty by default) in three sections. Each package depends on the next, every one on
// the hub 0 and the even ones on the hub 1; 5 depends on 0 twice, 7 on itself, 0 on 1. Ages repeat
// every five.
match_test::Graph packages(std::uint32_t kPackages = 40) {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < kPackages; ++i) {
    g.nodes.push_back({"Pkg", "p" + std::to_string(i), static_cast<std::int64_t>(i % 5)});
  }
  for (std::uint32_t i = 0; i < 3; ++i) g.nodes.push_back({"Sec", "s" + std::to_string(i), 0});
  for (std::uint32_t i = 0; i < kPackages; ++i) {
    g.edges.push_back({i, (i + 1) % kPackages, "DEPENDS", {}});
    if (i != 0) g.edges.push_back({i, 0, "DEPENDS", {}});
    if (i % 2 == 0 && i != 1) g.edges.push_back({i, 1, "DEPENDS", {}});
    g.edges.push_back({i, kPackages + i % 3, "IN", {}});
  }
  g.edges.push_back({5, 0, "DEPENDS", {}});
  g.edges.push_back({7, 7, "DEPENDS", {}});
  return g;
}

std::string error_text(const EngineError& e) { return fmt_engine_error(e); }

TEST(CountedLastHops, CountsEqualTheBuiltMatchesOfEveryChain) {
  const std::vector<std::string> patterns = {
      "(s:Sec {name: 's0'})<-[:IN]-(a:Pkg)-[:DEPENDS]->(b:Pkg)<-[:DEPENDS]-(c:Pkg) "
      "WHERE c.age = 3",
      "(s:Sec {name: 's0'})<-[:IN]-(a:Pkg)-[:DEPENDS]->(b:Pkg)<-[:DEPENDS]-(c:Pkg)",
      "(a:Pkg)-[:DEPENDS]->(b)<-[:DEPENDS]-(c)-[:DEPENDS]->(d)",
      "(a:Pkg {age: 1})-[:DEPENDS]-(b)-[:DEPENDS]-(c)-[:DEPENDS]-(d)",
      "(a)-[r:DEPENDS]->(b)<-[:DEPENDS]-(c)-[:IN]->(s)",
      "(a)-[:DEPENDS]->(b)<-[r:DEPENDS]-(c)<-[:DEPENDS]-(d)",
      "(a)-[:DEPENDS]->(b)-[:DEPENDS]->(c)-[:DEPENDS]->(a)",
      "(a)-[:DEPENDS]->(b)<-[:DEPENDS]-(c)<-[:DEPENDS]-(d {age: 2})",
      "(a:Pkg {age: 4})-[:DEPENDS]->(b)-[:IN]->(s)<-[:IN]-(c)",
      "(a:Pkg {age: 0})-[:DEPENDS]->(b)-[:DEPENDS]->(c)-[:DEPENDS]->(d)-[:DEPENDS]->(e)",
      "(a:Pkg {age: 3})-[:DEPENDS]->(b)-[:DEPENDS]->(c)<-[:DEPENDS]-(b)",
      "(d {age: 2})-[:DEPENDS]->(c)-[:DEPENDS]->(b)<-[:DEPENDS]-(a)",
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(packages(), backend, dir);
    for (const std::string& pattern : patterns) {
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + pattern +
                     (parallel ? " (parallel)" : ""));
        ExecuteOptions options;
        options.parallel = parallel;
        // RETURN 1 builds every match as a row; count(*) counts them.
        auto built = execute_read(*graph, "MATCH " + pattern + " RETURN 1 AS one", options);
        ASSERT_TRUE(built.has_value()) << error_text(built.error());
        auto counted = execute_read(*graph, "MATCH " + pattern + " RETURN count(*) AS n", options);
        ASSERT_TRUE(counted.has_value()) << error_text(counted.error());
        ASSERT_EQ(counted->rows.size(), 1u);
        EXPECT_EQ(counted->rows[0][0].as_int64(), static_cast<std::int64_t>(built->rows.size()));
      }
    }
  }
}

// A clause that continues from the rows before it, counted: the counts equal those of the rows
// built, for MATCH and OPTIONAL MATCH (rows without a match counted once by count(*) and never
// by count(x)), through a WITH, with a WHERE the pattern says already, and counting a relationship.
TEST(CountedLastHops, ContinuedClausesCountTheRowsTheyWouldBuild) {
  struct Case {
    std::string head;  // the clauses before the counted one
    std::string tail;  // the counted clause; `x` is a variable it binds
  };
  const std::string sections = "MATCH (s:Sec)<-[:IN]-(a:Pkg) ";
  // The far ends are named: a named node is the cheap start.
  const std::vector<Case> cases = {
      {sections, "MATCH (a)-[:DEPENDS]->(b:Pkg)<-[:DEPENDS]-(x:Pkg {name: 'p8'})"},
      {sections, "MATCH (a)-[:DEPENDS]->(b:Pkg)<-[:DEPENDS]-(x:Pkg) WHERE x.name = 'p8'"},
      {sections + "WITH a ", "MATCH (a)-[:DEPENDS]->(b:Pkg)<-[:DEPENDS]-(x:Pkg {name: 'p5'})"},
      {sections, "OPTIONAL MATCH (a)-[:DEPENDS]->(b:Pkg)<-[:DEPENDS]-(x:Pkg) WHERE x.name = 'p7'"},
      {sections,
       "OPTIONAL MATCH (a)-[:DEPENDS]->(b:Pkg {age: 1})<-[:DEPENDS]-(x:Pkg {name: 'p2'})"},
      {sections, "MATCH (a)-[:DEPENDS]->(b:Pkg)<-[x:DEPENDS]-(c:Pkg {name: 'p5'})"},
      {sections, "OPTIONAL MATCH (a)-[:DEPENDS]->(b:Pkg)-[:DEPENDS]->(x:Pkg {name: 'p9'})"},
      {sections, "MATCH (a)-[:DEPENDS]-(b:Pkg)-[:DEPENDS]-(x:Pkg {name: 'p0'})"},
      {sections, "MATCH (a)-[:DEPENDS]->(b:Pkg)<-[:DEPENDS]-(x:Pkg {age: 3})"},
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    // Enough rows that the far end of each pattern is the cheaper start.
    const auto graph = match_test::make_graph(packages(400), backend, dir);
    for (const Case& c : cases) {
      for (const bool parallel : {false, true}) {
        const std::string query = c.head + c.tail;
        SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + query +
                     (parallel ? " (parallel)" : ""));
        ExecuteOptions options;
        options.parallel = parallel;
        auto built = execute_read(*graph, query + " RETURN x", options);
        ASSERT_TRUE(built.has_value()) << error_text(built.error());
        std::int64_t matched = 0;
        for (const auto& row : built->rows) matched += row[0].is_null() ? 0 : 1;
        auto counted =
            execute_read(*graph, query + " RETURN count(x) AS m, count(*) AS n", options);
        ASSERT_TRUE(counted.has_value()) << error_text(counted.error());
        ASSERT_EQ(counted->rows.size(), 1u);
        EXPECT_EQ(counted->rows[0][0].as_int64(), matched);
        EXPECT_EQ(counted->rows[0][1].as_int64(), static_cast<std::int64_t>(built->rows.size()));
        EXPECT_GT(matched, 0);
      }
    }
  }
}

NodePattern node(const char* variable, std::optional<std::string> type = std::nullopt) {
  NodePattern n;
  if (variable != nullptr) n.variable = variable;
  n.node_type = std::move(type);
  return n;
}

EdgePattern edge(const char* type, PatternDirection direction, bool needs_path_info,
                 const char* variable = nullptr) {
  EdgePattern e;
  e.connection_type = type;
  e.direction = direction;
  e.needs_path_info = needs_path_info;
  if (variable != nullptr) e.variable = variable;
  return e;
}

TEST(CountedLastHops, PoolRunsAndCountLimitsKeepTheCount) {
  constexpr auto kOut = PatternDirection::Outgoing;
  constexpr auto kIn = PatternDirection::Incoming;
  constexpr auto kBoth = PatternDirection::Both;
  NodePattern aged = node("c", "Pkg");
  aged.properties = PropertyConditions{{"age", PropertyCondition::Equals{Value::int64(3)}}};
  struct Case {
    const char* name;
    std::vector<PatternElement> elements;
  };
  // Relationships without path information are not remembered by the match: a later hop may take
  // them again, and the count must do the same.
  const std::vector<Case> cases = {
      {"tracked, repeated type",
       {node("a", "Pkg"), edge("DEPENDS", kOut, true), node("b"), edge("DEPENDS", kIn, true),
        node("c"), edge("DEPENDS", kOut, true), node("d")}},
      {"untracked, repeated type",
       {node("a", "Pkg"), edge("DEPENDS", kOut, false), node("b"), edge("DEPENDS", kIn, false),
        node("c"), edge("DEPENDS", kOut, false), node("d")}},
      {"named middle edge, undirected",
       {node("a", "Pkg"), edge("DEPENDS", kBoth, false), node("b"),
        edge("DEPENDS", kBoth, false, "r"), node("c"), edge("DEPENDS", kBoth, true), node("d")}},
      {"filtered last target",
       {node("s", "Sec"), edge("IN", kIn, true), node("a"), edge("DEPENDS", kOut, true), node("b"),
        edge("DEPENDS", kIn, true), aged}},
      {"two hops",
       {node("a", "Pkg"), edge("DEPENDS", kOut, true), node("b"), edge("DEPENDS", kIn, true),
        node("c")}},
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(packages(), backend, dir);
    for (const Case& c : cases) {
      PatternExecutor building;
      building.graph = graph.get();
      building.node_refs_only = true;
      const auto matches = execute_pattern_with_fallback(building, c.elements);
      ASSERT_TRUE(matches.has_value()) << matches.error();
      const std::uint64_t total = matches->size();
      ASSERT_GT(total, 2u);
      for (const std::size_t pool_from : {kParallelHopFrontier, std::size_t{1}}) {
        for (const std::optional<std::uint64_t> limit :
             {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(total / 2),
              std::optional<std::uint64_t>(total), std::optional<std::uint64_t>(total + 1)}) {
          SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name +
                       ", pool from " + std::to_string(pool_from) + ", limit " +
                       (limit ? std::to_string(*limit) : "none"));
          PatternExecutor counting;
          counting.graph = graph.get();
          counting.node_refs_only = true;
          counting.parallel = pool_from == 1;
          counting.parallel_hop_frontier = pool_from;
          counting.count_limit = limit;
          const auto counted = count_pattern_matches(counting, c.elements);
          ASSERT_TRUE(counted.has_value()) << counted.error();
          if (limit && *limit < total) {
            EXPECT_GE(*counted, *limit);
            EXPECT_LE(*counted, total);
          } else {
            EXPECT_EQ(*counted, total);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace counted_last_hops_tests
}  // namespace tarnel::engine::cypher
