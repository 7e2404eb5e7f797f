/*
 * Holds the schema of each listed argument type to a stored text and checks which other
 * definitions it pulls in. Every check starts from a function returning a NamedArgType: the type
 * is either referenced in a fresh SchemaRun, whose stored definitions are then taken and examined,
 * or constructed directly to read its own schema. Enumerations are also compared with the name
 * tables their readers match against, so that what an agent is offered and what is accepted stay
 * the same. The last test covers a group of options that is merged into other schemas and has no
 * definition of its own.
 */
#include "visual-cli/mcp/arg_schema_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "visual-cli/mcp/output_scope_arg.h"
#include "visual-cli/mcp/tool_arg_enums.h"

namespace tarnel::server {
namespace arg_schema_types_tests {
namespace {

namespace json = engine::json;

// Pairs a type with the key and the text expected for it under "$defs". The type is held as a
// function to call, so nothing is looked up until a test runs the case.
struct DefinitionCase {
  const NamedArgType& (*type)();
  // Written out here rather than read from the type, so that a renamed type fails the test; every
  // "$ref" to it would change along with the name.
  std::string name;
  // Exact JSON text, with object keys in alphabetical order but "required" in its own order: the
  // duration scalar lists days, months, seconds as properties and months, days, seconds as
  // required.
  std::string text;
};

// Every named sub-type, as stored under "$defs".
std::vector<DefinitionCase> definition_cases() {
  // Adjacent literals are joined with nothing between them, so the comma between two branches has
  // to stand inside one of the pieces. In these raw strings \n and \" are two characters each,
  // just as the JSON writer escapes them; turning one into an ordinary literal would change the
  // expected text. The list is kept by hand, so a new named type is compared only once it has an
  // entry here.
  return {
      {&bookmark_focus_arg_schema, "BookmarkFocusArg",
       R"({"oneOf":[)"
       R"({"properties":{"kind":{"const":"fit","type":"string"}},"required":["kind"],"type":"object"},)"
       R"({"properties":{"kind":{"const":"references","type":"string"},"references":{"items":{"$ref":"#/$defs/ViewReferenceArg"},"type":"array"}},"required":["kind","references"],"type":"object"})"
       R"(]})"},
      {&calculation_kind_arg_schema, "CalculationKindArg",
       R"({"enum":["degree","weak-components"],"type":"string"})"},
      {&concept_arg_schema, "ConceptArg",
       R"({"oneOf":[)"
       R"({"const":"highlighted","description":"Search and query hits. Several may stand out at once.","type":"string"},)"
       R"({"const":"selected","description":"What the selection panel describes — one thing, with a ring around it.","type":"string"})"
       R"(]})"},
      {&direction_arg_schema, "DirectionArg",
       R"({"description":"Which way an expansion walks. A local mirror of core's\n[`EdgeDirection`] so the JSON schema an agent reads is a plain enum rather\nthan whatever the wire-type generator and serialiser happen to agree on.","oneOf":[)"
       R"({"const":"out","description":"Follow edges pointing away from the seed.","type":"string"},)"
       R"({"const":"in","description":"Follow edges pointing at the seed.","type":"string"},)"
       R"({"const":"both","description":"Both, deduplicated by node. The default: a caller who has not said which\nway an edge runs wants the neighbourhood, not half of it.","type":"string"})"
       R"(]})"},
      {&expected_arg_schema, "ExpectedArg",
       R"({"properties":{)"
       R"("generation":{"type":"string"},)"
       R"("revision":{"type":"string"})"
       R"(},"required":["generation","revision"],"type":"object"})"},
      {&export_format_arg_schema, "ExportFormatArg",
       R"({"description":"Which file `export_view` writes. A local mirror of core's [`ExportFormat`],\nfor the reason [`DirectionArg`] is one.","oneOf":[)"
       R"({"const":"graphml","description":"XML that Gephi, yEd and Cytoscape all open. The default — and the one\nwhose node names import as `n0`, `n1`, …; the answer says why.","type":"string"},)"
       R"({"const":"gexf","description":"Gephi's own XML. Its node labels import as the titles.","type":"string"},)"
       R"({"const":"csv","description":"`id,type,title`, one row per node.","type":"string"},)"
       R"({"const":"csv-edges","description":"`source,target,type`, one row per edge — the other half of `csv`, and a\nseparate call because a zip would be a new dependency for two text\nfiles.","type":"string"},)"
       R"({"const":"json","description":"D3's `{\"nodes\": [...], \"links\": [...]}`.","type":"string"})"
       R"(]})"},
      {&field_arg_schema, "FieldArg",
       R"({"oneOf":[)"
       R"({"properties":{"kind":{"const":"property","type":"string"},"name":{"type":"string"}},"required":["kind","name"],"type":"object"},)"
       R"({"properties":{"calculation_id":{"type":"string"},"column":{"type":"string"},"kind":{"const":"derived","type":"string"}},"required":["kind","calculation_id","column"],"type":"object"})"
       R"(]})"},
      {&field_path_arg_schema, "FieldPathArg",
       R"({"oneOf":[)"
       R"({"properties":{"index":{"format":"uint32","minimum":0,"type":"integer"},"kind":{"const":"index","type":"string"}},"required":["kind","index"],"type":"object"},)"
       R"({"properties":{"key":{"type":"string"},"kind":{"const":"key","type":"string"}},"required":["kind","key"],"type":"object"})"
       R"(]})"},
      {&filter_arg_schema, "FilterArg",
       R"({"properties":{)"
       R"("enabled":{"default":true,"type":"boolean"},)"
       R"("id":{"type":"string"},)"
       R"("predicate":{"$ref":"#/$defs/PredicateArg"})"
       R"(},"required":["id","predicate"],"type":"object"})"},
      {&format_arg_schema, "FormatArg",
       R"({"oneOf":[)"
       R"({"const":"png","description":"A PNG, embedded in the reply so you can look at it.","type":"string"},)"
       R"({"const":"svg","description":"SVG source, returned as text. Bigger in tokens; scales without blurring.","type":"string"})"
       R"(]})"},
      {&handle_arg_schema, "HandleArg",
       R"({"properties":{)"
       R"("generation":{"type":"string"},)"
       R"("node_id":{"format":"uint32","minimum":0,"type":"integer"})"
       R"(},"required":["generation","node_id"],"type":"object"})"},
      {&kernel_arg_schema, "KernelArg",
       R"({"description":"Which arrangement `set_layout` asks for. A local mirror of core's\n[`LayoutKernel`], for the reason [`DirectionArg`] is one: the schema an\nagent reads should be a plain enum with a sentence per variant.","oneOf":[)"
       R"({"const":"auto","description":"Read the graph's structure and choose. The default: a neighbourhood\nbecomes hop rings, a community-structured graph becomes packed islands,\nanything shapeless falls back to a force pass.","type":"string"},)"
       R"({"const":"radial","description":"Hop rings around one node. Pass `seed_slot` to say which.","type":"string"},)"
       R"({"const":"islands","description":"Communities laid out separately and packed, so a group reads as a group.\nFalls back to `force` on a graph with no community structure, and says\nso in `kernel_chosen`.","type":"string"},)"
       R"({"const":"force","description":"A seeded force layout, computed here and held still.","type":"string"},)"
       R"({"const":"geo","description":"A geographic projection: every node with a lat/lon location or a WKT\ngeometry is drawn where it actually is, and anything without one goes\ninto a labelled tray rather than being hidden. Refused with a sentence\nwhen nothing in the view has a coordinate.","type":"string"},)"
       R"({"const":"simulation","description":"Hand the arrangement back to the viewer's own GPU simulation, which is\nwhere every session starts. After this you can no longer know where\nanything is.","type":"string"})"
       R"(]})"},
      {&output_scope_arg_schema, "OutputScopeArg",
       R"({"enum":["visible","loaded-induced"],"type":"string"})"},
      {&predicate_arg_schema, "PredicateArg",
       R"({"oneOf":[)"
       R"({"properties":{"kind":{"const":"type","type":"string"},"node_types":{"items":{"type":"string"},"type":"array"}},"required":["kind","node_types"],"type":"object"},)"
       R"({"properties":{"field":{"$ref":"#/$defs/FieldArg"},"include_missing":{"default":false,"type":"boolean"},"include_null":{"default":false,"type":"boolean"},"kind":{"const":"category","type":"string"},"values":{"items":{"$ref":"#/$defs/ScalarArg"},"type":"array"}},"required":["kind","field","values"],"type":"object"},)"
       R"({"properties":{"field":{"$ref":"#/$defs/FieldArg"},"include_missing":{"default":false,"type":"boolean"},"include_null":{"default":false,"type":"boolean"},"kind":{"const":"numeric-range","type":"string"},"max":{"anyOf":[{"$ref":"#/$defs/ScalarArg"},{"type":"null"}]},"min":{"anyOf":[{"$ref":"#/$defs/ScalarArg"},{"type":"null"}]}},"required":["kind","field"],"type":"object"},)"
       R"({"properties":{"field":{"$ref":"#/$defs/FieldArg"},"include_missing":{"default":false,"type":"boolean"},"include_null":{"default":false,"type":"boolean"},"kind":{"const":"missing","type":"string"}},"required":["kind","field"],"type":"object"},)"
       R"({"properties":{"kind":{"const":"relation","type":"string"},"names":{"items":{"type":"string"},"type":"array"}},"required":["kind","names"],"type":"object"},)"
       R"({"properties":{"kind":{"const":"hide-isolated","type":"string"}},"required":["kind"],"type":"object"})"
       R"(]})"},
      {&presentation_args_schema, "PresentationArgs",
       R"({"additionalProperties":false,"properties":{)"
       R"("edge_opacity":{"default":1.0,"format":"float","type":"number"},)"
       R"("label_density":{"default":1.0,"format":"float","type":"number"},)"
       R"("legend_visible":{"default":true,"type":"boolean"},)"
       R"("node_size_max":{"default":22.0,"format":"float","type":"number"},)"
       R"("node_size_min":{"default":4.0,"format":"float","type":"number"},)"
       R"("prioritize_hovered_labels":{"default":false,"type":"boolean"},)"
       R"("prioritize_selected_labels":{"default":true,"type":"boolean"})"
       R"(},"type":"object"})"},
      {&relation_arg_schema, "RelationArg",
       R"({"properties":{)"
       R"("edge_id":{"format":"uint32","minimum":0,"type":"integer"},)"
       R"("generation":{"type":"string"},)"
       R"("source":{"$ref":"#/$defs/HandleArg"},)"
       R"("target":{"$ref":"#/$defs/HandleArg"})"
       R"(},"required":["generation","edge_id","source","target"],"type":"object"})"},
      {&render_target_arg_schema, "RenderTargetArg",
       R"({"oneOf":[)"
       R"({"const":"live-view","description":"Legacy loaded content and schema context, including hidden nodes,\nre-laid out server-side. Explicit scope selects captured instance output.","type":"string"},)"
       R"({"const":"meta","description":"The type-level meta-graph, drawn from scratch. Does not touch the live\nview.","type":"string"},)"
       R"({"const":"cypher","description":"A Cypher result, drawn from scratch. Does not touch the live view; use\n`show_cypher` for that.","type":"string"})"
       R"(]})"},
      {&scalar_arg_schema, "ScalarArg",
       R"({"oneOf":[)"
       R"({"properties":{"type":{"const":"unique-id","type":"string"},"value":{"type":"string"}},"required":["type","value"],"type":"object"},)"
       R"({"properties":{"type":{"const":"int64","type":"string"},"value":{"type":"string"}},"required":["type","value"],"type":"object"},)"
       R"({"properties":{"type":{"const":"float64","type":"string"},"value":{"format":"double","type":"number"}},"required":["type","value"],"type":"object"},)"
       R"({"properties":{"type":{"const":"string","type":"string"},"value":{"type":"string"}},"required":["type","value"],"type":"object"},)"
       R"({"properties":{"type":{"const":"boolean","type":"string"},"value":{"type":"boolean"}},"required":["type","value"],"type":"object"},)"
       R"({"properties":{"type":{"const":"date","type":"string"},"value":{"type":"string"}},"required":["type","value"],"type":"object"},)"
       R"({"properties":{"type":{"const":"timestamp","type":"string"},"value":{"type":"string"}},"required":["type","value"],"type":"object"},)"
       R"({"properties":{"type":{"const":"point","type":"string"},"value":{"properties":{"lat":{"format":"double","type":"number"},"lon":{"format":"double","type":"number"}},"required":["lat","lon"],"type":"object"}},"required":["type","value"],"type":"object"},)"
       R"({"properties":{"type":{"const":"duration","type":"string"},"value":{"properties":{"days":{"format":"int32","type":"integer"},"months":{"format":"int32","type":"integer"},"seconds":{"type":"string"}},"required":["months","days","seconds"],"type":"object"}},"required":["type","value"],"type":"object"})"
       R"(]})"},
      {&storage_arg_schema, "StorageArg", R"({"enum":["durable","session"],"type":"string"})"},
      {&theme_arg_schema, "ThemeArg",
       R"({"oneOf":[)"
       R"({"enum":["light"],"type":"string"},)"
       R"({"const":"dark","description":"The app's own dark palette. The default, because it is what the human\nis looking at.","type":"string"})"
       R"(]})"},
      {&view_reference_arg_schema, "ViewReferenceArg",
       R"({"oneOf":[)"
       R"({"properties":{"handle":{"$ref":"#/$defs/HandleArg"},"kind":{"const":"node","type":"string"}},"required":["kind","handle"],"type":"object"},)"
       R"({"properties":{"kind":{"const":"type","type":"string"},"name":{"type":"string"}},"required":["kind","name"],"type":"object"})"
       R"(]})"},
  };
}

// The definitions a document using `type` holds: the type's own and those it reaches.
json::Object definitions_of(const NamedArgType& type) {
  // A fresh run for each call keeps definitions stored for one type out of the result for another.
  // The returned "$ref" is dropped, because the call is made for what it stores: the type's own
  // definition and, through its constructor, those of the types it refers to.
  SchemaRun run;
  (void)run.reference(type);
  return run.take_definitions();
}

// The values an enumeration schema offers, in its order.
std::vector<std::string> offered_values(const json::Value& schema) {
  std::vector<std::string> values;
  // Reads both spellings of an offered value: "const" holds one described value, "enum" a list of
  // undescribed ones. An object with neither adds nothing.
  auto take = [&values](const json::Object& branch) {
    if (const json::Value* one = branch.find("const")) values.push_back(one->as_string());
    if (const json::Value* listed = branch.find("enum")) {
      for (const json::Value& v : listed->as_array()) values.push_back(v.as_string());
    }
  };
  // Plain enumerations such as StorageArg carry their "enum" at the top level, and described ones
  // carry theirs in "oneOf" branches, so both places are read. ThemeArg mixes the spellings inside
  // its branches: the "enum" branch gives light, then the "const" branch gives dark.
  take(schema.as_object());
  if (const json::Value* branches = schema.as_object().find("oneOf")) {
    for (const json::Value& branch : branches->as_array()) take(branch.as_object());
  }
  return values;
}

}  // namespace

TEST(ArgSchemaTypes, AreTheDefinitionsAnAgentReadsByteForByte) {
  for (const DefinitionCase& c : definition_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.type().name, c.name);
    // Kept in a local because the pointer found next points into it; calling find on the returned
    // temporary would leave that pointer dangling.
    const json::Object definitions = definitions_of(c.type());
    const json::Value* own = definitions.find(c.name);
    // ASSERT, since the pointer is dereferenced below. It ends the whole test, so the cases after
    // a missing definition are not run.
    ASSERT_NE(own, nullptr);
    // Only the type's own definition is compared. The others stored with it, such as HandleArg for
    // RelationArg, have cases of their own in the list.
    EXPECT_EQ(json::to_json_text(*own), c.text);
  }
}

// A definition missing from the store would leave a "$ref" pointing at nothing, and an extra one
// would add text to every document that uses the type. Comparing the whole list of names catches
// both.
TEST(ArgSchemaTypes, StoreWhatTheyReachAndNothingElse) {
  struct Case {
    const NamedArgType& (*type)();
    std::vector<std::string> stored;
  };
  // The expected names are in alphabetical order, the order in which the definitions are iterated,
  // and not in the order of reference: RelationArg is asked for first, yet HandleArg precedes it.
  // FilterArg shows a chain, as it refers to PredicateArg, which refers to FieldArg and ScalarArg.
  // ScalarArg stores only itself, because its point and duration objects are written in place.
  const Case cases[] = {
      {&handle_arg_schema, {"HandleArg"}},
      {&relation_arg_schema, {"HandleArg", "RelationArg"}},
      {&bookmark_focus_arg_schema, {"BookmarkFocusArg", "HandleArg", "ViewReferenceArg"}},
      {&filter_arg_schema, {"FieldArg", "FilterArg", "PredicateArg", "ScalarArg"}},
      {&scalar_arg_schema, {"ScalarArg"}},
      {&presentation_args_schema, {"PresentationArgs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type().name));
    std::vector<std::string> stored;
    // The loop keeps the returned object alive until it ends, so the names may be read from it
    // directly.
    for (const auto& [name, definition] : definitions_of(c.type())) stored.push_back(name);
    EXPECT_EQ(stored, c.stored);
  }
}

// The schema tells an agent which values exist, while the reader's name table decides which are
// accepted. A value found only in the schema would be offered and then refused; one found only in
// the table would work without ever being offered.
TEST(ArgSchemaTypes, OfferTheNamesTheirReadersMatch) {
  struct Case {
    const NamedArgType& (*type)();
    std::vector<std::string> names;
  };
  // The names come from the readers' own tables and not from literals, so a value added to a table
  // but not to its schema fails here. The exact texts above cannot show that, since they look at
  // the schema alone.
  const Case cases[] = {
      {&direction_arg_schema, direction_arg_names().names()},
      {&concept_arg_schema, concept_arg_names().names()},
      {&kernel_arg_schema, kernel_arg_names().names()},
      {&calculation_kind_arg_schema, calculation_kind_arg_names().names()},
      {&storage_arg_schema, storage_arg_names().names()},
      {&render_target_arg_schema, render_target_arg_names().names()},
      {&format_arg_schema, format_arg_names().names()},
      {&theme_arg_schema, theme_arg_names().names()},
      {&export_format_arg_schema, export_format_arg_names().names()},
      {&output_scope_arg_schema, output_scope_arg_names().names()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type().name));
    SchemaRun run;
    // Calls the constructor directly, because a reference through the run would give back only a
    // "$ref" with no values in it. The run is needed just as the constructor's argument, and its
    // definitions are not looked at.
    std::vector<std::string> offered = offered_values(c.type().construct(run));
    // A copy, since the case is const and the theme's names are sorted below.
    std::vector<std::string> names = c.names;
    // The undescribed value of the theme comes first; every other set keeps its readers' order.
    if (c.type().name == "ThemeArg") {
      // The order of the schema is checked before the sort, which would hide any change to it.
      // After sorting, both lists read dark, light if they hold the same names, so the comparison
      // below still catches a missing or extra theme.
      EXPECT_EQ(offered, (std::vector<std::string>{"light", "dark"}));
      std::ranges::sort(offered);
      std::ranges::sort(names);
    }
    // Order counts here as well as content: for every type but the theme, a reordered table or
    // schema fails even when the set of values is unchanged.
    EXPECT_EQ(offered, names);
  }
}

TEST(ArgSchemaTypes, MergeTheOutputCaptureOptionsWithoutADefinitionOfTheirOwn) {
  SchemaRun run;
  // Returns the options as a record schema in place, not as a reference, so its properties can be
  // read straight from the result.
  const json::Value capture = output_capture_args_schema(run);
  // None of the options is required, so merging them into a tool's arguments puts no new demand on
  // a caller.
  EXPECT_EQ(capture.as_object().find("required"), nullptr);
  std::vector<std::string> stored;
  for (const auto& [name, definition] : run.take_definitions()) stored.push_back(name);
  // The store holds just the types that the options refer to. An entry for the options themselves
  // would mean that they had been turned into a named definition.
  EXPECT_EQ(stored, (std::vector<std::string>{"ExpectedArg", "OutputScopeArg"}));
  // The null default agrees with the description, which tells callers to omit the scope for legacy
  // output. Both notes stand beside the "anyOf" that makes the reference nullable, so the shared
  // OutputScopeArg definition stays free of wording that belongs to this one field.
  EXPECT_EQ(json::to_json_text(*capture.as_object().find("properties")->as_object().find("scope")),
            R"({"anyOf":[{"$ref":"#/$defs/OutputScopeArg"},{"type":"null"}],"default":null,)"
            R"("description":"Omit for legacy output. Explicit scope requires expected and )"
            R"(subset_revision."})");
}

}  // namespace arg_schema_types_tests
}  // namespace tarnel::server
