/*
 * Combines the decoded tool arguments with the shared options into one named-view request,
 * checking nothing on the way.
 */
#include "visual-cli/mcp/named_view_args.h"

namespace tarnel::server {

std::expected<visual::NamedView, McpError> mcp_named_view_args_to_request(
    const NamedViewArgs& args, const SharedOptions& options) {
  visual::NamedView view{args.storage, args.name, {}};
  // With no stamp given, the request keeps its own default.
  if (options.expected) {
    view.options.expected =
        visual::RevisionStamp{options.expected->generation, options.expected->revision};
  }
  view.options.request_id = options.request_id;
  return view;
}

}  // namespace tarnel::server
