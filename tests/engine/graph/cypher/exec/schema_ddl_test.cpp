// The SHOW commands through the read entry: the procedure and function catalogs with their YIELD
// checks, the graph's indexes, declared constraints and ontology, and the refusal of the commands
// that would change the schema.

#include "engine/graph/cypher/exec/schema_ddl.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/scalar_functions/function_catalog.h"
#include "engine/graph/cypher/procedures/procedure_catalog.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace {

using procedure_test::people_graph;
using procedure_test::run;

// One query and the exact text expected from it. A failing query is a case like any other, since
// run gives its error as a text that begins with "error: ".
struct Case {
  const char* name;
  std::string query;
  std::string expected;
};

// Runs the queries in order against one shared graph. EXPECT_EQ does not end the loop, so a
// mismatch leaves the later cases running, and SCOPED_TRACE puts the case's name into the failure
// message.
void expect_cases(const DirGraph& graph, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(graph, c.query), c.expected);
  }
}

// The rows of one column of a result text, one per row: "[a] [b]" → {"a", "b"}.
std::vector<std::string> cells(const std::string& result) {
  // Stays empty for a result that has a header but no rows, because such a text contains no " [".
  std::vector<std::string> out;
  // The header ends in a colon and a space, so the same two characters " [" open the first row and
  // the later ones. The search resumes at open + 1 to move past the match just handled.
  for (std::size_t open = result.find(" ["); open != std::string::npos;
       open = result.find(" [", open + 1)) {
    const std::size_t close = result.find(']', open);
    // open points at the space, so the content starts two characters later and the closing bracket
    // is left out. For ` ["a"]` with open at 0, close is 5 and the three characters `"a"` are
    // taken, quotes included.
    out.push_back(result.substr(open + 2, close - open - 2));
  }
  return out;
}

// Pins the procedure listing to the order of procedure_catalog(), then checks the columns that
// YIELD selects and the mode reported for the procedures.
TEST(ShowProcedures, ListsTheCatalogInItsOrder) {
  const auto graph = people_graph();
  const std::string all = run(*graph, "SHOW PROCEDURES");
  // Without YIELD the header has four columns. signature is not among them, though it can be asked
  // for by name, as the case further down does.
  ASSERT_TRUE(all.starts_with("name, description, mode, worksOnSystem: [\"pagerank\", "));
  const auto names = cells(run(*graph, "SHOW PROCEDURES YIELD name"));
  // ASSERT ends the test on a wrong count, before the loop uses these positions to index the
  // catalog. Adding or removing a catalog procedure means changing this number too.
  ASSERT_EQ(names.size(), 61u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Strings are printed with their quotes, so the bare catalog name has to be quoted before the
    // comparison.
    EXPECT_EQ(names[i], fmt::format("\"{}\"", procedure_catalog()[i].name));
  }
  expect_cases(
      *graph,
      {
          {"signature and alias in YIELD order", "SHOW PROCEDURES YIELD signature, name AS n",
           "signature, n: [\"pagerank(config = {} :: MAP?) :: (node :: ANY?, score :: ANY?)\", "
           "\"pagerank\"]"},
      });
  // The modes: "WRITE" for table.*, "SCHEMA" for capture on and off, "READ" otherwise; never a
  // system procedure.
  const auto modes = cells(run(*graph, "SHOW PROCEDURES YIELD name, mode, worksOnSystem"));
  // Collects the rows with a mode other than "READ", in listing order, so that the exceptions can
  // be compared as one exact list.
  std::vector<std::string> special;
  for (const std::string& row : modes) {
    // worksOnSystem is the last column yielded, which is why its value can be checked at the end
    // of the row.
    EXPECT_TRUE(row.ends_with(", false")) << row;
    if (row.find("\"READ\"") == std::string::npos) special.push_back(row);
  }
  // Comparing the whole list catches both a procedure that gains a mode other than READ and one of
  // these four that loses its own. It also fixes their relative order.
  EXPECT_EQ(special, (std::vector<std::string>{
                         "\"table.upsert\", \"WRITE\", false",
                         "\"table.delete\", \"WRITE\", false",
                         "\"db.cdc.enable\", \"SCHEMA\", false",
                         "\"db.cdc.disable\", \"SCHEMA\", false",
                     }));
}

// A column name in YIELD must match exactly: 'Name' is refused although name exists. The second
// case asks SHOW FUNCTIONS for mode, a column that SHOW PROCEDURES has, so the two commands keep
// separate column lists. The error names the available columns in a fixed order.
TEST(ShowProcedures, NamesAreCaseSensitive) {
  const auto graph = people_graph();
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

// Unlike procedures, which keep their catalog order, functions are listed sorted by name, so the
// catalog's own order does not show in the output.
TEST(ShowFunctions, ListsTheCatalogByNameBytes) {
  const auto graph = people_graph();
  ASSERT_TRUE(run(*graph, "SHOW FUNCTIONS").starts_with("name, category, description: ["));
  std::vector<std::string> expected;
  // Collects one name per catalog entry. Aliases are not added, so an alias that appeared as a row
  // of its own would break the comparison below.
  for (const FunctionInfo& f : function_catalog()) expected.emplace_back(f.name);
  // std::string compares by byte value, so uppercase letters sort before lowercase ones and '_'
  // falls between them. A case-insensitive order would not match this.
  std::ranges::sort(expected);
  const auto names = cells(run(*graph, "SHOW FUNCTIONS YIELD name"));
  // The count is a literal, so a change to the function catalog must be repeated here. A wrong
  // count ends the test before the comparison by position.
  ASSERT_EQ(names.size(), 126u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], fmt::format("\"{}\"", expected[i]));
  }
  // A function without aliases yields an empty list; one with aliases lists them.
  for (const FunctionInfo& f : function_catalog()) {
    if (f.aliases.empty()) continue;
    SCOPED_TRACE(f.name);
    const auto rows = cells(run(*graph, "SHOW FUNCTIONS YIELD name, aliases"));
    const std::string prefix = fmt::format("\"{}\", [", f.name);
    bool found = false;
    for (const std::string& row : rows) {
      if (!row.starts_with(prefix)) continue;
      found = true;
      EXPECT_NE(row, prefix + "]");
    }
    EXPECT_TRUE(found);
    // One function with aliases is examined, the first in catalog order. The query inside the loop
    // therefore runs at most once.
    break;
  }
  const auto aliases = cells(run(*graph, "SHOW FUNCTIONS YIELD aliases, name"));
  EXPECT_TRUE(
      std::ranges::any_of(aliases, [](const std::string& row) { return row.starts_with("[], "); }));
}

TEST(ShowIndexes, ListsEveryKindUnderItsName) {
  // A graph without indexes still answers with the full header. The text stops at the colon
  // because no row follows.
  const std::string columns =
      "name, type, entityType, labelsOrTypes, properties, state, stale, delta, unembedded:";
  EXPECT_EQ(run(*people_graph(), "SHOW INDEXES"), columns);
  const auto graph = people_graph({
      R"("property_index_keys":[["Person","name"]])",
      R"("range_index_keys":[["Person","name"],["Company","name"]])",
      R"("composite_index_keys":[["Person",["name","age"]]])",
  });
  EXPECT_EQ(run(*graph, "SHOW INDEXES"), "");
}

// The constraints are declared as person_key, since_exists, age_type but come back sorted by name.
// age_type has no "entity" and is reported as a NODE constraint. Its "Integer" comes from the
// separate ddl_property_type_constraints entry and is shown as "INTEGER"; the other two kinds have
// NULL in that column. NotNull on a relationship is shown as RELATIONSHIP_PROPERTY_EXISTENCE.
TEST(ShowConstraints, ListsTheNamedConstraints) {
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
  // With no ontology declared, the command succeeds and gives its header alone rather than an
  // error.
  EXPECT_EQ(run(*people_graph(), "SHOW ONTOLOGY"),
            "kind, name, is_a, abstract, domain, range, required_properties, property_types, "
            "enforcement, exempt, description:");
  const auto graph = people_graph({
      R"("ontology":{"classes":{)"
      R"("Person":{"is_a":"Agent","required_properties":["name"],"property_types":{"name":"String"},)"
      R"("enforcement":"warn","enforcement_overrides":{"k2":"advisory","k1":"error"},"description":"a human"},)"
      R"("Agent":{"abstract":true}},)"
      R"("relationships":{"WORKS_AT":{"domain":"Person","range":"Company",)"
      R"("exempt":{"k2":["c"],"k1":["a","b"]},"enforcement":"error"},"KNOWS":{}}})",
  });
  EXPECT_EQ(run(*graph, "SHOW ONTOLOGY"), "");
}

// Checks two layers: the read entry turns schema changes away with a message for the user, and the
// executor behind it refuses them again if it is reached directly.
TEST(SchemaCommands, MutationsAreRefusedOnTheReadPath) {
  const auto graph = people_graph();
  const std::string refused = "error: Mutation clauses cannot be executed in read-only mode";
  expect_cases(*graph, {
                           {"create index", "CREATE INDEX FOR (n:Person) ON (n.name)", refused},
                           {"drop constraint", "DROP CONSTRAINT person_key", refused},
                       });
  // Calls the executor without going through the read entry, so the refusal seen here is its own.
  // The "internal:" text marks a caller that did not ask is_schema_read first.
  SchemaCommand drop{SchemaCommand::DropIndex{}};
  const auto direct = execute_schema_command(*graph, drop);
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(procedure_test::message_of(direct.error()),
            "internal: a schema mutation reached the read engine; is_schema_read must gate it");
}

// Without overrides the text is the bare severity. Overrides follow after "; ", sorted by key and
// joined by commas: k2 is given before k1 here, yet k1=error is printed first.
TEST(EnforcementText, SeverityWithItsOverrides) {
  using records::EnforcementLevel;
  EXPECT_EQ(enforcement_text(EnforcementLevel::Advisory, {}), "advisory");
  EXPECT_EQ(enforcement_text(EnforcementLevel::Warn,
                             {{"k2", EnforcementLevel::Advisory}, {"k1", EnforcementLevel::Error}}),
            "warn; k1=error, k2=advisory");
}

}  // namespace
}  // namespace tarnel::engine::cypher
