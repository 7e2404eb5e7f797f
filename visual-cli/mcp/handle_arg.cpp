/*
 * Decodes node and relation handles from a source, buffered content or a value tree, and turns
 * node handles into the core's type. Each handle type has one record, built on first use, and the
 * list readers apply it element by element. The relation record reads its two endpoints through
 * the node handle reader, so both forms share one set of rules.
 */
#include "visual-cli/mcp/handle_arg.h"

#include <utility>

#include "visual-cli/request/node_handle_reader.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<HandleArg>& handle_arg_record() {
  static const auto record = node_handle_fields<HandleArg>("HandleArg");
  return record;
}

const json::Record<RelationArg>& relation_arg_record() {
  // Passing read_handle_arg makes the endpoints decode through the HandleArg record, so a fault
  // inside one is reported under that name.
  static const auto record = relation_handle_fields<RelationArg>("RelationArg", read_handle_arg);
  return record;
}

json::DecodeResult<HandleArg> read_handle_arg(json::Source& source) {
  return handle_arg_record().decode(source);
}

json::DecodeResult<std::vector<HandleArg>> read_handle_arg_list(json::Source& source) {
  return read_list(source, read_handle_arg);
}

json::DecodeResult<std::vector<RelationArg>> read_relation_arg_list(json::Source& source) {
  return read_list(source, [](json::Source& s) { return relation_arg_record().decode(s); });
}

json::DecodeResult<HandleArg> deserialize_handle_arg_from_content(const json::Content& content) {
  return read_content(content, read_handle_arg);
}

json::DecodeResult<HandleArg> deserialize_handle_arg_from_value(const json::Value& value) {
  return read_tree(value, read_handle_arg);
}

json::DecodeResult<RelationArg> deserialize_relation_arg_from_content(
    const json::Content& content) {
  return read_content(content, [](json::Source& s) { return relation_arg_record().decode(s); });
}

visual::NodeHandle node_handle_from_arg(HandleArg&& handle) {
  return visual::NodeHandle{std::move(handle.generation), handle.node_id};
}

std::vector<visual::NodeHandle> node_handles_from_args(std::vector<HandleArg>&& handles) {
  std::vector<visual::NodeHandle> nodes;
  nodes.reserve(handles.size());
  for (HandleArg& handle : handles) nodes.push_back(node_handle_from_arg(std::move(handle)));
  // Moving from the elements leaves the caller's vector at its old size, full of handles in a
  // moved-from state; clearing it makes the result a plain empty list.
  handles.clear();
  return nodes;
}

}  // namespace tarnel::server
