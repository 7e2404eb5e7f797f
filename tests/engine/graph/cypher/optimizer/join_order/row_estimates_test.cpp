/*
 * Checks the planner's row and cost estimates against exact numbers worked out from two small
 * graphs and from hand-written count tables. Query text is parsed into node patterns or MATCH
 * clauses, passed to the estimators, and the results are compared with tables of cases. The two
 * graphs differ only in the age property, so the same pattern can be estimated with and without
 * statistics on it. Both are built on first use and shared through const references.
 */
#include "engine/graph/cypher/optimizer/join_order/row_estimates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/values/membership_set.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace row_estimates_tests {
namespace {

using testing::parse_query;

// 1,000 Person nodes (ids 0-999, with a name; with 50 distinct ages when `with_ages`) and 5 City
// nodes.
std::shared_ptr<DirGraph> people(bool with_ages) {
  fixtures::ContainerDescription g;
  for (int i = 0; i < 1000; ++i) {
    std::vector<std::pair<std::string, Value>> properties = {
        {"name", Value::string("P" + std::to_string(i))}};
    // i % 50 spreads the ages evenly, so each age is held by 1000 / 50 = 20 nodes.
    if (with_ages) properties.emplace_back("age", Value::int64(i % 50));
    testing::add_node(g, "Person", i, std::move(properties));
  }
  for (int i = 0; i < 5; ++i) testing::add_node(g, "City", i);
  return testing::open_container(g);
}

// The static graph is built at the first call and lives until the program ends, so a case table
// can hold its address.
const DirGraph& people_without_ages() {
  static const auto graph = people(false);
  return *graph;
}

const DirGraph& people_with_ages() {
  static const auto graph = people(true);
  return *graph;
}

// Completes the MATCH text with a RETURN, parses it and copies out the first node of the first
// pattern. A copy is needed because the parsed query is destroyed on return. The text must begin
// with MATCH, since the clause pointer is dereferenced directly.
NodePattern first_node(std::string_view match) {
  CypherQuery q = parse_query(std::string(match) + " RETURN 1");
  return *q.clauses.front().as<Clause::Match>()->clause.patterns.front().elements.front().node();
}

// Puts an IN condition straight into a parsed pattern, replacing a condition already held for the
// key. The node is taken by value, so the caller's pattern is untouched.
NodePattern with_in(NodePattern node, const std::string& key, std::vector<Value> values) {
  // A pattern written without braces may have no property map, so one is created before the
  // insert.
  if (!node.properties) node.properties.emplace();
  node.properties->insert_or_assign(key, PropertyCondition::In{membership_set_build(values)});
  return node;
}

TEST(EstimateNodePatternRows, FollowsTheConditionsOfTheNodePattern) {
  struct Case {
    const char* name;
    NodePattern node;
    const DirGraph* graph;
    std::uint64_t rows;
  };
  const DirGraph* plain = &people_without_ages();
  // Without age statistics an equality gives 1000 / 100 = 10; with 50 ages it gives 1000 / 50 =
  // 20. Dividing by both the 1000 names and the 50 ages would fall below one, yet 1 is expected.
  // Only the empty list gives 0; a label with no nodes still gives 1. Id 5000 belongs to no
  // Person, so two of the three listed ids count.
  const std::vector<Case> cases = {
      {"id equality, unlabelled", first_node("MATCH (n {id: 5})"), plain, 1},
      {"id equality, labelled", first_node("MATCH (n:Person {id: 5})"), plain, 1},
      {"no label, no conditions", first_node("MATCH (n)"), plain, kUnboundedRows},
      {"label only", first_node("MATCH (n:Person)"), plain, 1000},
      {"a label no node carries", first_node("MATCH (n:Missing)"), plain, 1},
      {"unlabelled id membership counts distinct values",
       with_in(first_node("MATCH (n)"), "id", {Value::int64(1), Value::int64(2), Value::int64(2)}),
       plain, 2},
      {"labelled id membership counts the nodes found",
       with_in(first_node("MATCH (n:Person)"), "id",
               {Value::int64(1), Value::int64(2), Value::int64(5000)}),
       plain, 2},
      {"empty membership", with_in(first_node("MATCH (n:Person)"), "name", {}), plain, 0},
      {"membership without statistics keeps a tenth",
       with_in(first_node("MATCH (n:Person)"), "nick",
               {Value::string("a"), Value::string("b"), Value::string("c")}),
       plain, 100},
      {"equality without statistics divides by 100", first_node("MATCH (n:Person {age: 30})"),
       plain, 10},
      {"equality with 50 distinct values divides by 50", first_node("MATCH (n:Person {age: 30})"),
       &people_with_ages(), 20},
      {"two equalities divide in turn", first_node("MATCH (n:Person {name: 'P1', age: 30})"),
       &people_with_ages(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(estimate_node_pattern_rows(c.node, *c.graph), c.rows);
  }
}

// The set of bound names decides the answer: a set holding only m does not cover n, so the full
// Person count stands.
TEST(EstimateStartNodeRows, ABoundVariableCostsOne) {
  const NodePattern node = first_node("MATCH (n:Person)");
  EXPECT_EQ(estimate_start_node_rows(node, people_without_ages(), NameSet{"n"}), 1U);
  EXPECT_EQ(estimate_start_node_rows(node, people_without_ages(), NameSet{"m"}), 1000U);
}

TEST(EstimateMatchClauseCost, CountsTheRelationshipsOfAnchoredPatterns) {
  // R counts 7 here, but its two triples add up to 3 + 2 = 5, so the expected cost shows which
  // source was used.
  const NameTable<std::uint64_t> counts = {{"R", 7}, {"S", 11}};
  const std::vector<ConnectivityTriple> triples = {{"A", "R", "B", 3}, {"B", "R", "A", 2}};
  struct Case {
    const char* name;
    const char* match;
    const std::vector<ConnectivityTriple>* connectivity;
    std::optional<std::uint64_t> cost;
  };
  // An id condition on either end anchors the pattern, and the cost is then the sum over its
  // distinct types: R|S|R gives 7 + 11 = 18. The triples are used when both ends carry labels;
  // with a unlabelled, the plain count of 7 is expected. No anchor, no type, a type absent from
  // the counts or a pattern without a hop gives no estimate.
  const std::vector<Case> cases = {
      {"anchored at the start", "MATCH (a {id: 1})-[:R]->(b)", nullptr, 7},
      {"anchored at the end by a parameter", "MATCH (a)-[:R]->(b {id: $x})", nullptr, 7},
      {"alternatives counted once each", "MATCH (a {id: 1})-[:R|S|R]->(b)", nullptr, 18},
      {"connectivity in both directions", "MATCH (a:A {id: 1})-[:R]->(b:B)", &triples, 5},
      {"connectivity without the labels falls back", "MATCH (a {id: 1})-[:R]->(b:B)", &triples, 7},
      {"not anchored", "MATCH (a)-[:R]->(b)", nullptr, std::nullopt},
      {"untyped", "MATCH (a {id: 1})-->(b)", nullptr, std::nullopt},
      {"unknown type", "MATCH (a {id: 1})-[:T]->(b)", nullptr, std::nullopt},
      {"a single node", "MATCH (a {id: 1})", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CypherQuery q = parse_query(std::string(c.match) + " RETURN 1");
    EXPECT_EQ(estimate_match_clause_cost(q.clauses.front().as<Clause::Match>()->clause, counts,
                                         c.connectivity),
              c.cost);
  }
  // A clause with no patterns costs 0, which is distinct from the empty optional that stands for
  // no estimate.
  EXPECT_EQ(estimate_match_clause_cost(MatchClause{}, counts, nullptr), 0U);
}

}  // namespace
}  // namespace row_estimates_tests
}  // namespace tarnel::engine::cypher
