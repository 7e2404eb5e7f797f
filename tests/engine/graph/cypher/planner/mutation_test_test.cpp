/*
 * Checks the decision whether a Cypher query writes. query_has_mutation is asked about whole
 * parsed queries, and statement_is_mutation about single clauses built by hand around a parsed
 * body.
 */
#include "engine/graph/cypher/planner/mutation_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace {

TEST(StatementIsMutation, SaysWhichQueriesWrite) {
  // One writing arm of a UNION is enough to make the query a write. Creating or dropping an index
  // counts as a write and showing them does not. Procedures are judged by name, and an unknown
  // name counts as a read.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"CREATE (n:X)", true},
      {"MATCH (n) SET n.x = 1", true},
      {"MATCH (n) DELETE n", true},
      {"MATCH (n) REMOVE n.x", true},
      {"MERGE (n:X {id: 1})", true},
      {"FOREACH (x IN [1] | CREATE (:N))", true},
      {"CALL { MATCH (n) RETURN n } RETURN n", false},
      {"RETURN 1 AS a UNION MERGE (n:X) RETURN 2 AS a", true},
      {"RETURN 1 AS a UNION ALL RETURN 2 AS a", false},
      {"SHOW INDEXES", false},
      {"SHOW CONSTRAINTS", false},
      {"CREATE INDEX FOR (n:P) ON (n.x)", true},
      {"DROP INDEX my_index", true},
      {"CREATE CONSTRAINT FOR (n:P) REQUIRE n.id IS UNIQUE", true},
      {"LOAD CSV FROM 'file:///x.csv' AS row RETURN row", false},
      {"CALL db.cdc.enable()", true},
      {"CALL Table.Upsert()", true},
      {"CALL db.labels()", false},
      {"CALL no.such.procedure()", false},
      {"MATCH (n) WHERE n.x > 1 RETURN n ORDER BY n.x SKIP 1 LIMIT 2", false},
  };
  for (const auto& [text, writes] : cases) {
    SCOPED_TRACE(text);
    auto q = tokenize_and_parse(text);
    // Ends the whole test at the first text that does not parse, since q is dereferenced next.
    ASSERT_TRUE(q.has_value()) << fmt_engine_error(q.error());
    EXPECT_EQ(query_has_mutation(*q), writes);
  }
}

TEST(StatementIsMutation, LooksIntoCallSubqueryBodies) {
  // The parser refuses writes inside CALL { }, but plans are built by hand too.
  auto create = tokenize_and_parse("CREATE (n)");
  ASSERT_TRUE(create.has_value());
  // Both subqueries have the same import, so only the body can make the answers differ.
  Clause writing = Clause::CallSubquery{SubqueryImport::Empty{}, Box<CypherQuery>(*create)};
  EXPECT_TRUE(statement_is_mutation(writing));
  auto read = tokenize_and_parse("MATCH (n) RETURN n");
  ASSERT_TRUE(read.has_value());
  Clause reading = Clause::CallSubquery{SubqueryImport::Empty{}, Box<CypherQuery>(*read)};
  EXPECT_FALSE(statement_is_mutation(reading));
}

}  // namespace
}  // namespace tarnel::engine::cypher
