#pragma once
// The agent tools `delete_view` and `restore_view` name a saved view by its name and store, and act
// through the same request as the HTTP routes: their keys are read by the routes' own declaration
// of the named-view keys (request/view_groups_reader.h) under the name "NamedViewArgs", and the
// decoded arguments with the shared options make the routes' `NamedView` directly.

#include <cstdint>
#include <expected>
#include <string>

#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/shared_options.h"
#include "visual-cli/mcp/tool_error.h"
#include "visual-core/model/named_view.h"
#include "visual-core/model/saved_view_marker.h"

namespace tarnel::server {

namespace json = engine::json;

// The store of a saved view, the core's own enumeration under the tools' name.
using StorageArg = visual::SavedViewStorage;

struct NamedViewArgs {
  std::string name;
  StorageArg storage = StorageArg::Durable;

  friend bool operator==(const NamedViewArgs&, const NamedViewArgs&) = default;
};

// The request the tools make: store and name unchanged, the expected stamp and request id as
// given. Decoded arguments always make one; the result type is the tools' common one.
[[nodiscard]] std::expected<visual::NamedView, McpError> mcp_named_view_args_to_request(
    const NamedViewArgs& args, const SharedOptions& options);

}  // namespace tarnel::server
