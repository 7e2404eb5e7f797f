/*
 * Checks when a finding about a property or a compared type is an error and when it stays a
 * warning. Most tests send queries through read_query on a small graph and inspect the Outcome,
 * which carries either warnings or an error, plus the text written to stderr. With a locked
 * schema, undeclared properties and conflicts with declared types refuse the query; names and
 * types that come from the schema definition only warn, and an unlocked schema warns throughout.
 * The last two tests call the underlying checks directly with hand-made input.
 */
#include "engine/graph/cypher/binder/schema_errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/binder/pattern_property_check.h"
#include "tests/engine/graph/cypher/binder/lint_graph.h"

namespace tarnel::engine::cypher {
namespace schema_errors_tests {
namespace {

using lint_testing::cached;
using lint_testing::lint_graph;
using lint_testing::Outcome;
using lint_testing::read_query;
using lint_testing::stderr_lines;
using Lines = std::vector<std::string>;

// Closes each refusal caused by the lock. It starts with a newline because it is appended straight
// to the finding's text.
constexpr char kRemedy[] =
    "\n  (the schema is locked \u2014 call unlock_schema() to make this a warning instead)";
// The same sentence serves as the body of an error under a lock and as a plain warning without
// one, so both tests share it.
constexpr char kEqualsX[] =
    "WHERE compares Person.age (declared INTEGER) with a STRING literal 'x' \u2014 cross-type "
    "values are never equal, so this filters out every row that has the property.";

// The test graph, locked; with a schema definition, Person also has score (typed "float" by the
// definition) and the definition declares nickname.
std::shared_ptr<DirGraph> locked_graph(bool with_schema_definition) {
  std::vector<std::string> metadata = {lint_testing::kConnectionTypeMetadata,
                                       lint_testing::kDeclaredAge};
  // Each branch adds its own node_type_metadata, so that key appears once in the metadata
  // whichever way the graph is built.
  if (!with_schema_definition) {
    metadata.push_back(lint_testing::kNodeTypeMetadata);
  } else {
    metadata.push_back(R"("node_type_metadata":{"Person":{"name":"string","age":"int64",)"
                       R"("score":"float64"}})");
    // Here nickname is named by the definition but absent from the metadata above, and score is in
    // both. That gives one property that is declared without being present on any node, and one
    // whose type the definition supplies.
    metadata.push_back(R"("schema_definition":{"node_schemas":{"Person":{"required_fields":[],)"
                       R"("optional_fields":["nickname"],"field_types":{"score":"float"}}},)"
                       R"("connection_schemas":{}})");
  }
  auto graph = lint_graph(metadata);
  // A graph that failed to build is returned as null, and the tests assert on it before use.
  if (graph) graph->schema_locked = true;
  return graph;
}

// Only one finding is reported per query. Among unknown properties it is the first reference, so
// zzz in WHERE wins over agee in RETURN. An unknown property also goes ahead of a type conflict,
// even when the conflict stands earlier in the query.
TEST(SchemaErrors, ALockedSchemaRefusesUndeclaredPropertiesAndDeclaredTypeConflicts) {
  struct Case {
    std::string name;
    std::string query;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"unknown property", "MATCH (n:Person) WHERE n.agee > 3 RETURN n",
       std::string("Schema error: Unknown property 'agee' on Person, referenced in WHERE. Did you "
                   "mean 'age'?\n  Valid properties: age, name") +
           kRemedy},
      {"the first of two references", "MATCH (n:Person) WHERE n.zzz > 3 RETURN n.agee",
       std::string("Schema error: Unknown property 'zzz' on Person, referenced in WHERE.\n  Valid "
                   "properties: age, name") +
           kRemedy},
      {"order by names its clause", "MATCH (n:Person) RETURN n ORDER BY n.agee",
       std::string("Schema error: Unknown property 'agee' on Person, referenced in ORDER BY. Did "
                   "you mean 'age'?\n  Valid properties: age, name") +
           kRemedy},
      {"declared type conflict", "MATCH (n:Person) WHERE n.age = 'x' RETURN n",
       std::string("Schema error: ") + kEqualsX + kRemedy},
      {"a property error comes first", "MATCH (n:Person) WHERE n.age = 'x' RETURN n.agee",
       std::string("Schema error: Unknown property 'agee' on Person, referenced in RETURN. Did "
                   "you mean 'age'?\n  Valid properties: age, name") +
           kRemedy},
  };
  const auto graph = locked_graph(false);
  ASSERT_NE(graph, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Running each query twice shows that the refusal repeats and that no plan is cached after
    // either run.
    for (int round = 0; round < 2; ++round) {
      const Outcome r = read_query(*graph, c.query);
      // A value in warnings would mean that the query ran; a refused query has only an error, and
      // it writes nothing to stderr.
      ASSERT_FALSE(r.warnings.has_value());
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(r.stderr_text, "");
      EXPECT_FALSE(cached(*graph, c.query));
    }
  }
}

// The graph is locked, yet neither query is refused. The definition names nickname, so using it is
// legitimate even though no node has it, and a float type taken from the definition is reported as
// schema-defined rather than declared, which does not trigger the refusal.
TEST(SchemaErrors, WhatTheSchemaDeclaresStaysAWarning) {
  struct Case {
    std::string name;
    std::string query;
    Lines warnings;
  };
  const std::vector<Case> cases = {
      {"declared by the schema definition",
       "MATCH (n:Person) RETURN n.nickname",
       {"RETURN projects property 'nickname' which no Person node has \u2014 every value will be "
        "null."}},
      {"a schema-defined type is not declared",
       "MATCH (n:Person) WHERE n.score CONTAINS 'a' RETURN n",
       {"WHERE applies CONTAINS to Person.score (schema-defined float) \u2014 string predicates "
        "only match STRING values, so this filters out every row."}},
  };
  const auto graph = locked_graph(true);
  ASSERT_NE(graph, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = read_query(*graph, c.query);
    ASSERT_TRUE(r.warnings.has_value()) << r.error;
    EXPECT_EQ(*r.warnings, c.warnings);
    // Warnings are delivered twice, in the result and on stderr, and both must carry the same
    // lines.
    EXPECT_EQ(r.stderr_text, stderr_lines(c.warnings));
  }
}

// This is the query that the locked test refuses for its property error. Here both findings are
// returned, in the same order of precedence: the unknown property first, then the type conflict.
TEST(SchemaErrors, AnUnlockedSchemaOnlyWarns) {
  const auto graph = lint_graph();
  ASSERT_NE(graph, nullptr);
  const Outcome r = read_query(*graph, "MATCH (n:Person) WHERE n.age = 'x' RETURN n.agee");
  ASSERT_TRUE(r.warnings.has_value()) << r.error;
  EXPECT_EQ(*r.warnings,
            (Lines{"RETURN projects property 'agee' which no Person node has \u2014 every value "
                   "will be null. Did you mean 'age'?",
                   kEqualsX}));
}

// Required and optional fields, typed fields, the primary key and members of a unique group each
// count as a declaration. Person.age is false because the definition does not name it, and
// Company.r is false because the declaration belongs to Person alone.
TEST(SchemaErrors, TheSchemaDefinitionDeclaresEveryPropertyItNames) {
  const auto graph =
      lint_graph({lint_testing::kNodeTypeMetadata,
                  R"("schema_definition":{"node_schemas":{"Person":{"required_fields":["r"],)"
                  R"("optional_fields":["o"],"field_types":{"t":"int"},"primary_key":"pk",)"
                  R"("unique":[["u1","u2"]]}},"connection_schemas":{}})"});
  ASSERT_NE(graph, nullptr);
  struct Case {
    std::string type;
    std::string property;
    bool declared;
  };
  const std::vector<Case> cases = {
      {"Person", "r", true},   {"Person", "o", true},  {"Person", "t", true},
      {"Person", "pk", true},  {"Person", "u2", true}, {"Person", "age", false},
      {"Company", "r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + "." + c.property);
    EXPECT_EQ(schema_declares_property(*graph, c.type, c.property), c.declared);
  }
  // The temporary graph lives until the end of the full expression, so the reference stays valid
  // during the call. Without that definition, r is not declared.
  EXPECT_FALSE(schema_declares_property(*lint_graph(), "Person", "r"));
}

// Both checks scan their list and stop at the first entry that must be refused, so the expected
// messages show which entry was chosen.
TEST(SchemaErrors, ChecksTheFindingsOnTheirOwn) {
  const auto graph = locked_graph(true);
  ASSERT_NE(graph, nullptr);
  // A type the metadata lacks lists no valid property.
  const std::vector<UnknownPropertyRef> refs = {
      {"nickname", "Person", "", LintClause::Return},
      {"x", "Robot", " Did you mean 'y'?", LintClause::Filter},
  };
  // The first reference is passed over because the definition declares nickname, so the error is
  // about x. The hint is inserted as given, which is why it begins with a space.
  const auto refused = check_unknown_properties(refs, *graph);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, SchemaErrorKind::UnknownProperty);
  EXPECT_EQ(refused.error().message,
            std::string("Unknown property 'x' on Robot, referenced in FILTER. Did you mean "
                        "'y'?\n  Valid properties: ") +
                kRemedy);
  EXPECT_TRUE(check_unknown_properties({refs[0]}, *graph).has_value());
  EXPECT_TRUE(check_unknown_properties({}, *graph).has_value());

  // The flag marks a diagnostic that a lock turns into an error. "first" has it unset and is
  // skipped, "second" is reported, and "third" is not reached; a list holding only "first" passes.
  const std::vector<PredicateDiagnostic> diagnostics = {
      {"first", false}, {"second", true}, {"third", true}};
  const auto locked = unknown_property_locked_error(diagnostics);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().message, std::string("second") + kRemedy);
  EXPECT_TRUE(unknown_property_locked_error({diagnostics[0]}).has_value());
}

}  // namespace
}  // namespace schema_errors_tests
}  // namespace tarnel::engine::cypher
