// The fused MATCH-RETURN aggregate: count-only totals, node and property grouping, ranking, and
// its error texts, through the real executor on every storage backend.

#include "engine/graph/cypher/exec/fused/fused_match.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/fused/fused_match_rank.h"
#include "tests/engine/graph/cypher/exec/fused/fused_match_plan.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace fused_match_tests {
namespace {

using fused_match_test::Rank;
using fused_match_test::Shape;
using match_test::Backend;

//   0 Person Ada 30   2 City Rome   4 City Lima (no residents)   6 Dog Rex
//   1 Person Bob 40   3 City Oslo   5 Person Cy 30
// LIVES_IN: Ada, Bob -> Rome; Cy, Rex -> Oslo. KNOWS: Ada -> Bob twice, Ada -> Cy, Bob -> Cy,
// Cy -> Ada.
match_test::Graph social_graph() {
  match_test::Graph g;
  // The position in this list is the node's index in the edges and in the expected nodes of later
  // tests. Cy comes after the cities, so the persons are not one unbroken run of indices. Ada and
  // Cy share age 30 to make a property group merge, and Lima must never show up as a group with a
  // count of zero.
  g.nodes = {{"Person", "Ada", 30}, {"Person", "Bob", 40}, {"City", "Rome", 0}, {"City", "Oslo", 0},
             {"City", "Lima", 0},   {"Person", "Cy", 30},  {"Dog", "Rex", 3}};
  // Rex makes Oslo's count depend on the far label: two residents, but one Person. The doubled
  // edge from Ada to Bob gives Ada three KNOWS matches and two distinct far nodes.
  g.edges = {{0, 2, "LIVES_IN", {}}, {1, 2, "LIVES_IN", {}}, {5, 3, "LIVES_IN", {}},
             {6, 3, "LIVES_IN", {}}, {0, 1, "KNOWS", {}},    {0, 1, "KNOWS", {}},
             {0, 5, "KNOWS", {}},    {1, 5, "KNOWS", {}},    {5, 0, "KNOWS", {}}};
  return g;
}

// Persons 0-9; cities 10-13, each with five residents.
match_test::Graph tied_graph() {
  match_test::Graph g;
  for (int i = 0; i < 10; ++i) g.nodes.push_back({"Person", "p" + std::to_string(i), i});
  for (int i = 10; i < 14; ++i) g.nodes.push_back({"City", "c" + std::to_string(i), 0});
  for (std::uint32_t city = 10; city < 14; ++city) {
    // Residents overlap from city to city: city 10 has persons 0-4 and city 13 has persons 3-7.
    // What matters is that each city counts five, so a ranking is decided by its tie rule alone.
    for (std::uint32_t k = 0; k < 5; ++k)
      g.edges.push_back({(city + k) % 10, city, "LIVES_IN", {}});
  }
  return g;
}

std::string texts(const std::vector<std::string>& rows) {
  // row_text leaves a space after each value, hence the "[Int64(0) ]" form in the expected texts.
  // No rows at all give an empty string.
  std::string out;
  for (const std::string& row : rows) out += "[" + row + "]";
  return out;
}

class FusedMatch : public ::testing::TestWithParam<Backend> {
 protected:
  // The directory is a member of the fixture, so it outlives a graph held by the test body. Each
  // test here calls this once and shares the graph among its cases.
  std::unique_ptr<DirGraph> graph(const match_test::Graph& g) {
    return match_test::make_graph(g, GetParam(), dir_);
  }
  fixtures::FixtureDir dir_;
};

TEST_P(FusedMatch, GivesTheRowsOfTheUnfusedPlan) {
  struct Case {
    const char* name;
    const char* query;
    Shape shape;
    // A null pointer means that the unfused plan is the only reference, while an empty string
    // demands that no rows come back.
    const char* expected;  // the rows, sorted
  };
  // A count-only query answers one row of 0 when nothing matches, but a grouped one answers no
  // row. Traced numbers: age 30 merges Ada's three KNOWS edges with Cy's one into 4, and Bob's one
  // edge stands alone under 40. Both two-hop counts differ from this only in how far they walk:
  // each of the five KNOWS edges ends at a person with a single home, so the directed chain to a
  // city also gives 5. HAVING drops Oslo, whose second resident is a dog.
  const Case cases[] = {
      {"no anchor node", "MATCH (a:Nobody)-[:KNOWS]->(b) RETURN count(*)", {}, "[Int64(0) ]"},
      {"anchor on e0", "MATCH (a)-[:KNOWS]->(b:Person) RETURN count(*) AS n", {}, "[Int64(5) ]"},
      {"anchor on the last element", "MATCH ()-[:KNOWS]->(b) RETURN count(*)", {}, "[Int64(5) ]"},
      {"two hops walked back from e4",
       "MATCH ()-[:KNOWS]->()-[:LIVES_IN]->(c) RETURN count(*)",
       {},
       "[Int64(5) ]"},
      {"two undirected hops",
       "MATCH (a:Person)-[:KNOWS]-(b)-[:KNOWS]-(c) RETURN count(*)",
       {},
       nullptr},
      {"peer path",
       "MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c.name AS city, c, count(*) AS n",
       {},
       nullptr},
      {"typed far node",
       "MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c, count(*) AS n",
       {},
       nullptr},
      {"edge out of the group", "MATCH (c:City)-[:LIVES_IN]->(p) RETURN c, count(*)", {}, ""},
      {"unknown group type", "MATCH (c:Nope)<-[:LIVES_IN]-(p) RETURN c, count(*)", {}, ""},
      {"property groups merge",
       "MATCH (a)-[:KNOWS]->(b) RETURN a.age AS age, count(*) AS n",
       {},
       "[Int64(30) Int64(4) ][Int64(40) Int64(1) ]"},
      {"missing property groups under Null",
       "MATCH (a)-[:KNOWS]->(b) RETURN a.kind AS kind, count(*) AS n",
       {},
       "[Null Int64(5) ]"},
      {"group variable in the second item",
       "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(*) AS n, a.name AS name, a",
       {},
       nullptr},
      {"distinct far nodes",
       "MATCH (a:Person)-[:KNOWS]->(b) RETURN a.name, a, count(DISTINCT b)",
       {Rank::None, true},
       nullptr},
      {"two-hop groups",
       "MATCH (a:Person)-[:KNOWS]->(b)-[:LIVES_IN]->(c) RETURN a, count(*)",
       {},
       nullptr},
      {"HAVING keeps some",
       "MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c.name AS name, count(*) AS n HAVING n > 1",
       {},
       "[String(\"Rome\") Int64(2) ]"},
  };
  const auto g = graph(social_graph());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.query);
    const auto unfused = fused_match_test::run_unfused(*g, c.query);
    ASSERT_EQ(unfused.error, "");
    // The shape is passed on because fused_plan does not derive the DISTINCT flag from the query
    // text.
    const auto fused =
        fused_match_test::run_fused(*g, fused_match_test::fused_plan(c.query, c.shape));
    ASSERT_EQ(fused.error, "");
    EXPECT_EQ(fused.result.columns, unfused.result.columns);
    EXPECT_EQ(fused_match_test::row_multiset(fused.result),
              fused_match_test::row_multiset(unfused.result));
    // Agreement between the plans would not show an error that both share, so some cases also pin
    // the literal rows.
    if (c.expected != nullptr) {
      EXPECT_EQ(texts(fused_match_test::row_multiset(fused.result)), c.expected);
    }
  }
}

TEST_P(FusedMatch, ColumnsAndAnEmptyHaving) {
  const auto g = graph(social_graph());
  struct Case {
    const char* name;
    const char* query;
    std::vector<std::string> columns;
    std::size_t rows;
  };
  // A HAVING that rejects each group must still leave the column names in the result. An unaliased
  // count takes its own text as its column name.
  const Case cases[] = {
      {"unaliased count", "MATCH (a)-[:KNOWS]->(b) RETURN count(*)", {"count(*)"}, 1},
      {"aliased count", "MATCH (a)-[:KNOWS]->(b) RETURN count(*) AS n", {"n"}, 1},
      {"HAVING keeps nothing",
       "MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n HAVING count(*) > 100",
       {"c", "n"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fused = fused_match_test::run_fused(*g, fused_match_test::fused_plan(c.query));
    ASSERT_EQ(fused.error, "");
    EXPECT_EQ(fused.result.columns, c.columns);
    EXPECT_EQ(fused.result.rows.size(), c.rows);
  }
}

TEST_P(FusedMatch, ChecksTheWorkBudget) {
  const auto g = graph(social_graph());  // seven nodes, ten undirected KNOWS matches
  // None of the five KNOWS edges is a self-loop, so the undirected pattern matches each one from
  // both ends, which makes ten.
  const char* query = "MATCH (a)-[:KNOWS]-(b) RETURN count(*)";
  struct Case {
    const char* name;
    std::uint64_t budget;
    const char* error;
  };
  // Two checks can fail, and the budget decides which one speaks. At 6 the seven nodes are already
  // too many; at 8 they fit, and the total of ten fails instead. A budget of exactly 10 passes, so
  // only going above the limit is an error.
  const Case cases[] = {
      {"total above the budget", 8,
       "Query produced 10 work units while executing fused pattern count, exceeding the "
       "max_work_units budget of 8. Add a LIMIT clause or raise max_work_units."},
      {"node count above the budget", 6,
       "Query produced 7 work units while executing fused MATCH/RETURN aggregate, exceeding the "
       "max_work_units budget of 6. Add a LIMIT clause or raise max_work_units."},
      {"total within the budget", 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fused =
        fused_match_test::run_fused(*g, fused_match_test::fused_plan(query), {false, c.budget});
    EXPECT_EQ(fused.error, c.error);
  }
}

TEST_P(FusedMatch, RefusesClausesThePassNeverBuilds) {
  const auto g = graph(social_graph());
  struct Case {
    const char* query;
    const char* error;
  };
  // fused_plan checks the kinds of the first two clauses but not the pattern inside, so these
  // shapes reach the executor, which must answer with an error text. In order they have no named
  // end to count from, a variable-length edge, a group variable on the middle node, and a group
  // key that is an expression instead of a node or its property.
  const Case cases[] = {
      {"MATCH ()-[:KNOWS]->() RETURN count(*)",
       "FusedMatchReturnAggregate: count pattern has no endpoint variable"},
      {"MATCH (a)-[:KNOWS*1..2]->(b) RETURN count(*)",
       "FusedMatchReturnAggregate: unsupported count-only pattern"},
      {"MATCH (a)-[:KNOWS]->(m)-[:KNOWS]->(b) RETURN m, count(*)",
       "FusedMatchReturnAggregate: group variable not in pattern"},
      {"MATCH (a)-[:KNOWS]->(b) RETURN a.age + 1, count(*)",
       "FusedMatchReturnAggregate: no group-by variable found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(fused_match_test::run_fused(*g, fused_match_test::fused_plan(c.query)).error,
              c.error);
  }
  // A pattern that ends in an edge.
  CypherQuery query = fused_match_test::fused_plan("MATCH (a)-[:KNOWS]->(b) RETURN a, count(*)");
  // The elements are node, edge, node. Dropping the last one leaves the pattern ending in its
  // edge, which is done on the built clause because the change has to come after parsing. The
  // reference points into query, so the edit is what runs below.
  auto& fused = std::get<Clause::FusedMatchReturnAggregate>(query.clauses.front().kind);
  fused.match_clause.patterns.front().elements.pop_back();
  EXPECT_EQ(fused_match_test::run_fused(*g, query).error,
            "FusedMatchReturnAggregate: expected node pattern");
}

// The nodes bound to `variable`, row by row.
std::vector<std::uint32_t> group_nodes(const RowSet& rows, const std::string& variable) {
  std::vector<std::uint32_t> nodes;
  for (const ResultRow& row : rows.rows) {
    const std::uint32_t* node = row.node_binding(variable);
    // 9999 marks a row that lacks the binding. The graphs used here have at most 14 nodes, so it
    // cannot be mistaken for a real one and the comparison fails visibly.
    nodes.push_back(node == nullptr ? 9999 : *node);
  }
  return nodes;
}

// Calls the clause's own function instead of running the query, so the rows still carry their node
// bindings, which the final result would not show. Clauses left after the fused one are not run:
// that suits a plain shape or TopK, which moves the ranking into the clause, but under
// CandidateEmit the remaining sort and cut would be missing.
RowSetResult run_direct(const DirGraph& graph, const std::string& text, Shape shape) {
  const QueryParams params;
  auto executor = new_cypher_executor(graph, params, Deadline::none());
  const CypherQuery query = fused_match_test::fused_plan(text, shape);
  // Refers into the local query, which has to stay alive until the call below returns.
  const auto& fused = std::get<Clause::FusedMatchReturnAggregate>(query.clauses.front().kind);
  return execute_fused_match_return_aggregate(*executor, fused.match_clause.patterns,
                                              fused.return_clause, fused.top_k,
                                              fused.candidate_emit, fused.distinct_count, RowSet{});
}

TEST_P(FusedMatch, PropertyGroupsKeepTheirFirstNode) {
  const auto g = graph(social_graph());
  // The RETURN names only a.age, so the node that stands for a merged group can be seen only
  // through the binding of a.
  auto rows = run_direct(*g, "MATCH (a)-[:KNOWS]->(b) RETURN a.age AS age, count(*) AS n", {});
  ASSERT_TRUE(rows.has_value()) << run_test::error_text(rows.error());
  // Ada (0) and Cy (5) share age 30; Ada comes first.
  EXPECT_EQ(group_nodes(*rows, "a"), (std::vector<std::uint32_t>{0, 1}));
}

// With all counts equal, the kept nodes and their order show each path's tie rule, which is part
// of what must be preserved. The differential test keeps ties away from its cuts, so this is where
// the rule is pinned.
TEST_P(FusedMatch, RanksTiedGroupsByNode) {
  const auto g = graph(tied_graph());
  struct Case {
    const char* name;
    const char* query;
    std::vector<std::uint32_t> expected;
  };
  // The label on p chooses between the first two paths. The peer path prefers the higher node in
  // both directions. The general path prefers the higher node when descending and the lower one
  // when ascending. Property groups prefer the lower node either way. The huge limit still fits a
  // signed 64-bit integer, and it must give the four groups there are, so nothing may be sized by
  // the limit itself.
  const Case cases[] = {
      {"peer path, descending",
       "MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n ORDER BY n DESC LIMIT 3",
       {13, 12, 11}},
      {"general path, descending",
       "MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c, count(*) AS n ORDER BY n DESC LIMIT 3",
       {13, 12, 11}},
      {"peer path, ascending",
       "MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n ORDER BY n LIMIT 3",
       {13, 12, 11}},
      {"general path, ascending",
       "MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c, count(*) AS n ORDER BY n LIMIT 3",
       {10, 11, 12}},
      {"property groups, descending",
       "MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c.name, count(*) AS n ORDER BY n DESC LIMIT 3",
       {10, 11, 12}},
      {"property groups, ascending",
       "MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c.name, count(*) AS n ORDER BY n LIMIT 3",
       {10, 11, 12}},
      {"limit above the groups",
       "MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c, count(*) AS n ORDER BY n LIMIT 9",
       {10, 11, 12, 13}},
      {"huge limit",
       "MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n ORDER BY n DESC LIMIT "
       "9000000000000000000",
       {13, 12, 11, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TopK puts the ORDER BY and LIMIT inside the clause, so the direct call below really ranks
    // and cuts.
    auto rows = run_direct(*g, c.query, {Rank::TopK, false});
    ASSERT_TRUE(rows.has_value()) << run_test::error_text(rows.error());
    EXPECT_EQ(group_nodes(*rows, "c"), c.expected);
  }
}

TEST_P(FusedMatch, FurtherLabelsOfTheGroupNodeTakeTheGeneralPath) {
  match_test::Graph base = tied_graph();
  // Node 11 is a City that also carries the label Capital. City:Capital and Capital alone must
  // therefore give one group, and City|Capital all four, with node 11 counted once. Going by the
  // main type alone would get these wrong.
  base.secondary = {{"Capital", {11}}};
  const auto g = graph(base);
  // All counts tie at five, so a limit that cut the groups could keep different cities in the two
  // plans. The limits stay above the number of groups, one or four, which keeps the comparison of
  // sorted rows fair.
  for (const char* query :
       {"MATCH (c:City:Capital)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n ORDER BY n DESC LIMIT 3",
        "MATCH (c:City|Capital)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n ORDER BY n DESC LIMIT 9",
        "MATCH (c:Capital)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n ORDER BY n DESC LIMIT 9"}) {
    SCOPED_TRACE(query);
    const auto unfused = fused_match_test::run_unfused(*g, query);
    ASSERT_EQ(unfused.error, "");
    const auto fused =
        fused_match_test::run_fused(*g, fused_match_test::fused_plan(query, {Rank::TopK, false}));
    ASSERT_EQ(fused.error, "");
    EXPECT_EQ(fused_match_test::row_multiset(fused.result),
              fused_match_test::row_multiset(unfused.result));
  }
}

// TEST_P bodies run only through this instantiation, once for each backend. The backend's name
// becomes the suffix of the test name, so the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(Backends, FusedMatch, ::testing::ValuesIn(match_test::kBackends),
                         [](const auto& info) { return match_test::backend_name(info.param); });

// The cut falls on a count, not on a number of entries. Descending with k = 2, the second count is
// 7, so everything with at least 7 stays and four entries are kept for a k of 2. Ascending, the
// counts begin 3, 7, and everything with at most 7 stays. A k beyond the entries keeps them all.
TEST(FusedMatchRank, CandidateEmitKeepsTiesWithTheKthCount) {
  struct Case {
    const char* name;
    bool descending;
    std::uint64_t k;
    std::vector<std::uint32_t> expected;
  };
  // Pairs of node and count. The kept entries are expected in this same order, so the selection
  // must not reorder them.
  const std::vector<std::pair<std::uint32_t, std::int64_t>> entries{
      {1, 9}, {2, 7}, {3, 7}, {4, 7}, {5, 3}};
  const Case cases[] = {
      {"descending, k = 2", true, 2, {1, 2, 3, 4}},
      {"ascending, k = 2", false, 2, {2, 3, 4, 5}},
      {"k above the entries", true, 9, {1, 2, 3, 4, 5}},
      {"k = 1", true, 1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> kept;
    for (const auto& [node, count] : fused_candidate_emit(entries, c.descending, c.k)) {
      kept.push_back(node);
    }
    EXPECT_EQ(kept, c.expected);
  }
}

// The same threshold rule applied to property groups, which are trimmed in place instead of
// returned. Ascending with k = 1, the threshold is the lowest count, 3, and only node 5 reaches
// it.
TEST(FusedMatchRank, PropertyCandidateEmitKeepsGroupsReachingTheThreshold) {
  struct Case {
    const char* name;
    bool descending;
    std::uint64_t k;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"descending, k = 2", true, 2, {1, 2, 3, 4}},
      {"ascending, k = 1", false, 1, {5}},
      {"k above the groups", true, 9, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FusedPropertyGroup> groups;
    for (const auto& [node, count] : std::vector<std::pair<std::uint32_t, std::int64_t>>{
             {1, 9}, {2, 7}, {3, 7}, {4, 7}, {5, 3}}) {
      // The key is the node number itself, so each group is separate; the node and the count
      // follow it.
      groups.push_back({{Value::int64(node)}, node, count});
    }
    // The empty second argument is the TopK ranking, the third the candidate ranking. Only the
    // latter is set, so ties at the threshold survive.
    fused_rank_property_groups(groups, std::nullopt, ItemTopK{0, c.descending, c.k});
    std::vector<std::uint32_t> kept;
    for (const FusedPropertyGroup& group : groups) kept.push_back(group.node);
    EXPECT_EQ(kept, c.expected);
  }
}

TEST(FusedMatchRank, CandidateEmitThroughThePipeline) {
  // Counts 9, 7, 7, 7, 3 at cities 10-14; the ORDER BY and LIMIT stay after the clause.
  match_test::Graph g;
  for (int i = 0; i < 10; ++i) g.nodes.push_back({"Person", "p" + std::to_string(i), i});
  const int counts[] = {9, 7, 7, 7, 3};
  for (std::uint32_t c = 0; c < 5; ++c) {
    // All ten persons are already in the list, so city c gets index 10 + c, which the edges below
    // rely on. The largest count, 9, stays within the ten persons, so no resident index runs into
    // the cities.
    g.nodes.push_back({"City", "c" + std::to_string(c), 0});
    for (int k = 0; k < counts[c]; ++k)
      g.edges.push_back({static_cast<std::uint32_t>(k), 10 + c, "LIVES_IN", {}});
  }
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    // Both limits cut through the three cities tied at 7. The first query needs c0 and then c3,
    // the last of the tie by name, which is lost if the clause keeps just two groups by count. In
    // the second the third lowest count is 7, so c1 to c4 go on as candidates, and the later sort
    // and limit leave c4, c1, c2.
    for (const char* query :
         {"MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c.name AS name, c, count(*) AS n ORDER BY n "
          "DESC, name DESC LIMIT 2",
          "MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c.name AS name, count(*) AS n ORDER BY n, "
          "name LIMIT 3"}) {
      SCOPED_TRACE(query);
      const auto unfused = fused_match_test::run_unfused(*graph, query);
      ASSERT_EQ(unfused.error, "");
      // CandidateEmit removes only the MATCH and RETURN from the plan, so the full ORDER BY and
      // the LIMIT still run on the candidates.
      const auto fused = fused_match_test::run_fused(
          *graph, fused_match_test::fused_plan(query, {Rank::CandidateEmit, false}));
      ASSERT_EQ(fused.error, "");
      // Each city name is unique and serves as the second sort key, so the order is fully
      // determined and the rows are compared unsorted.
      EXPECT_EQ(fused_match_test::row_list(fused.result),
                fused_match_test::row_list(unfused.result));
    }
  }
}

}  // namespace
}  // namespace fused_match_tests
}  // namespace tarnel::engine::cypher
