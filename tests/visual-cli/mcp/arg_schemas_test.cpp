/*
 * Checks the JSON Schema documents that generate_arg_schema builds for tool arguments against two
 * references: the record decoders that read the same arguments, and literal text spelled out in a
 * table. schema_cases pairs each ArgType with its record and flags the key groups read beside it,
 * and keys_read_by joins these into one set of names for comparison with the schema.
 * document_cases holds the expected definition names and the rest of the text. Both tables must
 * have kArgTypeCount rows, so a new argument type needs a row in each. Further tests cover
 * repeatability, type names and the count of generations.
 */
#include "visual-cli/mcp/arg_schemas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/base/json/writer.h"
#include "visual-cli/mcp/filter_arg_reader.h"
#include "visual-cli/mcp/shared_options.h"
#include "visual-cli/mcp/tool_args.h"

namespace tarnel::server {
namespace arg_schemas_tests {
namespace {

namespace json = engine::json;

// The readers behind one argument type: its own record (none for the shared options alone), and
// the groups read from the same object.
struct SchemaCase {
  ArgType type;
  // Null for SharedOptionsOnly, so code that walks the cases has to test the pointer before using
  // it. It owns nothing: the record behind it must live at least as long as the case.
  const json::detail::RecordCore* record;
  // For SharedSlot, slot comes from the type's own record, while expected and request_id come from
  // the shared options; together they are the three properties in its document.
  bool shared;   // SharedArgs<T>: the shared options beside the record's keys
  // Set for Render and Export alone. No row sets both this and shared, which is why those two
  // documents offer expected but no request_id.
  bool capture;  // the output-capture keys beside the record's keys
};

// Drops the argument type R, so that records of different types fit in one column of the table.
// The result is the address of what core() refers to, so the record passed in must outlive it;
// with a temporary record the pointer would dangle once the full expression ended.
template <class R>
const json::detail::RecordCore* core(const json::Record<R>& record) {
  return &record.core();
}

// The two flags are filled in by hand and must match how the type is really read. If a Shared row
// had shared set to false, keys_read_by would leave out expected and request_id, and the key
// comparison would fail with those two as surplus names in the schema. Row order carries no
// meaning: the tests use each case by itself, plus the total.
std::vector<SchemaCase> schema_cases() {
  return {
      {ArgType::SharedCypher, core(cypher_args_record()), true, false},
      {ArgType::Records, core(records_args_record()), false, false},
      {ArgType::FieldDetail, core(field_detail_args_record()), false, false},
      {ArgType::SharedBrowseType, core(browse_type_args_record()), true, false},
      {ArgType::SharedLoadNodes, core(load_nodes_args_record()), true, false},
      {ArgType::SharedLoadEntities, core(load_entities_args_record()), true, false},
      {ArgType::SharedExpand, core(expand_args_record()), true, false},
      {ArgType::SharedSlot, core(slot_args_record()), true, false},
      {ArgType::SharedHighlight, core(highlight_args_record()), true, false},
      {ArgType::SharedFocus, core(focus_args_record()), true, false},
      {ArgType::SharedAppearance, core(appearance_args_record()), true, false},
      {ArgType::SharedCalculate, core(calculate_args_record()), true, false},
      {ArgType::SharedSubset, core(subset_args_record()), true, false},
      {ArgType::SharedCaption, core(caption_args_record()), true, false},
      {ArgType::SharedLayout, core(layout_args_record()), true, false},
      {ArgType::SharedOptionsOnly, nullptr, true, false},
      {ArgType::Render, core(render_args_record()), false, true},
      {ArgType::Export, core(export_args_record()), false, true},
      {ArgType::SharedSavedQuery, core(saved_query_args_record()), true, false},
      {ArgType::SharedSaveView, core(save_view_args_record()), true, false},
      {ArgType::SharedNamedView, core(named_view_args_record()), true, false},
      {ArgType::SharedHistoryRestore, core(history_restore_args_record()), true, false},
  };
}

// Joins the names from each group that applies to the case. Using a set drops the declaration
// order and counts a name held by two groups once. For SharedOptionsOnly the first step is
// skipped, so the result is just expected and request_id.
std::set<std::string> keys_read_by(const SchemaCase& c) {
  std::set<std::string> keys;
  auto add = [&keys](const json::detail::RecordCore& record) {
    // names() is called twice here, so the two iterators form a valid range only if both calls
    // refer to the same container. A names() that returned a fresh copy would break this line.
    keys.insert(record.names().begin(), record.names().end());
  };
  if (c.record) add(*c.record);
  if (c.shared) add(shared_options_record().core());
  if (c.capture) add(output_capture_args_record().core());
  return keys;
}

// One advertised document: the names under "$defs" (their schemas are arg_schema_types_test's),
// and the rest of the document as written.
struct DocumentCase {
  ArgType type;
  // Compared as a vector, so the names must be complete and also in the order the document yields
  // them. In every row that order is alphabetical, for example BookmarkFocusArg, ExpectedArg,
  // HandleArg, ViewReferenceArg.
  std::vector<std::string> definitions;
  // The compact JSON text after "$defs" has been erased, so it begins at "$schema". References
  // such as #/$defs/HandleArg stay in it, although the definitions they point to are no longer
  // there.
  std::string text;
};

// Adjacent raw literals join with nothing between them, so the line breaks of this table are not
// part of the text. A \n within a description is two characters, backslash and n: the JSON escape
// as written out, not a newline. Object keys run alphabetically, but required keeps an order of
// its own: FieldDetail has field before handle under properties, yet lists handle first in
// required.
std::vector<DocumentCase> document_cases() {
  // Optional keys differ in whether they state a default, and the rows pin that difference. limit
  // has "default":null in SharedBrowseType but no default in SharedExpand, and relationships in
  // SharedLoadEntities is neither required nor given a default. Making such keys uniform would
  // change the documents and fail the byte comparison.
  return {
      {ArgType::SharedCypher,
       {"ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("params":{"additionalProperties":true,"description":"Values for the query's `$name` placeholders, as a JSON object. Never\nstring-interpolated into the query text.","type":["object","null"]},)"
       R"("query":{"description":"Read-only Cypher. Nodes and relationships in the result are mapped into\nthe shared view.","type":"string"},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"required":["query"],"type":"object"})"},
      {ArgType::Records,
       {"FieldArg", "HandleArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("field_refs":{"default":null,"items":{"$ref":"#/$defs/FieldArg"},"type":["array","null"]},)"
       R"("fields":{"default":[],"items":{"type":"string"},"type":"array"},)"
       R"("handles":{"default":[],"items":{"$ref":"#/$defs/HandleArg"},"type":"array"},)"
       R"("limit":{"default":null,"format":"uint32","minimum":0,"type":["integer","null"]},)"
       R"("offset":{"default":0,"format":"uint32","minimum":0,"type":"integer"})"
       R"(},"type":"object"})"},
      {ArgType::FieldDetail,
       {"FieldPathArg", "HandleArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("field":{"type":"string"},)"
       R"("handle":{"$ref":"#/$defs/HandleArg"},)"
       R"("limit":{"default":null,"format":"uint32","minimum":0,"type":["integer","null"]},)"
       R"("offset":{"default":0,"format":"uint32","minimum":0,"type":"integer"},)"
       R"("path":{"items":{"$ref":"#/$defs/FieldPathArg"},"type":"array"})"
       R"(},"required":["handle","field"],"type":"object"})"},
      {ArgType::SharedBrowseType,
       {"ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("limit":{"default":null,"format":"uint32","minimum":0,"type":["integer","null"]},)"
       R"("node_type":{"default":"","type":"string"},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"type":"object"})"},
      {ArgType::SharedLoadNodes,
       {"ExpectedArg", "HandleArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("handles":{"default":[],"items":{"$ref":"#/$defs/HandleArg"},"type":"array"},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"type":"object"})"},
      {ArgType::SharedLoadEntities,
       {"ExpectedArg", "HandleArg", "RelationArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("nodes":{"default":[],"items":{"$ref":"#/$defs/HandleArg"},"type":"array"},)"
       R"("relationships":{"items":{"$ref":"#/$defs/RelationArg"},"type":"array"},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"type":"object"})"},
      {ArgType::SharedExpand,
       {"DirectionArg", "ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("direction":{"$ref":"#/$defs/DirectionArg","default":"both"},)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("limit":{"description":"Nodes wanted. Clamped to the server's ceiling; asking for more returns\nthe ceiling and says it truncated.","format":"uint32","minimum":0,"type":["integer","null"]},)"
       R"("relationship":{"description":"Relationship type to walk. Omit to walk every type — the expensive case.","type":["string","null"]},)"
       R"("request_id":{"default":null,"type":["string","null"]},)"
       R"("slot":{"description":"The slot to expand out of. A type slot loads instances of that type; an\ninstance slot loads its neighbours. `view_state` lists the slots.","format":"uint32","minimum":0,"type":"integer"})"
       R"(},"required":["slot"],"type":"object"})"},
      {ArgType::SharedSlot,
       {"ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("request_id":{"default":null,"type":["string","null"]},)"
       R"("slot":{"description":"The slot to act on.","format":"uint32","minimum":0,"type":"integer"})"
       R"(},"required":["slot"],"type":"object"})"},
      {ArgType::SharedHighlight,
       {"ConceptArg", "ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("concept":{"$ref":"#/$defs/ConceptArg","default":"highlighted"},)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("node_type":{"description":"Restrict `search` to one node type. Searching every type is the slow\npath on a large graph.","type":["string","null"]},)"
       R"("request_id":{"default":null,"type":["string","null"]},)"
       R"("search":{"description":"Instead of naming slots: run this server-side search and mark whichever\nhits are already on screen. The count of hits that were NOT on screen is\nreported back, because those are the ones you would have to load first.","type":["string","null"]},)"
       R"("slots":{"default":[],"description":"Slots to mark. An empty list with no `search` clears the concept.","items":{"format":"uint32","minimum":0,"type":"integer"},"type":"array"})"
       R"(},"type":"object"})"},
      {ArgType::SharedFocus,
       {"ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("request_id":{"default":null,"type":["string","null"]},)"
       R"("slots":{"default":[],"description":"Slots to frame. An empty list frames the whole view.","items":{"format":"uint32","minimum":0,"type":"integer"},"type":"array"})"
       R"(},"type":"object"})"},
      {ArgType::SharedAppearance,
       {"ExpectedArg", "FieldArg", "PresentationArgs"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("color_by":{"description":"Omit/null clears this channel in legacy mode; presentation-only preserves it.","type":["string","null"]},)"
       R"("color_field":{"anyOf":[{"$ref":"#/$defs/FieldArg"},{"type":"null"}],"description":"Canonical source or calculated field. Explicit null clears the channel."},)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("presentation":{"anyOf":[{"$ref":"#/$defs/PresentationArgs"},{"type":"null"}],"default":null},)"
       R"("request_id":{"default":null,"type":["string","null"]},)"
       R"("size_by":{"type":["string","null"]},)"
       R"("size_field":{"anyOf":[{"$ref":"#/$defs/FieldArg"},{"type":"null"}]})"
       R"(},"type":"object"})"},
      {ArgType::SharedCalculate,
       {"CalculationKindArg", "ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("calculation_id":{"default":null,"description":"Omit to create a new frozen result; name a matching existing result to recompute it explicitly.","type":["string","null"]},)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("kind":{"$ref":"#/$defs/CalculationKindArg"},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"required":["kind"],"type":"object"})"},
      {ArgType::SharedSubset,
       {"ExpectedArg", "FieldArg", "FilterArg", "PredicateArg", "ScalarArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("predicates":{"default":[],"items":{"$ref":"#/$defs/FilterArg"},"type":"array"},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"type":"object"})"},
      {ArgType::SharedCaption,
       {"ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("caption_by":{"default":null,"type":["string","null"]},)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"type":"object"})"},
      {ArgType::SharedLayout,
       {"ExpectedArg", "KernelArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("kernel":{"$ref":"#/$defs/KernelArg","default":"auto"},)"
       R"("request_id":{"default":null,"type":["string","null"]},)"
       R"("seed_slot":{"description":"The slot a `radial` layout should be centred on. `view_state` lists the\nslots. Ignored by every other kernel.","format":"uint32","minimum":0,"type":["integer","null"]})"
       R"(},"type":"object"})"},
      {ArgType::SharedOptionsOnly,
       {"ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"type":"object"})"},
      {ArgType::Render,
       {"ExpectedArg", "FormatArg", "KernelArg", "OutputScopeArg", "RenderTargetArg", "ThemeArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("format":{"$ref":"#/$defs/FormatArg","default":"png"},)"
       R"("height":{"description":"Canvas height in pixels. Defaults to 1250.","format":"uint32","minimum":0,"type":["integer","null"]},)"
       R"("include_identity":{"default":false,"description":"Export-local file ID to session source-handle mapping, capped at 2 MiB.","type":"boolean"},)"
       R"("layout":{"anyOf":[{"$ref":"#/$defs/KernelArg"},{"type":"null"}],"description":"Force one arrangement instead of letting the structure choose. Unset\nreads the scene. `simulation` is not a rendering — there is no viewer's\nGPU behind an image — and is refused."},)"
       R"("params":{"additionalProperties":true,"description":"Values for the query's `$name` placeholders.","type":["object","null"]},)"
       R"("preview_digest":{"default":null,"description":"Omit for a preview; supply its exact digest to validate final output.","type":["string","null"]},)"
       R"("query":{"description":"Cypher to draw. Required when `target` is `cypher`, ignored otherwise.","type":["string","null"]},)"
       R"("scope":{"anyOf":[{"$ref":"#/$defs/OutputScopeArg"},{"type":"null"}],"default":null,"description":"Omit for legacy output. Explicit scope requires expected and subset_revision."},)"
       R"("seed":{"default":0,"format":"uint32","minimum":0,"type":"integer"},)"
       R"("subset_revision":{"default":null,"type":["string","null"]},)"
       R"("target":{"$ref":"#/$defs/RenderTargetArg","default":"live-view"},)"
       R"("theme":{"$ref":"#/$defs/ThemeArg","default":"dark"},)"
       R"("width":{"description":"Canvas width in pixels. Defaults to the app's own 2000.","format":"uint32","minimum":0,"type":["integer","null"]})"
       R"(},"type":"object"})"},
      {ArgType::Export,
       {"ExpectedArg", "ExportFormatArg", "OutputScopeArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("format":{"$ref":"#/$defs/ExportFormatArg","default":"graphml"},)"
       R"("include_identity":{"default":false,"description":"Export-local file ID to session source-handle mapping, capped at 2 MiB.","type":"boolean"},)"
       R"("preview_digest":{"default":null,"description":"Omit for a preview; supply its exact digest to validate final output.","type":["string","null"]},)"
       R"("scope":{"anyOf":[{"$ref":"#/$defs/OutputScopeArg"},{"type":"null"}],"default":null,"description":"Omit for legacy output. Explicit scope requires expected and subset_revision."},)"
       R"("subset_revision":{"default":null,"type":["string","null"]})"
       R"(},"type":"object"})"},
      {ArgType::SharedSavedQuery,
       {"ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("name":{"description":"The saved query's name, exactly as `list_saved_queries` reports it.","type":"string"},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"required":["name"],"type":"object"})"},
      {ArgType::SharedSaveView,
       {"BookmarkFocusArg", "ExpectedArg", "HandleArg", "ViewReferenceArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("focus":{"anyOf":[{"$ref":"#/$defs/BookmarkFocusArg"},{"type":"null"}],"default":null},)"
       R"("name":{"type":"string"},)"
       R"("replace":{"default":false,"type":"boolean"},)"
       R"("request_id":{"default":null,"type":["string","null"]},)"
       R"("selected":{"default":null,"items":{"$ref":"#/$defs/ViewReferenceArg"},"type":["array","null"]})"
       R"(},"required":["name"],"type":"object"})"},
      {ArgType::SharedNamedView,
       {"ExpectedArg", "StorageArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("name":{"type":"string"},)"
       R"("request_id":{"default":null,"type":["string","null"]},)"
       R"("storage":{"$ref":"#/$defs/StorageArg"})"
       R"(},"required":["storage","name"],"type":"object"})"},
      {ArgType::SharedHistoryRestore,
       {"ExpectedArg"},
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
       R"("expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
       R"("id":{"type":"string"},)"
       R"("request_id":{"default":null,"type":["string","null"]})"
       R"(},"required":["id"],"type":"object"})"},
  };
}

}  // namespace

// Holds schema and reader to the same names in both directions. A key that is read but not
// described is missing from the described set, and a key that is described but not read is surplus
// in it; either way the sets differ. Types, defaults and descriptions play no part here and are
// left to the byte comparison.
TEST(ArgSchemas, DescribeExactlyTheKeysTheirReadersRead) {
  const auto cases = schema_cases();
  // Stops the test when the table and the number of types disagree. The loop sees only the rows
  // that exist, so without this check a type left out of the table would go unnoticed.
  ASSERT_EQ(cases.size(), kArgTypeCount);
  for (const SchemaCase& c : cases) {
    SCOPED_TRACE(std::string(arg_type_name(c.type)));
    // Kept in a local because find returns a pointer into the document, and the loop below walks
    // the object behind that pointer.
    const json::Value schema = generate_arg_schema(c.type);
    std::set<std::string> described;
    // This relies on every document having a properties object. Even SharedOptionsOnly has one,
    // since the shared options supply its two keys.
    for (const auto& [key, member] : schema.as_object().find("properties")->as_object()) {
      described.insert(key);
    }
    EXPECT_EQ(described, keys_read_by(c));
  }
}

// Compares the schema's required list with the keys that the type's own record marks as Required.
// The shared options and the capture keys are not consulted for the expected set, so a required
// key from either group would appear in the schema alone and fail the test. It therefore also pins
// that those groups add optional keys only.
TEST(ArgSchemas, RequireWhatTheirReadersRequire) {
  for (const SchemaCase& c : schema_cases()) {
    SCOPED_TRACE(std::string(arg_type_name(c.type)));
    const json::Value schema = generate_arg_schema(c.type);
    std::set<std::string> required;
    // A type with no required keys has no required member at all, not an empty array, as the
    // Records document shows. A null result then leaves the set empty, which is what such a type
    // should compare equal to.
    if (const json::Value* listed = schema.as_object().find("required")) {
      for (const json::Value& key : listed->as_array()) required.insert(key.as_string());
    }
    std::set<std::string> expected;
    // Without a record there is nothing to ask for presence, so SharedOptionsOnly is expected to
    // require nothing.
    if (c.record) {
      for (const std::string& key : c.record->names()) {
        // For FieldDetail this keeps handle and field and passes over limit, offset and path,
        // which matches the required list in its document.
        if (c.record->presence(key) == json::Presence::Required) expected.insert(key);
      }
    }
    EXPECT_EQ(required, expected);
  }
  // The order is the declaration's: a named view lists its store first, as its reader reports.
  const json::Value named = generate_arg_schema(ArgType::SharedNamedView);
  // The sets compared above have lost the order, so this check looks at the text instead. Sorted
  // keys would give name before storage, so it fails if the generator ever collects required keys
  // through a sorted container.
  EXPECT_EQ(json::to_json_text(*named.as_object().find("required")), R"(["storage","name"])");
}

// Each document is compared in two parts: the definition names as a list, then everything else as
// text. A changed description, default, key order or spacing is enough to fail, so an intended
// change to a schema has to be carried into document_cases as well.
TEST(ArgSchemas, AreTheDocumentsAnAgentReadsByteForByte) {
  const auto cases = document_cases();
  ASSERT_EQ(cases.size(), kArgTypeCount);
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(std::string(arg_type_name(c.type)));
    // Not const, because "$defs" is erased from this value further down. The names and the whole
    // text have to be taken before that happens.
    json::Value schema = generate_arg_schema(c.type);
    std::vector<std::string> definitions;
    if (const json::Value* defs = schema.as_object().find("$defs")) {
      for (const auto& [name, definition] : defs->as_object()) definitions.push_back(name);
    }
    EXPECT_EQ(definitions, c.definitions);
    const std::string whole = json::to_json_text(schema);
    // Checks on the complete text that "$defs" is the first member. Both sides are booleans, so
    // the check works in both directions: a row with an empty definitions list would demand a
    // document that does not open with "$defs". Every current row lists at least one definition,
    // so true is expected throughout.
    EXPECT_EQ(whole.starts_with(R"({"$defs":{)"), !c.definitions.empty()) << whole;
    // The member is removed from the tree and the rest written out again, which leaves the braces
    // and commas correct without any cutting of the text.
    schema.as_object().erase("$defs");
    EXPECT_EQ(json::to_json_text(schema), c.text);
  }
}

TEST(ArgSchemas, GenerateTheSameTextEveryTime) {
  for (std::size_t i = 0; i < kArgTypeCount; ++i) {
    // The cast assumes that the ArgType values run from 0 to kArgTypeCount - 1 without gaps. A
    // type numbered outside that range would be skipped, and a gap would hand the generator a
    // value that names no type.
    const auto type = static_cast<ArgType>(i);
    SCOPED_TRACE(std::string(arg_type_name(type)));
    // Compares two separate calls with each other, so state left behind by the first call or an
    // unstable iteration order could show up as a difference. It says nothing about whether the
    // text is right; the comparison with document_cases does that.
    EXPECT_EQ(json::to_json_text(generate_arg_schema(type)),
              json::to_json_text(generate_arg_schema(type)));
  }
}

TEST(ArgSchemas, TheSharedOptionsAloneAreResetViewsDocument) {
  // The whole text, including the body of ExpectedArg: an object whose generation and revision are
  // both required strings. With "$defs" taken away it equals the SharedOptionsOnly row of
  // document_cases, so a change to the shared keys has to be made in both places, and in the other
  // Shared rows too.
  EXPECT_EQ(json::to_json_text(shared_args_schema()),
            R"({"$defs":{"ExpectedArg":{"properties":{"generation":{"type":"string"},)"
            R"("revision":{"type":"string"}},"required":["generation","revision"],)"
            R"("type":"object"}},"$schema":"https://json-schema.org/draft/2020-12/schema",)"
            R"("properties":{"expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},)"
            R"({"type":"null"}],"default":null},"request_id":{"default":null,)"
            R"("type":["string","null"]}},"type":"object"})");
}

TEST(ArgSchemas, NameTheirTypesForMessagesOnly) {
  // These show the three forms a name can take: a type wrapped in SharedArgs, the shared options
  // on their own, and a bare type. Render stays bare although it also reads the capture keys.
  EXPECT_EQ(arg_type_name(ArgType::SharedFocus), "SharedArgs<FocusArgs>");
  EXPECT_EQ(arg_type_name(ArgType::SharedOptionsOnly), "SharedOptions");
  EXPECT_EQ(arg_type_name(ArgType::Render), "RenderArgs");
  // Inside a document every `SharedArgs` is plain: no name of the wrapper shows.
  for (std::size_t i = 0; i < kArgTypeCount; ++i) {
    const std::string text = json::to_json_text(generate_arg_schema(static_cast<ArgType>(i)));
    // Searched for without quotes, so the wrapper's name is caught anywhere in the text, including
    // within a reference or a description.
    EXPECT_EQ(text.find("SharedArgs"), std::string::npos) << text;
    EXPECT_EQ(text.find("OutputCaptureArgs"), std::string::npos) << text;
    // The quotes belong to the search, so it finds a key called maximum but not the word in
    // running prose. Unsigned fields give "format":"uint32" and "minimum":0, and no upper bound is
    // spelled out.
    EXPECT_EQ(text.find("\"maximum\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"title\""), std::string::npos) << text;
  }
}

TEST(ArgSchemas, CountTheirGenerationsPerThread) {
  // The counter is compared as a difference because earlier tests in the same process may already
  // have raised it. A fixed total would depend on which tests ran before this one.
  const std::uint64_t before = arg_schema_generations();
  (void)generate_arg_schema(ArgType::SharedSlot);
  (void)shared_args_schema();
  // Both entry points count, so one call to each adds two. The results are discarded, as only the
  // counting matters here.
  EXPECT_EQ(arg_schema_generations(), before + 2);
}

}  // namespace arg_schemas_tests
}  // namespace tarnel::server
