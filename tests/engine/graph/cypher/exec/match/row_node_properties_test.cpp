// Pattern conditions that read a node bound by an earlier clause, such as (b:Person {city:
// a.city}): every matcher run that extends a row reads the bound node's stored property first, on
// each storage backend.

#include "engine/graph/cypher/exec/match/row_node_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/fused/fused_scan_test_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace row_node_properties_tests {
namespace {

using fused_test::TestNode;
using scan_test::Backend;

// Ada and Bob live in Paris, Cy in Rome, Dee nowhere.
std::vector<TestNode> people() {
  // A null city leaves the property out altogether instead of storing a null, so Dee has no city
  // at all on any backend.
  const auto person = [](std::int64_t id, const char* title, const char* city) {
    TestNode node{"Person", Value::int64(id), Value::string(title), {}};
    if (city != nullptr) node.props.emplace_back("city", Value::string(city));
    return node;
  };
  return {person(1, "Ada", "Paris"), person(2, "Bob", "Paris"), person(3, "Cy", "Rome"),
          person(4, "Dee", nullptr)};
}

TEST(RowNodeProperties, PatternConditionsReadNodesOfEarlierClauses) {
  struct Case {
    const char* name;
    std::string query;
    std::string expected;
  };
  // The expected text separates columns with " | " and rows with "; ". Paris matches Ada and Bob
  // for both of them, which gives the counts of 2, and Cy matches only himself. Dee's missing city
  // matches nobody, not even Dee, so the optional match yields NULL and the counts yield 0. In the
  // EXISTS case the title comparison removes the match with oneself, which leaves Ada and Bob.
  const std::vector<Case> cases{
      {"a MATCH joined to each row",
       "MATCH (a:Person) WHERE a.title = 'Cy' WITH a MATCH (b:Person {city: a.city}) RETURN "
       "b.title",
       "\"Cy\""},
      {"an OPTIONAL MATCH, a node without the property matching nothing",
       "MATCH (a:Person) OPTIONAL MATCH (b:Person {city: a.city}) RETURN a.title, b.title ORDER "
       "BY a.title, b.title",
       "\"Ada\" | \"Ada\"; \"Ada\" | \"Bob\"; \"Bob\" | \"Ada\"; \"Bob\" | \"Bob\"; \"Cy\" | "
       "\"Cy\"; \"Dee\" | NULL"},
      {"the OPTIONAL MATCH counts of a grouped WITH",
       "MATCH (a:Person) OPTIONAL MATCH (b:Person {city: a.city}) WITH a, count(b) AS n RETURN "
       "a.title, n ORDER BY a.title",
       "\"Ada\" | 2; \"Bob\" | 2; \"Cy\" | 1; \"Dee\" | 0"},
      {"COUNT { }",
       "MATCH (a:Person) RETURN a.title, COUNT { (b:Person {city: a.city}) } AS n ORDER BY "
       "a.title",
       "\"Ada\" | 2; \"Bob\" | 2; \"Cy\" | 1; \"Dee\" | 0"},
      {"EXISTS { }",
       "MATCH (a:Person) WHERE EXISTS { (b:Person {city: a.city}) WHERE b.title <> a.title } "
       "RETURN a.title ORDER BY a.title",
       "\"Ada\"; \"Bob\""},
  };
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    // Declared before the graph so that it is destroyed after it. Each backend gets a fresh
    // directory.
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, people());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(query_test::query_rows(*graph, c.query), c.expected);
    }
  }
}

// The pattern of the query's last MATCH.
Pattern last_pattern(const std::string& text) {
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text;
  Pattern pattern;
  // The expectation above records a failure but does not stop, so this return keeps the loop from
  // reading a query that did not parse.
  if (!query) return pattern;
  for (const Clause& clause : query->clauses) {
    // Later MATCH clauses overwrite earlier ones, which leaves the last. Only the first pattern of
    // a clause is taken, so a query with comma-separated patterns would lose the others.
    if (const auto* m = clause.as<Clause::Match>()) pattern = m->clause.patterns.front();
  }
  return pattern;
}

// The result has two layers: the outer one reports failure, and the inner one is empty when the
// pattern reads nothing from the row, so no copy is made for it.
TEST(RowNodeProperties, BindOnlyPatternsThatReadTheRow) {
  query_test::QueryFixture fixture;  // node 0 is the Person "Ada"
  ResultRow row;
  bindings_insert_node(row.node_bindings, "a", 0);

  const Pattern plain = last_pattern("MATCH (b:Person {name: 'Ada'}) RETURN b");
  const auto untouched = hydrate_row_node_properties(fixture.executor(), plain, row);
  ASSERT_TRUE(untouched.has_value());
  EXPECT_FALSE(untouched->has_value());

  // The first MATCH is there to introduce a. last_pattern returns the second one, whose condition
  // refers to a.name, and the row above binds a to node 0.
  const Pattern reads = last_pattern("MATCH (a) MATCH (b:Person {name: a.name}) RETURN b");
  const auto hydrated = hydrate_row_node_properties(fixture.executor(), reads, row);
  ASSERT_TRUE(hydrated.has_value());
  ASSERT_TRUE(hydrated->has_value());
  const NodePattern* node = (**hydrated).front().node();
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->properties.has_value());
  ASSERT_EQ(node->properties->size(), 1u);
  // The reference to the row has become an equality with the stored value itself, which can be
  // tested without the row.
  const auto* equals =
      std::get_if<PropertyCondition::Equals>(&node->properties->begin()->second.kind);
  ASSERT_NE(equals, nullptr);
  EXPECT_EQ(format_value(equals->value, "%Y-%m-%d"), "\"Ada\"");
  // The pattern itself still reads the row.
  EXPECT_TRUE(std::holds_alternative<PropertyCondition::EqualsNodeProp>(
      reads.elements.front().node()->properties->begin()->second.kind));
}

}  // namespace
}  // namespace row_node_properties_tests
}  // namespace tarnel::engine::cypher
