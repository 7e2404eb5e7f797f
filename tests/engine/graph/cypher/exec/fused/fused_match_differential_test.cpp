// The fused MATCH-RETURN aggregate gives the rows of the unfused plan (the aggregate fusions
// turned off) on every storage backend, sequentially and on the query pool: as multisets, and in
// order where a ranking fixes one.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/records/type_maps.h"
#include "tests/engine/graph/cypher/exec/fused/fused_match_plan.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace fused_match_differential_tests {
namespace {

using fused_match_test::Rank;
using fused_match_test::Shape;

constexpr std::uint32_t kPersons = 5'000;  // above the parallel per-group threshold
constexpr std::uint32_t kCities = 200;
constexpr std::uint32_t kDogs = 50;

// City c has c + 1 distinct residents; dogs live in cities 100-149; persons know two others, with
// self-loops and parallel edges now and then.
match_test::Graph generated_graph() {
  match_test::Graph g;
  // Edges name nodes by their position in g.nodes, so the order of these three loops is a rule:
  // persons take 0-4999, cities 5000-5199 and dogs 5200-5249. The edge loops below compute their
  // ends from the same offsets.
  for (std::uint32_t p = 0; p < kPersons; ++p) {
    // Ages repeat every 50 persons, so a group keyed by age merges 100 of them. As 50 divides
    // 1,000, persons with the same name also share an age, and grouping by age and name together
    // gives 1,000 groups of five.
    g.nodes.push_back(
        {"Person", "p" + std::to_string(p % 1'000), static_cast<std::int64_t>(p % 50)});
  }
  for (std::uint32_t c = 0; c < kCities; ++c) {
    g.nodes.push_back({"City", "c" + std::to_string(c), static_cast<std::int64_t>(c % 7)});
  }
  for (std::uint32_t d = 0; d < kDogs; ++d) g.nodes.push_back({"Dog", "d", 1});
  for (std::uint32_t c = 0; c < kCities; ++c) {
    for (std::uint32_t k = 0; k <= c; ++k) {
      // The step 17 shares no factor with 5,000 and k stays below 200, so no person is picked
      // twice for one city. The distinct counts are what lets the ranked cases run without a tie
      // at their cut.
      g.edges.push_back({(c * 53 + k * 17) % kPersons, kPersons + c, "LIVES_IN", {}});
    }
  }
  for (std::uint32_t d = 0; d < kDogs; ++d) {
    // Dogs make an unlabelled far node count more than a Person one: city 100 has 101 persons but
    // 102 residents. They also lift city 149 to 151, level with city 150, which does no harm
    // because the ranked city cases cut near the lowest or highest counts.
    g.edges.push_back({kPersons + kCities + d, kPersons + 100 + d, "LIVES_IN", {}});
  }
  for (std::uint32_t p = 0; p < kPersons; ++p) {
    if (p % 3 != 0) g.edges.push_back({p, (p * 37 + 11) % kPersons, "KNOWS", {}});
    g.edges.push_back({p, (p * 101 + 3) % kPersons, "KNOWS", {}});
    // Person 0 shows what these two lines add: it knows 3, itself, and 3 again, so count(*) gives
    // 3 and count(DISTINCT b) gives 2.
    if (p % 500 == 0) g.edges.push_back({p, p, "KNOWS", {}});
    if (p % 97 == 0) g.edges.push_back({p, (p * 101 + 3) % kPersons, "KNOWS", {}});
  }
  return g;
}

void declare_endpoint_types(DirGraph& graph) {
  // These declarations must stay true to generated_graph. A KNOWS edge has a Person at both ends,
  // so a Person label on its far node drops nothing, while LIVES_IN also starts at dogs, so there
  // the same label changes the counts.
  records::ConnectionTypeMetadata metadata;
  metadata["KNOWS"].source_types = {"Person"};
  metadata["KNOWS"].target_types = {"Person"};
  metadata["LIVES_IN"].source_types = {"Person", "Dog"};
  metadata["LIVES_IN"].target_types = {"City"};
  graph.declarations.connection_types =
      std::make_shared<const records::ConnectionTypeMetadata>(std::move(metadata));
}

struct Case {
  const char* query;
  // Must agree with the query by hand: fused_plan copies the DISTINCT flag from here without
  // looking for it in the text. Under TopK it reads just the first ORDER BY key and removes the
  // ORDER BY and LIMIT, so such a query has to sort by the count alone.
  Shape shape;
};

const Case kCases[] = {
    // Count-only, three and five elements.
    {"MATCH (a:Person)-[:KNOWS]->(b) RETURN count(*)", {}},
    {"MATCH (a:Person)-[:KNOWS]-(b) RETURN count(*) AS n", {}},
    {"MATCH (a:Person {age: 7})-[:KNOWS]->(b) RETURN count(*)", {}},
    {"MATCH ()-[:LIVES_IN]->(c:City {age: 3}) RETURN count(*)", {}},
    {"MATCH (a:Person)-[:KNOWS]->(b)-[:LIVES_IN]->(c) RETURN count(*)", {}},
    {"MATCH (a:Person)-[:KNOWS]-(b)-[:KNOWS]-(c) RETURN count(*)", {}},
    {"MATCH (a:Person {age: 3})-[:KNOWS]->(b)-[:KNOWS]->(c:Person) RETURN count(*)", {}},
    {"MATCH ()-[:KNOWS]->(b)-[:LIVES_IN]->(c:City) RETURN count(*)", {}},
    // Node grouping: the peer path and the general path.
    {"MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n", {}},
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c.name AS name, c, count(*) AS n", {}},
    {"MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN a, count(*) AS n", {}},
    {"MATCH (a:Person)-[:KNOWS]-(b) RETURN a.name AS name, a, count(*) AS n", {}},
    {"MATCH (a:Person)-[:KNOWS]->(b)-[:LIVES_IN]->(c) RETURN a, count(*) AS n", {}},
    {"MATCH (a)-[:KNOWS]->(b)-[:LIVES_IN]->(c:City) RETURN c, count(*) AS n", {}},
    // Property grouping, with and without the peer option.
    {"MATCH (a:Person)<-[:KNOWS]-(b) RETURN a.age AS age, count(*) AS n", {}},
    {"MATCH (a:Person)<-[:KNOWS]-(b:Person) RETURN a.age AS age, count(*) AS n", {}},
    {"MATCH (a:Person)-[:KNOWS]->(b:Person) RETURN a.age AS age, a.name AS name, count(*)", {}},
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c.age AS k, count(*) AS n", {}},
    {"MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c.age AS k, count(p) AS n", {}},
    // DISTINCT far nodes.
    {"MATCH (a:Person)-[:KNOWS]->(b) RETURN a, count(DISTINCT b) AS n", {Rank::None, true}},
    // Ranking, with no tie at the cut.
    {"MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n ORDER BY n DESC LIMIT 10",
     {Rank::TopK, false}},
    {"MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n ORDER BY n LIMIT 5",
     {Rank::TopK, false}},
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c, count(*) AS n ORDER BY n DESC LIMIT 10",
     {Rank::TopK, false}},
    {"MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c.name AS name, count(*) AS n ORDER BY n "
     "LIMIT 7",
     {Rank::TopK, false}},
    {"MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c.name AS name, c, count(*) AS n ORDER BY n DESC, "
     "name LIMIT 5",
     {Rank::CandidateEmit, false}},
    {"MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c.age AS k, count(*) AS n ORDER BY n DESC, k LIMIT 2",
     {Rank::CandidateEmit, false}},
};

// The count column of each row, in order.
std::vector<std::string> last_column(const QueryResult& result) {
  // Relies on the ranked queries returning the count as their last item.
  std::vector<std::string> out;
  for (const auto& row : result.rows) out.push_back(debug_string(row.back()));
  return out;
}

TEST(FusedMatchDifferential, EqualsTheUnfusedPlanOnEveryBackend) {
  const match_test::Graph g = generated_graph();
  for (const auto backend : match_test::kBackends) {
    // Declared before the graph, so it is destroyed after the graph that was made with it.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    declare_endpoint_types(*graph);
    for (const Case& c : kCases) {
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(std::string(c.query) + " / " + match_test::backend_name(backend) +
                     (parallel ? " / parallel" : ""));
        const auto unfused = fused_match_test::run_unfused(*graph, c.query, parallel);
        ASSERT_EQ(unfused.error, "");
        const CypherQuery plan = fused_match_test::fused_plan(c.query, c.shape);
        // When fused_plan cannot fuse the text it returns the query as parsed. Without this check
        // such a case would go on to compare the unfused plan with itself.
        ASSERT_TRUE(plan.clauses.front().is<Clause::FusedMatchReturnAggregate>());
        const auto fused = fused_match_test::run_fused(*graph, plan, {parallel, std::nullopt});
        ASSERT_EQ(fused.error, "");
        EXPECT_EQ(fused.result.columns, unfused.result.columns);
        // Without an ORDER BY the two plans may emit their groups in different orders, so the rows
        // are compared sorted.
        EXPECT_EQ(fused_match_test::row_multiset(fused.result),
                  fused_match_test::row_multiset(unfused.result));
        // The sorted rows have already fixed which groups are kept; the counts in order now fix
        // the ranking. Where the kept counts are distinct, the two checks together pin down the
        // whole row order.
        if (c.shape.rank != Rank::None) {
          EXPECT_EQ(last_column(fused.result), last_column(unfused.result));
        }
        // Here the ORDER BY and LIMIT still run after the fused clause, and their second key, a
        // name or an age unique to each group, settles ties. Whole rows can therefore be compared
        // in order.
        if (c.shape.rank == Rank::CandidateEmit) {
          EXPECT_EQ(fused_match_test::row_list(fused.result),
                    fused_match_test::row_list(unfused.result));
        }
      }
    }
  }
}

}  // namespace
}  // namespace fused_match_differential_tests
}  // namespace tarnel::engine::cypher
