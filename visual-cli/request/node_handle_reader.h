#pragma once
// Reading the handles that name loaded nodes and edges:
//
//   NodeHandle       {generation: string, node_id: u32}                      "struct NodeHandle"
//   RelationHandle   {generation: string, edge_id: u32, source: NodeHandle,
//                     target: NodeHandle}                                    "struct
//                     RelationHandle"
//
// Object form: the keys in any order, each once ("duplicate field `k`" before its second value is
// read), other keys skipped with their values, the first absent field in declaration order
// refused with "missing field `k`" after the last key. Array form: the fields in declaration
// order; fewer is "invalid length {n}, expected struct NodeHandle with 2 elements" ("struct
// RelationHandle with 4 elements"); more, in buffered content, "invalid length {n}, expected 2
// elements in sequence" (4). Ids take JSON integers 0..4294967295 ("invalid value: integer `{}`,
// expected u32" outside, "invalid type: floating point `7.0`, expected u32" for any number written
// with a fraction or exponent). No field is optional: null is refused everywhere.

#include <string_view>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-core/model/relation_handle.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] const json::Record<visual::NodeHandle>& node_handle_record();
[[nodiscard]] const json::Record<visual::RelationHandle>& relation_handle_record();

[[nodiscard]] json::DecodeResult<visual::NodeHandle> deserialize_node_handle_from_content(
    const json::Content& content);
// A JSON array of node handles ("invalid type: {found}, expected a sequence" otherwise).
[[nodiscard]] json::DecodeResult<std::vector<visual::NodeHandle>>
deserialize_node_handle_list_from_content(const json::Content& content);
// A JSON array of relation handles, the "relationships" of a load-entities request.
[[nodiscard]] json::DecodeResult<std::vector<visual::RelationHandle>>
deserialize_relation_handle_list_from_content(const json::Content& content);

// The field of a relation object's key: "generation" 0, "edge_id" 1, "source" 2, "target" 3, any
// other key 4 (skipped). Relation handles and their tool-argument twin share it.
[[nodiscard]] std::size_t visit_relation_arg_field(std::string_view key);

[[nodiscard]] json::DecodeResult<visual::NodeHandle> read_node_handle(json::Source& source);

}  // namespace tarnel::server
