/*
 * Fixes how the decoders turn a tool call's argument object into typed records: what is accepted,
 * what a missing key becomes and which message a refusal carries. Literals are parsed into an
 * object whose address goes to a decoder, and a null pointer stands for a call without arguments.
 * Refusals are table rows run by one shared loop, while accepted input is mostly compared with
 * complete records. Many messages depend on the order in which keys are read, so the tables fix
 * that order too. The last test checks the numbers given to the keys of three records.
 */
#include "visual-cli/mcp/tool_call_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"

namespace tarnel::server {
namespace tool_call_args_tests {
namespace {

namespace json = engine::json;

// The call's "arguments" as the framework hands them over: a parsed value tree.
json::Object arguments(std::string_view text) {
  auto tree = json::parse_value(text);
  EXPECT_TRUE(tree.has_value()) << text;
  // The decoders take an object, so a literal needs one at its root; with any other root the
  // caller gets an empty object.
  if (!tree || !tree->is_object()) return {};
  return tree->as_object();
}

std::string wrapped(std::string_view message) {
  // The prefix is the same for each refusal, so the rows state only the decoder's part: "missing
  // field `id`" becomes "failed to deserialize parameters: missing field `id`".
  return "failed to deserialize parameters: " + std::string(message);
}

// Every refusal names the decoder's message inside the invalid-parameters error.
struct Refusal {
  std::string name;
  // The decoders return different record types. Behind this signature only the error is left, and
  // an empty optional means that the input was accepted.
  std::function<std::optional<McpError>(const json::Object*)> decode;
  std::string text;
  std::string message;
};

template <class Decode>
std::function<std::optional<McpError>(const json::Object*)> refusal_of(Decode decode) {
  // The decoder is copied into the closure, so the returned function stays valid after refusal_of
  // has returned. The decoded record is dropped, since a refusal row has no use for it.
  return [decode](const json::Object* args) -> std::optional<McpError> {
    auto decoded = decode(args);
    if (decoded) return std::nullopt;
    return decoded.error();
  };
}

void expect_refusals(std::span<const Refusal> cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // The object is a named local because the decoder gets its address; it has to live until the
    // call is over.
    const json::Object args = arguments(c.text);
    const std::optional<McpError> error = c.decode(&args);
    // A failed ASSERT leaves this helper, so the later rows of the table are not run, but the
    // calling test goes on after the call.
    ASSERT_TRUE(error.has_value());
    // The code is the same for each fault, JSON-RPC's code for invalid parameters; only the
    // message tells the faults apart.
    EXPECT_EQ(error->code, -32602);
    EXPECT_EQ(error->message, wrapped(c.message));
  }
}

// One fault is reported per call, the first one found. The given keys are read in key order: in
// `{"slot":1,"limit":-1,"direction":"up"}` both `limit` and `direction` are faulty, and
// `direction` is reported because it sorts first. The shared options come after the tool's own
// record: with `expected` 5 and `slot` "x" the slot is reported, and once `slot` is 2 the same
// `expected` is.
TEST(ToolCallArgs, RefusesBeforeTheToolRunsWithTheDecodersMessage) {
  // Null and a missing key are not the same: render refuses `{"seed":null}` but accepts a call
  // without `seed`. A u32 takes integers from 0 to 4294967295. `3.0` is refused by type because it
  // is written as a floating-point number, while `-1` and `4294967296` are integers out of range,
  // hence `invalid type` in one message and `invalid value` in the others.
  const Refusal cases[] = {
      {"collapse without the slot", refusal_of(decode_collapse_args), "{}", "missing field `slot`"},
      {"collapse: keys are case-sensitive", refusal_of(decode_collapse_args), R"({"Slot":3})",
       "missing field `slot`"},
      {"collapse: a fraction is no u32", refusal_of(decode_collapse_args), R"({"slot":3.0})",
       "invalid type: floating point `3.0`, expected u32"},
      {"collapse: a negative slot", refusal_of(decode_collapse_args), R"({"slot":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"collapse: above the u32 range", refusal_of(decode_collapse_args), R"({"slot":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"expand: null direction", refusal_of(decode_expand_args), R"({"slot":1,"direction":null})",
       "invalid type: null, expected string or map"},
      {"expand: unknown direction", refusal_of(decode_expand_args),
       R"({"slot":1,"direction":"Out"})",
       "unknown variant `Out`, expected one of `out`, `in`, `both`"},
      {"expand: the first faulty key in key order", refusal_of(decode_expand_args),
       R"({"slot":1,"limit":-1,"direction":"up"})",
       "unknown variant `up`, expected one of `out`, `in`, `both`"},
      {"expand: the record before the shared options", refusal_of(decode_expand_args),
       R"({"expected":5,"slot":"x"})", "invalid type: string \"x\", expected u32"},
      {"expand: then the shared options", refusal_of(decode_expand_args),
       R"({"expected":5,"slot":2})", "invalid type: integer `5`, expected struct ExpectedArg"},
      {"focus: null slots", refusal_of(decode_focus_args), R"({"slots":null})",
       "invalid type: null, expected a sequence"},
      {"focus: a slot that is no number", refusal_of(decode_focus_args), R"({"slots":[1,"2"]})",
       "invalid type: string \"2\", expected u32"},
      {"highlight: null concept", refusal_of(decode_highlight_args), R"({"concept":null})",
       "invalid type: null, expected string or map"},
      {"highlight: unknown concept", refusal_of(decode_highlight_args), R"({"concept":"hovered"})",
       "unknown variant `hovered`, expected `highlighted` or `selected`"},
      {"browse_type: null node type", refusal_of(decode_browse_type_args), R"({"node_type":null})",
       "invalid type: null, expected a string"},
      {"set_layout: null kernel", refusal_of(decode_set_layout_args), R"({"kernel":null})",
       "invalid type: null, expected string or map"},
      {"set_layout: a prefix of a kernel", refusal_of(decode_set_layout_args),
       R"({"kernel":"sim"})",
       "unknown variant `sim`, expected one of `auto`, `radial`, `islands`, `force`, `geo`, "
       "`simulation`"},
      {"set_layout: a value under the kernel's name", refusal_of(decode_set_layout_args),
       R"({"kernel":{"force":1}})", "invalid type: integer `1`, expected unit"},
      {"set_caption: a number", refusal_of(decode_set_caption_args), R"({"caption_by":1})",
       "invalid type: integer `1`, expected a string"},
      {"save_view: null replace", refusal_of(decode_save_view_args),
       R"({"name":"v","replace":null})", "invalid type: null, expected a boolean"},
      {"save_view: without a name", refusal_of(decode_save_view_args), R"({"replace":true})",
       "missing field `name`"},
      {"save_view: a selection that is no list", refusal_of(decode_save_view_args),
       R"({"name":"v","selected":{}})", "invalid type: map, expected a sequence"},
      {"save_view: a focus without references", refusal_of(decode_save_view_args),
       R"({"name":"v","focus":{"kind":"references"}})", "missing field `references`"},
      {"show_cypher: params as an array", refusal_of(decode_show_cypher_args),
       R"({"query":"MATCH (n) RETURN n","params":[]})", "invalid type: sequence, expected a map"},
      {"show_cypher: without a query", refusal_of(decode_show_cypher_args), R"({"params":{}})",
       "missing field `query`"},
      {"calculate: without a kind", refusal_of(decode_calculate_args), "{}",
       "missing field `kind`"},
      {"calculate: an unknown kind", refusal_of(decode_calculate_args), R"({"kind":"pagerank"})",
       "unknown variant `pagerank`, expected `degree` or `weak-components`"},
      {"run_saved_query: without a name", refusal_of(decode_run_saved_query_args), "{}",
       "missing field `name`"},
      {"restore_history: without an id", refusal_of(decode_restore_history_args), "{}",
       "missing field `id`"},
      {"delete_view: storage reported before name", refusal_of(decode_named_view_args), "{}",
       "missing field `storage`"},
      {"restore_view: without a name", refusal_of(decode_named_view_args),
       R"({"storage":"session"})", "missing field `name`"},
      {"restore_view: an unknown store", refusal_of(decode_named_view_args),
       R"({"name":"v","storage":"disk"})",
       "unknown variant `disk`, expected `durable` or `session`"},
      {"load_nodes: null handles", refusal_of(decode_load_nodes_args), R"({"handles":null})",
       "invalid type: null, expected a sequence"},
      {"load_nodes: a short handle", refusal_of(decode_load_nodes_args), R"({"handles":[["g"]]})",
       "invalid length 1, expected struct HandleArg with 2 elements"},
      {"load_entities: a relation without its target", refusal_of(decode_load_entities_args),
       R"({"relationships":[{"edge_id":1,"generation":"g","source":["g",1]}]})",
       "missing field `target`"},
      {"reset_view: the options read from the tree", refusal_of(decode_reset_view_args),
       R"({"expected":["g","1","2"]})", "invalid length 3, expected fewer elements in array"},
      {"reset_view: a request id that is no string", refusal_of(decode_reset_view_args),
       R"({"request_id":7})", "invalid type: integer `7`, expected a string"},
      {"records: null offset", refusal_of(decode_records_args), R"({"offset":null})",
       "invalid type: null, expected u32"},
      {"records: a handle array that is too long", refusal_of(decode_records_args),
       R"({"handles":[["g",1,2]]})", "invalid length 3, expected fewer elements in array"},
      {"records: a field reference tagged by index", refusal_of(decode_records_args),
       R"({"field_refs":[{"kind":0,"name":"age"}]})",
       "invalid type: integer `0`, expected variant identifier"},
      {"field_detail: handle reported before field", refusal_of(decode_field_detail_args), "{}",
       "missing field `handle`"},
      {"field_detail: without the field", refusal_of(decode_field_detail_args),
       R"({"handle":{"generation":"g","node_id":4}})", "missing field `field`"},
      {"field_detail: null offset", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",4],"offset":null})", "invalid type: null, expected u32"},
      {"field_detail: null path", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",4],"path":null})", "invalid type: null, expected a sequence"},
      {"render: a format with an empty object", refusal_of(decode_render_args),
       R"({"format":{"png":{}}})", "invalid type: map, expected unit"},
      {"render: an unknown format", refusal_of(decode_render_args), R"({"format":"jpg"})",
       "unknown variant `jpg`, expected `png` or `svg`"},
      {"render: a capitalised format", refusal_of(decode_render_args), R"({"format":"PNG"})",
       "unknown variant `PNG`, expected `png` or `svg`"},
      {"render: the expand target", refusal_of(decode_render_args), R"({"target":"expand"})",
       "unknown variant `expand`, expected one of `live-view`, `meta`, `cypher`"},
      {"render: null seed", refusal_of(decode_render_args), R"({"seed":null})",
       "invalid type: null, expected u32"},
      {"render: null format", refusal_of(decode_render_args), R"({"format":null})",
       "invalid type: null, expected string or map"},
      {"render: null target", refusal_of(decode_render_args), R"({"target":null})",
       "invalid type: null, expected string or map"},
      {"render: null theme", refusal_of(decode_render_args), R"({"theme":null})",
       "invalid type: null, expected string or map"},
      {"render: an unknown theme", refusal_of(decode_render_args), R"({"theme":"sepia"})",
       "unknown variant `sepia`, expected `dark` or `light`"},
      {"render: a negative width", refusal_of(decode_render_args), R"({"width":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"render: params that are no object", refusal_of(decode_render_args), R"({"params":"x"})",
       "invalid type: string \"x\", expected a map"},
      {"render: its own keys before the capture keys", refusal_of(decode_render_args),
       R"({"include_identity":null,"width":"wide"})",
       "invalid type: string \"wide\", expected u32"},
      {"render: then the capture keys", refusal_of(decode_render_args),
       R"({"include_identity":null,"width":10})", "invalid type: null, expected a boolean"},
      {"export_view: an unknown format", refusal_of(decode_export_view_args), R"({"format":"xml"})",
       "unknown variant `xml`, expected one of `graphml`, `gexf`, `csv`, `csv-edges`, `json`"},
      {"export_view: null format", refusal_of(decode_export_view_args), R"({"format":null})",
       "invalid type: null, expected string or map"},
      {"collapse: null slot", refusal_of(decode_collapse_args), R"({"slot":null})",
       "invalid type: null, expected u32"},
      {"expand: null slot", refusal_of(decode_expand_args), R"({"slot":null})",
       "invalid type: null, expected u32"},
      {"load_entities: null nodes", refusal_of(decode_load_entities_args), R"({"nodes":null})",
       "invalid type: null, expected a sequence"},
      {"load_entities: null relationships", refusal_of(decode_load_entities_args),
       R"({"relationships":null})", "invalid type: null, expected a sequence"},
      {"highlight: null slots", refusal_of(decode_highlight_args), R"({"slots":null})",
       "invalid type: null, expected a sequence"},
      {"calculate: null kind", refusal_of(decode_calculate_args), R"({"kind":null})",
       "invalid type: null, expected string or map"},
      {"show_cypher: null query", refusal_of(decode_show_cypher_args), R"({"query":null})",
       "invalid type: null, expected a string"},
      {"run_saved_query: null name", refusal_of(decode_run_saved_query_args), R"({"name":null})",
       "invalid type: null, expected a string"},
      {"restore_history: null id", refusal_of(decode_restore_history_args), R"({"id":null})",
       "invalid type: null, expected a string"},
      {"save_view: null name", refusal_of(decode_save_view_args), R"({"name":null})",
       "invalid type: null, expected a string"},
      {"delete_view: null storage", refusal_of(decode_named_view_args),
       R"({"name":"v","storage":null})", "invalid type: null, expected string or map"},
      {"delete_view: null name", refusal_of(decode_named_view_args),
       R"({"name":null,"storage":"durable"})", "invalid type: null, expected a string"},
      {"records: null handles", refusal_of(decode_records_args), R"({"handles":null})",
       "invalid type: null, expected a sequence"},
      {"records: null fields", refusal_of(decode_records_args), R"({"fields":null})",
       "invalid type: null, expected a sequence"},
      {"field_detail: null handle", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":null})", "invalid type: null, expected struct HandleArg"},
      {"field_detail: null field", refusal_of(decode_field_detail_args),
       R"({"field":null,"handle":["g",1]})", "invalid type: null, expected a string"},
      {"field_detail: a path step tagged by index", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",1],"path":[[0,3]]})",
       "invalid type: integer `0`, expected variant identifier"},
      {"export_view: an unknown scope", refusal_of(decode_export_view_args), R"({"scope":"all"})",
       "unknown variant `all`, expected `visible` or `loaded-induced`"},
  };
  // Names match exactly, so `Out`, `PNG` and the prefix `sim` are unknown. Render reads its own
  // keys before the capture keys, whatever their sorting: `include_identity` sorts before `width`,
  // yet the fault in `width` is reported first. Handles may be arrays, but of exactly two
  // elements: `["g"]` fails with length 1 and `["g",1,2]` with length 3. A tag has to be its name
  // as text; the index 0 in its place is refused.
  expect_refusals(cases);
}

// Given keys and missing keys follow different orders. With `name` 1 and `storage` "x" the name is
// reported, because it sorts first; with no key at all `storage` is reported, although the record
// holds the name first. `{"expected":5,"name":"v"}` still complains about `storage`: the record
// has to be complete before the options are looked at.
TEST(ToolCallArgs, NamedViewAndFieldDetailReportTheirFirstFailure) {
  // Entry failures in key order, then the missing keys in declaration order; a named view's own
  // keys before the shared options.
  const Refusal cases[] = {
      {"restore_view: no arguments at all", refusal_of(decode_named_view_args), "{}",
       "missing field `storage`"},
      {"restore_view: another case", refusal_of(decode_named_view_args),
       R"({"name":"v","storage":"Durable"})",
       "unknown variant `Durable`, expected `durable` or `session`"},
      {"restore_view: a store under a name with a value", refusal_of(decode_named_view_args),
       R"({"name":"v","storage":{"durable":1}})", "invalid type: integer `1`, expected unit"},
      {"restore_view: the name's fault before the store's", refusal_of(decode_named_view_args),
       R"({"name":1,"storage":"x"})", "invalid type: integer `1`, expected a string"},
      {"restore_view: a missing store before a faulty option", refusal_of(decode_named_view_args),
       R"({"expected":5,"name":"v"})", "missing field `storage`"},
      {"restore_view: then the options", refusal_of(decode_named_view_args),
       R"({"expected":5,"name":"v","storage":"session"})",
       "invalid type: integer `5`, expected struct ExpectedArg"},
      {"field_detail: a negative offset before any missing key",
       refusal_of(decode_field_detail_args), R"({"offset":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"field_detail: an offset past u32", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",1],"offset":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"field_detail: the field's fault before the handle's", refusal_of(decode_field_detail_args),
       R"({"field":1,"handle":null})", "invalid type: integer `1`, expected a string"},
      {"field_detail: a step without its kind", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",1],"path":[{"key":"a"}]})", "missing field `kind`"},
      {"field_detail: an index step without its index", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",1],"path":[{"kind":"index"}]})", "missing field `index`"},
      {"field_detail: an empty step", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",1],"path":[[]]})", "missing field `kind`"},
      {"field_detail: a step of three", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",1],"path":[["index",3,4]]})",
       "invalid length 2, expected 1 element in sequence"},
      {"field_detail: a step that is text", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",1],"path":["a"]})",
       "invalid type: string \"a\", expected internally tagged enum FieldPathArg"},
      {"field_detail: a path that is no list", refusal_of(decode_field_detail_args),
       R"({"field":"f","handle":["g",1],"path":{}})", "invalid type: map, expected a sequence"},
  };
  // The tag of a path step is not counted in its length, so `["index",3,4]` is refused with length
  // 2 where 1 is expected. An empty step has no tag and reports `kind`; a step that has its tag
  // but lacks the content reports the content's key, here `index`. A negative `offset` is reported
  // although `field` and `handle` are missing as well, since faulty values come before missing
  // keys.
  expect_refusals(cases);
  // A null pointer has to give the same message as the `{}` rows, namely the first missing key of
  // the record.
  EXPECT_EQ(decode_named_view_args(nullptr).error().message, wrapped("missing field `storage`"));
  EXPECT_EQ(decode_field_detail_args(nullptr).error().message, wrapped("missing field `handle`"));
}

// The accepting side of the table above: keys may come in any order, unknown ones such as `note`
// are skipped, and null for `expected` or `request_id` reads as not given.
TEST(ToolCallArgs, NamedViewAndFieldDetailReadWhatTheirSchemasDescribe) {
  struct NamedCase {
    std::string text;
    // The tool's record and the shared options are separate parts, which is why the expected
    // values below have two inner braces. An empty second pair means neither an expected state nor
    // a request id.
    SharedArgs<NamedViewArgs> decoded;
  };
  const NamedCase named[] = {
      {R"({"storage":"session","name":"overview","note":1})",
       {{"overview", StorageArg::Session}, {}}},
      {R"({"storage":{"durable":null},"name":"v"})", {{"v", StorageArg::Durable}, {}}},
      {R"({"storage":"durable","name":"v","expected":null,"request_id":null})",
       {{"v", StorageArg::Durable}, {}}},
      {R"({"storage":"durable","name":"v","expected":{"generation":"g","revision":"2"}})",
       {{"v", StorageArg::Durable}, {ExpectedArg{"g", "2"}, std::nullopt}}},
  };
  for (const NamedCase& c : named) {
    SCOPED_TRACE(c.text);
    const json::Object args = arguments(c.text);
    auto decoded = decode_named_view_args(&args);
    // The streamed error() is evaluated only when the assertion fails, which is just when an error
    // exists. The assertion also guards the dereference on the next line.
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, c.decoded);
  }
  struct DetailCase {
    std::string text;
    // The expected values give the handle, the field, the path, the offset and the limit, in this
    // order.
    FieldDetailArgs decoded;
  };
  // A missing offset becomes 0 and a missing limit stays empty, so a given limit of 0 is not the
  // same as none. 4294967295 is the largest offset that passes; one more is refused in the test
  // above. The path step `["index",3]` is the array form of an object with `kind` and `index`. An
  // extra key in the object form is ignored, while an extra element in the array form is refused.
  const DetailCase details[] = {
      {R"({"handle":{"generation":"g1","node_id":7},"field":"name"})",
       {HandleArg{"g1", 7}, "name", {}, 0, std::nullopt}},
      {R"({"handle":["g",1],"field":"f","path":[["index",3],["key","name"]],"offset":4})",
       {HandleArg{"g", 1},
        "f",
        {FieldPathArg{visual::FieldPathSegment::Index{3}},
         FieldPathArg{visual::FieldPathSegment::Key{"name"}}},
        4,
        std::nullopt}},
      {R"({"handle":["g",1],"field":"f","path":[{"kind":"key","key":"a","extra":true}]})",
       {HandleArg{"g", 1},
        "f",
        {FieldPathArg{visual::FieldPathSegment::Key{"a"}}},
        0,
        std::nullopt}},
      {R"({"handle":["g",1],"field":"f","offset":4294967295,"limit":0})",
       {HandleArg{"g", 1}, "f", {}, 4294967295u, 0}},
  };
  for (const DetailCase& c : details) {
    SCOPED_TRACE(c.text);
    const json::Object args = arguments(c.text);
    auto decoded = decode_field_detail_args(&args);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, c.decoded);
  }
}

TEST(ToolCallArgs, ACallWithoutArgumentsReadsAsAnEmptyObject) {
  // What a missing argument object leads to depends on the record: a required key is reported,
  // whereas a record made up of defaults decodes.
  auto collapse = decode_collapse_args(nullptr);
  ASSERT_FALSE(collapse.has_value());
  // The parentheses around the braced value keep its commas from splitting the macro's arguments.
  EXPECT_EQ(collapse.error(), (McpError{-32602, wrapped("missing field `slot`")}));

  auto layout = decode_set_layout_args(nullptr);
  ASSERT_TRUE(layout.has_value()) << layout.error().message;
  // The kernel falls back to Auto, the seed slot stays empty, and so do the shared options.
  EXPECT_EQ(*layout, (SharedArgs<LayoutArgs>{{KernelArg::Auto, std::nullopt}, {}}));

  auto render = decode_render_args(nullptr);
  ASSERT_TRUE(render.has_value()) << render.error().message;
  // Ties the decoder's defaults to those of a default-constructed RenderArgs. Later render tests
  // start from such a record and set only the keys they give, so they depend on this equality.
  EXPECT_EQ(*render, RenderArgs{});
}

TEST(ToolCallArgs, CollapseReadsTheSlotAndIgnoresOtherKeys) {
  // The three texts have to give the same record. Null under `expected` or `request_id` leaves the
  // options empty, `foo` is skipped, and `Slot` is just another unknown key, so its 9 does not
  // replace the 3 under `slot`.
  const char* texts[] = {R"({"slot":3,"expected":null})", R"({"slot":3,"foo":true})",
                         R"({"Slot":9,"slot":3,"request_id":null})"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const json::Object args = arguments(text);
    auto decoded = decode_collapse_args(&args);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, (SharedArgs<SlotArgs>{SlotArgs{3}, SharedOptions{}}));
  }
}

TEST(ToolCallArgs, SharedOptionsStandBesideTheToolsKeys) {
  // In the JSON the options stand on the same level as the tool's keys; the decoder splits them,
  // four keys going to args and two to options. `{"out":{}}` is accepted as `out` here, although
  // render refuses an empty object under a format name.
  const json::Object args =
      arguments(R"({"slot":1,"relationship":"KNOWS","direction":{"out":{}},"limit":5,)"
                R"("expected":{"generation":"g1","revision":"7"},"request_id":"r1"})");
  auto decoded = decode_expand_args(&args);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->args, (ExpandArgs{1, "KNOWS", DirectionArg::Out, 5}));
  EXPECT_EQ(decoded->options, (SharedOptions{ExpectedArg{"g1", "7"}, "r1"}));
}

// The records that decode, one row per default and null rule.
TEST(ToolCallArgs, FillsDefaultsAndReadsNullAsTheTablesSay) {
  {
    // Only `slot` is required. A missing direction becomes Both, while relationship and limit stay
    // empty.
    const json::Object args = arguments(R"({"slot":1})");
    auto expand = decode_expand_args(&args);
    ASSERT_TRUE(expand.has_value()) << expand.error().message;
    EXPECT_EQ(expand->args, (ExpandArgs{1, std::nullopt, DirectionArg::Both, std::nullopt}));
  }
  {
    // For `limit` and `relationship` null reads like a missing key, so the record equals the one
    // above. `direction` is left out because it has a default but refuses null.
    const json::Object args = arguments(R"({"slot":1,"limit":null,"relationship":null})");
    auto expand = decode_expand_args(&args);
    ASSERT_TRUE(expand.has_value()) << expand.error().message;
    EXPECT_EQ(expand->args, (ExpandArgs{1, std::nullopt, DirectionArg::Both, std::nullopt}));
  }
  {
    // A highlight call has no required key, so it decodes even without an argument object.
    auto highlight = decode_highlight_args(nullptr);
    ASSERT_TRUE(highlight.has_value());
    EXPECT_EQ(highlight->args, HighlightArgs{});
    // The comparison with HighlightArgs{} would hold for whatever defaults the type has; these two
    // lines fix the actual ones.
    EXPECT_TRUE(highlight->args.slots.empty());
    EXPECT_EQ(highlight->args.concept_kind, ConceptArg::Highlighted);
    // The slots keep the order given, 4 before 0, and 0 is a slot like any other. Null under
    // `search` leaves it empty, and the key `concept` is read into concept_kind.
    const json::Object given = arguments(
        R"({"slots":[4,0],"search":null,"node_type":"City","concept":{"selected":null}})");
    auto read = decode_highlight_args(&given);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->args, (HighlightArgs{{4, 0}, std::nullopt, "City", ConceptArg::Selected}));
  }
  {
    // Leaving out `slots` gives an empty list, while an explicit null under it is refused.
    auto focus = decode_focus_args(nullptr);
    ASSERT_TRUE(focus.has_value());
    EXPECT_TRUE(focus->args.slots.empty());
  }
  {
    // `seed_slot` may be null and then stays empty; `kernel` may be left out but not set to null.
    const json::Object args = arguments(R"({"kernel":"geo","seed_slot":null})");
    auto layout = decode_set_layout_args(&args);
    ASSERT_TRUE(layout.has_value()) << layout.error().message;
    EXPECT_EQ(layout->args, (LayoutArgs{KernelArg::Geo, std::nullopt}));
  }
  {
    // The decoder does not insist on `node_type`, so a call without arguments decodes;
    // `{"node_type":null}` is nevertheless refused.
    auto browse = decode_browse_type_args(nullptr);
    ASSERT_TRUE(browse.has_value());
    EXPECT_EQ(browse->args, (BrowseTypeArgs{"", std::nullopt}));
    const json::Object args = arguments(R"({"node_type":"Person","limit":null})");
    auto given = decode_browse_type_args(&args);
    ASSERT_TRUE(given.has_value()) << given.error().message;
    EXPECT_EQ(given->args, (BrowseTypeArgs{"Person", std::nullopt}));
  }
  {
    // `name` is the only required key. Without `replace` the flag is false, and the selection and
    // the focus are empty rather than lists or records without content.
    const json::Object args = arguments(R"({"name":"v"})");
    auto save = decode_save_view_args(&args);
    ASSERT_TRUE(save.has_value()) << save.error().message;
    EXPECT_EQ(save->args, (SaveViewArgs{"v", false, std::nullopt, std::nullopt}));
  }
  {
    // Null gives the same record as no caption at all, while a number under this key is refused.
    const json::Object args = arguments(R"({"caption_by":null})");
    auto caption = decode_set_caption_args(&args);
    ASSERT_TRUE(caption.has_value()) << caption.error().message;
    EXPECT_EQ(caption->args, CaptionArgs{});
  }
  {
    // `kind` has no default and must be given. The name with an empty object under it is accepted
    // in place of the plain string, and a null id stays empty.
    const json::Object args = arguments(R"({"kind":{"weak-components":{}},"calculation_id":null})");
    auto calculate = decode_calculate_args(&args);
    ASSERT_TRUE(calculate.has_value()) << calculate.error().message;
    EXPECT_EQ(calculate->args, (CalculateArgs{CalculationKindArg::WeakComponents, std::nullopt}));
  }
  {
    // Null means no parameters, which is not the same as an empty map. The decoder does not
    // compare the query with the parameters, so `$x` passes although nothing is supplied for it.
    const json::Object args = arguments(R"({"query":"RETURN $x","params":null})");
    auto cypher = decode_show_cypher_args(&args);
    ASSERT_TRUE(cypher.has_value()) << cypher.error().message;
    EXPECT_EQ(cypher->args, (CypherArgs{"RETURN $x", std::nullopt}));
  }
  {
    // Both lists may be missing; asking for neither nodes nor relationships is not refused at this
    // stage.
    auto load = decode_load_entities_args(nullptr);
    ASSERT_TRUE(load.has_value());
    EXPECT_EQ(load->args, LoadEntitiesArgs{});
  }
}

TEST(ToolCallArgs, ReadsEveryKeyOfTheViewTools) {
  {
    // Each handle may choose its own form, so `source` is an array and `target` an object within
    // one relationship. The unknown key `x` is skipped. The array form goes by position, with the
    // generation first and the node id second.
    const json::Object args = arguments(
        R"({"nodes":[{"generation":"g","node_id":1}],"relationships":[{"edge_id":9,)"
        R"("generation":"g","source":["g",1],"target":{"generation":"g","node_id":2},"x":0}]})");
    auto load = decode_load_entities_args(&args);
    ASSERT_TRUE(load.has_value()) << load.error().message;
    EXPECT_EQ(load->args,
              (LoadEntitiesArgs{{HandleArg{"g", 1}},
                                {RelationArg{"g", 9, HandleArg{"g", 1}, HandleArg{"g", 2}}}}));
  }
  {
    // The object form goes by key, so `node_id` may stand before `generation`. Both forms may be
    // mixed in one list, and the handles keep their order.
    const json::Object args = arguments(R"({"handles":[["g",3],{"node_id":4,"generation":"h"}]})");
    auto load = decode_load_nodes_args(&args);
    ASSERT_TRUE(load.has_value()) << load.error().message;
    EXPECT_EQ(load->args, (LoadNodesArgs{{HandleArg{"g", 3}, HandleArg{"h", 4}}}));
  }
  {
    const json::Object args =
        arguments(R"({"query":"RETURN $x","params":{"x":[1,2.5,null],"y":{"z":"w"}}})");
    auto cypher = decode_show_cypher_args(&args);
    ASSERT_TRUE(cypher.has_value()) << cypher.error().message;
    // The parameters are optional in the record, so their presence has to hold before the next
    // line dereferences them.
    ASSERT_TRUE(cypher->args.params.has_value());
    // Parameters stay a JSON tree instead of becoming a typed record. Writing them back as text
    // shows that the nested object, the null inside the array and the fraction 2.5 come through
    // unchanged.
    EXPECT_EQ(json::to_json_text(json::Value(*cypher->args.params)),
              R"({"x":[1,2.5,null],"y":{"z":"w"}})");
  }
  {
    // One list may mix references to types and to nodes, told apart by `kind`. A type carries a
    // name and a node carries a handle.
    const json::Object args =
        arguments(R"({"name":"north","replace":true,"selected":[{"kind":"type","name":"City"},)"
                  R"({"kind":"node","handle":["g",2]}],"focus":{"kind":"fit","references":[5]}})");
    auto save = decode_save_view_args(&args);
    ASSERT_TRUE(save.has_value()) << save.error().message;
    EXPECT_EQ(save->args.name, "north");
    EXPECT_TRUE(save->args.replace);
    // The selection is optional, so it has to be present before it is dereferenced below.
    ASSERT_TRUE(save->args.selected.has_value());
    EXPECT_EQ(*save->args.selected,
              (std::vector<ViewReferenceArg>{{ViewReferenceArg::Type{"City"}},
                                             {ViewReferenceArg::Node{HandleArg{"g", 2}}}}));
    // A focus of kind `fit` has no content, so the `references` beside it are skipped. With the
    // kind `references` the same key is required, as the refusal table shows.
    EXPECT_EQ(save->args.focus, BookmarkFocusArg{BookmarkFocusArg::Fit{}});
  }
  {
    // `{"session":{}}` counts as the plain name. A null `expected` leaves that option empty while
    // `request_id` beside it is kept, so the two options are independent of each other.
    const json::Object args =
        arguments(R"({"storage":{"session":{}},"name":"v","request_id":"q","expected":null})");
    auto named = decode_named_view_args(&args);
    ASSERT_TRUE(named.has_value()) << named.error().message;
    EXPECT_EQ(*named, (SharedArgs<NamedViewArgs>{{"v", StorageArg::Session}, {std::nullopt, "q"}}));
    // Carries the decoded call one step further, to the request. The conversion can fail as well,
    // so its result is checked before use; the store has to arrive as the core value and the
    // request id has to be carried over.
    auto request = mcp_named_view_args_to_request(named->args, named->options);
    ASSERT_TRUE(request.has_value()) << request.error().message;
    EXPECT_EQ(request->storage, visual::SavedViewStorage::Session);
    EXPECT_EQ(request->options.request_id, "q");
  }
  {
    // One object serves two decoders: each takes the key it needs and ignores the other's, so
    // `name` and `id` do not get in each other's way.
    const json::Object args = arguments(R"({"name":"q1","id":"h2"})");
    auto saved = decode_run_saved_query_args(&args);
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    EXPECT_EQ(saved->args, SavedQueryArgs{"q1"});
    auto history = decode_restore_history_args(&args);
    ASSERT_TRUE(history.has_value()) << history.error().message;
    EXPECT_EQ(history->args, HistoryRestoreArgs{"h2"});
  }
  {
    const json::Object args =
        arguments(R"({"expected":{"generation":"g","revision":"3"},"request_id":"r","other":[1]})");
    // A reset has no keys of its own, so the decoder returns the shared options directly and not
    // as a part of SharedArgs. The array under `other` is skipped without being checked.
    auto reset = decode_reset_view_args(&args);
    ASSERT_TRUE(reset.has_value()) << reset.error().message;
    EXPECT_EQ(*reset, (SharedOptions{ExpectedArg{"g", "3"}, "r"}));
  }
}

TEST(ToolCallArgs, AppearanceKeepsNotGivenApartFromNull) {
  // An appearance key has three states, held in two nested optionals. Without the key the outer
  // one is empty.
  auto none = decode_set_appearance_args(nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->args.color_by.has_value());

  const json::Object null_color = arguments(R"({"color_by":null})");
  auto given_null = decode_set_appearance_args(&null_color);
  ASSERT_TRUE(given_null.has_value()) << given_null.error().message;
  // With null the outer optional is filled and the inner one is empty. The order of the two checks
  // matters, since the second looks inside the first.
  ASSERT_TRUE(given_null->args.color_by.has_value());
  EXPECT_FALSE(given_null->args.color_by->has_value());
  // This would fail if null and a missing key fell together, which is the difference this test is
  // about.
  EXPECT_NE(given_null->args, none->args);

  // Mixes the three kinds of input in one call: values, nulls and a tagged field reference.
  const json::Object all =
      arguments(R"({"color_by":"city","size_by":null,"presentation":null,)"
                R"("color_field":{"kind":"derived","calculation_id":"c1","column":"degree"},)"
                R"("size_field":null})");
  auto given = decode_set_appearance_args(&all);
  ASSERT_TRUE(given.has_value()) << given.error().message;
  EXPECT_EQ(given->args.color_by, GivenArg<std::string>(std::optional<std::string>("city")));
  // The inner optional is written out because an empty GivenArg would stand for a key that was not
  // there, while `size_by` was given as null.
  EXPECT_EQ(given->args.size_by, GivenArg<std::string>(std::optional<std::string>()));
  // `presentation` does not keep this distinction: null reads as not given.
  EXPECT_FALSE(given->args.presentation.has_value());
  // The tag `derived` selects the form of the field reference that holds a calculation id and a
  // column; the record takes them in that order.
  EXPECT_EQ(given->args.color_field,
            GivenArg<FieldArg>(FieldArg{visual::FieldRef::Derived{"c1", "degree"}}));
  EXPECT_EQ(given->args.size_field, GivenArg<FieldArg>(std::optional<FieldArg>()));
}

TEST(ToolCallArgs, AppearancePresentationRefusesKeysItDoesNotDefine) {
  struct Case {
    std::string name;
    std::string text;
    // Empty marks a row that has to be refused, and only then is message compared. In the other
    // rows message plays no part.
    std::optional<PresentationArgs> presentation;
    std::string message;
  };
  PresentationArgs half_density;
  // 0.5 is exact in binary, so the number read from the text and this float literal compare equal
  // without a tolerance.
  half_density.label_density = 0.5f;
  // Unlike the tool records, a presentation does not skip unknown keys: `edge_opacity` passes, but
  // `labels` beside it makes the whole call fail. The array form fills the fields in the order the
  // message lists them, so `[0.5]` sets label_density and leaves the others at their defaults.
  // Eight elements are one more than there are fields and are refused.
  const Case cases[] = {
      {"an unknown key", R"({"presentation":{"edge_opacity":0.25,"labels":1}})", std::nullopt,
       "unknown field `labels`, expected one of `label_density`, `prioritize_selected_labels`, "
       "`prioritize_hovered_labels`, `edge_opacity`, `node_size_min`, `node_size_max`, "
       "`legend_visible`"},
      {"the array form", R"({"presentation":[0.5]})", half_density, ""},
      {"eight elements", R"({"presentation":[1,true,false,1,4,22,true,0]})", std::nullopt,
       "invalid length 8, expected 7 elements in sequence"},
      {"all defaults", R"({"presentation":{}})", PresentationArgs{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Object args = arguments(c.text);
    auto decoded = decode_set_appearance_args(&args);
    if (!c.presentation) {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error().message, wrapped(c.message));
      // There is no record to look at in a refused row, so the checks below, which dereference the
      // result, have to be skipped.
      continue;
    }
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    // Both sides are optional, so this also demands that the presentation counts as given: `{}`
    // has to yield a filled one holding defaults, not an empty one.
    EXPECT_EQ(decoded->args.presentation, c.presentation);
  }
}

TEST(ToolCallArgs, NullIsNoneWhereTheKeyIsOptional) {
  {
    // The result is the same record that `{"name":"v"}` gives on its own. `name` and `replace` are
    // not part of this rule and refuse null.
    const json::Object args = arguments(R"({"name":"v","selected":null,"focus":null})");
    auto save = decode_save_view_args(&args);
    ASSERT_TRUE(save.has_value()) << save.error().message;
    EXPECT_EQ(save->args, (SaveViewArgs{"v", false, std::nullopt, std::nullopt}));
  }
  {
    // `slots` and `concept` are left out, because these two refuse null although they may be
    // missing.
    const json::Object args = arguments(R"({"search":null,"node_type":null})");
    auto highlight = decode_highlight_args(&args);
    ASSERT_TRUE(highlight.has_value()) << highlight.error().message;
    EXPECT_EQ(highlight->args, HighlightArgs{});
  }
  {
    // Only two of the keys take null. `handles`, `fields` and `offset` may be left out as well,
    // but they refuse it.
    const json::Object args = arguments(R"({"field_refs":null,"limit":null})");
    auto records = decode_records_args(&args);
    ASSERT_TRUE(records.has_value()) << records.error().message;
    EXPECT_EQ(*records, RecordsArgs{});
  }
  {
    // Null leaves the limit empty. The offset is simply missing here and becomes 0; writing null
    // for it would be refused.
    const json::Object args = arguments(R"({"field":"f","handle":["g",1],"limit":null})");
    auto detail = decode_field_detail_args(&args);
    ASSERT_TRUE(detail.has_value()) << detail.error().message;
    EXPECT_EQ(*detail, (FieldDetailArgs{HandleArg{"g", 1}, "f", {}, 0, std::nullopt}));
  }
  {
    // The remaining render keys, `target`, `format`, `theme`, `seed` and `include_identity`, are
    // not listed because they refuse null. When a key is added to render, it belongs either here
    // or in the refusal table.
    const json::Object args = arguments(
        R"({"params":null,"width":null,"height":null,"query":null,"layout":null,"scope":null,)"
        R"("expected":null,"subset_revision":null,"preview_digest":null})");
    auto render = decode_render_args(&args);
    ASSERT_TRUE(render.has_value()) << render.error().message;
    EXPECT_EQ(*render, RenderArgs{});
  }
}

TEST(ToolCallArgs, RecordsAndFieldDetailReadTheTree) {
  {
    auto records = decode_records_args(nullptr);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(*records, RecordsArgs{});
    // No offset stays visible as an empty optional and is not turned into 0, unlike in a field
    // detail, where a missing offset decodes as 0.
    EXPECT_FALSE(records->offset.has_value());
    EXPECT_FALSE(records->limit.has_value());
  }
  {
    // `expected` is 1, which the tools with shared options refuse by type. This decoder returns a
    // plain record without options and skips the key like any unknown one. The `label` inside the
    // field reference is skipped too, and the given offset of 0 is kept as a value.
    const json::Object args = arguments(
        R"({"handles":[{"generation":"g","node_id":7}],"fields":["name"],"field_refs":)"
        R"([{"kind":"property","name":"age","label":"x"}],"offset":0,"limit":null,"expected":1})");
    auto records = decode_records_args(&args);
    ASSERT_TRUE(records.has_value()) << records.error().message;
    EXPECT_EQ(*records,
              (RecordsArgs{{HandleArg{"g", 7}},
                           {"name"},
                           std::vector<FieldArg>{FieldArg{visual::FieldRef::Property{"age"}}},
                           0,
                           std::nullopt}));
  }
  {
    // The steps keep their order, since a path is followed from the outside in: first element 2 of
    // `tags`, then the key `a` within it. The offset was not given and decodes as 0, while the
    // limit of 10 is kept.
    const json::Object args =
        arguments(R"({"handle":["g",4],"field":"tags","path":[{"kind":"index","index":2},)"
                  R"({"kind":"key","key":"a"}],"limit":10})");
    auto detail = decode_field_detail_args(&args);
    ASSERT_TRUE(detail.has_value()) << detail.error().message;
    EXPECT_EQ(*detail, (FieldDetailArgs{HandleArg{"g", 4},
                                        "tags",
                                        {FieldPathArg{visual::FieldPathSegment::Index{2}},
                                         FieldPathArg{visual::FieldPathSegment::Key{"a"}}},
                                        0,
                                        10}));
  }
}

TEST(ToolCallArgs, RenderAndExportGatherTheCaptureKeys) {
  {
    // Export has no required key: the format falls back to Graphml, and the capture part is there
    // with an empty scope.
    auto exported = decode_export_view_args(nullptr);
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(exported->format, ExportFormatArg::Graphml);
    EXPECT_FALSE(exported->capture.scope.has_value());
  }
  {
    // The capture keys stand flat beside `format` in the JSON but are gathered in a record of
    // their own. `expected` may be an array of generation and revision, here "g" and "2". The
    // scope accepts an empty object under its name, while the format is given with null under it.
    const json::Object args = arguments(
        R"({"format":{"csv-edges":null},"scope":{"visible":{}},"expected":["g","2"],)"
        R"("subset_revision":"4","preview_digest":null,"include_identity":true,"foo":1})");
    auto exported = decode_export_view_args(&args);
    ASSERT_TRUE(exported.has_value()) << exported.error().message;
    EXPECT_EQ(*exported,
              (ExportArgs{ExportFormatArg::CsvEdges,
                          OutputCaptureArgs{OutputScopeArg::Visible, ExpectedArg{"g", "2"}, "4",
                                            std::nullopt, true}}));
  }
  {
    // Gives render's own keys and capture keys in one object, so both groups are filled by a
    // single call. The nulls under `height` and `layout` have to leave the defaults in place.
    const json::Object args = arguments(
        R"({"target":"cypher","query":"MATCH (n) RETURN n","params":{"a":1},"format":"svg",)"
        R"("theme":{"light":null},"width":800,"height":null,"seed":7,"layout":null,)"
        R"("scope":"loaded-induced","preview_digest":"ab"})");
    auto render = decode_render_args(&args);
    ASSERT_TRUE(render.has_value()) << render.error().message;
    json::Object params;
    // The expected tree is built by hand and not parsed, so the comparison does not hold merely
    // because both sides came from the same reader.
    params.insert("a", json::Value::u64(1));
    // Only the keys that carry a value in the text are set. Comparing the whole record then shows
    // as well that no other field was touched.
    RenderArgs expected;
    expected.target = RenderTargetArg::Cypher;
    expected.query = "MATCH (n) RETURN n";
    expected.params = params;
    expected.format = FormatArg::Svg;
    expected.theme = ThemeArg::Light;
    expected.width = 800;
    expected.seed = 7;
    expected.capture.scope = OutputScopeArg::LoadedInduced;
    expected.capture.preview_digest = "ab";
    EXPECT_EQ(*render, expected);
  }
  {
    // `layout` takes the names of the kernels, here with null under the name. The lines below fix
    // what the missing keys become: a PNG of the live view without a width.
    const json::Object args = arguments(R"({"layout":{"radial":null},"query":null})");
    auto render = decode_render_args(&args);
    ASSERT_TRUE(render.has_value()) << render.error().message;
    EXPECT_EQ(render->layout, KernelArg::Radial);
    EXPECT_EQ(render->format, FormatArg::Png);
    EXPECT_EQ(render->target, RenderTargetArg::LiveView);
    EXPECT_FALSE(render->width.has_value());
  }
}

TEST(ToolCallArgs, SetSubsetReadsItsFilters) {
  {
    // A call without arguments is accepted and gives an empty list of filters; an explicit null is
    // refused further down.
    auto cleared = decode_set_subset_args(nullptr);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_TRUE(cleared->args.predicates.empty());
  }
  {
    // The text says nothing about the second member of the filter, so the `true` expected below is
    // the decoder's default. The predicate is chosen by its `kind`, and `request_id` goes to the
    // shared options as with the other tools.
    const json::Object args = arguments(
        R"({"predicates":[{"id":"p1","predicate":{"kind":"type","node_types":["Person"]}}],)"
        R"("request_id":"r1"})");
    auto subset = decode_set_subset_args(&args);
    ASSERT_TRUE(subset.has_value()) << subset.error().message;
    // The size has to hold before element 0 is read on the next line.
    ASSERT_EQ(subset->args.predicates.size(), 1u);
    EXPECT_EQ(subset->args.predicates[0],
              (FilterArg{"p1", true, {PredicateArg::Type{{"Person"}}}}));
    EXPECT_EQ(subset->options, (SharedOptions{std::nullopt, "r1"}));
  }
  {
    const json::Object args = arguments(R"({"predicates":null})");
    auto subset = decode_set_subset_args(&args);
    ASSERT_FALSE(subset.has_value());
    EXPECT_EQ(subset.error().message, wrapped("invalid type: null, expected a sequence"));
  }
  {
    // A bound of a range has to come in its tagged form, so the bare 18 is refused although the
    // field is a numeric one. The fault lies inside the predicate of a filter in the list, yet the
    // message names only the value and the type ScalarArg, not the place.
    const json::Object args =
        arguments(R"({"predicates":[{"id":"p1","predicate":{"kind":"numeric-range",)"
                  R"("field":{"kind":"property","name":"age"},"min":18}}]})");
    auto subset = decode_set_subset_args(&args);
    ASSERT_FALSE(subset.has_value());
    EXPECT_EQ(subset.error().message,
              wrapped("invalid type: integer `18`, expected adjacently tagged enum ScalarArg"));
  }
}

TEST(ToolArgs, NumberTheirKeysFromTextAndBytes) {
  struct Case {
    std::string key;
    // Each column holds the key's position in that record. The number after the last position
    // stands for a key the record does not have: 4 for highlight and save_view, whose keys are 0
    // to 3, and 5 for appearance, whose keys are 0 to 4.
    std::size_t highlight;
    std::size_t appearance;
    std::size_t save_view;
  };
  // The rows cover the keys of the three records and two that belong to none. `Concept` is unknown
  // because the match is case-sensitive. `request_id` is unknown because the shared options are
  // not keys of these records. `node_type` gives 2, 5 and 4: the third highlight key, and no key
  // for the other two.
  const Case cases[] = {
      {"slots", 0, 5, 4},        {"search", 1, 5, 4},      {"node_type", 2, 5, 4},
      {"concept", 3, 5, 4},      {"color_by", 4, 0, 4},    {"size_by", 4, 1, 4},
      {"presentation", 4, 2, 4}, {"color_field", 4, 3, 4}, {"size_field", 4, 4, 4},
      {"name", 4, 5, 0},         {"replace", 4, 5, 1},     {"selected", 4, 5, 2},
      {"focus", 4, 5, 3},        {"Concept", 4, 5, 4},     {"request_id", 4, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(visit_highlight_args_field(c.key), c.highlight);
    // Appearance keys are numbered by two functions, which have to agree on each key, the unknown
    // ones included. A new key therefore needs the same number in both, and the number for unknown
    // keys moves up by one.
    EXPECT_EQ(visit_appearance_args_field(c.key), c.appearance);
    EXPECT_EQ(visit_appearance_args_field_str(c.key), c.appearance);
    EXPECT_EQ(visit_save_view_args_field(c.key), c.save_view);
  }
}

}  // namespace
}  // namespace tool_call_args_tests
}  // namespace tarnel::server
