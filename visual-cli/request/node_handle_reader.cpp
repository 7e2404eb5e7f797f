/*
 * Decodes node and relation handles, singly or as lists, from a JSON source or from buffered
 * content. The content entry points wrap the source readers, and the relation record calls the
 * node reader for both of its ends, so a change to the node record also changes how relations are
 * read.
 */
#include "visual-cli/request/node_handle_reader.h"

#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<visual::NodeHandle>& node_handle_record() {
  static const auto record = node_handle_fields<visual::NodeHandle>("NodeHandle");
  return record;
}

json::DecodeResult<visual::NodeHandle> read_node_handle(json::Source& source) {
  return node_handle_record().decode(source);
}

const json::Record<visual::RelationHandle>& relation_handle_record() {
  static const auto record =
      relation_handle_fields<visual::RelationHandle>("RelationHandle", read_node_handle);
  return record;
}

json::DecodeResult<std::vector<visual::NodeHandle>> read_node_handle_list(json::Source& source) {
  return read_list(source, read_node_handle);
}

json::DecodeResult<std::vector<visual::RelationHandle>> read_relation_handle_list(
    json::Source& source) {
  return read_list(source, [](json::Source& s) { return relation_handle_record().decode(s); });
}

// The index follows the order in which relation_handle_fields declares its keys, so moving a
// declaration there changes the numbers returned here.
std::size_t visit_relation_arg_field(std::string_view key) {
  return field_index(relation_handle_record().core().names(), key);
}

json::DecodeResult<visual::NodeHandle> deserialize_node_handle_from_content(
    const json::Content& content) {
  return read_content(content, read_node_handle);
}

json::DecodeResult<std::vector<visual::NodeHandle>> deserialize_node_handle_list_from_content(
    const json::Content& content) {
  return read_content(content, read_node_handle_list);
}

json::DecodeResult<std::vector<visual::RelationHandle>>
deserialize_relation_handle_list_from_content(const json::Content& content) {
  return read_content(content, read_relation_handle_list);
}

}  // namespace tarnel::server
