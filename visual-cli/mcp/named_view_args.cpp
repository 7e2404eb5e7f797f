#include "visual-cli/mcp/named_view_args.h"

#include "engine/base/json/content.h"
#include "visual-cli/request/mutation_options_reader.h"
#include "visual-cli/request/view_groups_reader.h"
#include "visual-core/protocol/mutation_options_value.h"

namespace tarnel::server {

json::Object named_view_args_object(const NamedViewArgs& args, const SharedOptions& options) {
  json::Object object;
  object.insert("storage",
                json::Value(args.storage == StorageArg::Session ? "session" : "durable"));
  object.insert("name", json::Value(args.name));
  visual::MutationOptions mutation;
  if (options.expected) {
    mutation.expected =
        visual::RevisionStamp{options.expected->generation, options.expected->revision};
  }
  mutation.request_id = options.request_id;
  visual::serialize_mutation_options_to_value(mutation, object);
  return object;
}

std::expected<visual::NamedView, McpError> mcp_named_view_args_to_request(
    const NamedViewArgs& args, const SharedOptions& options) {
  const json::Content object =
      json::Content::from_value(json::Value(named_view_args_object(args, options)));
  json::Content::Entries collection = object.entries();
  auto view = deserialize_named_view_from_flat(collection);
  if (!view) return std::unexpected(McpError{kMcpInternalError, view.error().text()});
  auto mutation = deserialize_mutation_options_from_flat(collection);
  if (!mutation) return std::unexpected(McpError{kMcpInternalError, mutation.error().text()});
  view->options = std::move(*mutation);
  return std::move(*view);
}

}  // namespace tarnel::server
