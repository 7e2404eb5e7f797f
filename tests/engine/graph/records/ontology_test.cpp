/*
 * Checks decoding of the ontology store and the declarations inside it: classes, relationships,
 * cardinalities and enforcement levels. Records are accepted as an object with named fields or as
 * an array with fields in a fixed order, and omitted fields take defaults. Tests that inspect
 * values build a json::TextSource and hand it to a decode function, then assert success before
 * reading the result. Refusal tables compare message_of, or error_text_of where the position
 * matters. An enforcement level is a named variant, not a record, so it has its own table of
 * malformed shapes.
 */
#include "engine/graph/records/ontology.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace ontology_tests {
namespace {

using testing::error_text_of;
using testing::Input;
using testing::message_of;

TEST(OntologyStore, DecodesBothForms) {
  struct Case {
    const char* name;
    const char* input;
    std::uint32_t version;
    std::size_t classes;
  };
  // An absent version becomes 1, not 0. In the array form the first element is the version, so [7]
  // sets it and leaves both maps empty. The unknown "notes" key is passed over together with its
  // nested value.
  const std::vector<Case> cases = {
      {"empty object", "{}", 1, 0},
      {"empty array", "[]", 1, 0},
      {"version only", "[7]", 7, 0},
      {"unknown key skipped", R"({"version": 2, "notes": {"a": [1, 2]}})", 2, 0},
      {"max version", R"({"version": 4294967295})", 4294967295u, 0},
      {"classes", R"({"classes": {"B": {}, "A": {"is_a": "B"}}})", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::TextSource in(c.input);
    auto store = decode_ontology_store(in);
    ASSERT_TRUE(store.has_value()) << store.error().text();
    EXPECT_EQ(store->version, c.version);
    EXPECT_EQ(store->classes.size(), c.classes);
  }
}

TEST(OntologyStore, Refusals) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // The store has three positions, so the 0 in [7, {}, {}, 0] is already trailing. A wrong outer
  // value names the struct, while a wrong field value names only the type that field wanted. Null
  // does not stand for an empty map: "classes" may be left out, but not set to null.
  const std::vector<Case> cases = {
      {"four elements", "[7, {}, {}, 0]", "trailing characters"},
      {"version twice", R"({"version": 1, "version": 1})", "duplicate field `version`"},
      {"null record", "null", "invalid type: null, expected struct OntologyStore"},
      {"string record", R"("x")", "invalid type: string \"x\", expected struct OntologyStore"},
      {"negative version", R"({"version": -1})", "invalid value: integer `-1`, expected u32"},
      {"version too large", R"({"version": 4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"fractional version", R"({"version": 1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {"string version", R"({"version": "1"})", "invalid type: string \"1\", expected u32"},
      {"null classes", R"({"classes": null})", "invalid type: null, expected a map"},
      {"array relationships", R"({"relationships": []})", "invalid type: sequence, expected a map"},
      {"end of input", "", "EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<OntologyStore>(c.input), c.expected);
  }
}

TEST(EnforcementLevel, NamesAndRefusals) {
  auto warn = json::decode_text<EnforcementLevel>(R"("warn")");
  ASSERT_TRUE(warn.has_value());
  EXPECT_EQ(*warn, EnforcementLevel::Warn);
  // A level can also be written as an object with one member, whose key is the name and whose
  // value is null. It decodes to the same value as the plain string would.
  json::TextSource error_in(R"({"error": null})");
  auto error = decode_enforcement_level(error_in);
  ASSERT_TRUE(error.has_value()) << error.error().text();
  EXPECT_EQ(*error, EnforcementLevel::Error);
  EXPECT_EQ(enforcement_level_name(EnforcementLevel::Advisory), "advisory");

  const std::string levels = "one of `advisory`, `warn`, `error`";
  struct Case {
    const char* name;
    Input input;
    const char* text;
    std::string expected;
  };
  // Names match by exact case, so "Warn" is unknown although "warn" is valid. For text input the
  // column is that of the closing quote: 6 for "Warn" with its quotes, 7 for "fatal". The value
  // tree has no positions to report.
  const std::vector<Case> cases = {
      {"capitalised, text", Input::Text, R"("Warn")",
       "unknown variant `Warn`, expected " + levels + " at line 1 column 6"},
      {"capitalised, value tree", Input::ValueTree, R"("Warn")",
       "unknown variant `Warn`, expected " + levels},
      {"fatal", Input::Text, R"("fatal")",
       "unknown variant `fatal`, expected " + levels + " at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_text_of<EnforcementLevel>(c.text, c.input), c.expected);
  }
  struct Shape {
    const char* input;
    std::string expected;
  };
  // The object form must hold exactly one member with a string key and a null value. A non-string
  // key fails before any name is looked up. A second member is refused even when its name is
  // valid, and a missing closing brace is reported as end of input inside an object.
  const std::vector<Shape> shapes = {
      {"1", "expected value"},
      {"{}", "expected value"},
      {"{1: null}", "key must be a string"},
      {"{[]: null}", "key must be a string"},
      {"{null: null}", "key must be a string"},
      {"null", "expected value"},
      {"[]", "expected value"},
      {"true", "expected value"},
      {R"({"warn": null)", "EOF while parsing an object"},
      {R"({"warn": null, "error": null})", "expected value"},
      {R"({"warn": 1})", "invalid type: integer `1`, expected unit"},
  };
  for (const auto& c : shapes) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(message_of<EnforcementLevel>(c.input), c.expected);
  }
}

TEST(OntologyDeclarations, DecodeWithDefaults) {
  // Person uses the object form and Agent the array form, so both are exercised within one map. In
  // Agent's array the first element is is_a and the second is abstract.
  json::TextSource classes_in(
      R"({"Person": {"is_a": "Agent", "required_properties": ["name"],
                     "property_types": {"name": "String"}, "enforcement": "warn",
                     "enforcement_overrides": {"property_types": "error"}},
          "Agent": ["Thing", true]})");
  auto classes = decode_class_map(classes_in);
  ASSERT_TRUE(classes.has_value()) << classes.error().text();
  ASSERT_EQ(classes->size(), 2u);
  EXPECT_EQ(classes->begin()->first, "Agent");  // ordered by name
  EXPECT_TRUE(classes->at("Agent").abstract);
  EXPECT_EQ(classes->at("Agent").is_a, "Thing");
  // Agent's array ends after two elements, so its enforcement comes from the default, Advisory.
  EXPECT_EQ(classes->at("Agent").enforcement, EnforcementLevel::Advisory);
  // The reference points into the decoded map, so classes must stay alive and unchanged while
  // person is in use.
  const ClassDecl& person = classes->at("Person");
  EXPECT_EQ(person.enforcement, EnforcementLevel::Warn);
  // An override is kept beside the record's own level and does not replace it: Person stays at
  // Warn while its property_types entry is Error.
  EXPECT_EQ(person.enforcement_overrides.at("property_types"), EnforcementLevel::Error);

  json::TextSource rels_in(
      R"({"WORKS_AT": {"domain": "Person", "range": "Org", "required": true,
                       "cardinality": {"max": 1}, "exempt": {"cardinality": ["Bot"]}}})");
  auto rels = decode_relationship_decl_map(rels_in);
  ASSERT_TRUE(rels.has_value()) << rels.error().text();
  const RelationshipDecl& works = rels->at("WORKS_AT");
  EXPECT_TRUE(works.required);
  EXPECT_FALSE(works.symmetric);
  // Only "max" is given, so the first member stays absent instead of becoming 0. That keeps "no
  // lower bound stated" distinct from a bound of zero.
  EXPECT_EQ(works.cardinality, (CardinalityDecl{std::nullopt, 1}));
  EXPECT_EQ(works.exempt.at("cardinality"), std::vector<std::string>{"Bot"});

  // The refusal of a nested level comes through unchanged, with no mention of the field or record
  // that held it.
  EXPECT_EQ(message_of<ClassDecl>(R"({"enforcement": "Warn"})"),
            "unknown variant `Warn`, expected one of `advisory`, `warn`, `error`");
  EXPECT_EQ(message_of<RelationshipDecl>(R"({"required": "yes"})"),
            "invalid type: string \"yes\", expected a boolean");
  // A cardinality has two positions, so the third number is refused as trailing input.
  EXPECT_EQ(message_of<CardinalityDecl>(R"([1, 2, 3])"), "trailing characters");
  EXPECT_EQ(message_of<CardinalityDecl>(R"(7)"),
            "invalid type: integer `7`, expected struct CardinalityDecl");
}

}  // namespace
}  // namespace ontology_tests
}  // namespace tarnel::engine::records
