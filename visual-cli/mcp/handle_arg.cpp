#include "visual-cli/mcp/handle_arg.h"

#include "engine/base/json/content_source.h"

namespace tarnel::server {

const json::Record<HandleArg>& handle_arg_record() {
  static const auto record = json::Record<HandleArg>("HandleArg")
                                 .required("generation", &HandleArg::generation)
                                 .required("node_id", &HandleArg::node_id);
  return record;
}

json::DecodeResult<HandleArg> read_handle_arg(json::Source& source) {
  return handle_arg_record().decode(source);
}

const json::Record<RelationArg>& relation_arg_record() {
  static const auto record =
      json::Record<RelationArg>("RelationArg")
          .required("generation", &RelationArg::generation)
          .required("edge_id", &RelationArg::edge_id)
          .custom("source", json::Presence::Required, &RelationArg::source, read_handle_arg)
          .custom("target", json::Presence::Required, &RelationArg::target, read_handle_arg);
  return record;
}

json::DecodeResult<HandleArg> deserialize_handle_arg_from_content(const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_handle_arg(source);
}

json::DecodeResult<HandleArg> deserialize_handle_arg_from_value(const json::Value& value) {
  const json::Content content = json::Content::from_value(value);
  json::ContentSource source(content, json::InputKind::ValueTree);
  return read_handle_arg(source);
}

json::DecodeResult<RelationArg> deserialize_relation_arg_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return relation_arg_record().decode(source);
}

}  // namespace tarnel::server
