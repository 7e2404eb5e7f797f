/*
 * Parses short MATCH statements and compares the type names edge_type_set reports for their
 * relationship: the names in written order, or nullopt rather than an empty list when no type is
 * written.
 */
#include "engine/graph/cypher/optimizer/annotations/edge_type_sets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"

namespace tarnel::engine::cypher {
namespace edge_type_sets_tests {
namespace {

TEST(EdgeTypeSet, ListsTheTypesAnEdgeAllows) {
  struct Case {
    const char* name;
    const char* match;
    std::optional<std::vector<std::string>> types;
  };
  const std::vector<Case> cases = {
      {"alternatives", "MATCH (a)-[:A|B]->(b)", std::vector<std::string>{"A", "B"}},
      {"one type", "MATCH (a)-[:A]->(b)", std::vector<std::string>{"A"}},
      {"untyped", "MATCH (a)-->(b)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CypherQuery q = testing::parse_query(std::string(c.match) + " RETURN 1");
    // The elements of a pattern alternate between nodes and relationships, so for (a)-[:A]->(b)
    // index 1 is the relationship.
    const auto& elements = q.clauses.front().as<Clause::Match>()->clause.patterns.front().elements;
    EXPECT_EQ(edge_type_set(*elements.at(1).edge()), c.types);
  }
}

}  // namespace
}  // namespace edge_type_sets_tests
}  // namespace tarnel::engine::cypher
