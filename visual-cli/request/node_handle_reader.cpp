#include "visual-cli/request/node_handle_reader.h"

#include "engine/base/json/content_source.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<visual::NodeHandle>& node_handle_record() {
  using visual::NodeHandle;
  static const auto record = json::Record<NodeHandle>("NodeHandle")
                                 .required("generation", &NodeHandle::generation)
                                 .required("node_id", &NodeHandle::node_id);
  return record;
}

json::DecodeResult<visual::NodeHandle> read_node_handle(json::Source& source) {
  return node_handle_record().decode(source);
}

const json::Record<visual::RelationHandle>& relation_handle_record() {
  using visual::RelationHandle;
  static const auto record =
      json::Record<RelationHandle>("RelationHandle")
          .required("generation", &RelationHandle::generation)
          .required("edge_id", &RelationHandle::edge_id)
          .custom("source", json::Presence::Required, &RelationHandle::source, read_node_handle)
          .custom("target", json::Presence::Required, &RelationHandle::target, read_node_handle);
  return record;
}

std::size_t visit_relation_arg_field(std::string_view key) {
  return field_index(relation_handle_record().core().names(), key);
}

json::DecodeResult<visual::NodeHandle> deserialize_node_handle_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_node_handle(source);
}

json::DecodeResult<std::vector<visual::NodeHandle>> deserialize_node_handle_list_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_list(source, read_node_handle);
}

json::DecodeResult<std::vector<visual::RelationHandle>>
deserialize_relation_handle_list_from_content(const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_list(source, [](json::Source& s) { return relation_handle_record().decode(s); });
}

}  // namespace tarnel::server
