// Patterns whose relationship ends at a node already bound, end to end through the read entry:
// a pattern closing a cycle, and an EXISTS between two bound nodes, answered by an edge test,
// give the rows of the same question asked in a form that binds a fresh node and compares it
// (which the edge test never sees), on the memory, mapped and disk backends.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/match/sorted_rows.h"

namespace tarnel::engine::cypher {
namespace edge_existence_query_differential_tests {
namespace {

using match_test::Backend;

// Eight people. KNOWS: a ring 0 -> 1 -> ... -> 7 -> 0, back edges 1 -> 0, 3 -> 2 and 6 -> 5
// (two-cycles), a second, parallel 1 -> 0, self-loops on 4 (two of them) and 5, 2 -> 6 and 6 -> 2
// both carrying `since`; LIKES: 0 -> 2, 2 -> 0, 1 -> 0, 3 -> 4, 6 -> 6, 7 -> 1. Person 5 is also a
// Mayor.
match_test::Graph circle() {
  match_test::Graph g;
  // Persons are pushed in index order, so node i carries the name p followed by i. The edge pairs
  // below can therefore be read straight against result rows: a KNOWS row of p2 and p6 comes from
  // the edge 2 -> 6.
  for (std::uint32_t i = 0; i < 8; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), static_cast<std::int64_t>(20 + i)});
  }
  // The modulo closes the ring: i = 7 gives 7 -> 0. These edges carry no properties, so r.since is
  // null for them where a query returns it.
  for (std::uint32_t i = 0; i < 8; ++i) g.edges.push_back({i, (i + 1) % 8, "KNOWS", {}});
  // The repeated pairs matter. With two 1 -> 0 edges, the cycle from p0 through p1 gives two rows,
  // while an EXISTS over them keeps its row once. With two loops on 4, a path can take one loop
  // and then the other; the single loop on 5 does not allow that, because a pattern uses a
  // relationship once.
  for (const auto& [s, t] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {1, 0}, {3, 2}, {6, 5}, {1, 0}, {4, 4}, {4, 4}, {5, 5}}) {
    g.edges.push_back({s, t, "KNOWS", {}});
  }
  // These are the only edges with since, and the values differ, so a property map selects one
  // direction: {since: 2001} matches only 2 -> 6 and {since: 2002} only 6 -> 2.
  g.edges.push_back({2, 6, "KNOWS", {{"since", Value::int64(2001)}}});
  g.edges.push_back({6, 2, "KNOWS", {{"since", Value::int64(2002)}}});
  // 1 -> 0 and 3 -> 4 run alongside KNOWS edges, so the EXISTS cases split the KNOWS rows. Of the
  // 17 rows, the two for 1 -> 0 and the one for 3 -> 4 have a LIKES edge in the same direction;
  // the other 14 have none.
  for (const auto& [s, t] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 2}, {2, 0}, {1, 0}, {3, 4}, {6, 6}, {7, 1}}) {
    g.edges.push_back({s, t, "LIKES", {}});
  }
  // No LIKES edge ends at 5, so OPTIONAL MATCH (a)-[:LIKES]->(m:Mayor) leaves m null for each
  // person. The absent-node cases depend on this; a new LIKES edge into 5 would give them a bound
  // node instead.
  g.secondary = {{"Mayor", {5}}};
  return g;
}

using match_test::sorted_rows;

// Both texts must project the same values in the same order, because their rows are compared
// directly. The general form must also give at least one row on the circle graph.
struct Case {
  const char* name;
  std::string bound;    // the relationship ends at a bound node
  std::string general;  // the same question through a fresh node
};

// Builds the graph once per backend and runs both forms of each case on it. A failed ASSERT leaves
// this helper at once, so the cases and backends after it are not run, while a failed EXPECT lets
// them continue.
void expect_same_rows(const std::vector<Case>& cases) {
  for (const Backend backend : match_test::kBackends) {
    // Declared before the graph so that it is destroyed after it; a graph that reads files from
    // the directory must not outlive them.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(circle(), backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      ExecuteOptions options;
      options.parallel = true;
      auto bound = execute_read(*graph, c.bound, options);
      auto general = execute_read(*graph, c.general, options);
      ASSERT_TRUE(bound.has_value()) << fmt_engine_error(bound.error());
      ASSERT_TRUE(general.has_value()) << fmt_engine_error(general.error());
      // The queries have no ORDER BY, so the two forms may produce their rows in different orders.
      // Sorting both sides leaves only the contents to differ.
      EXPECT_EQ(sorted_rows(*bound), sorted_rows(*general));
      // Two empty results would compare equal and prove nothing, so a case that matches nothing
      // fails here. A count of zero still passes, since RETURN count(*) gives one row holding 0.
      EXPECT_FALSE(general->rows.empty());
    }
  }
}

// In each pair the first text names a bound node again at the end of the pattern, and the second
// binds a fresh variable there and filters on equality in WHERE. Any label or property map on the
// closing end moves to the fresh variable, as in (a:Mayor) against (c:Mayor) with c = a.
TEST(EdgeExistenceQueries, ClosingACycleGivesTheRowsOfTheGeneralPattern) {
  // The names identify the nodes but not the edges, so parallel edges show up as repeated rows,
  // and a lost or doubled match changes the number of equal rows.
  const std::string names = " RETURN a.name AS a, b.name AS b";
  // For the two-cycle, p0 and p1 match twice in each order, because either 1 -> 0 edge can
  // complete the cycle. The triangle matches three times: 0 -> 1 -> 2 with 2 LIKES 0, and 6 -> 5
  // -> 6 and 6 -> 2 -> 6 with the LIKES loop on 6. The optional cases keep a row with a null b for
  // a person without a match.
  expect_same_rows({
      {"two-cycle", "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(a)" + names,
       "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c) WHERE c = a" + names},
      {"two-cycle ordered by name",
       "MATCH (a:Person)-[:KNOWS]->(b:Person)-[:KNOWS]->(a) WHERE a.name < b.name" + names,
       "MATCH (a:Person)-[:KNOWS]->(b:Person)-[:KNOWS]->(c) WHERE c = a AND a.name < b.name" +
           names},
      {"self-loops, used once each", "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(b)" + names,
       "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c) WHERE c = b" + names},
      {"a relationship variable used later",
       "MATCH (a)-[:KNOWS]->(b)-[r:KNOWS]->(a) RETURN a.name AS a, r.since AS since",
       "MATCH (a)-[:KNOWS]->(b)-[r:KNOWS]->(c) WHERE c = a RETURN a.name AS a, r.since AS since"},
      {"a property on the closing relationship",
       "MATCH (a)-[:KNOWS]->(b)-[:KNOWS {since: 2002}]->(a)" + names,
       "MATCH (a)-[:KNOWS]->(b)-[:KNOWS {since: 2002}]->(c) WHERE c = a" + names},
      {"undirected", "MATCH (a)-[:KNOWS]-(b)-[:KNOWS]-(a)" + names,
       "MATCH (a)-[:KNOWS]-(b)-[:KNOWS]-(c) WHERE c = a" + names},
      {"against the direction", "MATCH (a)-[:KNOWS]->(b)<-[:LIKES]-(a)" + names,
       "MATCH (a)-[:KNOWS]->(b)<-[:LIKES]-(c) WHERE c = a" + names},
      {"type alternation", "MATCH (a)-[:KNOWS|LIKES]->(b)-[:LIKES|KNOWS]->(a)" + names,
       "MATCH (a)-[:KNOWS|LIKES]->(b)-[:LIKES|KNOWS]->(c) WHERE c = a" + names},
      {"another type back", "MATCH (a)-[:KNOWS]->(b)-[:LIKES]->(a)" + names,
       "MATCH (a)-[:KNOWS]->(b)-[:LIKES]->(c) WHERE c = a" + names},
      {"a label on the closing node", "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(a:Mayor)" + names,
       "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c:Mayor) WHERE c = a" + names},
      {"a triangle", "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c)-[:LIKES]->(a)" + names,
       "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c)-[:LIKES]->(d) WHERE d = a" + names},
      {"a path over the cycle",
       "MATCH p = (a)-[:KNOWS]->(b)-[:KNOWS]->(a) RETURN p, length(p) AS n",
       "MATCH p = (a)-[:KNOWS]->(b)-[:KNOWS]->(c) WHERE c = a RETURN p, length(p) AS n"},
      {"into a node of an earlier clause",
       "MATCH (x {name: 'p0'}) MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(x)" + names,
       "MATCH (x {name: 'p0'}) MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c) WHERE c = x" + names},
      {"optional, from bound nodes",
       "MATCH (a:Person) OPTIONAL MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(a)" + names,
       "MATCH (a:Person) OPTIONAL MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c) WHERE c = a" + names},
      {"optional with an absent node",
       "MATCH (a:Person) OPTIONAL MATCH (a)-[:LIKES]->(m:Mayor) "
       "OPTIONAL MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(m) RETURN a.name AS a, b.name AS b",
       "MATCH (a:Person) OPTIONAL MATCH (a)-[:LIKES]->(m:Mayor) "
       "OPTIONAL MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c) WHERE c = m "
       "RETURN a.name AS a, b.name AS b"},
  });
}

// Here the outer pattern has already bound both ends, and the subquery only asks whether an edge
// joins them. It must neither multiply rows nor bind anything new: p0 -> p1 passes the reverse
// KNOWS test once, although two 1 -> 0 edges satisfy it.
TEST(EdgeExistenceQueries, ExistsBetweenBoundNodesGivesTheRowsOfTheGeneralSubquery) {
  const std::string pairs = "MATCH (a:Person)-[:KNOWS]->(b:Person) WHERE ";
  const std::string names = " RETURN a.name AS a, b.name AS b";
  // The unknown type has no edges, so its NOT EXISTS keeps all 17 KNOWS rows. The last two cases
  // put the EXISTS in RETURN, so rows stay whatever it yields: in the final one m is null for p4
  // and p5, who like nobody, and e is true for p0, p2 and p6.
  expect_same_rows({
      {"not exists", pairs + "NOT EXISTS { MATCH (a)-[:LIKES]->(b) }" + names,
       pairs + "NOT EXISTS { MATCH (a)-[:LIKES]->(c) WHERE c = b }" + names},
      {"exists", pairs + "EXISTS { MATCH (a)-[:LIKES]->(b) }" + names,
       pairs + "EXISTS { MATCH (a)-[:LIKES]->(c) WHERE c = b }" + names},
      {"counted", pairs + "NOT EXISTS { MATCH (a)-[:KNOWS]->(b) } RETURN count(*) AS n",
       pairs + "NOT EXISTS { MATCH (a)-[:KNOWS]->(c) WHERE c = b } RETURN count(*) AS n"},
      {"edges both ways", pairs + "EXISTS { (b)-[:KNOWS]->(a) }" + names,
       pairs + "EXISTS { (b)-[:KNOWS]->(c) WHERE c = a }" + names},
      {"against the direction", pairs + "EXISTS { (a)<-[:LIKES]-(b) }" + names,
       pairs + "EXISTS { (a)<-[:LIKES]-(c) WHERE c = b }" + names},
      {"undirected", pairs + "EXISTS { (a)-[:LIKES]-(b) }" + names,
       pairs + "EXISTS { (a)-[:LIKES]-(c) WHERE c = b }" + names},
      {"type alternation", pairs + "NOT EXISTS { (b)-[:LIKES|KNOWS]->(a) }" + names,
       pairs + "NOT EXISTS { (b)-[:LIKES|KNOWS]->(c) WHERE c = a }" + names},
      {"any type", pairs + "EXISTS { (b)-->(a) }" + names,
       pairs + "EXISTS { (b)-->(c) WHERE c = a }" + names},
      {"an unknown type", pairs + "NOT EXISTS { (a)-[:HATES]->(b) }" + names,
       pairs + "NOT EXISTS { (a)-[:HATES]->(c) WHERE c = b }" + names},
      {"self-loops", "MATCH (a:Person) WHERE EXISTS { (a)-[:KNOWS]->(a) } RETURN a.name AS a",
       "MATCH (a:Person) WHERE EXISTS { (a)-[:KNOWS]->(c) WHERE c = a } RETURN a.name AS a"},
      {"parallel edges", pairs + "EXISTS { (b)-[:KNOWS]->(a) } RETURN count(*) AS n",
       pairs + "EXISTS { (b)-[:KNOWS]->(c) WHERE c = a } RETURN count(*) AS n"},
      {"a property on the relationship",
       pairs + "EXISTS { (a)-[:KNOWS {since: 2001}]->(b) }" + names,
       pairs + "EXISTS { (a)-[:KNOWS {since: 2001}]->(c) WHERE c = b }" + names},
      {"the relationship the row binds",
       "MATCH (a:Person)-[r:KNOWS]->(b) WHERE EXISTS { (b)-[r]-(a) }" + names,
       "MATCH (a:Person)-[r:KNOWS]->(b) WHERE EXISTS { (b)-[r]-(c) WHERE c = a }" + names},
      {"an absent node from an optional match",
       "MATCH (a:Person) OPTIONAL MATCH (a)-[:LIKES]->(m:Mayor) "
       "RETURN a.name AS a, EXISTS { (a)-[:KNOWS]->(m) } AS e",
       "MATCH (a:Person) OPTIONAL MATCH (a)-[:LIKES]->(m:Mayor) "
       "RETURN a.name AS a, EXISTS { (a)-[:KNOWS]->(c) WHERE c = m } AS e"},
      {"an optional node that is there",
       "MATCH (a:Person) OPTIONAL MATCH (a)-[:LIKES]->(m) "
       "RETURN a.name AS a, m.name AS m, EXISTS { (m)-[:LIKES]->(a) } AS e",
       "MATCH (a:Person) OPTIONAL MATCH (a)-[:LIKES]->(m) "
       "RETURN a.name AS a, m.name AS m, EXISTS { (m)-[:LIKES]->(c) WHERE c = a } AS e"},
  });
}

// `match` (a MATCH and its WHERE) counted as RETURN count(*), which counts the matches without
// making rows when it can, gives the count of the rows that RETURN count(*) + 0 makes, under every
// budget: without one, with a roomy one, with one the count just fits and with one it exceeds (the
// same error).
TEST(EdgeExistenceQueries, CountsOfMatchesGiveTheCountOfTheRows) {
  const std::string pairs = "MATCH (a:Person)-[:KNOWS]->(b:Person) WHERE ";
  // Each text stops before RETURN so that the loop can append either form of the count to the same
  // match.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not exists", pairs + "NOT EXISTS { MATCH (a)-[:LIKES]->(b) }"},
      {"exists back over parallel edges", pairs + "EXISTS { MATCH (b)-[:KNOWS]->(a) }"},
      {"self-loops", "MATCH (a)-[:KNOWS]->(b) WHERE EXISTS { (b)-[:KNOWS]->(b) }"},
      {"both directions", "MATCH (a)-[:KNOWS]-(b) WHERE NOT EXISTS { (a)-[:LIKES]-(b) }"},
      {"nodes of another label",
       "MATCH (a:Person)-[:KNOWS]->(b:Mayor) WHERE EXISTS { (b)-[:KNOWS]->(a) }"},
      {"type alternation", "MATCH (a)-[:KNOWS|LIKES]->(b) WHERE NOT EXISTS { (b)-[:LIKES]->(a) }"},
      {"two tests", pairs + "EXISTS { (b)-[:KNOWS]->(a) } AND NOT EXISTS { (a)<-[:LIKES]-(b) }"},
      {"a relationship variable", "MATCH (a)-[r:KNOWS]->(b) WHERE EXISTS { (a)<-[:LIKES]-(b) }"},
      {"a test across two hops",
       "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c) WHERE NOT EXISTS { (a)-[:LIKES]->(c) }"},
      {"a cycle without WHERE", "MATCH (a)-[:KNOWS]->(b)-[:LIKES]->(a)"},
      {"a triangle", "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c)-[:LIKES]->(a)"},
      {"variable length", "MATCH (a)-[:KNOWS*1..2]->(b) WHERE EXISTS { (b)-[:LIKES]->(a) }"},
      {"a property map on a node",
       "MATCH (a:Person {name: 'p1'})-[:KNOWS]->(b) WHERE EXISTS { (b)-[:KNOWS]->(a) }"},
      {"a property condition beside", pairs + "a.age > 22 AND NOT EXISTS { (a)-[:LIKES]->(b) }"},
      {"an EXISTS of two hops", pairs + "EXISTS { (a)-[:KNOWS]->()-[:KNOWS]->(b) }"},
      {"an optional match",
       "MATCH (a:Person) OPTIONAL MATCH (a)-[:LIKES]->(b) WHERE NOT EXISTS { (b)-[:KNOWS]->(a) }"},
      {"nothing passes", pairs + "EXISTS { (a)-[:HATES]->(b) }"},
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(circle(), backend, dir);
    for (const auto& [name, match] : cases) {
      ExecuteOptions options;
      // This first run has no budget and fixes the true count, from which the tight budgets below
      // are derived.
      auto general = execute_read(*graph, match + " RETURN count(*) + 0 AS n", options);
      ASSERT_TRUE(general.has_value()) << name << ": " << fmt_engine_error(general.error());
      ASSERT_EQ(general->rows.size(), 1u) << name;
      // An aggregate with no grouping key gives one row with one column, so the count is the first
      // cell of the first row.
      const std::int64_t rows = general->rows.front().front().as_int64();
      // For the first case the count is 14, so the budgets are none, 1000, 14 and 13. A count of 0
      // would make the last one negative, which the unsigned type would turn into a huge budget,
      // so it stays 0 there.
      for (const std::optional<std::uint64_t> budget :
           {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(1'000),
            std::optional<std::uint64_t>(rows),
            std::optional<std::uint64_t>(rows > 0 ? rows - 1 : 0)}) {
        SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + name + ", budget " +
                     (budget ? std::to_string(*budget) : "none"));
        ExecuteOptions limited;
        limited.max_work_units = budget;
        limited.parallel = true;
        auto counted = execute_read(*graph, match + " RETURN count(*) AS n", limited);
        auto plain = execute_read(*graph, match + " RETURN count(*) + 0 AS n", limited);
        // Both forms must agree on success or failure, whatever the budget. This also makes the
        // branch below sound: if counted holds an error, so does plain.
        ASSERT_EQ(counted.has_value(), plain.has_value());
        if (!counted) {
          EXPECT_EQ(fmt_engine_error(counted.error()), fmt_engine_error(plain.error()));
          continue;
        }
        // Both forms alias the result to n, so the column lists must match although the
        // expressions differ.
        EXPECT_EQ(counted->columns, plain->columns);
        EXPECT_EQ(sorted_rows(*counted), sorted_rows(*plain));
      }
    }
  }
}

// A budget the rows just fit in gives the rows of a run without one, and one row less fails: an
// edge test that drops a hop's results does not let the hop's limit cut matches off unseen.
TEST(EdgeExistenceQueries, ABudgetTheRowsFitInGivesEveryRow) {
  // These queries return rows rather than a count, so the budget is measured against rows that are
  // really made.
  const std::string names = " RETURN a.name AS a, b.name AS b";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"variable length", "MATCH (a)-[:KNOWS*1..2]->(b) WHERE EXISTS { (b)-[:LIKES]->(a) }"},
      {"undirected", "MATCH (a)-[:KNOWS]-(b) WHERE EXISTS { (a)-[:LIKES]-(b) }"},
      {"not exists", "MATCH (a)-[:KNOWS]->(b) WHERE NOT EXISTS { (b)-[:KNOWS]->(a) }"},
      {"a cycle", "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(a)"},
      {"a triangle", "MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(c)-[:LIKES]->(a)"},
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(circle(), backend, dir);
    for (const auto& [name, match] : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + name);
      // The unlimited run supplies both the expected rows and the size from which the two budgets
      // are taken. The triangle has three rows, so it must succeed with a budget of 3 and fail
      // with 2.
      auto all = execute_read(*graph, match + names, ExecuteOptions{});
      ASSERT_TRUE(all.has_value()) << fmt_engine_error(all.error());
      // With at least two rows, the budget that is one short is still at least 1, so its failure
      // is not just that of a zero budget, and the subtraction cannot wrap.
      ASSERT_GE(all->rows.size(), 2u);
      ExecuteOptions fits;
      fits.max_work_units = all->rows.size();
      auto kept = execute_read(*graph, match + names, fits);
      ASSERT_TRUE(kept.has_value()) << fmt_engine_error(kept.error());
      // Success alone is not enough: a hop stopped early by its limit could return fewer rows
      // without an error, and this comparison would show it.
      EXPECT_EQ(sorted_rows(*kept), sorted_rows(*all));
      ExecuteOptions short_by_one;
      short_by_one.max_work_units = all->rows.size() - 1;
      EXPECT_FALSE(execute_read(*graph, match + names, short_by_one).has_value());
    }
  }
}

}  // namespace
}  // namespace edge_existence_query_differential_tests
}  // namespace tarnel::engine::cypher
