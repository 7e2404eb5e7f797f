// A leading one-hop MATCH grouped by a RETURN or WITH, answered from the edges, gives the rows (in
// their order) or the error of the general path (the same plan run under PROFILE, which takes no
// shortcut) on every storage backend, on a graph small enough for one range and on one large
// enough for the query pool, with and without a work budget; and the cases meant to take the edge
// walk do take it, under a budget as long as the matches fit in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/fused_edge_groups.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/fused/fused_match_plan.h"
#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace fused_edge_groups_tests {
namespace {

using fused_test::optimised;
using fused_test::run_text;
using match_test::Backend;

// Persons know a few others (parallel edges and self-loops now and then) through edges whose
// "tag" is a text, missing or a number and whose "w" is an integer, a float, a text or missing;
// persons live in cities; names repeat every 40 persons, so groups keyed by name merge and tie.
match_test::Graph generated_graph(std::uint32_t persons, std::uint32_t cities) {
  match_test::Graph g;
  for (std::uint32_t p = 0; p < persons; ++p) {
    g.nodes.push_back({"Person", "p" + std::to_string(p % 40), static_cast<std::int64_t>(p % 9)});
  }
  for (std::uint32_t c = 0; c < cities; ++c) {
    g.nodes.push_back({"City", "c" + std::to_string(c % 5), static_cast<std::int64_t>(c)});
  }
  const auto tag = [](std::uint32_t i) -> node_test::Props {
    node_test::Props props;
    if (i % 11 == 0) return props;  // no properties at all
    if (i % 7 == 0) {
      props.emplace_back("tag", Value::int64(i % 3));
    } else if (i % 13 != 0) {
      props.emplace_back("tag", Value::string(i % 4 == 0 ? "old" : (i % 4 == 1 ? "new" : "x")));
    }
    if (i % 5 == 0) {
      props.emplace_back("w", Value::float64(0.25 * static_cast<double>(i % 8)));
    } else if (i % 17 == 0) {
      props.emplace_back("w", Value::string("12"));
    } else if (i % 3 != 0) {
      props.emplace_back("w", Value::int64(static_cast<std::int64_t>(i % 50) - 20));
    }
    return props;
  };
  std::uint32_t made = 0;
  for (std::uint32_t p = 0; p < persons; ++p) {
    const std::uint32_t fan = p % 6;
    for (std::uint32_t k = 0; k < fan; ++k) {
      g.edges.push_back({p, (p * 31 + k * 7 + 1) % persons, "KNOWS", tag(made++)});
    }
    if (p % 97 == 0) g.edges.push_back({p, p, "KNOWS", tag(made++)});
    if (p % 89 == 0 && persons > 1) g.edges.push_back({p, (p + 1) % persons, "KNOWS", {}});
    if (p % 4 != 3) g.edges.push_back({p, persons + (p * 7) % cities, "LIVES_IN", {}});
  }
  // A Person knows a City once in a while: the far label test must drop these.
  for (std::uint32_t c = 0; c < cities; c += 3)
    g.edges.push_back({c, persons + c, "KNOWS", tag(c)});
  return g;
}

struct Case {
  const char* query;
  bool walked;  // answered by the edge walk
};

const Case kCases[] = {
    // Relationship properties as keys: texts, numbers and missing values, first-seen order.
    {"MATCH (a:Person)-[k:KNOWS]->(b:Person) RETURN k.tag AS tag, count(*) AS n", true},
    {"MATCH (a:Person)-[k:KNOWS]->(b:Person) RETURN k.tag AS tag, count(*) AS n ORDER BY tag",
     true},
    {"MATCH (a:Person)-[k:KNOWS]->(b) RETURN k.w AS w, count(k) AS n, sum(b.age) AS s "
     "ORDER BY n DESC, w LIMIT 3",
     true},
    {"MATCH (a:Person)<-[k:KNOWS]-(b:Person) RETURN a.age AS age, k.tag AS tag, count(b.name) "
     "AS c, count(k.w) AS cw, sum(k.w) AS s",
     true},
    {"MATCH (a:Person)-[k:KNOWS]->(b:Person) RETURN k.tag AS tag, count(*) AS n ORDER BY n, tag "
     "SKIP 1 LIMIT 2",
     true},
    {"MATCH (a:Person)-[k:KNOWS]->(b:Person) RETURN k.tag AS tag, k.w AS w, count(*) AS n", true},
    // A LIMIT without ORDER BY keeps the first groups met; a start label without such edges
    // makes no group.
    {"MATCH (a:Person)-[k:KNOWS]->(b) RETURN k.w AS w, count(*) AS n LIMIT 3", true},
    {"MATCH (c:City)-[k:KNOWS]->(b) RETURN k.tag AS tag, count(*) AS n", true},
    // Node properties and bare nodes as keys, sums over the far node.
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c.name AS city, count(p) AS n, sum(p.age) AS "
     "total ORDER BY n DESC, city LIMIT 4",
     true},
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c.name AS city, sum(p.age) AS total", true},
    // The built-in fields and names read from the type: id, title, the type's name.
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c.name AS city, sum(p.id) AS ids, "
     "count(p.title) AS titles, count(p.type) AS types, count(p.label) AS labels",
     true},
    {"MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN b AS who, sum(a.age) AS s, count(*) AS n "
     "ORDER BY s DESC LIMIT 3",
     true},
    {"MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN a.name AS name, b.age AS age, sum(b.age) AS s",
     true},
    // Collected lists read only by size(): non-null values counted, ties in name order, empty
    // lists.
    {"MATCH (p:Person)-[:KNOWS]->(q:Person) WITH p, collect(q.name) AS names RETURN p.name AS "
     "name, "
     "size(names) AS n ORDER BY n DESC, name LIMIT 7",
     true},
    {"MATCH (p:Person)-[:KNOWS]->(q) WITH p, collect(q.nick) AS l RETURN p.name AS name, size(l) "
     "AS n",
     true},
    {"MATCH (p:Person)-[k:KNOWS]->(q) WITH p, collect(k.tag) AS l RETURN p.name AS name, "
     "size(l) + 1 AS n ORDER BY n DESC, name LIMIT 5",
     true},
    {"MATCH (p:Person)-[k:KNOWS]->(q) WITH p, collect(k.tag) AS l RETURN p, size(l) AS n "
     "ORDER BY n DESC LIMIT 4",
     true},
    {"MATCH (p:Person)-[:KNOWS]->(q:Person) WITH p, count(*) AS c, collect(q.age) AS ages "
     "RETURN p.name AS name, c, size(ages) AS n ORDER BY c DESC, name LIMIT 6",
     true},
    // Distinct ends and distinct values per group: repeated names, texts beside numbers, missing
    // values, self-loops and parallel edges counted once.
    {"MATCH (a:Person)-[k:KNOWS]->(b:Person) RETURN k.tag AS tag, count(DISTINCT a) AS sources, "
     "count(DISTINCT b) AS targets ORDER BY tag",
     true},
    {"MATCH (a:Person)-[k:KNOWS]->(b) RETURN k.w AS w, count(DISTINCT b) AS n, count(*) AS c",
     true},
    {"MATCH (a:Person)<-[k:KNOWS]-(b:Person) RETURN a.age AS age, count(DISTINCT b.name) AS names, "
     "count(DISTINCT k.tag) AS tags, count(DISTINCT k.w) AS ws, count(DISTINCT a) AS ends",
     true},
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c.name AS city, count(DISTINCT p.age) AS ages, "
     "count(DISTINCT p) AS people ORDER BY city",
     true},
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c AS city, count(DISTINCT p.nick) AS nicks",
     true},
    // Distinct collected lists read only by size(), also of values that are all missing.
    {"MATCH (p:Person)-[:KNOWS]->(q:Person) WITH p, collect(DISTINCT q.name) AS names RETURN "
     "size(names) AS spread, count(*) AS people ORDER BY spread DESC LIMIT 5",
     true},
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) WITH c, collect(DISTINCT p.age) AS ages, "
     "collect(DISTINCT p.nick) AS nicks RETURN c.name AS city, size(ages) AS n, size(nicks) AS m "
     "ORDER BY n DESC, city",
     true},
    {"MATCH (p:Person)-[k:KNOWS]->(q) WITH p, collect(DISTINCT k.w) AS l, count(DISTINCT q) AS d "
     "RETURN p.name AS name, size(l) AS n, d ORDER BY n DESC, d DESC, name LIMIT 6",
     true},
    // Shapes the general path keeps (a node counted alone is the fused count's).
    {"MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN b AS who, count(*) AS n ORDER BY n DESC LIMIT 3",
     false},
    {"MATCH (p:Person)-[:KNOWS]->(q) WITH p, collect(q.name) AS l RETURN p.name AS name, l "
     "ORDER BY name LIMIT 3",
     false},
    {"MATCH (a:Person)-[k:KNOWS]->(b) RETURN k.type AS t, count(*) AS n", false},
    {"MATCH (a:Person)-[k:KNOWS]->(b) RETURN DISTINCT k.tag AS t, count(*) AS n", false},
    {"MATCH (a:Person)-[k:KNOWS]-(b) RETURN k.tag AS t, count(*) AS n", false},
    {"MATCH (a:Person)-[k:KNOWS]->(b) RETURN k.tag AS t, avg(b.age) AS n", false},
    {"MATCH (a:Nobody)-[k:KNOWS]->(b) RETURN k.tag AS t, count(*) AS n", false},
    {"MATCH (a:Person)-[k:KNOWS]->(a) RETURN k.tag AS t, count(*) AS n", false},
    {"MATCH (a:Person)-[k:KNOWS]->(b) RETURN a.name AS n, count(DISTINCT k) AS c", false},
    {"MATCH (a:Person)-[k:KNOWS]->(b) RETURN a.name AS n, sum(DISTINCT b.age) AS s", false},
    {"MATCH (p:Person)-[:KNOWS]->(q) WITH p, collect(DISTINCT q.name) AS l RETURN p.name AS name, "
     "l ORDER BY name LIMIT 3",
     false},
};

void expect_general_rows(const match_test::Graph& model) {
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(model, backend, dir);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.query);
      const CypherQuery query = optimised(*graph, c.query);
      CypherQuery general = query;
      general.profile = true;
      const std::string expected = run_text(*graph, general);
      EXPECT_EQ(run_text(*graph, query), expected);
      EXPECT_FALSE(expected.starts_with("error: ")) << expected;

      const QueryParams params;
      auto executor = new_cypher_executor(*graph, params, Deadline::none());
      const auto walked = try_fused_edge_groups(*executor, query.clauses);
      EXPECT_EQ(walked.has_value(), c.walked);
      if (walked) {
        EXPECT_TRUE(walked->has_value());
      }
    }
  }
}

TEST(FusedEdgeGroups, SmallGraphGivesTheGeneralRows) {
  expect_general_rows(generated_graph(120, 7));
}

TEST(FusedEdgeGroups, GraphWalkedOnTheQueryPoolGivesTheGeneralRows) {
  expect_general_rows(generated_graph(6'000, 40));
}

// Counts keyed by a property of one end over relationships that pass a condition on their
// properties (the planned fused count, its per-node counts made once for all candidates) equal the
// unfused plan's: as multisets, and in order where the ORDER BY fixes one.
TEST(FusedEdgeGroups, FilteredHopCountsGiveTheUnfusedRows) {
  struct Filtered {
    const char* query;
    bool ordered;
  };
  const Filtered cases[] = {
      {"MATCH (a:Person)-[k:KNOWS]->(b:Person) WHERE k.tag = 'old' RETURN b.name AS name, "
       "count(*) AS n ORDER BY n DESC, name LIMIT 5",
       true},
      {"MATCH (a:Person)-[k:KNOWS]->(b:Person) WHERE k.tag = 'new' RETURN b.name AS name, "
       "count(*) AS n",
       false},
      {"MATCH (a:Person)<-[k:KNOWS]-(b) WHERE k.w > 3 RETURN a.age AS age, count(b) AS n", false},
      {"MATCH (a:Person)-[k:KNOWS]->(b:City) WHERE k.tag <> 'x' RETURN b.name AS name, count(*) "
       "AS n ORDER BY n DESC, name LIMIT 3",
       true},
      {"MATCH (a:Person)-[k:KNOWS]->(b:Person) WHERE k.tag = 1 OR NOT k.w < 0 RETURN b.age AS "
       "age, count(*) AS n ORDER BY age",
       true},
  };
  for (const std::uint32_t persons : {150u, 6'000u}) {
    const match_test::Graph model = generated_graph(persons, 30);
    for (const Backend backend : match_test::kBackends) {
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(model, backend, dir);
      for (const Filtered& c : cases) {
        SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.query);
        const CypherQuery query = optimised(*graph, c.query);
        ASSERT_FALSE(query.clauses.empty());
        EXPECT_TRUE(query.clauses.front().is<Clause::FusedMatchReturnAggregate>());
        const auto fused = fused_match_test::run_fused(*graph, query);
        const auto unfused = fused_match_test::run_unfused(*graph, c.query);
        ASSERT_EQ(fused.error, "");
        ASSERT_EQ(unfused.error, "");
        EXPECT_EQ(fused.result.columns, unfused.result.columns);
        EXPECT_EQ(fused_match_test::row_multiset(fused.result),
                  fused_match_test::row_multiset(unfused.result));
        if (c.ordered) {
          EXPECT_EQ(fused_match_test::row_list(fused.result),
                    fused_match_test::row_list(unfused.result));
        }
      }
    }
  }
}

// The matches of the query's MATCH: a count(*) over it alone.
std::uint64_t match_count(const DirGraph& graph, const std::string& text) {
  const std::string match = text.substr(0, std::min(text.find(" RETURN "), text.find(" WITH ")));
  auto result = execute_read(graph, match + " RETURN count(*) AS n", ExecuteOptions{});
  EXPECT_TRUE(result.has_value()) << match;
  if (!result || result->rows.empty()) return 0;
  return static_cast<std::uint64_t>(result->rows.front().front().as_int64());
}

// A WITH's collect() counts its items against the budget before a collect() in the RETURN adds
// its own: at a budget of the match count the general path fails in the second one.
const Case kCollectedTwice[] = {
    {"MATCH (p:Person)-[:KNOWS]->(q:Person) WITH p, collect(q.name) AS l RETURN "
     "collect(p.name) AS names, sum(size(l)) AS n",
     true},
    {"MATCH (p:Person)-[k:KNOWS]->(q) WITH p, collect(k.tag) AS l RETURN size(l) AS n, "
     "collect(p.age) AS ages ORDER BY n",
     true},
};

// Under budgets around the MATCH's count (none, ample, exactly it, one less) the walk gives the
// general path's rows or error text; it takes the query up to the count and leaves one less to the
// general path.
void expect_general_answers_under_budgets(const match_test::Graph& model) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.insert(cases.end(), std::begin(kCollectedTwice), std::end(kCollectedTwice));
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(model, backend, dir);
    for (const Case& c : cases) {
      const CypherQuery query = optimised(*graph, c.query);
      CypherQuery general = query;
      general.profile = true;
      const std::uint64_t n = match_count(*graph, c.query);
      struct Budget {
        std::optional<std::uint64_t> max;
        bool walked;
      };
      std::vector<Budget> budgets = {{std::nullopt, c.walked}, {10 * n + 100, c.walked}};
      budgets.push_back({n, c.walked});
      if (n > 0) budgets.push_back({n - 1, false});
      for (const Budget& budget : budgets) {
        SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.query + " / " +
                     (budget.max ? std::to_string(*budget.max) : "no budget"));
        const std::string expected = run_text(*graph, general, {budget.max});
        EXPECT_EQ(run_text(*graph, query, {budget.max}), expected);
        if (c.walked && budget.max && *budget.max < n) {
          EXPECT_TRUE(expected.starts_with("error: ")) << expected;
        }
        const QueryParams params;
        auto executor = new_cypher_executor(*graph, params, Deadline::none());
        executor->work_budget = std::make_shared<WorkBudget>(budget.max);
        EXPECT_EQ(try_fused_edge_groups(*executor, query.clauses).has_value(), budget.walked);
      }
    }
  }
}

TEST(FusedEdgeGroups, BudgetsAroundTheMatchCountGiveTheGeneralAnswer) {
  expect_general_answers_under_budgets(generated_graph(120, 7));
}

TEST(FusedEdgeGroups, BudgetsOnTheQueryPoolGiveTheGeneralAnswer) {
  expect_general_answers_under_budgets(generated_graph(3'000, 40));
}

TEST(FusedEdgeGroups, CollectedItemsCountAgainstTheBudget) {
  const match_test::Graph model = generated_graph(120, 7);
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(model, Backend::Memory, dir);
  for (const Case& c : kCollectedTwice) {
    SCOPED_TRACE(c.query);
    CypherQuery general = optimised(*graph, c.query);
    general.profile = true;
    const std::string failed = run_text(*graph, general, {match_count(*graph, c.query)});
    EXPECT_TRUE(failed.starts_with("error: ") && failed.find("collect()") != std::string::npos)
        << failed;
  }
}

// A sum leaving 64 bits fails as the general path fails; a budget below the matches leaves the
// general path to count the work.
TEST(FusedEdgeGroups, OverflowAndBudgetGoToTheGeneralPath) {
  match_test::Graph g;
  g.nodes.push_back({"Person", "a", 1});
  g.nodes.push_back({"Person", "b", 2});
  g.edges.push_back({0, 1, "KNOWS", {{"w", Value::int64(INT64_MAX)}}});
  g.edges.push_back({0, 1, "KNOWS", {{"w", Value::int64(INT64_MAX)}}});
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    const CypherQuery query =
        optimised(*graph, "MATCH (a:Person)-[k:KNOWS]->(b) RETURN a.name AS n, sum(k.w) AS s");
    CypherQuery general = query;
    general.profile = true;
    const std::string expected = run_text(*graph, general);
    EXPECT_TRUE(expected.starts_with("error: ")) << expected;
    EXPECT_EQ(run_text(*graph, query), expected);

    const QueryParams params;
    auto executor = new_cypher_executor(*graph, params, Deadline::none());
    EXPECT_FALSE(try_fused_edge_groups(*executor, query.clauses).has_value());
    executor = new_cypher_executor(*graph, params, Deadline::none());
    executor->work_budget = std::make_shared<WorkBudget>(1);
    const CypherQuery counted =
        optimised(*graph, "MATCH (a:Person)-[k:KNOWS]->(b) RETURN a.name AS n, count(k.w) AS c");
    EXPECT_FALSE(try_fused_edge_groups(*executor, counted.clauses).has_value());
  }
}

}  // namespace
}  // namespace fused_edge_groups_tests
}  // namespace tarnel::engine::cypher
