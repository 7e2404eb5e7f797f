/*
 * Checks four helpers that work without a graph: the test for whether a query writes, the
 * mirroring of config keys that are aliases, the strict reading of boolean options and the parsing
 * of vector text. The first is tested on whole parsed queries and also on single clauses built by
 * hand.
 */
#include "engine/graph/cypher/binder/mutation_test.h"

#include <gtest/gtest.h>

#include "engine/datatypes/value_text.h"

#include <string>
#include <vector>

#include "engine/graph/cypher/binder/config_keys.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace mutation_test_tests {
namespace {

TEST(StatementIsMutation, SaysWhichQueriesWrite) {
  // Schema commands such as CREATE INDEX count as writes, SHOW does not, and a write on either
  // UNION side or in a FOREACH body is enough. Procedures are matched by name without regard to
  // case. One leading "tarnel." is optional: table.upsert and tarnel.table.upsert both write, but
  // with the prefix twice the name is unknown and counts as a read.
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
      {"CALL DB.CDC.Enable()", true},
      {"CALL Table.Upsert()", true},
      {"CALL tarnel.table.upsert({})", true},
      {"CALL TARNEL.Table.Delete({})", true},
      {"CALL tarnel.tarnel.table.upsert({})", false},
      {"DROP CONSTRAINT my_constraint", true},
      {"CALL db.labels()", false},
      {"CALL no.such.procedure()", false},
      {"MATCH (n) WHERE n.x > 1 RETURN n ORDER BY n.x SKIP 1 LIMIT 2", false},
  };
  for (const auto& [text, writes] : cases) {
    SCOPED_TRACE(text);
    auto q = tokenize_and_parse(text);
    // A failed parse ends the whole test here, so the rows after it are not checked.
    ASSERT_TRUE(q.has_value()) << fmt_engine_error(q.error());
    EXPECT_EQ(query_has_mutation(*q), writes);
  }
}

TEST(StatementIsMutation, LooksIntoCallSubqueryBodies) {
  // The parser refuses writes inside CALL { }, but plans are built by hand too.
  auto create = tokenize_and_parse("CREATE (n)");
  ASSERT_TRUE(create.has_value());
  // The clause is built directly around a parsed query, with no variables imported, and the result
  // must follow the body: CREATE makes the call a write, and the plain MATCH below does not.
  Clause writing = Clause::CallSubquery{SubqueryImport::Empty{}, Box<CypherQuery>(*create)};
  EXPECT_TRUE(statement_is_mutation(writing));
  auto read = tokenize_and_parse("MATCH (n) RETURN n");
  ASSERT_TRUE(read.has_value());
  Clause reading = Clause::CallSubquery{SubqueryImport::Empty{}, Box<CypherQuery>(*read)};
  EXPECT_FALSE(statement_is_mutation(reading));
}

TEST(MirrorConfigKey, FillsAnAliasKeyOnlyWhenItIsAbsent) {
  const auto text = [](const PropMap& map) { return format_value(Value::map(map), "%Y"); };
  struct Case {
    std::string name;
    std::vector<PropEntry> given;
    std::vector<PropEntry> expected;
  };
  const Value knows = Value::string("KNOWS");
  const Value likes = Value::string("LIKES");
  const Value person = Value::string("Person");
  const std::vector<Case> cases = {
      {"only relationship",
       {{"relationship", knows}},
       {{"connection_types", knows}, {"relationship", knows}}},
      {"only connection_types",
       {{"connection_types", likes}},
       {{"connection_types", likes}, {"relationship", likes}}},
      {"both present stay apart",
       {{"relationship", knows}, {"connection_types", likes}},
       {{"connection_types", likes}, {"relationship", knows}}},
      {"node_types fills node_type",
       {{"node_types", person}},
       {{"node_type", person}, {"node_types", person}}},
      {"nothing to mirror", {{"k", person}}, {{"k", person}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropMap config = prop_map_from_pairs(c.given);
    // The two calls mirror the pair in both directions. With only connection_types given, the
    // first finds nothing to copy and the second fills relationship; with both given, neither
    // overwrites the other. node_types is mirrored one way only.
    mirror_config_key(config, "relationship", "connection_types");
    mirror_config_key(config, "connection_types", "relationship");
    mirror_config_key(config, "node_types", "node_type");
    // Both maps are compared as formatted text, so a failure prints their keys and values.
    EXPECT_EQ(text(config), text(prop_map_from_pairs(c.expected)));
  }
}

TEST(ConfigBool, TrueOnlyForAPresentBooleanTrue) {
  // The string "true" and the number 1 are here to show that nothing is converted: another type
  // reads as false, just like null or a missing key.
  const PropMap config = prop_map_from_pairs({{"yes", Value::boolean(true)},
                                              {"no", Value::boolean(false)},
                                              {"text", Value::string("true")},
                                              {"one", Value::int64(1)},
                                              {"nothing", Value::null()}});
  EXPECT_TRUE(config_bool(config, "yes"));
  for (const char* key : {"no", "text", "one", "nothing", "absent"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(config_bool(config, key));
  }
}

TEST(ParseVectorComponent, ReadsEachPieceOfAVectorText) {
  // The text is split at each comma and empty pieces are kept, so a doubled or trailing comma is
  // an error that quotes ''.
  const std::vector<std::pair<std::string, std::string>> failures = {
      {"[1,,2]", "vector_score(): cannot parse '' as a number"},
      {"[1,2,]", "vector_score(): cannot parse '' as a number"},
      {"[x]", "vector_score(): cannot parse 'x' as a number"},
  };
  // Spaces around a piece are ignored, as in " 2.5 ". Exact comparison works because 1, 2.5 and 3
  // have exact float values.
  EXPECT_EQ(parse_query_vector_text("[1, 2.5 ,3]").value(), (std::vector<float>{1.0f, 2.5f, 3.0f}));
  EXPECT_EQ(parse_query_vector_text("[]").value(), std::vector<float>{});
  for (const auto& [text, message] : failures) {
    SCOPED_TRACE(text);
    auto parsed = parse_query_vector_text(text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), message);
  }
  // The single-piece parser trims the spaces itself and doesn't rely on its caller for it.
  EXPECT_EQ(parse_vector_component(" 2.5 ").value(), 2.5f);
}

}  // namespace
}  // namespace mutation_test_tests
}  // namespace tarnel::engine::cypher
