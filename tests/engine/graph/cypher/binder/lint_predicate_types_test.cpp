/*
 * Checks the diagnostics for predicates whose operand type can't fit the property's type, which
 * comes from a declared constraint or from the schema definition. Tables of queries run through
 * expect_warnings pin the exact text for literals, parameters, lists and pairs of properties.
 * Other tests call the linter directly, to read the locked_error flag, which has no place in the
 * text, and to lint without parameter values. The last test ties the diagnostics to the plan
 * cache: a query with a declared-type mismatch must not leave its plan there.
 */
#include "engine/graph/cypher/binder/lint_predicate_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/binder/lint_graph.h"

namespace tarnel::engine::cypher {
namespace lint_predicate_types_tests {
namespace {

using lint_testing::cached;
using lint_testing::Case;
using lint_testing::expect_warnings;
using lint_testing::lint_graph;
using lint_testing::Outcome;
using lint_testing::read_query;
using Lines = std::vector<std::string>;

// Here only age has a type the linter can use, declared INTEGER; the metadata's "string" for name
// gives no diagnostic, as the row with n.name = 1 shows.
const DirGraph& person_graph() {
  static const std::shared_ptr<DirGraph> g = lint_graph();
  return *g;
}

// Person also has born (declared DATE) and score (schema-defined "float"); Company's founded is
// schema-defined "Int".
const DirGraph& typed_graph() {
  // The list replaces the default metadata of lint_graph as a whole, so the connection metadata
  // has to be passed again. The nodes stay the same and hold no born, score or founded values; the
  // diagnostics rest on the metadata alone.
  static const std::shared_ptr<DirGraph> g = lint_graph({
      R"("node_type_metadata":{"Person":{"name":"string","age":"int64","born":"date",)"
      R"("score":"float64"},"Company":{"name":"string","founded":"int64"}})",
      lint_testing::kConnectionTypeMetadata,
      R"("ddl_property_type_constraints":{"Person":{"age":"Integer","born":"Date"}})",
      R"("schema_definition":{"node_schemas":{)"
      R"("Person":{"required_fields":[],"optional_fields":[],"field_types":{"score":"float"}},)"
      R"("Company":{"required_fields":[],"optional_fields":[],"field_types":{"founded":"Int"}}},)"
      R"("connection_schemas":{}})",
  });
  return *g;
}

// The property is named first whichever side it stands on, so n.age = 'x' and 'x' = n.age both
// expect this text.
constexpr char kEqualsX[] =
    "WHERE compares Person.age (declared INTEGER) with a STRING literal 'x' \u2014 cross-type "
    "values are never equal, so this filters out every row that has the property.";

TEST(LintPredicateTypes, DiagnosesComparisonsWithTheDeclaredType) {
  // Exactly 40 characters, the longest literal shown whole: 26 letters and then a to n. The row
  // that appends 'o' makes 41 and expects the first 40 followed by an ellipsis.
  const std::string forty = "abcdefghijklmnopqrstuvwxyzabcdefghijklmn";
  const std::string e_acute = "\u00e9";
  std::string forty_accents;
  // Each accented letter takes two bytes in UTF-8, so this text has 40 characters in 80 bytes. A
  // limit counted in bytes would cut it after 20 letters, and the row below would fail.
  for (int i = 0; i < 40; ++i) forty_accents += e_acute;
  // The ending follows the operator: equality drops the rows that have the property, <> keeps them
  // all, and ordering or a string predicate drops every row. The silent rows mark the limits:
  // null, a list with one INTEGER such as ['a', 1], a list with an element that isn't a literal, a
  // variable without a label, and a comparison in RETURN. The row with n.nick gets the
  // unknown-property warning instead, as there is no type to compare with.
  const std::vector<Case> cases = {
      {"equals", "MATCH (n:Person) WHERE n.age = 'x' RETURN n", {kEqualsX}},
      {"property on the right", "MATCH (n:Person) WHERE 'x' = n.age RETURN n", {kEqualsX}},
      {"not equals",
       "MATCH (n:Person) WHERE n.age <> 'x' RETURN n",
       {"WHERE compares Person.age (declared INTEGER) with a STRING literal 'x' \u2014 this "
        "matches every row that has the property (cross-type values are never equal)."}},
      {"ordering",
       "MATCH (n:Person) WHERE n.age < 'x' RETURN n",
       {"WHERE compares Person.age (declared INTEGER) with a STRING literal 'x' \u2014 a "
        "cross-type ordering comparison is null in openCypher, so this filters out every row."}},
      {"contains",
       "MATCH (n:Person) WHERE n.age CONTAINS 'x' RETURN n",
       {"WHERE applies CONTAINS to Person.age (declared INTEGER) \u2014 string predicates only "
        "match STRING values, so this filters out every row."}},
      {"starts with and regex",
       "MATCH (n:Person) WHERE n.age STARTS WITH 'x' OR n.age =~ 'x' RETURN n",
       {"WHERE applies STARTS WITH to Person.age (declared INTEGER) \u2014 string predicates only "
        "match STRING values, so this filters out every row.",
        "WHERE applies =~ to Person.age (declared INTEGER) \u2014 string predicates only match "
        "STRING values, so this filters out every row."}},
      {"boolean literal in WITH ... WHERE",
       "MATCH (n:Person) WITH n WHERE n.age = true RETURN n",
       {"WHERE compares Person.age (declared INTEGER) with a BOOLEAN literal true \u2014 "
        "cross-type values are never equal, so this filters out every row that has the "
        "property."}},
      {"in a list of strings",
       "MATCH (n:Person) WHERE n.age IN ['a', 'b'] RETURN n",
       {"WHERE tests Person.age (declared INTEGER) with IN against a list holding no INTEGER "
        "value \u2014 cross-type values are never equal, so this filters out every row."}},
      {"forty characters are shown whole",
       "MATCH (n:Person) WHERE n.age = '" + forty + "' RETURN n",
       {"WHERE compares Person.age (declared INTEGER) with a STRING literal '" + forty +
        "' \u2014 cross-type values are never equal, so this filters out every row that has the "
        "property."}},
      {"forty-one characters are cut",
       "MATCH (n:Person) WHERE n.age = '" + forty + "o' RETURN n",
       {"WHERE compares Person.age (declared INTEGER) with a STRING literal '" + forty +
        "\u2026' \u2014 cross-type values are never equal, so this filters out every row that "
        "has the property."}},
      {"cut by characters, not bytes",
       "MATCH (n:Person) WHERE n.age = '" + forty_accents + e_acute + "' RETURN n",
       {"WHERE compares Person.age (declared INTEGER) with a STRING literal '" + forty_accents +
        "\u2026' \u2014 cross-type values are never equal, so this filters out every row that "
        "has the property."}},
      {"a repeated diagnostic once",
       "MATCH (n:Person) WHERE n.age = 'x' OR NOT n.age = 'x' RETURN n",
       {kEqualsX}},
      {"numbers match", "MATCH (n:Person) WHERE n.age = 3 OR n.age < 2.5 RETURN n", {}},
      {"null says nothing", "MATCH (n:Person) WHERE n.age = null RETURN n", {}},
      {"mixed list", "MATCH (n:Person) WHERE n.age IN ['a', 1] RETURN n", {}},
      {"list with a non-literal", "MATCH (n:Person) WHERE n.age IN ['a', n.age] RETURN n", {}},
      {"built-in property", "MATCH (n:Person) WHERE n.name = 1 RETURN n", {}},
      {"a property the type lacks has no type",
       "MATCH (n:Person) WHERE n.nick = 1 RETURN n",
       {"WHERE references property 'nick' which no Person node has \u2014 the comparison is "
        "null (always false), so this filters out every row."}},
      {"unbound variable", "MATCH (n) WHERE n.age = 'x' RETURN n", {}},
      {"return is not diagnosed", "MATCH (n:Person) RETURN n.age = 'x' AS b", {}},
  };
  expect_warnings(person_graph(), cases);
}

TEST(LintPredicateTypes, DescribesParametersByNameAndValue) {
  QueryParams params;
  params.emplace("p", Value::string("x"));
  params.emplace("q", Value::int64(7));
  // Both parameters are passed to both queries. The value decides the outcome: 'x' is a STRING
  // against INTEGER and is reported, while 7 fits and is not.
  const std::vector<Case> cases = {
      {"string parameter",
       "MATCH (n:Person) WHERE n.age = $p RETURN n",
       {"WHERE compares Person.age (declared INTEGER) with a STRING parameter $p ('x') \u2014 "
        "cross-type values are never equal, so this filters out every row that has the "
        "property."}},
      {"integer parameter", "MATCH (n:Person) WHERE n.age = $q RETURN n", {}},
  };
  expect_warnings(person_graph(), cases, &params);
  // Without its value a parameter tells nothing (the read entry refuses the query earlier).
  auto query = tokenize_and_parse("MATCH (n:Person) WHERE n.age = $p RETURN n");
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(lint_query_only(*query, person_graph()), Lines{});
}

TEST(LintPredicateTypes, UsesSchemaTypesAndComparesTwoProperties) {
  // A string against a DATE is not reported, but a number is. Schema types keep their own spelling
  // in the text, "float" and "Int", and are still compared by kind, so age (INTEGER) and founded
  // (Int) count as two numbers. When both sides are properties, the message speaks of rows that
  // have both.
  const std::vector<Case> cases = {
      {"string against a date", "MATCH (n:Person) WHERE n.born = 'x' RETURN n", {}},
      {"number against a date",
       "MATCH (n:Person) WHERE n.born = 1 RETURN n",
       {"WHERE compares Person.born (declared DATE) with a INTEGER literal 1 \u2014 cross-type "
        "values are never equal, so this filters out every row that has the property."}},
      {"schema-defined type",
       "MATCH (n:Person) WHERE n.score CONTAINS 'a' RETURN n",
       {"WHERE applies CONTAINS to Person.score (schema-defined float) \u2014 string predicates "
        "only match STRING values, so this filters out every row."}},
      {"two numbers", "MATCH (n:Person), (c:Company) WHERE n.age = c.founded RETURN n", {}},
      {"date and schema number",
       "MATCH (n:Person), (c:Company) WHERE n.born = c.founded RETURN n",
       {"WHERE compares Person.born (declared DATE) with Company.founded (schema-defined Int) "
        "\u2014 cross-type values are never equal, so this filters out every row that has both "
        "properties."}},
      {"in list against a schema type",
       "MATCH (c:Company) WHERE c.founded IN ['1999'] RETURN c",
       {"WHERE tests Company.founded (schema-defined Int) with IN against a list holding no Int "
        "value \u2014 cross-type values are never equal, so this filters out every row."}},
  };
  expect_warnings(typed_graph(), cases);
}

TEST(LintPredicateTypes, MarksOnlyDeclaredTypesAsLockedErrors) {
  struct Flags {
    std::string query;
    std::vector<bool> locked;
  };
  // The flag is true only if each property in the predicate has a declared type. born is declared
  // but founded comes from the schema, so that pair gives false; age and born are both declared,
  // so their comparison gives true.
  const std::vector<Flags> cases = {
      {"MATCH (n:Person) WHERE n.age = 'x' RETURN n", {true}},
      {"MATCH (n:Person) WHERE n.score STARTS WITH 'x' RETURN n", {false}},
      {"MATCH (n:Person), (c:Company) WHERE n.born = c.founded RETURN n", {false}},
      {"MATCH (n:Person) WHERE n.age < n.born RETURN n", {true}},
  };
  for (const Flags& c : cases) {
    SCOPED_TRACE(c.query);
    auto query = tokenize_and_parse(c.query);
    ASSERT_TRUE(query.has_value());
    // The findings are read before they are turned into text. Comparing the whole vector also
    // checks that each query gives exactly one diagnostic.
    const LintFindings findings = lint_query(*query, typed_graph(), {});
    std::vector<bool> locked;
    for (const PredicateDiagnostic& d : findings.predicate_diagnostics) {
      locked.push_back(d.locked_error);
    }
    EXPECT_EQ(locked, c.locked);
  }
}

TEST(LintPredicateTypes, FilterClausesNameTheirKeyword) {
  auto query = tokenize_and_parse("MATCH (n:Person) FILTER n.age = 'x' RETURN n");
  ASSERT_TRUE(query.has_value()) << fmt_engine_error(query.error());
  // Apart from the keyword this is the text of kEqualsX, so the clause name is filled in from the
  // clause that holds the predicate.
  EXPECT_EQ(lint_query_only(*query, person_graph()),
            (Lines{"FILTER compares Person.age (declared INTEGER) with a STRING literal 'x' "
                   "\u2014 cross-type values are never equal, so this filters out every row "
                   "that has the property."}));
}

TEST(LintPredicateTypes, ADeclaredDiagnosticKeepsThePlanOutOfTheCache) {
  // A graph of its own, so no query of another test has run on it before the cache is asked.
  const auto graph = lint_graph();
  const std::string text = "MATCH (n:Person) WHERE n.age = 'x' RETURN n";
  // The second round shows that the warning is not lost when the same text runs again. As the plan
  // was not in the cache after the first round, the repeat can't come from a cached plan.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Outcome r = read_query(*graph, text);
    ASSERT_TRUE(r.warnings.has_value()) << r.error;
    EXPECT_EQ(*r.warnings, Lines{kEqualsX});
    EXPECT_FALSE(cached(*graph, text));
  }
}

}  // namespace
}  // namespace lint_predicate_types_tests
}  // namespace tarnel::engine::cypher
