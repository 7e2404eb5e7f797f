// The SHOW commands through the read entry: the procedure and function catalogs with their YIELD
// checks, the graph's indexes, declared constraints and ontology, and the refusal of the commands
// that would change the schema.

#include "engine/graph/cypher/procedures/schema_ddl.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/cypher/binder/procedure_catalog.h"
#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/functions/function_catalog.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace schema_ddl_tests {
namespace {

using procedure_test::people_graph;
using procedure_test::run;

// One SHOW query with the complete text that run() has to return for it. An expected text may be a
// result or an "error: ..." message, since both come back as a string. The name is used only to
// label a failure.
struct Case {
  const char* name;
  std::string query;
  std::string expected;
};

// EXPECT_EQ lets the remaining cases run after a mismatch, and SCOPED_TRACE adds the case name to
// the failure, which would otherwise point at the same line for every case.
void expect_cases(const DirGraph& graph, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(graph, c.query), c.expected);
  }
}

// The rows of one column of a result text, one per row: "[a] [b]" → {"a", "b"}.
std::vector<std::string> cells(const std::string& result) {
  // The text must start with a header, because a row is recognised by the space before its
  // bracket: `name: ["pagerank"]` gives one cell, `"pagerank"`, with its quotes kept. A row ends
  // at the first ']', so this suits only rows that hold no list and no bracket inside a text.
  // Several columns stay together in one cell, joined by ", ".
  std::vector<std::string> out;
  for (std::size_t open = result.find(" ["); open != std::string::npos;
       open = result.find(" [", open + 1)) {
    const std::size_t close = result.find(']', open);
    out.push_back(result.substr(open + 2, close - open - 2));
  }
  return out;
}

TEST(ShowProcedures, ListsTheCatalogInItsOrder) {
  const auto graph = people_graph();
  const std::string all = run(*graph, "SHOW PROCEDURES");
  // The default columns leave out signature, which has to be asked for with YIELD, as below.
  ASSERT_TRUE(all.starts_with("name, description, mode, worksOnSystem: [\"pagerank\", "));
  const auto names = cells(run(*graph, "SHOW PROCEDURES YIELD name"));
  // The count is asserted before the loop, which uses each position as an index into the catalog.
  // A procedure added to or removed from the catalog changes this number.
  ASSERT_EQ(names.size(), 61u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], fmt::format("\"{}\"", procedure_catalog()[i].name));
  }
  // Signature and alias, in YIELD order.
  const std::string signatures = run(*graph, "SHOW PROCEDURES YIELD signature, name AS n");
  // Only the start of the text is compared, so the check covers the header, the first row and the
  // beginning of the second. The header shows the alias n in place of name and keeps signature
  // first, as the YIELD wrote them.
  EXPECT_TRUE(signatures.starts_with(
      "signature, n: [\"pagerank(config = {} :: MAP?) :: (node :: ANY?, score :: ANY?)\", "
      "\"pagerank\"] [\"betweenness(config = {} :: MAP?) :: "))
      << signatures;
  // The modes: "WRITE" for table.*, "SCHEMA" for capture on and off, "READ" otherwise; never a
  // system procedure.
  const auto modes = cells(run(*graph, "SHOW PROCEDURES YIELD name, mode, worksOnSystem"));
  // Each cell here holds three columns, so worksOnSystem is the end of the text. Any row without
  // "READ" is collected, which means that an unexpected mode would show up in the comparison below
  // as well as a missing one.
  std::vector<std::string> special;
  for (const std::string& row : modes) {
    EXPECT_TRUE(row.ends_with(", false")) << row;
    if (row.find("\"READ\"") == std::string::npos) special.push_back(row);
  }
  EXPECT_EQ(special, (std::vector<std::string>{
                         "\"table.upsert\", \"WRITE\", false",
                         "\"table.delete\", \"WRITE\", false",
                         "\"db.cdc.enable\", \"SCHEMA\", false",
                         "\"db.cdc.disable\", \"SCHEMA\", false",
                     }));
}

TEST(ShowProcedures, NamesAreCaseSensitive) {
  const auto graph = people_graph();
  // Name differs from the column only in case, and mode is a column of SHOW PROCEDURES but not of
  // SHOW FUNCTIONS. The messages list every column that can be yielded, including those absent
  // from the default output.
  expect_cases(*graph,
               {
                   {"procedures", "SHOW PROCEDURES YIELD Name",
                    "error: SHOW PROCEDURES does not yield 'Name'. Available: name, description, "
                    "mode, worksOnSystem, signature"},
                   {"functions", "SHOW FUNCTIONS YIELD mode",
                    "error: SHOW FUNCTIONS does not yield 'mode'. Available: name, category, "
                    "description, signature, aliases"},
               });
}

TEST(ShowFunctions, ListsTheCatalogByNameBytes) {
  const auto graph = people_graph();
  ASSERT_TRUE(run(*graph, "SHOW FUNCTIONS").starts_with("name, category, description: ["));
  // The names are copied into strings of their own, so sorting them leaves the catalog's order
  // alone. Comparing std::string values orders them by bytes, which is the order the command must
  // return.
  std::vector<std::string> expected;
  for (const FunctionInfo& f : function_catalog()) expected.emplace_back(f.name);
  std::ranges::sort(expected);
  const auto names = cells(run(*graph, "SHOW FUNCTIONS YIELD name"));
  ASSERT_EQ(names.size(), 126u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], fmt::format("\"{}\"", expected[i]));
  }
  // A function without aliases yields an empty list; one with aliases lists them.
  const std::string rows = run(*graph, "SHOW FUNCTIONS YIELD aliases");
  // The number of empty lists is derived from the catalog, so giving a function its first alias
  // needs no change here.
  const auto with_aliases = std::ranges::count_if(
      function_catalog(), [](const FunctionInfo& f) { return !f.aliases.empty(); });
  // Without at least one function that has aliases, the count below could not tell a filled list
  // from an empty one.
  ASSERT_GT(with_aliases, 0);
  std::ptrdiff_t empty = 0;
  // In " [[]]" the outer brackets are the row and the inner pair is its single cell, an empty
  // list. A filled list has a quote after the second bracket and does not match.
  for (std::size_t at = rows.find(" [[]]"); at != std::string::npos;
       at = rows.find(" [[]]", at + 1)) {
    ++empty;
  }
  // The total is the same 126 that the name count asserts above, so both have to change together.
  EXPECT_EQ(empty, 126 - with_aliases);
}

TEST(ShowIndexes, ListsEveryKindUnderItsName) {
  const std::string columns =
      "name, type, entityType, labelsOrTypes, properties, state, stale, delta, unembedded:";
  // A graph without indexes still returns the header, ending in its colon with no rows after it.
  EXPECT_EQ(run(*people_graph(), "SHOW INDEXES"), columns);
  // Each string is one member of the graph's JSON metadata. Person.name is both an equality and a
  // range index, so a name can occur twice and the type then decides the order, PROPERTY before
  // RANGE. Company.name comes first although it is declared last, and "Person.(age,name)" precedes
  // "Person.name" because '(' is a smaller byte than 'n'.
  const auto graph = people_graph({
      R"("property_index_keys":[["Person","name"]])",
      R"("range_index_keys":[["Person","name"],["Company","name"]])",
      R"("composite_index_keys":[["Person",["name","age"]]])",
  });
  // The composite index is named by its properties as the built table holds them.
  EXPECT_EQ(
      run(*graph, "SHOW INDEXES"),
      columns +
          " [\"Company.name\", \"RANGE\", \"NODE\", [\"Company\"], [\"name\"], \"ONLINE\", NULL, "
          "NULL, NULL]"
          " [\"Person.(age,name)\", \"PROPERTY\", \"NODE\", [\"Person\"], [\"age\", \"name\"], "
          "\"ONLINE\", NULL, NULL, NULL]"
          " [\"Person.name\", \"PROPERTY\", \"NODE\", [\"Person\"], [\"name\"], \"ONLINE\", NULL, "
          "NULL, NULL]"
          " [\"Person.name\", \"RANGE\", \"NODE\", [\"Person\"], [\"name\"], \"ONLINE\", NULL, "
          "NULL, NULL]");
}

TEST(ShowConstraints, ListsTheNamedConstraints) {
  // The adjacent literals join into one JSON member, so the commas at their ends matter. age_type
  // names no entity and is listed as NODE. Its INTEGER comes from the second member, looked up by
  // type and property, while the other kinds show NULL as propertyType. The rows come out by name,
  // not in the order written here.
  const auto graph = people_graph({
      R"("constraint_names":{)"
      R"("person_key":{"kind":"NodeKey","entity":"Node","node_type":"Person","properties":["name"]},)"
      R"("since_exists":{"kind":"NotNull","entity":"Relationship","node_type":"WORKS_AT","properties":["since"]},)"
      R"("age_type":{"kind":"PropertyType","node_type":"Person","properties":["age"]}})",
      R"("ddl_property_type_constraints":{"Person":{"age":"Integer"}})",
  });
  EXPECT_EQ(run(*graph, "SHOW CONSTRAINTS"),
            "name, type, entityType, labelsOrTypes, properties, propertyType: "
            "[\"age_type\", \"NODE_PROPERTY_TYPE\", \"NODE\", [\"Person\"], [\"age\"], "
            "\"INTEGER\"] "
            "[\"person_key\", \"NODE_KEY\", \"NODE\", [\"Person\"], [\"name\"], NULL] "
            "[\"since_exists\", \"RELATIONSHIP_PROPERTY_EXISTENCE\", \"RELATIONSHIP\", "
            "[\"WORKS_AT\"], [\"since\"], NULL]");
}

TEST(ShowOntology, ClassesThenRelationships) {
  EXPECT_EQ(run(*people_graph(), "SHOW ONTOLOGY"),
            "kind, name, is_a, abstract, domain, range, required_properties, property_types, "
            "enforcement, exempt, description:");
  // Agent and KNOWS leave most fields out to show the defaults: enforcement is "advisory", the
  // lists and maps are empty rather than NULL, and is_a and description are NULL. Abstract is
  // false for a class that does not set it but NULL for a relationship. Names, override keys and
  // exempt keys are all written here out of order and must come back sorted.
  const auto graph = people_graph({
      R"("ontology":{"classes":{)"
      R"("Person":{"is_a":"Agent","required_properties":["name"],"property_types":{"name":"String"},)"
      R"("enforcement":"warn","enforcement_overrides":{"k2":"advisory","k1":"error"},"description":"a human"},)"
      R"("Agent":{"abstract":true}},)"
      R"("relationships":{"WORKS_AT":{"domain":"Person","range":"Company",)"
      R"("exempt":{"k2":["c"],"k1":["a","b"]},"enforcement":"error"},"KNOWS":{}}})",
  });
  EXPECT_EQ(
      run(*graph, "SHOW ONTOLOGY"),
      "kind, name, is_a, abstract, domain, range, required_properties, property_types, "
      "enforcement, exempt, description: "
      "[\"class\", \"Agent\", NULL, true, NULL, NULL, [], {}, \"advisory\", NULL, NULL] "
      "[\"class\", \"Person\", \"Agent\", false, NULL, NULL, [\"name\"], {name: \"String\"}, "
      "\"warn; k1=error, k2=advisory\", NULL, \"a human\"] "
      "[\"relationship\", \"KNOWS\", NULL, NULL, NULL, NULL, [], {}, \"advisory\", NULL, NULL] "
      "[\"relationship\", \"WORKS_AT\", NULL, NULL, \"Person\", \"Company\", [], {}, "
      "\"error\", \"k1: [a, b]; k2: [c]\", NULL]");
}

// The read entry refuses a schema change before running anything; the clause dispatcher refuses
// one that reaches it, and the schema executor never runs one.
TEST(SchemaCommands, MutationsAreRefusedOnTheReadPath) {
  const auto graph = people_graph();
  const QueryParams params;
  // The executor is built by hand so that the clause can go straight to the dispatcher, past the
  // refusal in the read entry.
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  for (const char* text :
       {"CREATE INDEX FOR (n:Person) ON (n.name)", "DROP CONSTRAINT person_key"}) {
    SCOPED_TRACE(text);
    auto parsed = tokenize_and_parse(text);
    // The text must parse, so that the refusal below comes from the dispatcher and not from the
    // parser.
    ASSERT_TRUE(parsed.has_value());
    const auto ran = dispatch_clause(*executor, parsed->clauses.front(), RowSet{});
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(procedure_test::message_of(ran.error()),
              "Mutation clauses cannot be executed in read-only mode");
  }
  // Here the dispatcher is skipped as well, so the schema executor has to refuse by itself. Its
  // message is marked internal because a query should have been stopped before this point.
  SchemaCommand drop{SchemaCommand::DropIndex{}};
  const auto direct = execute_schema_command(*graph, drop);
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(procedure_test::message_of(direct.error()),
            "internal: a schema mutation reached the read engine; is_schema_read must gate it");
}

TEST(EnforcementText, SeverityWithItsOverrides) {
  using records::EnforcementLevel;
  // Without overrides the text is the severity alone, with no semicolon. The next case passes k2
  // before k1 and expects them ordered by key.
  EXPECT_EQ(enforcement_text(EnforcementLevel::Advisory, {}), "advisory");
  EXPECT_EQ(enforcement_text(EnforcementLevel::Warn,
                             {{"k2", EnforcementLevel::Advisory}, {"k1", EnforcementLevel::Error}}),
            "warn; k1=error, k2=advisory");
}

}  // namespace
}  // namespace schema_ddl_tests
}  // namespace tarnel::engine::cypher
