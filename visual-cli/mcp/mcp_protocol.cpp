/*
 * Turns a client's body into a checked message, and a request into the text of one JSON-RPC
 * response. Parsing keeps "params" as read, so that a tool call can still find repeated members
 * inside its arguments. Dispatch goes by method name: a tool call hands `done` on to the tool's
 * adapter, while the other methods are answered before the dispatcher returns. No state is kept
 * between calls, so the session's protocol version is passed in, and it shapes only tool results.
 */
#include "visual-cli/mcp/mcp_protocol.h"

#include <fmt/format.h>

#include <array>
#include <set>
#include <utility>

#include "engine/base/json/messages.h"
#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "visual-cli/mcp/tool_descriptions.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-core/core_version.h"

namespace tarnel::server {

namespace {

// The revisions are dates written year first, so their text order is their date order, which
// tool_outcome_response_text relies on. The array size must match the list: a larger size would
// leave an empty entry that counts as known.
constexpr std::array<std::string_view, 5> kKnownProtocolVersions = {
    "2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25", "2026-07-28"};

// The revision from which tool results carry "resultType".
constexpr std::string_view kResultTypeProtocolVersion = "2026-07-28";

McpError invalid_request(std::string_view why) {
  return McpError{kJsonRpcInvalidRequest, fmt::format("Invalid Request: {}", why)};
}

// The first key an object's entries hold twice, or null.
const std::string* first_repeated_key(const json::Content::Entries& entries) {
  // The set and the returned pointer both refer to keys inside `entries`, which must outlive them.
  // For the keys a, b, a the third insert fails and the second a is returned.
  std::set<std::string_view> seen;
  for (const auto& [key, value] : entries) {
    if (!seen.insert(key).second) return &key;
  }
  return nullptr;
}

// Returns the first match, or null when the key is absent. A member whose value is JSON null still
// gives a non-null pointer, so callers can tell the two cases apart.
const json::Content* entry_of(const json::Content::Entries& entries, std::string_view key) {
  for (const auto& [k, value] : entries) {
    if (k == key) return &value;
  }
  return nullptr;
}

// A null id and a fractional one such as 1.5 are both refused. The kind is tested first, so
// as_number is reached only for a number.
bool is_valid_id(const json::Content& id) {
  return id.kind() == json::ValueKind::String ||
         (id.kind() == json::ValueKind::Number && id.as_number().is_integer());
}

// The first writer step that fails ends the function and passes its status up, so nothing is
// written after an error. The other JSON builders here follow the same pattern.
json::WriteStatus write_tool_entry(json::JsonWriter& out, const ToolEntry& entry) {
  if (auto s = out.begin_object(); !s) return s;
  if (auto s = out.field_string("name", entry.name); !s) return s;
  if (auto s = out.field_string("description", entry.description); !s) return s;
  if (auto s = out.key("inputSchema"); !s) return s;
  // The schema is dereferenced unchecked, so every entry must carry one, including the entry of a
  // tool without arguments.
  if (auto s = out.value(json::Value(*entry.input_schema)); !s) return s;
  return out.end_object();
}

std::string tools_list_json(const McpToolServer& server) {
  const std::vector<ToolEntry> entries = list_tool_entries(server);
  return json::write_compact([&](json::JsonWriter& out) -> json::WriteStatus {
    if (auto s = out.begin_object(); !s) return s;
    if (auto s = out.key("tools"); !s) return s;
    if (auto s = out.begin_array(); !s) return s;
    for (const ToolEntry& entry : entries) {
      if (auto s = write_tool_entry(out, entry); !s) return s;
    }
    if (auto s = out.end_array(); !s) return s;
    return out.end_object();
  });
}

std::string empty_list_json(std::string_view member) {
  // Doubled braces are fmt's escape for literal ones: "prompts" gives {"prompts":[]}. The member
  // name is inserted without JSON escaping, so it must be a plain word.
  return fmt::format("{{\"{}\":[]}}", member);
}

McpError invalid_params(std::string_view why) {
  return McpError{kMcpInvalidParams, fmt::format("failed to deserialize parameters: {}", why)};
}

// Checks the name, then the tool, then the arguments, and stops at the first refusal. A refusal
// calls `done` before returning; otherwise `done` moves into the adapter's callback, so these two
// paths never both answer.
void call_tool(const std::shared_ptr<const McpToolServer>& server, std::string protocol_version,
               JsonRpcMessage request, std::function<void(std::string)> done) {
  const json::Value id = request.id;
  auto refuse = [&](const McpError& error) { done(jsonrpc_error_text(id, error)); };
  // Missing params are read as an empty object, so the call fails with the ordinary "missing
  // field" refusal. It is static because `params` is a reference to it.
  static const json::Content kNoParams{json::Content::Entries{}};
  const json::Content& params = request.params ? *request.params : kNoParams;
  const json::Content* name = entry_of(params.entries(), "name");
  if (name == nullptr) return refuse(invalid_params("missing field `name`"));
  if (name->kind() != json::ValueKind::String) {
    return refuse(invalid_params("invalid type for field `name`, expected a string"));
  }
  const ToolRoute* route = find_tool_route(*server, name->as_string());
  if (route == nullptr) return refuse(McpError{kMcpInvalidParams, "tool not found"});

  std::optional<json::Value> arguments;
  // An "arguments" of null counts as not given: the tool then gets a null pointer, just as when
  // the member is absent.
  if (const json::Content* given = entry_of(params.entries(), "arguments");
      given != nullptr && !given->is_null()) {
    if (given->kind() != json::ValueKind::Object) {
      return refuse(invalid_params("invalid type for field `arguments`, expected a map"));
    }
    // A tool that takes arguments refuses a member given twice at the top level; nested
    // objects keep their last value.
    if (route->entry.input_schema != no_argument_schema()) {
      if (const std::string* repeated = first_repeated_key(given->entries())) {
        return refuse(invalid_params(json::duplicate_field(*repeated).text()));
      }
    }
    arguments = given->to_value();
  }
  // The call only points at `arguments`, a local of this function, so an adapter that finishes
  // later must copy what it needs before it returns.
  const ToolCall call{route->entry.name, arguments ? &arguments->as_object() : nullptr};
  // This copy holds the adapter for the length of the call, whatever happens to the route.
  std::shared_ptr<const CallAdapter> adapter = route->adapter;
  (*adapter)(server, call,
             [id, protocol_version = std::move(protocol_version),
              done = std::move(done)](ToolOutcome outcome) {
               done(tool_outcome_response_text(id, std::move(outcome), protocol_version));
             });
}

}  // namespace

bool is_known_protocol_version(std::string_view version) {
  for (const std::string_view known : kKnownProtocolVersions) {
    if (known == version) return true;
  }
  return false;
}

// "2025-03-26" comes back unchanged, while an unknown or empty version gives "2025-11-25". The
// fallback is not the newest known revision; a client gets "2026-07-28" only by asking for it.
std::string negotiate_protocol_version(std::string_view requested) {
  return std::string(is_known_protocol_version(requested) ? requested : kServerProtocolVersion);
}

// Checks go from the outside in, and the first failure is the one reported: JSON syntax, the kind
// of the value, repeated members, "jsonrpc", "id", then the shape of the message.
std::expected<JsonRpcMessage, McpError> parse_jsonrpc_message(std::string_view body) {
  auto content = json::parse_content(body);
  if (!content) {
    return std::unexpected(
        McpError{kJsonRpcParseError, fmt::format("Parse error: {}", content.error().text())});
  }
  if (content->kind() == json::ValueKind::Array) {
    return std::unexpected(invalid_request("batches are not accepted"));
  }
  if (content->kind() != json::ValueKind::Object) {
    return std::unexpected(invalid_request("the message is not a JSON-RPC object"));
  }
  const json::Content::Entries& entries = content->entries();
  // This has to come before the lookups below, because entry_of sees only the first of two equal
  // keys and would hide the second.
  if (const std::string* repeated = first_repeated_key(entries)) {
    return std::unexpected(invalid_request(fmt::format("member `{}` given twice", *repeated)));
  }
  const json::Content* version = entry_of(entries, "jsonrpc");
  if (version == nullptr || version->kind() != json::ValueKind::String ||
      version->as_string() != "2.0") {
    return std::unexpected(invalid_request("\"jsonrpc\" must be \"2.0\""));
  }
  const json::Content* id = entry_of(entries, "id");
  // A null id is refused here instead of being taken for a missing one, which would turn the
  // request into a notification that gets no response.
  if (id != nullptr && !is_valid_id(*id)) {
    return std::unexpected(invalid_request("\"id\" must be a string or an integer"));
  }
  JsonRpcMessage message;
  if (id != nullptr) message.id = id->to_value();
  if (const json::Content* method = entry_of(entries, "method")) {
    if (method->kind() != json::ValueKind::String) {
      return std::unexpected(invalid_request("\"method\" must be a string"));
    }
    // The presence of an id alone separates a request from a notification; the method name plays
    // no part.
    message.kind = id != nullptr ? JsonRpcKind::Request : JsonRpcKind::Notification;
    message.method = method->as_string();
    if (const json::Content* params = entry_of(entries, "params")) {
      if (params->kind() != json::ValueKind::Object) {
        return std::unexpected(invalid_request("\"params\" must be an object"));
      }
      // Only the direct members of "params" are checked. Repeats inside "arguments" are left to
      // call_tool, which knows whether the tool takes arguments.
      if (const std::string* repeated = first_repeated_key(params->entries())) {
        return std::unexpected(
            invalid_request(fmt::format("member `{}` of \"params\" given twice", *repeated)));
      }
      message.params = *params;
    }
    return message;
  }
  // The two tests differ only when exactly one of "result" and "error" is present. With both, with
  // neither, or without an id, the message falls through to the refusal below. The result or error
  // itself is not kept.
  if (id != nullptr &&
      (entry_of(entries, "result") != nullptr) != (entry_of(entries, "error") != nullptr)) {
    message.kind = JsonRpcKind::Response;
    return message;
  }
  return std::unexpected(invalid_request("not a request, notification or response"));
}

std::string jsonrpc_result_text(const json::Value& id, std::string_view result_json) {
  return json::write_compact([&](json::JsonWriter& out) -> json::WriteStatus {
    if (auto s = out.begin_object(); !s) return s;
    if (auto s = out.field_string("jsonrpc", "2.0"); !s) return s;
    if (auto s = out.field_value("id", id); !s) return s;
    if (auto s = out.key("result"); !s) return s;
    // The text is spliced in as it stands, so `result_json` must already be one complete JSON
    // value.
    if (auto s = out.raw(result_json); !s) return s;
    return out.end_object();
  });
}

std::string jsonrpc_error_text(const json::Value& id, const McpError& error) {
  return json::write_compact([&](json::JsonWriter& out) -> json::WriteStatus {
    if (auto s = out.begin_object(); !s) return s;
    if (auto s = out.field_string("jsonrpc", "2.0"); !s) return s;
    if (auto s = out.field_value("id", id); !s) return s;
    if (auto s = out.key("error"); !s) return s;
    if (auto s = out.begin_object(); !s) return s;
    if (auto s = out.field_i32("code", error.code); !s) return s;
    if (auto s = out.field_string("message", error.message); !s) return s;
    if (auto s = out.end_object(); !s) return s;
    return out.end_object();
  });
}

// Missing params, a missing member and a value that is not a string all give an empty text, which
// negotiate_protocol_version replaces with the server's own revision.
std::string requested_protocol_version(const JsonRpcMessage& initialize) {
  if (!initialize.params) return {};
  const json::Content* version = entry_of(initialize.params->entries(), "protocolVersion");
  if (version == nullptr || version->kind() != json::ValueKind::String) return {};
  return version->as_string();
}

std::string mcp_server_info_json(std::string_view protocol_version) {
  return json::write_compact([&](json::JsonWriter& out) -> json::WriteStatus {
    if (auto s = out.begin_object(); !s) return s;
    if (auto s = out.field_string("protocolVersion", protocol_version); !s) return s;
    if (auto s = out.key("capabilities"); !s) return s;
    if (auto s = out.raw(R"({"tools":{}})"); !s) return s;
    if (auto s = out.key("serverInfo"); !s) return s;
    if (auto s = out.begin_object(); !s) return s;
    if (auto s = out.field_string("name", "tarnel-visual"); !s) return s;
    if (auto s = out.field_string("version", visual::kCoreVersion); !s) return s;
    if (auto s = out.end_object(); !s) return s;
    if (auto s = out.field_string("instructions", kMcpInstructions); !s) return s;
    return out.end_object();
  });
}

std::string tool_outcome_response_text(const json::Value& id, ToolOutcome outcome,
                                       std::string_view protocol_version) {
  // An McpError becomes a JSON-RPC error. A CallToolResult goes out under "result" even if the
  // tool reports a failure inside it.
  if (auto* error = std::get_if<McpError>(&outcome)) return jsonrpc_error_text(id, *error);
  CallToolResult& result = std::get<CallToolResult>(outcome);
  // Text comparison is enough here: "2025-11-25" sorts before "2026-07-28" at the fourth
  // character, so its "resultType" is dropped. At "2026-07-28" a type set by the tool is kept, and
  // "complete" is filled in only when there is none.
  if (protocol_version < kResultTypeProtocolVersion) {
    result.result_type.reset();
  } else if (!result.result_type) {
    result.result_type = "complete";
  }
  const std::string text = json::write_compact(
      [&](json::JsonWriter& out) { return write_call_tool_result_json(out, result); });
  return jsonrpc_result_text(id, text);
}

void mcp_call_tool(const std::shared_ptr<const McpToolServer>& server, std::string protocol_version,
                   JsonRpcMessage request, std::function<void(std::string)> done) {
  // This refers into `request`, so it must not be read once the request has been moved; the
  // tools/call branch returns straight after its move.
  const std::string& method = request.method;
  if (method == "tools/call") {
    return call_tool(server, std::move(protocol_version), std::move(request), std::move(done));
  }
  if (method == "tools/list")
    return done(jsonrpc_result_text(request.id, tools_list_json(*server)));
  if (method == "ping") return done(jsonrpc_result_text(request.id, "{}"));
  if (method == "prompts/list") {
    return done(jsonrpc_result_text(request.id, empty_list_json("prompts")));
  }
  if (method == "resources/list") {
    return done(jsonrpc_result_text(request.id, empty_list_json("resources")));
  }
  if (method == "resources/templates/list") {
    return done(jsonrpc_result_text(request.id, empty_list_json("resourceTemplates")));
  }
  // The service handles an `initialize` without a session header itself, so one that arrives here
  // named an existing session.
  if (method == "initialize") {
    return done(
        jsonrpc_error_text(request.id, invalid_request("the session is already initialized")));
  }
  // The error message is just the name of the unknown method.
  done(jsonrpc_error_text(request.id, McpError{kJsonRpcMethodNotFound, method}));
}

}  // namespace tarnel::server
