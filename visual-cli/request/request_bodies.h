#pragma once
// The body records of the viewer requests, shared by the WebSocket kinds and the HTTP routes: one
// declaration per record, so both doors read the same keys with the same defaults and messages.
//
//   CalculateRequest      kind (calculation kind, required), calculation_id (string or null)
//   LoadEntitiesRequest   nodes (node handles, required), relationships (relation handles,
//                         required)
//   FieldDetailRequest    handle (node handle, required), field (string, required), path (field
//                         path, default []), offset (u32, default 0), limit (u32 or null)
//   SubsetRequest         predicates (subset filters, required)
//   StyleRequest          appearance (AppearanceInput or null), presentation
//                         (PresentationSettings or null); either may be an array there
//   CaptionRequest        caption_by (string or null)
//   FocusRequest          slots (u32 list, default [])
//   HighlightRequest      slots (u32 list, default []), concept (default "highlighted")
//   CypherRequest         query (string, required), params (object, default {}), limit (u32 or
//                         null), as_graph (boolean, default false)
//   RecordsRequest        handles (node handles, required), fields (strings, default []),
//                         field_refs (field references or null), offset (u32, default 0), limit
//                         (u32, default 100)
//   BrowseTypeRequest     node_type (string, required), limit (u32 or null)
//   LoadNodesRequest      handles (node handles, required)
//   SlotRequest           slot (u32, required): preview, collapse and node-detail
//   ExpandRequest         slot (u32, required), relationship (string or null), direction
//                         (default "both"), limit (u32 or null)
//   SearchRequest         query (string, required), node_type, property (strings or null), mode
//                         (default "contains"), limit (u32 or null)
//   PropertyStatsRequest  node_type (string, required)
//   LayoutRequest         kernel (default "auto"), seed_slot (u32 or null)
//   ValidateRequest       query (string, required): the Cypher editor's lint, read alone (no
//                         MutationOptions beside it)
//
// Rules of every record: a body is a JSON object whose keys match exactly; keys the record does
// not define are skipped whatever their value; a key given twice is "duplicate field `k`" before
// its second value is read; values are read in the order of the object and the first failure
// ends the read; when the object closes, the first required key in key order that was not given
// is "missing field `k`". A key that is "or null" takes null as absent; a defaulted key refuses
// null with its type's text ("invalid type: null, expected u32", "a sequence", "a boolean", "a
// map", "string or map"). Value readers: handles node_handle_reader.h, enumerations
// request_enums.h, references and paths field_ref_reader.h, filters subset_filter_reader.h, the
// two appearance records presentation_settings_reader.h and appearance_input_reader.h.
//
// `CypherRequest` is also read where it stands nested (the cypher source of a render): there it may
// be the array [query, params, limit, as_graph], the elements after the query optional ("invalid
// length 0, expected struct CypherRequest with 4 elements" for [], "invalid length 5, expected 4
// elements in sequence" for five), and anything else is "invalid type: {found}, expected struct
// CypherRequest". A key repeated inside "params" keeps its last value.
//
// The agent tools' argument records that carry the same keys (mcp/tool_args.h: `CalculateArgs`,
// `LoadNodesArgs`, `LoadEntitiesArgs`, `SlotArgs`, `FocusArgs`, `CaptionArgs`, `ExpandArgs`,
// `LayoutArgs`, `FieldDetailArgs`, and the first keys of `RecordsArgs`) are built by the
// declarations below under their own names, the only difference in their texts; where a tool leaves
// a key off that a body requires, the presence is the declaration's parameter.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"
#include "visual-cli/request/enum_reader.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/source_readers.h"
#include "visual-core/model/request.h"

namespace tarnel::server {

namespace json = engine::json;

// ---- declarations shared with the agent tools' twins -------------------------------------------

// The parameters of a query: an object only ("invalid type: {found}, expected a map", null too),
// its values kept as JSON values; a repeated parameter keeps its last value.
[[nodiscard]] json::DecodeResult<json::Object> read_params_object(json::Source& source);

// kind (calculation kind, required), calculation_id (string or null).
template <class R>
[[nodiscard]] json::Record<R> calculate_fields(std::string_view name) {
  return json::Record<R>(name)
      .custom("kind", json::Presence::Required, &R::kind,
              [](json::Source& s) { return read_enum_value(s, calculation_kind_names()); })
      .optional("calculation_id", &R::calculation_id);
}

// handles (node handles read by `read_handles`, `presence`).
template <class R, class ReadHandles>
[[nodiscard]] json::Record<R> load_nodes_fields(std::string_view name, json::Presence presence,
                                                ReadHandles read_handles) {
  return json::Record<R>(name).custom("handles", presence, &R::handles, read_handles);
}

// nodes, relationships (handle lists read by the two readers, both `presence`).
template <class R, class ReadNodes, class ReadRelations>
[[nodiscard]] json::Record<R> load_entities_fields(std::string_view name, json::Presence presence,
                                                   ReadNodes read_nodes,
                                                   ReadRelations read_relations) {
  return json::Record<R>(name)
      .custom("nodes", presence, &R::nodes, read_nodes)
      .custom("relationships", presence, &R::relationships, read_relations);
}

// handle (required, read by `read_handle`), field (string, required), path (default [], read by
// `read_path`), offset (u32, default 0), limit (u32 or null).
template <class R, class ReadHandle, class ReadPath>
[[nodiscard]] json::Record<R> field_detail_fields(std::string_view name, ReadHandle read_handle,
                                                  ReadPath read_path) {
  return json::Record<R>(name)
      .custom("handle", json::Presence::Required, &R::handle, read_handle)
      .required("field", &R::field)
      .custom("path", json::Presence::Defaulted, &R::path, read_path)
      .defaulted("offset", &R::offset)
      .optional("limit", &R::limit);
}

// handles (node handles read by `read_handles`, `presence`), fields (strings, default []),
// field_refs (references read by `read_field_ref`, a list or null); each door adds its "offset"
// and "limit".
template <class R, class ReadHandles, class ReadFieldRef>
[[nodiscard]] json::Record<R> records_fields(std::string_view name, json::Presence presence,
                                             ReadHandles read_handles,
                                             ReadFieldRef read_field_ref) {
  return json::Record<R>(name)
      .custom("handles", presence, &R::handles, read_handles)
      .defaulted("fields", &R::fields)
      .custom("field_refs", json::Presence::Optional, &R::field_refs,
              optional_list_of(read_field_ref));
}

// caption_by (string or null).
template <class R>
[[nodiscard]] json::Record<R> caption_fields(std::string_view name) {
  return json::Record<R>(name).optional("caption_by", &R::caption_by);
}

// slots (u32 list, default []).
template <class R>
[[nodiscard]] json::Record<R> focus_fields(std::string_view name) {
  return json::Record<R>(name).defaulted("slots", &R::slots);
}

// slot (u32, required).
template <class R>
[[nodiscard]] json::Record<R> slot_fields(std::string_view name) {
  return json::Record<R>(name).required("slot", &R::slot);
}

// slot (u32, required), relationship (string or null), direction (default "both"), limit (u32 or
// null).
template <class R>
[[nodiscard]] json::Record<R> expand_fields(std::string_view name) {
  return json::Record<R>(name)
      .required("slot", &R::slot)
      .optional("relationship", &R::relationship)
      .custom("direction", json::Presence::Defaulted, &R::direction,
              [](json::Source& s) { return read_enum_value(s, edge_direction_names()); })
      .optional("limit", &R::limit);
}

// kernel (default "auto"), seed_slot (u32 or null).
template <class R>
[[nodiscard]] json::Record<R> layout_fields(std::string_view name) {
  return json::Record<R>(name)
      .custom("kernel", json::Presence::Defaulted, &R::kernel,
              [](json::Source& s) { return read_enum_value(s, layout_kernel_names()); })
      .optional("seed_slot", &R::seed_slot);
}

// ---- the viewer's bodies -----------------------------------------------------------------------

// The body of the lint route: the Cypher text as the editor holds it, untrimmed.
struct ValidateRequest {
  std::string query;

  friend bool operator==(const ValidateRequest&, const ValidateRequest&) = default;
};

[[nodiscard]] const json::Record<visual::CalculateRequest>& calculate_request_record();
[[nodiscard]] const json::Record<visual::LoadEntitiesRequest>& load_entities_request_record();
[[nodiscard]] const json::Record<visual::FieldDetailRequest>& field_detail_request_record();
[[nodiscard]] const json::Record<visual::SubsetRequest>& subset_request_record();
[[nodiscard]] const json::Record<visual::StyleRequest>& style_request_record();
[[nodiscard]] const json::Record<visual::CaptionRequest>& caption_request_record();
[[nodiscard]] const json::Record<visual::FocusRequest>& focus_request_record();
[[nodiscard]] const json::Record<visual::HighlightRequest>& highlight_request_record();
[[nodiscard]] const json::Record<visual::CypherRequest>& cypher_request_record();
[[nodiscard]] const json::Record<visual::RecordsRequest>& records_request_record();
[[nodiscard]] const json::Record<visual::BrowseTypeRequest>& browse_type_request_record();
[[nodiscard]] const json::Record<visual::LoadNodesRequest>& load_nodes_request_record();
[[nodiscard]] const json::Record<visual::SlotRequest>& slot_request_record();
[[nodiscard]] const json::Record<visual::ExpandRequest>& expand_request_record();
[[nodiscard]] const json::Record<visual::SearchRequest>& search_request_record();
[[nodiscard]] const json::Record<visual::PropertyStatsRequest>& property_stats_request_record();
[[nodiscard]] const json::Record<visual::LayoutRequest>& layout_request_record();
[[nodiscard]] const json::Record<ValidateRequest>& validate_request_record();

// The lint route's body: one whole JSON text; every refusal carries its text position.
[[nodiscard]] json::DecodeResult<ValidateRequest> deserialize_validate_request_from_text(
    std::string_view text);

[[nodiscard]] json::DecodeResult<visual::SlotRequest> deserialize_slot_request_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::CypherRequest> deserialize_cypher_request_from_content(
    const json::Content& content);

// Key identifiers: the key's index in its record's key order, one past the last key for any other
// key (which is skipped). A buffered key that is not a string is another key.
[[nodiscard]] std::size_t calculate_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t load_entities_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t field_detail_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t subset_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t caption_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t focus_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t highlight_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t cypher_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t records_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t browse_type_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t load_nodes_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t slot_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t expand_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t search_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t property_stats_request_field_from_content(const json::Content& key);
[[nodiscard]] std::size_t layout_request_field_from_content(const json::Content& key);

// The same names compared as strings and as byte strings.
[[nodiscard]] std::size_t visit_calculate_request_field_bytes(std::string_view bytes);
[[nodiscard]] std::size_t visit_load_entities_request_field_bytes(std::string_view bytes);
[[nodiscard]] std::size_t visit_field_detail_request_field(std::string_view name);
[[nodiscard]] std::size_t visit_field_detail_request_field_bytes(std::string_view bytes);
[[nodiscard]] std::size_t visit_style_request_field_bytes(std::string_view bytes);
[[nodiscard]] std::size_t visit_cypher_request_field_bytes(std::string_view bytes);
[[nodiscard]] std::size_t visit_records_request_field(std::string_view name);
[[nodiscard]] std::size_t visit_records_request_field_bytes(std::string_view bytes);
[[nodiscard]] std::size_t visit_expand_request_field_str(std::string_view name);
[[nodiscard]] std::size_t visit_expand_request_field(std::string_view bytes);
[[nodiscard]] std::size_t visit_search_request_field(std::string_view name);
[[nodiscard]] std::size_t visit_search_request_field_bytes(std::string_view bytes);

// ---- the saved-query routes' body --------------------------------------------------------------

// The body of the three POST routes of the saved-query store: name and query (strings, both
// default ""). The save route reads both, the delete route the name, the history route the query.
struct SavedQueryRequest {
  std::string name;
  std::string query;

  friend bool operator==(const SavedQueryRequest&, const SavedQueryRequest&) = default;
};

// Read as a whole document with `json::decode_text<SavedQueryRequest>`.
const json::Record<SavedQueryRequest>& json_record(json::Tag<SavedQueryRequest>);

}  // namespace tarnel::server
