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
//
// The agent tools' twins `HandleArg` and `RelationArg` (mcp/handle_arg.h) are read by the same
// declarations below under their own names, which are all that differs in their texts.

#include <string_view>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-core/model/generation_text_decode.h"
#include "visual-core/model/relation_handle.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::server {

namespace json = engine::json;

// ---- declarations shared with the tool-argument twins ----------------------------------------

// The record of a node handle or a twin of it, `H` {generation, node_id}, named `name`.
template <class H>
[[nodiscard]] json::Record<H> node_handle_fields(std::string_view name) {
  return json::Record<H>(name)
      .required("generation", &H::generation)
      .required("node_id", &H::node_id);
}

// The record of a relation handle or a twin of it, `R` {generation, edge_id, source, target},
// named `name`, its two ends read by `read_end`.
template <class R, class ReadEnd>
[[nodiscard]] json::Record<R> relation_handle_fields(std::string_view name, ReadEnd read_end) {
  return json::Record<R>(name)
      .required("generation", &R::generation)
      .required("edge_id", &R::edge_id)
      .custom("source", json::Presence::Required, &R::source, read_end)
      .custom("target", json::Presence::Required, &R::target, read_end);
}

// ---- NodeHandle and RelationHandle -------------------------------------------------------------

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
// JSON arrays of handles ("invalid type: {found}, expected a sequence" otherwise).
[[nodiscard]] json::DecodeResult<std::vector<visual::NodeHandle>> read_node_handle_list(
    json::Source& source);
[[nodiscard]] json::DecodeResult<std::vector<visual::RelationHandle>> read_relation_handle_list(
    json::Source& source);

}  // namespace tarnel::server
