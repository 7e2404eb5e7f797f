/*
 * Exercises the MCP message layer in process, with no socket: parsing of JSON-RPC messages, the
 * server information, version negotiation and the answers to calls. The call tests get a tool
 * server from `catalogue`, mostly write their request with `call`, and pass both to `answer`,
 * which parses the body, dispatches it and waits for the response. Responses are then compared as
 * parsed trees, or as raw text where the order of members matters. No server object is shared
 * between tests.
 */
#include "visual-cli/mcp/mcp_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/mcp/tool_descriptions.h"
#include "visual-cli/server/app_state.h"

namespace tarnel::server {
namespace mcp_protocol_test {

// Builds the real tool router over the fixture session, so the tests meet the same names and
// schemas that the service lists.
std::shared_ptr<const McpToolServer> catalogue() {
  auto server = mcp_tool_router(app_state_new(fixture_graphs::bare_session(), "small.trn"));
  EXPECT_TRUE(server.has_value());
  return *server;
}

// The response to `body` (a request of a session at `protocol`), parsed.
json::Value answer(const std::shared_ptr<const McpToolServer>& server, std::string_view body,
                   std::string protocol = "2025-11-25") {
  // Parsing comes first and must succeed, so a body that the parser itself refuses belongs in the
  // JsonRpcMessage tests and not here.
  auto message = parse_jsonrpc_message(body);
  EXPECT_TRUE(message.has_value()) << body;
  // A tool with a handler answers from the blocking pool.
  auto promise = std::make_shared<std::promise<std::string>>();
  // The promise sits behind a shared pointer so that the callback can be copied and can still set
  // the value from another thread.
  auto future = promise->get_future();
  // The callback has to run exactly once. A second `set_value` would throw, and with no call at
  // all `get` below would keep waiting, because this function still holds the promise.
  mcp_call_tool(server, std::move(protocol), std::move(*message),
                [promise](std::string response) { promise->set_value(std::move(response)); });
  const std::string text = future.get();
  auto value = json::parse_value(text);
  EXPECT_TRUE(value.has_value()) << text;
  return *value;
}

// The text for a missing error makes a failed comparison readable, where following the null
// pointer would end the whole test program.
std::string error_message(const json::Value& response) {
  const json::Value* error = response.as_object().find("error");
  if (error == nullptr) return "(no error)";
  return error->as_object().find("message")->as_string();
}

// Zero stands for a response without an error, so tests check for success by comparing with 0. The
// codes checked here are negative, such as -32602, and so come through the signed branch.
std::int64_t error_code(const json::Value& response) {
  const json::Value* error = response.as_object().find("error");
  if (error == nullptr) return 0;
  const json::Number& code = error->as_object().find("code")->as_number();
  return code.is_i64() ? code.i64() : static_cast<std::int64_t>(code.u64());
}

// Pastes `arguments` in as raw JSON, so a test can send repeated keys or a value that is not an
// object. Empty `arguments` leave the member out, which is not the same as sending "{}". For
// example, call("collapse", "[]") ends in "params":{"name":"collapse","arguments":[]}}.
std::string call(std::string_view name, std::string_view arguments = {}) {
  // The name goes through the JSON writer, which adds its quotes and any escapes.
  std::string body = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":)" +
                     json::to_json_text(json::Value(name));
  if (!arguments.empty()) body += R"(,"arguments":)" + std::string(arguments);
  return body + "}}";
}

}  // namespace mcp_protocol_test

using namespace mcp_protocol_test;

TEST(JsonRpcMessage, RefusesWhatIsNotOneJsonRpcMessage) {
  struct Case {
    const char* name;
    std::string body;
    std::int32_t code;
    std::string message_start;
  };
  // Only text that is not JSON gives -32700; whatever parses but has the wrong shape gives -32600.
  // Repeated members are refused at two depths, in the envelope and directly in `params`, each
  // with its own wording. Deeper repeats pass this parser, as the `save_view` test below relies
  // on.
  const std::vector<Case> cases = {
      {"not JSON", "{nope", -32700, "Parse error: "},
      {"a batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -32600,
       "Invalid Request: batches are not accepted"},
      {"a string", R"("ping")", -32600, "Invalid Request: the message is not a JSON-RPC object"},
      {"a repeated envelope member", R"({"jsonrpc":"2.0","id":1,"id":2,"method":"ping"})", -32600,
       "Invalid Request: member `id` given twice"},
      {"a repeated params member",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"a","name":"b"}})", -32600,
       "Invalid Request: member `name` of \"params\" given twice"},
      {"no jsonrpc", R"({"id":1,"method":"ping"})", -32600,
       "Invalid Request: \"jsonrpc\" must be \"2.0\""},
      {"jsonrpc 1.0", R"({"jsonrpc":"1.0","id":1,"method":"ping"})", -32600,
       "Invalid Request: \"jsonrpc\" must be \"2.0\""},
      {"id an object", R"({"jsonrpc":"2.0","id":{},"method":"ping"})", -32600,
       "Invalid Request: \"id\" must be a string or an integer"},
      {"method a number", R"({"jsonrpc":"2.0","id":1,"method":5})", -32600,
       "Invalid Request: \"method\" must be a string"},
      {"params an array", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[]})", -32600,
       "Invalid Request: \"params\" must be an object"},
      {"neither request nor response", R"({"jsonrpc":"2.0","id":1})", -32600,
       "Invalid Request: not a request, notification or response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = parse_jsonrpc_message(c.body);
    // This has to be an ASSERT, because `error()` may be read only when there is no value. It ends
    // the test at the first body that is wrongly accepted, while the EXPECT lines let the later
    // cases run.
    ASSERT_FALSE(message.has_value());
    EXPECT_EQ(message.error().code, c.code);
    // Only the parse error is matched by its beginning. The other messages must be equal in full,
    // although the field is called `message_start`.
    if (c.code == -32700) {
      EXPECT_TRUE(message.error().message.starts_with(c.message_start)) << message.error().message;
    } else {
      EXPECT_EQ(message.error().message, c.message_start);
    }
  }
}

// The kind follows from which members are present: `id` with `method` is a request, `method` alone
// a notification, and `id` with `result` a response. The id stays a JSON value, so the string "a"
// comes back as a string.
TEST(JsonRpcMessage, TellsRequestsNotificationsAndResponsesApart) {
  auto request = parse_jsonrpc_message(R"({"jsonrpc":"2.0","id":"a","method":"ping"})");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->kind, JsonRpcKind::Request);
  EXPECT_EQ(request->id, json::Value("a"));
  auto note = parse_jsonrpc_message(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->kind, JsonRpcKind::Notification);
  auto response = parse_jsonrpc_message(R"({"jsonrpc":"2.0","id":3,"result":{}})");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->kind, JsonRpcKind::Response);
}

TEST(McpServerInfo, NamesTheServerItsToolsCapabilityAndTheInstructions) {
  auto info = json::parse_value(mcp_server_info_json("2025-06-18"));
  ASSERT_TRUE(info.has_value());
  const json::Object& o = info->as_object();
  // Comparing the written text also pins the order of the members and shows that no others are
  // present.
  EXPECT_EQ(json::to_json_text(*o.find("serverInfo")),
            R"({"name":"tarnel-visual","version":"0.1.12"})");
  EXPECT_EQ(json::to_json_text(*o.find("capabilities")), R"({"tools":{}})");
  EXPECT_EQ(o.find("protocolVersion")->as_string(), "2025-06-18");
  const std::string& instructions = o.find("instructions")->as_string();
  EXPECT_EQ(instructions, kMcpInstructions);
  // The equality above shows that the constant is sent unchanged but says nothing about its
  // content. These counts pin the content: 18 line feeds with none at the end make 19 lines. An
  // edit to the instructions has to be matched here.
  EXPECT_EQ(instructions.size(), 3417u);
  EXPECT_EQ(std::count(instructions.begin(), instructions.end(), '\n'), 18);
  EXPECT_NE(instructions.back(), '\n');
  EXPECT_TRUE(instructions.starts_with("You are attached to a RUNNING tarnel-visual window"));
}

TEST(McpServerInfo, NegotiatesKnownRevisionsAndFallsBackToItsOwn) {
  // A known revision is answered with itself, and anything else, the empty string included, with
  // 2025-11-25. That fallback is not the newest revision in the table, since 2026-07-28 is also
  // accepted when asked for.
  const std::vector<std::pair<std::string, std::string>> table = {{"2024-11-05", "2024-11-05"},
                                                                  {"2025-03-26", "2025-03-26"},
                                                                  {"2025-06-18", "2025-06-18"},
                                                                  {"2025-11-25", "2025-11-25"},
                                                                  {"2026-07-28", "2026-07-28"},
                                                                  {"2099-01-01", "2025-11-25"},
                                                                  {"", "2025-11-25"}};
  for (const auto& [asked, got] : table) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(negotiate_protocol_version(asked), got);
  }
}

TEST(McpCallTool, RefusesUnknownToolNamesWithToolNotFound) {
  auto server = catalogue();
  // Names are matched exactly: neither a capital letter nor a leading space is forgiven. The
  // refusal is a JSON-RPC error, not a tool result with `isError` set.
  for (std::string_view name : {"Focus", " focus", "nope"}) {
    SCOPED_TRACE(std::string(name));
    const json::Value response = answer(server, call(name, "{}"));
    EXPECT_EQ(error_code(response), -32602);
    EXPECT_EQ(error_message(response), "tool not found");
  }
}

TEST(McpCallTool, RefusesArgumentsThatDoNotDecode) {
  auto server = catalogue();
  struct Case {
    const char* name;
    std::string body;
    std::string message;
  };
  // The repeated `slot` lies one level below `params`, so it passes the message parser and is
  // refused only when the arguments are decoded. Leaving out `arguments` is reported as the
  // missing `slot`, not as missing arguments.
  const std::vector<Case> cases = {
      {"collapse without arguments", call("collapse"),
       "failed to deserialize parameters: missing field `slot`"},
      {"collapse with slot twice", call("collapse", R"({"slot":1,"slot":2})"),
       "failed to deserialize parameters: duplicate field `slot`"},
      {"arguments not an object", call("collapse", "[]"),
       "failed to deserialize parameters: invalid type for field `arguments`, expected a map"},
      {"no name", R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{}})",
       "failed to deserialize parameters: missing field `name`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Value response = answer(server, c.body);
    EXPECT_EQ(error_code(response), -32602);
    EXPECT_EQ(error_message(response), c.message);
    // `find` gives a null pointer for an absent member, so this checks that the error carries no
    // `data`.
    EXPECT_EQ(response.as_object().find("error")->as_object().find("data"), nullptr);
  }
}

TEST(McpCallTool, NestedRepeatedMembersKeepTheirLastValue) {
  auto server = catalogue();
  // Decodes, then meets the save's revision gate with the last generation given: the repeated
  // nested key was not refused.
  const json::Value response = answer(
      server, call("save_view", R"({"name":"q","expected":{"generation":"g","generation":"h",)"
                                R"("revision":"1"}})"));
  // The refusal by the revision gate comes back as a tool result with `isError` true, so there is
  // no JSON-RPC error and the code reads 0.
  EXPECT_EQ(error_code(response), 0) << error_message(response);
  const json::Object& result = response.as_object().find("result")->as_object();
  EXPECT_EQ(*result.find("isError"), json::Value(true));
  const std::string text =
      result.find("content")->as_array().at(0).as_object().find("text")->as_string();
  // The refusal repeats the expected revision it was given, which shows the value that was kept:
  // "h", the later of the two.
  EXPECT_NE(text.find(R"("expected":{"generation":"h","revision":"1"})"), std::string::npos)
      << text;
}

TEST(McpCallTool, ToolsWithoutArgumentsIgnoreTheObjectTheyAreGiven) {
  auto server = catalogue();
  const json::Value bare = answer(server, call("view_history"));
  // The repeated `x` would be refused for a tool that decodes its fields, as `slot` is for
  // `collapse`. Here the object is not looked at.
  const json::Value with_arguments = answer(server, call("view_history", R"({"x":1,"x":2})"));
  EXPECT_EQ(error_code(bare), 0) << error_message(bare);
  EXPECT_EQ(*bare.as_object().find("result")->as_object().find("isError"), json::Value(false));
  // Whole responses can be compared because `call` gives both requests the id 7.
  EXPECT_EQ(bare, with_arguments);
}

TEST(McpCallTool, AnswersPingTheEmptyListingsAndRefusesOtherMethodsByName) {
  auto server = catalogue();
  struct Case {
    std::string method;
    std::string result;
  };
  for (const Case& c :
       std::vector<Case>{{"ping", "{}"},
                         {"prompts/list", R"({"prompts":[]})"},
                         {"resources/list", R"({"resources":[]})"},
                         {"resources/templates/list", R"({"resourceTemplates":[]})"}}) {
    SCOPED_TRACE(c.method);
    const json::Value response =
        answer(server, R"({"jsonrpc":"2.0","id":1,"method":")" + c.method + R"("})");
    EXPECT_EQ(json::to_json_text(*response.as_object().find("result")), c.result);
  }
  // The messages given to `mcp_call_tool` belong to a session that is already open, so a further
  // `initialize` is an invalid request and not an unknown method.
  const json::Value again = answer(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  EXPECT_EQ(error_code(again), -32600);
  EXPECT_EQ(error_message(again), "Invalid Request: the session is already initialized");
  // For an unknown method the error message is the bare method name. Neighbours of the supported
  // listings, such as `prompts/get`, are refused in the same way.
  for (std::string method : {"prompts/get", "foo/bar", "resources/subscribe", "logging/setLevel"}) {
    SCOPED_TRACE(method);
    const json::Value response =
        answer(server, R"({"jsonrpc":"2.0","id":1,"method":")" + method + R"("})");
    EXPECT_EQ(error_code(response), -32601);
    EXPECT_EQ(error_message(response), method);
  }
}

TEST(McpCallTool, ListsEachToolAsNameDescriptionAndInputSchemaInThatOrder) {
  auto server = catalogue();
  auto message = parse_jsonrpc_message(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  std::string text;
  // The callback writes to a local by reference and the text is read straight afterwards without
  // waiting. The test therefore depends on `tools/list` being answered before `mcp_call_tool`
  // returns, unlike the tools that answer from the blocking pool.
  mcp_call_tool(server, "2025-11-25", std::move(*message),
                [&](std::string response) { text = std::move(response); });
  EXPECT_TRUE(text.starts_with(
      R"({"jsonrpc":"2.0","id":1,"result":{"tools":[{"name":"browse_type","description":"Load )"))
      << text.substr(0, 200);
  EXPECT_NE(text.find(R"({"name":"view_state","description":"What is on the shared screen)"),
            std::string::npos);
  // The closing marks end the schema and the tool, then the list, the result and the envelope. So
  // the last tool takes no arguments and nothing follows the list.
  EXPECT_NE(text.find(R"(","inputSchema":{"properties":{},"type":"object"}}]}})"),
            std::string::npos);
  // Quotes inside a JSON string are written with a backslash, so these searches hit member names
  // or whole string values, not quoted words within a description.
  for (std::string_view absent :
       {"\"title\"", "\"annotations\"", "\"outputSchema\"", "\"nextCursor\""}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

TEST(ToolOutcomeResponse, WritesResultTypeOnlyForTheNewestRevision) {
  // The tool's value is itself written as JSON into the text item, so the string "ok" appears with
  // its own escaped quotes.
  CallToolResult result = mcp_text_result(json::Value("ok"));
  const std::string older = tool_outcome_response_text(json::Value::u64(1), result, "2025-11-25");
  const std::string newest = tool_outcome_response_text(json::Value::u64(1), result, "2026-07-28");
  EXPECT_EQ(older,
            R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"\"ok\""}],)"
            R"("isError":false}})");
  // For this revision `resultType` comes before `content`, and the rest of the result is the same
  // as in the older form.
  EXPECT_EQ(newest,
            R"({"jsonrpc":"2.0","id":1,"result":{"resultType":"complete","content":[{"type":)"
            R"("text","text":"\"ok\""}],"isError":false}})");
}

}  // namespace tarnel::server
