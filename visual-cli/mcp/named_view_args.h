#pragma once
// The agent tools `delete_view` and `restore_view` name a saved view by its name and store, and act
// through the same request as the HTTP routes: their arguments are written into one JSON object
// ("storage", "name", and the options "expected" and "request_id", null when not given), and that
// object is read back by the routes' own readers, so the tools and the routes accept and refuse
// exactly the same things.

#include <cstdint>
#include <expected>
#include <string>

#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/shared_options.h"
#include "visual-cli/mcp/tool_error.h"
#include "visual-core/model/named_view.h"

namespace tarnel::server {

namespace json = engine::json;

enum class StorageArg : std::uint8_t { Durable, Session };

struct NamedViewArgs {
  std::string name;
  StorageArg storage = StorageArg::Durable;

  friend bool operator==(const NamedViewArgs&, const NamedViewArgs&) = default;
};

// The request object the tools build: "storage" ("session" or "durable"), "name" unchanged, and
// the options.
[[nodiscard]] json::Object named_view_args_object(const NamedViewArgs& args,
                                                  const SharedOptions& options);

// The object above read back as a `NamedView`; a refusal (which well-formed arguments never meet)
// is an internal error (-32603) carrying the reader's message.
[[nodiscard]] std::expected<visual::NamedView, McpError> mcp_named_view_args_to_request(
    const NamedViewArgs& args, const SharedOptions& options);

}  // namespace tarnel::server
