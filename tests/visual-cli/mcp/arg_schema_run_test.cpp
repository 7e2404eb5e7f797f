/*
 * Pins the JSON schema builders to exact output by writing each built value as JSON text and
 * comparing the whole string. Named types enter a schema through SchemaRun::reference, which
 * returns a "$ref" and keeps the definition in the run until take_definitions or
 * arg_schema_document collects it. Small named types defined here, a leaf and a pair of leaves,
 * drive those tests, and a shared counter shows how often the leaf is constructed. In the expected
 * texts object keys stand in alphabetical order, while "required" keeps the order in which fields
 * were added.
 */
#include "visual-cli/mcp/arg_schema_run.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "visual-cli/mcp/handle_arg.h"
#include "visual-cli/mcp/tool_args.h"

namespace tarnel::server {
namespace arg_schema_run_tests {
namespace {

namespace json = engine::json;

// Uses EXPECT rather than ASSERT because a gtest ASSERT returns without a value and cannot stand
// in a function that returns one. On bad input the failure is recorded and the caller goes on with
// a default value.
json::Value parsed(std::string_view text) {
  auto tree = json::parse_value(text);
  EXPECT_TRUE(tree.has_value()) << text;
  return tree ? std::move(*tree) : json::Value();
}

std::string text_of(const json::Value& value) { return json::to_json_text(value); }

// Global because the constructors are plain functions and can carry no state of their own. Several
// tests construct the leaf, so a test that reads the count must set it to 0 first.
int constructions = 0;

json::Value construct_counted_leaf(SchemaRun&) {
  ++constructions;
  return schema_string();
}

// Shares both name and constructor with kOtherLeaf, so the run has only the identity of the object
// passed to it to tell the two apart.
constexpr NamedArgType kLeaf{"Leaf", &construct_counted_leaf};
// Another type under the same name.
constexpr NamedArgType kOtherLeaf{"Leaf", &construct_counted_leaf};

// Asks for the same leaf twice while the run is still busy with the pair itself, which exercises
// both nested construction and reuse inside one definition.
json::Value construct_pair_of_leaves(SchemaRun& run) {
  return RecordSchema()
      .required_field("left", run.reference(kLeaf))
      .required_field("right", run.reference(kLeaf))
      .build();
}

constexpr NamedArgType kPair{"Pair", &construct_pair_of_leaves};

}  // namespace

// The rule depends on the form of the schema. A "type" gains "null" in its list; a "const" must
// also become an "enum", since it would go on refusing null whatever the type allowed. A reference
// or a union is wrapped in an "anyOf" with a null branch. An "anyOf" stays as it is only when it
// has no other key and one of its branches already admits null.
TEST(ArgSchemaRun, MakesASchemaNullableByItsRule) {
  struct Case {
    const char* name;
    std::string schema;
    std::string nullable;
  };
  const Case cases[] = {
      {"true stays", "true", "true"},
      {"false admits null only", "false", R"({"type":"null"})"},
      {"a type text", R"({"format":"uint32","minimum":0,"type":"integer"})",
       R"({"format":"uint32","minimum":0,"type":["integer","null"]})"},
      {"a type list gains null", R"({"type":["object","array"]})",
       R"({"type":["object","array","null"]})"},
      {"a type list with null stays", R"({"type":["string","null"]})",
       R"({"type":["string","null"]})"},
      {"null itself stays", R"({"type":"null"})", R"({"type":"null"})"},
      {"a constant", R"({"const":"a","type":"string"})",
       R"({"enum":["a",null],"type":["string","null"]})"},
      {"an enumeration", R"({"enum":["a","b"],"type":"string"})",
       R"({"enum":["a","b",null],"type":["string","null"]})"},
      {"a reference", R"({"$ref":"#/$defs/A"})",
       R"({"anyOf":[{"$ref":"#/$defs/A"},{"type":"null"}]})"},
      {"a union", R"({"oneOf":[{"type":"string"}]})",
       R"({"anyOf":[{"oneOf":[{"type":"string"}]},{"type":"null"}]})"},
      {"an anyOf with a null branch stays", R"({"anyOf":[{"$ref":"#/$defs/A"},{"type":"null"}]})",
       R"({"anyOf":[{"$ref":"#/$defs/A"},{"type":"null"}]})"},
      {"an anyOf with a nullable type list stays",
       R"({"anyOf":[{"type":"string"},{"type":["integer","null"]}]})",
       R"({"anyOf":[{"type":"string"},{"type":["integer","null"]}]})"},
      {"an anyOf with more keys is wrapped", R"({"anyOf":[{"type":"null"}],"default":1})",
       R"({"anyOf":[{"anyOf":[{"type":"null"}],"default":1},{"type":"null"}]})"},
      {"an array", R"({"items":{"type":"string"},"type":"array"})",
       R"({"items":{"type":"string"},"type":["array","null"]})"},
      {"a map of any value", R"({"additionalProperties":true,"type":"object"})",
       R"({"additionalProperties":true,"type":["object","null"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Value once = schema_nullable(parsed(c.schema));
    EXPECT_EQ(text_of(once), c.nullable);
    // A second application must change nothing, so callers may pass a schema that is already
    // nullable. The wrapped "anyOf" with a default shows why this holds: after the first pass the
    // outer object has only "anyOf" and a null branch, which is the form left alone.
    EXPECT_EQ(text_of(schema_nullable(once)), c.nullable);
  }
}

TEST(ArgSchemaRun, WritesTheKindsInPlace) {
  // The unsigned kind carries a minimum of 0, which the signed one below lacks; "format" by itself
  // is only an annotation to most schema validators.
  EXPECT_EQ(text_of(schema_uint32()), R"({"format":"uint32","minimum":0,"type":"integer"})");
  EXPECT_EQ(text_of(schema_int32()), R"({"format":"int32","type":"integer"})");
  EXPECT_EQ(text_of(schema_double()), R"({"format":"double","type":"number"})");
  EXPECT_EQ(text_of(schema_float()), R"({"format":"float","type":"number"})");
  EXPECT_EQ(text_of(schema_any_value()), "true");
  EXPECT_EQ(text_of(schema_map(schema_any_value())),
            R"({"additionalProperties":true,"type":"object"})");
  EXPECT_EQ(text_of(schema_array(schema_boolean())),
            R"({"items":{"type":"boolean"},"type":"array"})");
}

TEST(ArgSchemaRun, StoresADefinitionOnceOnItsFirstUse) {
  constructions = 0;
  SchemaRun run;
  EXPECT_EQ(text_of(run.reference(kPair)), R"({"$ref":"#/$defs/Pair"})");
  EXPECT_EQ(text_of(run.reference(kPair)), R"({"$ref":"#/$defs/Pair"})");
  // The first reference to the pair constructs it, and its two requests for the leaf construct the
  // leaf once; the second reference is answered from the store. Constructing the leaf on each
  // request would give 2, and constructing the pair again as well would give 4.
  EXPECT_EQ(constructions, 1);
  EXPECT_EQ(text_of(json::Value(run.take_definitions())),
            R"({"Leaf":{"type":"string"},"Pair":{"properties":{"left":{"$ref":"#/$defs/Leaf"},)"
            R"("right":{"$ref":"#/$defs/Leaf"}},"required":["left","right"],"type":"object"}})");
  // Taken: the next document starts empty.
  EXPECT_TRUE(run.take_definitions().empty());
}

TEST(ArgSchemaRun, NumbersASecondTypeOfTheSameName) {
  SchemaRun run;
  EXPECT_EQ(text_of(run.reference(kLeaf)), R"({"$ref":"#/$defs/Leaf"})");
  EXPECT_EQ(text_of(run.reference(kOtherLeaf)), R"({"$ref":"#/$defs/Leaf2"})");
  // Going back to the first type after the second shows that the number belongs to the type and
  // not to the call: it is still "Leaf", and no third definition appears.
  EXPECT_EQ(text_of(run.reference(kLeaf)), R"({"$ref":"#/$defs/Leaf"})");
  EXPECT_EQ(run.take_definitions().size(), 2u);
}

// A RecordSchema made from a reader's record learns from it which fields are required, so plain
// field() calls are enough here. Without a record, required_field() has to say it.
TEST(ArgSchemaRun, RequiresWhatTheRecordsReaderRequiresInDeclarationOrder) {
  // `slot` is required by the reader of ExpandArgs; the others are not, whatever their kind.
  const json::Value expand = RecordSchema(expand_args_record().core())
                                 .field("slot", schema_uint32())
                                 .field("relationship", schema_nullable(schema_string()))
                                 .field("direction", schema_string(), {json::Value("both")})
                                 .field("limit", schema_nullable(schema_uint32()))
                                 .build();
  EXPECT_EQ(text_of(*expand.as_object().find("required")), R"(["slot"])");
  // node_id is added before generation and "required" keeps that order, although alphabetical
  // order would reverse it.
  const json::Value handle = RecordSchema(handle_arg_record().core())
                                 .field("node_id", schema_uint32())
                                 .field("generation", schema_string())
                                 .build();
  EXPECT_EQ(text_of(*handle.as_object().find("required")), R"(["node_id","generation"])");
  const json::Value focus = RecordSchema(focus_args_record().core())
                                .field("slots", schema_array(schema_uint32()))
                                .build();
  // With no required field the key is absent altogether; an empty array is not written.
  EXPECT_EQ(focus.as_object().find("required"), nullptr);
}

TEST(ArgSchemaRun, PutsDescriptionAndDefaultBesideTheKind) {
  SchemaRun run;
  // A null default is a real default and is written as "default":null, while a field given only a
  // text, like d, gets no "default" at all. For a, both notes stand beside the "anyOf", not inside
  // its reference branch.
  const json::Value record =
      RecordSchema()
          .field("a", schema_nullable(run.reference(kLeaf)), {json::Value(nullptr), "Text."})
          .field("b", run.reference(kLeaf), {json::Value("x")})
          .field("c", schema_float(), {json::Value::f64(4.0)})
          .field("d", schema_string(), FieldNotes::text("Line one\nline two."))
          .refuse_unknown_keys()
          .build();
  EXPECT_EQ(text_of(record),
            R"({"additionalProperties":false,"properties":{"a":{"anyOf":[{"$ref":"#/$defs/Leaf"},)"
            R"({"type":"null"}],"default":null,"description":"Text."},"b":{"$ref":"#/$defs/Leaf",)"
            R"("default":"x"},"c":{"default":4.0,"format":"float","type":"number"},)"
            R"("d":{"description":"Line one\nline two.","type":"string"}},"type":"object"})");
}

TEST(ArgSchemaRun, MergesPropertiesButNotRequirements) {
  SchemaRun run;
  // The reference to ExpectedArg is stored in the run passed in, so a document built from the
  // merged schema has to take its definitions from that same run.
  const json::Value merged =
      shared_args(run, RecordSchema().required_field("zeta", schema_string()).build());
  EXPECT_EQ(text_of(merged),
            R"({"properties":{"expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},)"
            R"({"type":"null"}],"default":null},"request_id":{"default":null,)"
            R"("type":["string","null"]},"zeta":{"type":"string"}},"required":["zeta"],)"
            R"("type":"object"})");
}

TEST(ArgSchemaRun, WritesEnumerationsWithAndWithoutTexts) {
  EXPECT_EQ(text_of(plain_enumeration({"a", "b-c"})), R"({"enum":["a","b-c"],"type":"string"})");
  const std::array<DescribedValue, 3> values{{{"x", "Ex."}, {"y", ""}, {"z", "Zed."}}};
  // Values without a text are gathered into one "enum" branch that comes first, so y overtakes x
  // although it is second in the input. The described values follow as "const" branches in their
  // given order.
  EXPECT_EQ(text_of(described_enumeration(values, "Type.")),
            R"({"description":"Type.","oneOf":[{"enum":["y"],"type":"string"},)"
            R"({"const":"x","description":"Ex.","type":"string"},)"
            R"({"const":"z","description":"Zed.","type":"string"}]})");
}

TEST(ArgSchemaRun, PutsTheTagFirstInEveryBranch) {
  // A null content yields a branch with the tag alone; a record content has the tag added to its
  // own properties. Since properties are written alphabetically, it is "required", as in
  // ["kind","value"], that shows the tag was put first.
  EXPECT_EQ(text_of(internally_tagged(
                {{"empty", schema_null()},
                 {"full", RecordSchema().required_field("value", schema_string()).build()}})),
            R"({"oneOf":[{"properties":{"kind":{"const":"empty","type":"string"}},)"
            R"("required":["kind"],"type":"object"},{"properties":{"kind":{"const":"full",)"
            R"("type":"string"},"value":{"type":"string"}},"required":["kind","value"],)"
            R"("type":"object"}]})");
  // Here the content goes whole under "value" beside the tag, so a kind that is not an object,
  // such as a number, can be tagged too.
  EXPECT_EQ(text_of(adjacently_tagged({{"n", schema_double()}})),
            R"({"oneOf":[{"properties":{"type":{"const":"n","type":"string"},)"
            R"("value":{"format":"double","type":"number"}},"required":["type","value"],)"
            R"("type":"object"}]})");
}

TEST(ArgSchemaRun, FinishesADocumentWithItsDialectAndDefinitions) {
  SchemaRun run;
  const json::Value with =
      arg_schema_document(run, RecordSchema().field("leaf", run.reference(kLeaf)).build());
  EXPECT_EQ(text_of(with), R"({"$defs":{"Leaf":{"type":"string"}},)"
                           R"("$schema":"https://json-schema.org/draft/2020-12/schema",)"
                           R"("properties":{"leaf":{"$ref":"#/$defs/Leaf"}},"type":"object"})");
  // Reuses the run on purpose: the first document has emptied it, so this one carries no leaf
  // definition, and with nothing stored "$defs" is left out rather than written empty.
  const json::Value without = arg_schema_document(run, RecordSchema().build());
  EXPECT_EQ(text_of(without),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{},)"
            R"("type":"object"})");
}

}  // namespace arg_schema_run_tests
}  // namespace tarnel::server
