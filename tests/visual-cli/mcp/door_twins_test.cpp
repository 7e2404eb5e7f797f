// The same bad input read through the WebSocket door and the MCP door: both read it with the
// request side's one declaration of each shape, so their refusals agree but for the record names
// each door gives its twins ("NodeHandle" and "HandleArg", "SubsetFilter" and "FilterArg", ...).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "engine/base/json/reader.h"
#include "visual-cli/mcp/tool_call_args.h"
#include "visual-cli/ws/ws_request.h"

namespace tarnel::server {
namespace door_twins_tests {
namespace {

namespace json = engine::json;

// Only the MCP door puts this in front of its message. Keeping it out of the table leaves the two
// expected errors of a row directly comparable.
constexpr std::string_view kMcpPrefix = "failed to deserialize parameters: ";

// The WebSocket door's refusal of a frame object, or a marker that it took the frame.
std::string ws_refusal(std::string_view frame) {
  auto content = json::parse_content(frame);
  // EXPECT is used because the ASSERT macros of GoogleTest return without a value and so cannot be
  // used in a function that returns a string. The early return that follows keeps an unparsed
  // frame from being dereferenced, and its marker matches no expected error.
  EXPECT_TRUE(content.has_value()) << frame;
  if (!content) return "<unreadable frame>";
  auto request = deserialize_ws_request(content->entries());
  // An accepted frame becomes a marker instead of an empty text, so a frame that should have been
  // refused shows up as a readable mismatch.
  return request ? std::string("<accepted>") : request.error().text();
}

using McpRead = std::function<std::string(const json::Object*)>;

// The MCP door's refusal of a tool's arguments through the tool's own decoder.
template <class T>
McpRead mcp_tool(std::expected<T, McpError> (*decode)(const json::Object*)) {
  // Captures the decoder as a plain function pointer and hides its result type T, so decoders for
  // different argument types share one column of the table. The decoded value itself is dropped;
  // only the refusal matters.
  return [decode](const json::Object* arguments) {
    auto args = decode(arguments);
    if (args) return std::string("<accepted>");
    // The returned string carries the message but not the code, so the code has to be checked
    // here, where both are at hand.
    EXPECT_EQ(args.error().code, kMcpInvalidParams);
    return args.error().message;
  };
}

std::string mcp_refusal(const McpRead& read, std::string_view arguments) {
  auto tree = json::parse_value(arguments);
  EXPECT_TRUE(tree.has_value()) << arguments;
  if (!tree) return "<unreadable arguments>";
  // The decoder gets a pointer into the local tree, valid only during this call, and the result is
  // a string of its own. The text must hold a JSON object at the top, as every mcp_arguments in
  // the table does.
  return read(&tree->as_object());
}

struct DoorCase {
  std::string name;
  // Holds the same fields as mcp_arguments plus a "type", which tells the WebSocket door which
  // request to read. The MCP side has no such key, because the mcp member already selects the
  // decoder.
  std::string ws_frame;
  McpRead mcp;
  std::string mcp_arguments;
  std::string ws_error;
  std::string mcp_error;  // after "failed to deserialize parameters: "
};

TEST(DoorTwins, RefuseTheSameInputAlikeUnderTheirOwnNames) {
  // The rest of each input must be readable, or another error could come first: the row with the
  // bad path step passes its handle as ["g",1], a complete array form. Lengths in the messages are
  // not always the item count. The filter ["a"] holds one item yet is refused with length 2 of 3,
  // while ["numeric-range",{...}] holds two and is refused with length 1 of 5, its tag left out.
  // Errors that name no record, such as a missing field, read the same at both doors.
  const DoorCase cases[] = {
      {"a handle that is no object", R"({"type":"load-nodes","handles":[5]})",
       mcp_tool(decode_load_nodes_args), R"({"handles":[5]})",
       "invalid type: integer `5`, expected struct NodeHandle",
       "invalid type: integer `5`, expected struct HandleArg"},
      {"a short handle array", R"({"type":"load-nodes","handles":[["g"]]})",
       mcp_tool(decode_load_nodes_args), R"({"handles":[["g"]]})",
       "invalid length 1, expected struct NodeHandle with 2 elements",
       "invalid length 1, expected struct HandleArg with 2 elements"},
      {"a handle without its id", R"({"type":"load-nodes","handles":[{"generation":"g"}]})",
       mcp_tool(decode_load_nodes_args), R"({"handles":[{"generation":"g"}]})",
       "missing field `node_id`", "missing field `node_id`"},
      {"a short relation array",
       R"({"type":"load-entities","nodes":[],"relationships":[["g",1,["g",2]]]})",
       mcp_tool(decode_load_entities_args), R"({"nodes":[],"relationships":[["g",1,["g",2]]]})",
       "invalid length 3, expected struct RelationHandle with 4 elements",
       "invalid length 3, expected struct RelationArg with 4 elements"},
      {"a relation end that is no handle",
       R"({"type":"load-entities","nodes":[],"relationships":[["g",1,true,["g",3]]]})",
       mcp_tool(decode_load_entities_args),
       R"({"nodes":[],"relationships":[["g",1,true,["g",3]]]})",
       "invalid type: boolean `true`, expected struct NodeHandle",
       "invalid type: boolean `true`, expected struct HandleArg"},
      {"an unknown direction", R"({"type":"expand","slot":1,"direction":"up"})",
       mcp_tool(decode_expand_args), R"({"direction":"up","slot":1})",
       "unknown variant `up`, expected one of `out`, `in`, `both`",
       "unknown variant `up`, expected one of `out`, `in`, `both`"},
      {"an expansion without its slot", R"({"type":"expand","direction":"in"})",
       mcp_tool(decode_expand_args), R"({"direction":"in"})", "missing field `slot`",
       "missing field `slot`"},
      {"a negative slot", R"({"type":"collapse","slot":-1})", mcp_tool(decode_collapse_args),
       R"({"slot":-1})", "invalid value: integer `-1`, expected u32",
       "invalid value: integer `-1`, expected u32"},
      {"a calculation kind with a value", R"({"type":"calculate","kind":{"degree":1}})",
       mcp_tool(decode_calculate_args), R"({"kind":{"degree":1}})",
       "invalid type: integer `1`, expected unit", "invalid type: integer `1`, expected unit"},
      {"an unknown layout", R"({"type":"layout","kernel":"spiral"})",
       mcp_tool(decode_set_layout_args), R"({"kernel":"spiral"})",
       "unknown variant `spiral`, expected one of `auto`, `radial`, `islands`, `force`, `geo`, "
       "`simulation`",
       "unknown variant `spiral`, expected one of `auto`, `radial`, `islands`, `force`, `geo`, "
       "`simulation`"},
      {"focus slots that are no list", R"({"type":"focus","slots":"x"})",
       mcp_tool(decode_focus_args), R"({"slots":"x"})",
       R"(invalid type: string "x", expected a sequence)",
       R"(invalid type: string "x", expected a sequence)"},
      {"a caption that is no string", R"({"type":"caption","caption_by":5})",
       mcp_tool(decode_set_caption_args), R"({"caption_by":5})",
       "invalid type: integer `5`, expected a string",
       "invalid type: integer `5`, expected a string"},
      {"a field-detail handle that is no object",
       R"({"type":"field-detail","handle":7,"field":"f"})", mcp_tool(decode_field_detail_args),
       R"({"field":"f","handle":7})", "invalid type: integer `7`, expected struct NodeHandle",
       "invalid type: integer `7`, expected struct HandleArg"},
      {"a path step that is no object",
       R"({"type":"field-detail","handle":["g",1],"field":"f","path":[5]})",
       mcp_tool(decode_field_detail_args), R"({"field":"f","handle":["g",1],"path":[5]})",
       "invalid type: integer `5`, expected internally tagged enum FieldPathSegment",
       "invalid type: integer `5`, expected internally tagged enum FieldPathArg"},
      {"a field reference that is no object", R"({"type":"records","handles":[],"field_refs":[3]})",
       mcp_tool(decode_records_args), R"({"field_refs":[3],"handles":[]})",
       "invalid type: integer `3`, expected internally tagged enum FieldRef",
       "invalid type: integer `3`, expected internally tagged enum FieldArg"},
      {"a property reference without its name",
       R"({"type":"records","handles":[],"field_refs":[{"kind":"property"}]})",
       mcp_tool(decode_records_args), R"({"field_refs":[{"kind":"property"}],"handles":[]})",
       "missing field `name`", "missing field `name`"},
      {"a filter array without its predicate", R"({"type":"subset","predicates":[["a"]]})",
       mcp_tool(decode_set_subset_args), R"({"predicates":[["a"]]})",
       "invalid length 2, expected struct SubsetFilter with 3 elements",
       "invalid length 2, expected struct FilterArg with 3 elements"},
      {"a predicate that is no object",
       R"({"type":"subset","predicates":[{"id":"a","predicate":7}]})",
       mcp_tool(decode_set_subset_args), R"({"predicates":[{"id":"a","predicate":7}]})",
       "invalid type: integer `7`, expected internally tagged enum SubsetPredicate",
       "invalid type: integer `7`, expected internally tagged enum PredicateArg"},
      {"a short numeric-range array",
       R"({"type":"subset","predicates":[{"id":"a","predicate":["numeric-range",{"kind":"property","name":"n"}]}]})",
       mcp_tool(decode_set_subset_args),
       R"({"predicates":[{"id":"a","predicate":["numeric-range",{"kind":"property","name":"n"}]}]})",
       "invalid length 1, expected struct variant SubsetPredicate::NumericRange with 5 elements",
       "invalid length 1, expected struct variant PredicateArg::NumericRange with 5 elements"},
      {"a filter without its predicate", R"({"type":"subset","predicates":[{"id":"a"}]})",
       mcp_tool(decode_set_subset_args), R"({"predicates":[{"id":"a"}]})",
       "missing field `predicate`", "missing field `predicate`"},
      {"presentation settings that are no object", R"({"type":"style","presentation":"x"})",
       mcp_tool(decode_set_appearance_args), R"({"presentation":"x"})",
       R"(invalid type: string "x", expected struct PresentationSettings)",
       R"(invalid type: string "x", expected struct PresentationArgs)"},
      {"presentation settings with a value too many",
       R"({"type":"style","presentation":[1,true,false,1,4,22,true,0]})",
       mcp_tool(decode_set_appearance_args), R"({"presentation":[1,true,false,1,4,22,true,0]})",
       "invalid length 8, expected 7 elements in sequence",
       "invalid length 8, expected 7 elements in sequence"},
  };
  for (const DoorCase& c : cases) {
    // The row's name is attached to any failure below, since the compared texts alone often do not
    // tell which input produced them.
    SCOPED_TRACE(c.name);
    // Both checks are EXPECT, so a mismatch at one door does not hide the result of the other, and
    // the remaining rows still run.
    EXPECT_EQ(ws_refusal(c.ws_frame), c.ws_error);
    EXPECT_EQ(mcp_refusal(c.mcp, c.mcp_arguments), std::string(kMcpPrefix) + c.mcp_error);
  }
}

}  // namespace
}  // namespace door_twins_tests
}  // namespace tarnel::server
