/*
 * Pins down the tool catalogue that an MCP client sees: which tools are listed, their
 * descriptions, their input schemas and the errors for unusable schemas or tools. Most tests build
 * a fresh catalogue through a shared helper, look entries up by name and compare them with literal
 * values. Schemas are compared in two ways: by pointer, to prove that one object is shared within
 * a thread, and by JSON text or value, to prove equal content. The schema cache belongs to a
 * thread, so tests about generation or sharing start threads of their own and join them before
 * reading the results.
 */
#include "visual-cli/mcp/tool_catalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/json/writer.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/server/app_state.h"

namespace tarnel::server {
namespace tool_catalogue_test {

AppState test_state() { return app_state_new(fixture_graphs::bare_session(), "small.trn"); }

// A refused build is recorded as a test failure here and comes back as null, so the caller
// receives the bare pointer without the error wrapper.
std::shared_ptr<McpToolServer> built_catalogue() {
  auto server = mcp_tool_router(test_state());
  EXPECT_TRUE(server.has_value());
  return server ? *server : nullptr;
}

// The reference points at the entry of the route found in the server, so callers keep the server
// in a local variable for as long as they use the entry.
const ToolEntry& entry_named(const McpToolServer& server, std::string_view name) {
  const ToolRoute* route = find_tool_route(server, name);
  EXPECT_NE(route, nullptr) << name;
  return route->entry;
}

// Serves two tests: one demands the bare schema for these names, the other skips them. A tool that
// gains its first argument has to leave this list.
const std::vector<std::string_view> kArgumentless = {"view_state", "list_saved_queries",
                                                     "list_views", "view_history"};
// These tools must offer the expected and request_id options. The test that reads the list adds
// reset_view itself, because that tool also gets a check on its property count.
const std::vector<std::string_view> kSharedArgsTools = {
    "show_cypher",  "browse_type", "load_nodes",     "load_entities",   "expand",
    "collapse",     "highlight",   "focus",          "set_appearance",  "calculate",
    "set_subset",   "set_caption", "set_layout",     "run_saved_query", "save_view",
    "restore_view", "delete_view", "restore_history"};

}  // namespace tool_catalogue_test

using namespace tool_catalogue_test;

TEST(ToolCatalogue, ListsTheTwentySevenToolsSortedByNameInByteOrder) {
  auto server = built_catalogue();
  const std::vector<ToolEntry> entries = list_tool_entries(*server);
  std::vector<std::string_view> names;
  for (const ToolEntry& entry : entries) names.push_back(entry.name);
  // Comparing whole vectors checks membership, count and order together. Order is by byte, so
  // export_view follows expand because 'o' is greater than 'a' at the fourth letter.
  const std::vector<std::string_view> expected = {
      "browse_type",    "calculate",       "collapse",     "delete_view",     "expand",
      "export_view",    "field_detail",    "focus",        "highlight",       "list_saved_queries",
      "list_views",     "load_entities",   "load_nodes",   "records",         "render",
      "reset_view",     "restore_history", "restore_view", "run_saved_query", "save_view",
      "set_appearance", "set_caption",     "set_layout",   "set_subset",      "show_cypher",
      "view_history",   "view_state"};
  EXPECT_EQ(names, expected);
}

TEST(ToolCatalogue, DescriptionsHaveTheirExactByteLengths) {
  auto server = built_catalogue();
  // Any edit to a description, even a single space, changes its length and needs a new number
  // here. Sizes are in bytes, not characters: the dash U+2013 in set_appearance counts as three in
  // UTF-8.
  const std::vector<std::pair<std::string_view, std::size_t>> table = {
      {"view_state", 592},      {"show_cypher", 287},
      {"records", 620},         {"field_detail", 354},
      {"browse_type", 284},     {"load_nodes", 297},
      {"load_entities", 381},   {"expand", 316},
      {"collapse", 310},        {"highlight", 380},
      {"focus", 252},           {"set_appearance", 681},
      {"calculate", 682},       {"set_subset", 424},
      {"set_caption", 290},     {"set_layout", 838},
      {"reset_view", 235},      {"render", 550},
      {"export_view", 659},     {"list_saved_queries", 327},
      {"run_saved_query", 377}, {"list_views", 191},
      {"save_view", 266},       {"restore_view", 221},
      {"delete_view", 167},     {"view_history", 173},
      {"restore_history", 184}};
  for (const auto& [name, bytes] : table) {
    SCOPED_TRACE(name);
    const ToolEntry& entry = entry_named(*server, name);
    EXPECT_EQ(entry.description.size(), bytes);
    EXPECT_EQ(entry.description.find('\n'), std::string_view::npos);
  }
  // Length alone would miss a swap of equal size, so two odd spots are also matched literally.
  // Both have words run together; putting a space into "under2MiB" would break this match and turn
  // 659 into 660.
  EXPECT_NE(entry_named(*server, "set_appearance").description.find("density/opacity0\u20131"),
            std::string_view::npos);
  EXPECT_NE(entry_named(*server, "export_view").description.find("under2MiB"),
            std::string_view::npos);
}

TEST(ToolCatalogue, LooksToolsUpByExactBytesOnly) {
  auto server = built_catalogue();
  // Covers case, leading space, trailing space and the empty name: the lookup neither trims nor
  // folds case, and a miss gives a null pointer.
  for (std::string_view name : {"Focus", " focus", "focus ", "FOCUS", ""}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(find_tool_route(*server, name), nullptr);
  }
  // Without this positive case, a lookup that found nothing at all would pass the loop above.
  EXPECT_NE(find_tool_route(*server, "focus"), nullptr);
}

TEST(ToolCatalogue, ToolsWithoutArgumentsShareOneBareObjectSchema) {
  auto server = built_catalogue();
  for (std::string_view name : kArgumentless) {
    SCOPED_TRACE(name);
    const ToolEntry& entry = entry_named(*server, name);
    // Compares shared pointers, hence addresses: an equal but separate object would fail.
    EXPECT_EQ(entry.input_schema, no_argument_schema());
    EXPECT_EQ(json::to_json_text(json::Value(*entry.input_schema)),
              R"({"properties":{},"type":"object"})");
  }
  // A second catalogue on the same thread must point at the same object too, so the sharing is not
  // tied to one server.
  auto other = built_catalogue();
  EXPECT_EQ(entry_named(*other, "view_state").input_schema, no_argument_schema());
}

TEST(ToolCatalogue, RestoreViewAndDeleteViewShareOneSchemaObject) {
  auto server = built_catalogue();
  EXPECT_EQ(entry_named(*server, "restore_view").input_schema,
            entry_named(*server, "delete_view").input_schema);
  // Guards against the opposite mistake, where unrelated tools end up with one schema object.
  EXPECT_NE(entry_named(*server, "restore_view").input_schema,
            entry_named(*server, "save_view").input_schema);
}

TEST(ToolCatalogue, ArgumentSchemasAreDraft2020ObjectsWithoutRootTitleOrDescription) {
  auto server = built_catalogue();
  const std::set<std::string_view> bare(kArgumentless.begin(), kArgumentless.end());
  for (const ToolEntry& entry : list_tool_entries(*server)) {
    // The bare schema holds only properties and type, so it would fail the $schema check below.
    if (bare.contains(entry.name)) continue;
    SCOPED_TRACE(entry.name);
    const json::Object& schema = *entry.input_schema;
    ASSERT_NE(schema.find("type"), nullptr);
    EXPECT_EQ(schema.find("type")->as_string(), "object");
    ASSERT_NE(schema.find("$schema"), nullptr);
    EXPECT_EQ(schema.find("$schema")->as_string(), "https://json-schema.org/draft/2020-12/schema");
    EXPECT_EQ(schema.find("title"), nullptr);
    EXPECT_EQ(schema.find("description"), nullptr);
    const std::string text = json::to_json_text(json::Value(schema));
    // Keys are written in sorted order and '$' sorts before letters, so the text opens with $defs
    // when the schema has definitions and with $schema otherwise.
    EXPECT_TRUE(text.starts_with(R"({"$defs":)") || text.starts_with(R"({"$schema":)")) << text;
  }
}

TEST(ToolCatalogue, SharedOptionsAreListedWithNullDefaultsAndNeverRequired) {
  auto server = built_catalogue();
  std::vector<std::string_view> tools = kSharedArgsTools;
  tools.push_back("reset_view");
  for (std::string_view name : tools) {
    SCOPED_TRACE(name);
    const json::Object& schema = *entry_named(*server, name).input_schema;
    const json::Value* properties = schema.find("properties");
    ASSERT_NE(properties, nullptr);
    for (std::string_view option : {"expected", "request_id"}) {
      const json::Value* property = properties->as_object().find(option);
      ASSERT_NE(property, nullptr) << option;
      // The default must be present and hold null; a missing default is a failure, not another way
      // of saying null.
      ASSERT_NE(property->as_object().find("default"), nullptr);
      EXPECT_TRUE(property->as_object().find("default")->is_null());
      EXPECT_EQ(property->as_object().find("description"), nullptr);
    }
    // A schema with no mandatory argument may leave out required altogether, which satisfies the
    // rule as well.
    if (const json::Value* required = schema.find("required")) {
      for (const json::Value& member : required->as_array()) {
        EXPECT_NE(member.as_string(), "expected");
        EXPECT_NE(member.as_string(), "request_id");
      }
    }
  }
  const json::Object& reset = *entry_named(*server, "reset_view").input_schema;
  // The loop has already found expected and request_id here, so a size of two means reset_view
  // takes nothing else.
  EXPECT_EQ(reset.find("properties")->as_object().size(), 2u);
}

TEST(ToolCatalogue, ASecondCatalogueOnAThreadGeneratesNoSchema) {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  // A thread of its own, so that no earlier test has warmed its caches.
  std::thread([&] {
    // The counter is read as a difference, so generations counted earlier do not matter. If it
    // goes from 5 to 5 + N during the first build and then stays there, first is N and second is
    // 0.
    const std::uint64_t before = arg_schema_generations();
    auto one = mcp_tool_router(test_state());
    first = arg_schema_generations() - before;
    auto two = mcp_tool_router(test_state());
    second = arg_schema_generations() - before - first;
    ASSERT_TRUE(one.has_value() && two.has_value());
    EXPECT_EQ(entry_named(**one, "focus").input_schema, entry_named(**two, "focus").input_schema);
  }).join();
  // One generation per argument type, not per tool: tools that share a schema, such as
  // restore_view and delete_view, must not cause a second one.
  EXPECT_EQ(first, kArgTypeCount);
  EXPECT_EQ(second, 0u);
}

TEST(ToolCatalogue, CataloguesOfTwoThreadsHaveEqualContent) {
  auto here = built_catalogue();
  std::shared_ptr<McpToolServer> there;
  // The join comes first so that the pointer is fully written before it is read. The shared
  // pointer keeps the catalogue alive after its thread has ended.
  std::thread([&] { there = built_catalogue(); }).join();
  for (const ToolEntry& entry : list_tool_entries(*here)) {
    SCOPED_TRACE(entry.name);
    const ToolEntry& other = entry_named(*there, entry.name);
    // Dereferences both sides on purpose: each thread has its own schema objects, so comparing the
    // pointers would fail although the content agrees.
    EXPECT_EQ(*entry.input_schema, *other.input_schema);
    EXPECT_EQ(entry.description, other.description);
  }
}

TEST(ToolCatalogue, CollapseAdvertisesItsDocumentFromOneObjectPerThread) {
  // The full text fixes key order, the nullable forms of both shared options and the limits of
  // slot. Only slot is required, and ExpectedArg in turn requires both of its strings.
  const std::string collapse =
      R"({"$defs":{"ExpectedArg":{"properties":{"generation":{"type":"string"},)"
      R"("revision":{"type":"string"}},"required":["generation","revision"],"type":"object"}},)"
      R"("$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"expected":)"
      R"({"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},)"
      R"("request_id":{"default":null,"type":["string","null"]},"slot":{"description":)"
      R"("The slot to act on.","format":"uint32","minimum":0,"type":"integer"}},)"
      R"("required":["slot"],"type":"object"})";
  auto server = built_catalogue();
  const auto& listed = entry_named(*server, "collapse").input_schema;
  EXPECT_EQ(json::to_json_text(json::Value(*listed)), collapse);
  auto again = arg_input_schema(ArgType::SharedSlot);
  ASSERT_TRUE(again.has_value());
  // Asking for the schema directly yields the very object the catalogue lists, so both go through
  // the same cache on this thread.
  EXPECT_EQ(*again, listed);
  std::shared_ptr<const json::Object> there;
  std::thread([&] { there = arg_input_schema(ArgType::SharedSlot).value(); }).join();
  // Both objects are still held here, so different addresses really mean two objects and not one
  // address used again.
  EXPECT_NE(there, listed);
  EXPECT_EQ(json::to_json_text(json::Value(*there)), collapse);
}

TEST(ToolCatalogue, RefusesASchemaWhoseRootIsNotAnObjectSchema) {
  struct Case {
    const char* name;
    json::Value generated;
    std::string reason;
  };
  json::Object no_type;
  // Has properties but no type, to show that an object schema is not inferred from the other keys.
  no_type.insert("properties", json::Object{});
  json::Object number_type;
  number_type.insert("type", json::Value::u64(1));
  json::Object array_type;
  array_type.insert("type", json::Value("array"));
  const std::vector<Case> cases = {
      {"not an object", json::Value(json::Array{}), "the schema is not a JSON object"},
      {"no type", json::Value(no_type), "its root has no \"type\""},
      {"type not a string", json::Value(number_type), "its root \"type\" is not a string"},
      {"type array", json::Value(array_type), "its root \"type\" is \"array\", not \"object\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = input_schema_from(c.generated);
    // Index 1 holds the refusal reason and index 0 the accepted schema. The assertion stops the
    // test before std::get<1> could throw on the wrong alternative.
    ASSERT_EQ(made.index(), 1u);
    EXPECT_EQ(std::get<1>(made), c.reason);
  }
}

TEST(ToolCatalogue, InputSchemaDropsRootTitleAndDescriptionOnly) {
  json::Object generated;
  generated.insert("type", json::Value("object"));
  generated.insert("title", json::Value("FocusArgs"));
  generated.insert("description", json::Value("focus"));
  json::Object nested;
  nested.insert("title", json::Value("kept"));
  generated.insert("properties", json::Object{});
  // The nested title sits below the root and must survive, which shows that the removal does not
  // recurse. Keys go in unsorted, yet the expected text has them sorted.
  generated.insert("$defs", nested);
  auto made = input_schema_from(json::Value(generated));
  ASSERT_EQ(made.index(), 0u);
  EXPECT_EQ(json::to_json_text(json::Value(*std::get<0>(made))),
            R"({"$defs":{"title":"kept"},"properties":{},"type":"object"})");
}

TEST(ToolCatalogue, AnUnusableSchemaIsAnInternalErrorNamingTheType) {
  const auto made = input_schema_from(json::Value(json::Array{}));
  // The reason from the refused conversion is appended unchanged after the type's printed name.
  // The code -32603 is JSON-RPC's internal error, so the client is not blamed for bad parameters.
  EXPECT_EQ(unusable_input_schema(ArgType::SharedFocus, std::get<1>(made)),
            (McpError{-32603,
                      "input schema of SharedArgs<FocusArgs> is not usable: the schema is not a "
                      "JSON object"}));
}

TEST(ToolCatalogue, ToolsWithoutHandlersRefuseAsNotAvailable) {
  // Checks just the error value built for a name; no tool is called. It carries the same code as
  // an unusable schema, so only the message tells the two apart.
  EXPECT_EQ(tool_not_available("focus"),
            (McpError{-32603, "tool focus is not available in this build"}));
}

}  // namespace tarnel::server
