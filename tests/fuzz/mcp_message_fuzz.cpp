// Seeded mutation fuzzing of the agent door's message reading: one JSON-RPC body (or a batch) as
// POST /mcp hands it over, through `parse_jsonrpc_message` and, for `tools/call`, the session's
// own call path (tool lookup, the "arguments" checks) to the tool's argument decoder, which yields
// the tool's record or its -32602 refusal. The tools are not run: every route of a real catalogue
// gets an adapter that only decodes (the named-view tools also build their request).
//
//   mcp_message_fuzz [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib=1024]
//
// Besides the sanitizers: a refusal carries a message, a batch is refused as an invalid request,
// and every call is answered exactly once with a JSON-RPC text that reads back as JSON.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "engine/base/json/reader.h"
#include "tests/fuzz/door_seeds.h"
#include "tests/fuzz/mutation_driver.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/mcp/mcp_protocol.h"
#include "visual-cli/mcp/named_view_args.h"
#include "visual-cli/mcp/tool_call_args.h"
#include "visual-cli/mcp/tool_catalogue.h"

namespace {

namespace server = tarnel::server;
namespace json = tarnel::engine::json;

// Reports a broken expectation about one input. Unlike the watchdog's failure path it saves no
// file, so the escaped dump on stderr is the only copy of the input; aborting ends the run at the
// first finding.
[[noreturn]] void fail(const char* what, const std::string& input) {
  std::fprintf(stderr, "FAIL: mcp_message_fuzz: %s\ninput (%zu bytes): ", what, input.size());
  // The loop variable is unsigned so that bytes above 0x7f compare and print as 128 to 255: byte
  // 0xff comes out as `\xff`, where a negative char would be widened to `\xffffffff`.
  for (unsigned char c : input) std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

// A tool's decoding alone: its refusal, or none when the arguments made a record.
using DecodeOnly = std::function<std::optional<server::McpError>(const json::Object*)>;

// Erases the record type `Args`, which differs per tool, so that all decoders fit in one map.
// `Args` is deduced from the function pointer, and a decoded record is dropped at once.
template <class Args>
DecodeOnly decode_only(std::expected<Args, server::McpError> (*decode)(const json::Object*)) {
  return [decode](const json::Object* arguments) -> std::optional<server::McpError> {
    auto args = decode(arguments);
    if (!args) return std::move(args.error());
    return std::nullopt;
  };
}

// Both stages can refuse: arguments that decode into a record may still fail when the request is
// built from them, so the second error is handed back just like the first.
std::optional<server::McpError> decode_named_view(const json::Object* arguments) {
  auto args = server::decode_named_view_args(arguments);
  if (!args) return std::move(args.error());
  auto request = server::mcp_named_view_args_to_request(args->args, args->options);
  if (!request) return std::move(request.error());
  return std::nullopt;
}

const std::map<std::string_view, DecodeOnly>& tool_decoders() {
  using namespace tarnel::server;
  // Built on the first call and then shared. The keys are views, which is sound because they point
  // at string literals. Each key has to equal a route name of the catalogue, or start-up stops in
  // `decoding_tool_server`.
  static const std::map<std::string_view, DecodeOnly> decoders = {
      {"show_cypher", decode_only(&decode_show_cypher_args)},
      {"records", decode_only(&decode_records_args)},
      {"field_detail", decode_only(&decode_field_detail_args)},
      {"browse_type", decode_only(&decode_browse_type_args)},
      {"load_nodes", decode_only(&decode_load_nodes_args)},
      {"load_entities", decode_only(&decode_load_entities_args)},
      {"expand", decode_only(&decode_expand_args)},
      {"collapse", decode_only(&decode_collapse_args)},
      {"highlight", decode_only(&decode_highlight_args)},
      {"focus", decode_only(&decode_focus_args)},
      {"set_appearance", decode_only(&decode_set_appearance_args)},
      {"calculate", decode_only(&decode_calculate_args)},
      {"set_subset", decode_only(&decode_set_subset_args)},
      {"set_caption", decode_only(&decode_set_caption_args)},
      {"set_layout", decode_only(&decode_set_layout_args)},
      {"reset_view", decode_only(&decode_reset_view_args)},
      {"render", decode_only(&decode_render_args)},
      {"export_view", decode_only(&decode_export_view_args)},
      {"run_saved_query", decode_only(&decode_run_saved_query_args)},
      {"save_view", decode_only(&decode_save_view_args)},
      {"restore_view", &decode_named_view},
      {"delete_view", &decode_named_view},
      {"restore_history", decode_only(&decode_restore_history_args)},
  };
  return decoders;
}

// The real catalogue with every adapter replaced by its decoding alone; the tools without
// arguments answer with an empty result.
std::shared_ptr<const server::McpToolServer> decoding_tool_server() {
  auto made = server::mcp_tool_router(
      server::app_state_new(server::fixture_graphs::bare_session(), "small.trn"));
  // Set-up failures exit with status 1 and no input dump, since no input has been tried yet.
  if (!made) {
    std::fprintf(stderr, "FAIL: mcp_message_fuzz: no catalogue: %s\n",
                 made.error().message.c_str());
    std::exit(1);
  }
  std::size_t with_arguments = 0;
  for (auto& [name, route] : (*made)->routes) {
    const auto found = tool_decoders().find(name);
    // Stays empty for a tool without an entry in the map; the adapter tests for that and answers
    // with an empty result.
    DecodeOnly decode;
    if (found != tool_decoders().end()) {
      decode = found->second;
      ++with_arguments;
    }
    // `decode` is captured by value because the adapter outlives this loop pass. Each path calls
    // `done` once and before the adapter returns, which `check_message` relies on when it counts
    // answers.
    route.adapter = std::make_shared<const server::CallAdapter>(
        [decode](const std::shared_ptr<const server::McpToolServer>&, const server::ToolCall& call,
                 server::ToolDone done) {
          if (decode) {
            if (auto refused = decode(call.arguments)) return done(std::move(*refused));
          }
          done(server::CallToolResult{});
        });
  }
  // A decoder whose name matches no route leaves the count short. Without this check a renamed
  // tool would quietly get the empty-result adapter and its arguments would no longer be fuzzed.
  if (with_arguments != tool_decoders().size()) {
    std::fprintf(stderr, "FAIL: mcp_message_fuzz: a decoded tool is missing from the catalogue\n");
    std::exit(1);
  }
  return std::move(*made);
}

// Member fragments end in a comma so that one landing just after a `{` that has members keeps the
// object well formed. Several values sit just past a limit: 18446744073709551616 is 2^64,
// 4294967296 is 2^32, and 1e400 is beyond a double. Tokens are picked by index, so adding or
// reordering them changes the inputs a given seed produces.
const char* const kTokens[] = {R"("method":"tools/call",)",
                               R"("name":"render",)",
                               R"("name":"set_subset",)",
                               R"("name":"records",)",
                               R"("name":"field_detail",)",
                               R"("name":"export_view",)",
                               R"("arguments":{},)",
                               R"("arguments":null,)",
                               R"("params":{},)",
                               R"("id":null,)",
                               R"("id":18446744073709551616,)",
                               R"("jsonrpc":"2.0",)",
                               R"("expected":["g","1"],)",
                               R"("slot":4294967296,)",
                               R"("handles":[{"id":1}],)",
                               R"("predicates":[{"op":"eq"}],)",
                               "[",
                               "]",
                               "{",
                               "}",
                               ",",
                               ":",
                               "\"",
                               "\\ud800",
                               "null",
                               "1e400",
                               "-0",
                               "\xff"};

std::string mutate_message(std::mt19937_64& rng, const std::string& input,
                           std::string_view splice) {
  std::string s = fuzz::mutate(rng, input, splice);
  if (rng() % 2 == 0) {
    // An empty string takes position 0, which avoids a modulo by zero.
    const std::size_t at = s.empty() ? 0 : rng() % s.size();
    s.insert(at, kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])]);
  }
  // About one input in sixteen becomes a two-element array, to exercise the refusal of batches.
  if (rng() % 16 == 0) s = "[" + s + "," + std::string(splice) + "]";
  // The generic mutation already capped its result, but the token and the batch wrapping can
  // exceed it again: two inputs of 65536 bytes wrap to 131075, and the cut then drops the closing
  // bracket.
  if (s.size() > fuzz::kMaxInputBytes) s.resize(fuzz::kMaxInputBytes);
  return s;
}

// Returns whether the input joins the driver's pool. False is an ordinary refusal, while a broken
// expectation ends the process through `fail`.
bool check_message(const std::shared_ptr<const server::McpToolServer>& tools,
                   const std::string& input) {
  auto message = server::parse_jsonrpc_message(input);
  if (!message) {
    if (message.error().message.empty()) fail("a refusal without a message", input);
    return false;
  }
  // Parses the raw input a second time, independently of the message reader, to see whether its
  // top level was an array. This comes before the kind is looked at, so it covers notifications
  // too.
  if (auto content = json::parse_content(input);
      content && content->kind() == json::ValueKind::Array) {
    fail("a batch was accepted", input);
  }
  if (message->kind != server::JsonRpcKind::Request || message->method == "tools/list") {
    return true;
  }
  // The callback writes to these locals by reference and the count is read as soon as the call
  // returns, so an adapter that answered later would be reported as not answering.
  int answers = 0;
  std::string answer;
  // The message is moved away here; later reports use `input`.
  server::mcp_call_tool(tools, std::string(server::kServerProtocolVersion), std::move(*message),
                        [&](std::string text) {
                          ++answers;
                          answer = std::move(text);
                        });
  if (answers != 1) fail("a call was not answered exactly once", input);
  if (!json::parse_value(answer)) fail("an answer is not JSON", input);
  // A plain text search that steers only the pool and the accepted count: an answer containing
  // `"error"` is valid but does not become a base for further mutations.
  return answer.find("\"error\"") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  // Built once, before the driver starts its clock and watchdog, and shared by every input.
  const auto tools = decoding_tool_server();
  return fuzz::run_driver(
      "mcp_message_fuzz", argc, argv, fuzz::seed_lines("mcp_messages.txt"),
      [&](const std::string& input) { return check_message(tools, input); }, mutate_message);
}
