#pragma once
// The handles of the agent tools' arguments, twins of `NodeHandle` and `RelationHandle` read by
// their declarations (request/node_handle_reader.h); only their names differ, and with them the
// texts: "struct HandleArg", "struct HandleArg with 2 elements", "struct RelationArg with 4
// elements". Read from a value tree, a handle array longer than two elements is "invalid length
// {n}, expected fewer elements in array", and its keys come sorted, so "generation" is read
// before "node_id".

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::server {

namespace json = engine::json;

struct HandleArg {
  std::string generation;
  std::uint32_t node_id = 0;

  friend bool operator==(const HandleArg&, const HandleArg&) = default;
};

struct RelationArg {
  std::string generation;
  std::uint32_t edge_id = 0;
  HandleArg source;
  HandleArg target;

  friend bool operator==(const RelationArg&, const RelationArg&) = default;
};

[[nodiscard]] const json::Record<HandleArg>& handle_arg_record();
[[nodiscard]] const json::Record<RelationArg>& relation_arg_record();

[[nodiscard]] json::DecodeResult<HandleArg> deserialize_handle_arg_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<HandleArg> deserialize_handle_arg_from_value(
    const json::Value& value);
[[nodiscard]] json::DecodeResult<RelationArg> deserialize_relation_arg_from_content(
    const json::Content& content);

[[nodiscard]] json::DecodeResult<HandleArg> read_handle_arg(json::Source& source);
// JSON arrays of handles ("invalid type: {found}, expected a sequence" otherwise).
[[nodiscard]] json::DecodeResult<std::vector<HandleArg>> read_handle_arg_list(json::Source& source);
[[nodiscard]] json::DecodeResult<std::vector<RelationArg>> read_relation_arg_list(
    json::Source& source);

// The core's handles, taking over the arguments' strings (one element at a time for a list);
// nothing is copied.
[[nodiscard]] visual::NodeHandle node_handle_from_arg(HandleArg&& handle);
[[nodiscard]] std::vector<visual::NodeHandle> node_handles_from_args(
    std::vector<HandleArg>&& handles);

}  // namespace tarnel::server
