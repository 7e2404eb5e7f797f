#include "visual-cli/request/request_bodies.h"

#include <utility>

#include "engine/base/json/content_source.h"
#include "engine/base/json/decode.h"
#include "visual-cli/request/appearance_input_reader.h"
#include "visual-cli/request/enum_reader.h"
#include "visual-cli/request/field_ref_reader.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/node_handle_reader.h"
#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/subset_filter_reader.h"

namespace tarnel::server {

namespace {

constexpr auto kBodyRequired = json::Presence::Required;
constexpr auto kBodyOptional = json::Presence::Optional;
constexpr auto kBodyDefaulted = json::Presence::Defaulted;

json::DecodeResult<std::vector<visual::NodeHandle>> read_body_node_handles(json::Source& source) {
  return read_list(source, read_node_handle);
}

json::DecodeResult<std::vector<visual::RelationHandle>> read_body_relation_handles(
    json::Source& source) {
  return read_list(source, [](json::Source& s) { return relation_handle_record().decode(s); });
}

// The parameters of a query: an object only (null too is "expected a map"), its values kept as
// JSON values; a repeated parameter keeps its last value.
json::DecodeResult<engine::json::Object> read_cypher_params(json::Source& source) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind != json::ValueKind::Object) {
    return std::unexpected(json::refuse_type(source, json::expect::kMap));
  }
  auto value = json::decode_value_tree(source);
  if (!value) return std::unexpected(std::move(value).error());
  return std::move(value->as_object());
}

// A "limit" that may also be left off the end of the cypher array form.
json::DecodeResult<std::optional<std::uint32_t>> read_optional_u32(json::Source& source) {
  return json::decode<std::optional<std::uint32_t>>(source);
}

template <class R>
std::size_t body_key_index(const json::Record<R>& record, const json::Content& key) {
  return buffered_key_index(record.core().names(), key);
}

template <class R>
std::size_t body_name_index(const json::Record<R>& record, std::string_view name) {
  return field_index(record.core().names(), name);
}

}  // namespace

const json::Record<visual::CalculateRequest>& calculate_request_record() {
  using visual::CalculateRequest;
  static const auto record =
      json::Record<CalculateRequest>("CalculateRequest")
          .custom("kind", kBodyRequired, &CalculateRequest::kind,
                  [](json::Source& s) { return read_enum_value(s, calculation_kind_names()); })
          .optional("calculation_id", &CalculateRequest::calculation_id);
  return record;
}

const json::Record<visual::LoadEntitiesRequest>& load_entities_request_record() {
  using visual::LoadEntitiesRequest;
  static const auto record =
      json::Record<LoadEntitiesRequest>("LoadEntitiesRequest")
          .custom("nodes", kBodyRequired, &LoadEntitiesRequest::nodes, read_body_node_handles)
          .custom("relationships", kBodyRequired, &LoadEntitiesRequest::relationships,
                  read_body_relation_handles);
  return record;
}

const json::Record<visual::FieldDetailRequest>& field_detail_request_record() {
  using visual::FieldDetailRequest;
  static const auto record =
      json::Record<FieldDetailRequest>("FieldDetailRequest")
          .custom("handle", kBodyRequired, &FieldDetailRequest::handle, read_node_handle)
          .required("field", &FieldDetailRequest::field)
          .custom("path", kBodyDefaulted, &FieldDetailRequest::path, read_field_path)
          .defaulted("offset", &FieldDetailRequest::offset)
          .optional("limit", &FieldDetailRequest::limit);
  return record;
}

const json::Record<visual::SubsetRequest>& subset_request_record() {
  using visual::SubsetRequest;
  static const auto record =
      json::Record<SubsetRequest>("SubsetRequest")
          .custom("predicates", kBodyRequired, &SubsetRequest::predicates, read_subset_filters);
  return record;
}

const json::Record<visual::StyleRequest>& style_request_record() {
  using visual::StyleRequest;
  static const auto record =
      json::Record<StyleRequest>("StyleRequest")
          .custom("appearance", kBodyOptional, &StyleRequest::appearance,
                  [](json::Source& s) { return read_optional(s, read_appearance_input); })
          .custom("presentation", kBodyOptional, &StyleRequest::presentation,
                  [](json::Source& s) { return read_optional(s, read_presentation_settings); });
  return record;
}

const json::Record<visual::CaptionRequest>& caption_request_record() {
  using visual::CaptionRequest;
  static const auto record = json::Record<CaptionRequest>("CaptionRequest")
                                 .optional("caption_by", &CaptionRequest::caption_by);
  return record;
}

const json::Record<visual::FocusRequest>& focus_request_record() {
  using visual::FocusRequest;
  static const auto record =
      json::Record<FocusRequest>("FocusRequest").defaulted("slots", &FocusRequest::slots);
  return record;
}

const json::Record<visual::HighlightRequest>& highlight_request_record() {
  using visual::HighlightRequest;
  static const auto record =
      json::Record<HighlightRequest>("HighlightRequest")
          .defaulted("slots", &HighlightRequest::slots)
          .custom("concept", kBodyDefaulted, &HighlightRequest::concept_kind,
                  [](json::Source& s) { return read_enum_value(s, highlight_concept_names()); });
  return record;
}

const json::Record<visual::CypherRequest>& cypher_request_record() {
  using visual::CypherRequest;
  static const auto record =
      json::Record<CypherRequest>("CypherRequest")
          .required("query", &CypherRequest::query)
          .custom("params", kBodyDefaulted, &CypherRequest::params, read_cypher_params)
          .custom("limit", kBodyDefaulted, &CypherRequest::limit, read_optional_u32)
          .defaulted("as_graph", &CypherRequest::as_graph);
  return record;
}

const json::Record<visual::RecordsRequest>& records_request_record() {
  using visual::RecordsRequest;
  static const auto record =
      json::Record<RecordsRequest>("RecordsRequest")
          .custom("handles", kBodyRequired, &RecordsRequest::handles, read_body_node_handles)
          .defaulted("fields", &RecordsRequest::fields)
          .custom("field_refs", kBodyOptional, &RecordsRequest::field_refs,
                  [](json::Source& s) {
                    return read_optional(
                        s, [](json::Source& l) { return read_list(l, read_field_ref); });
                  })
          .defaulted("offset", &RecordsRequest::offset)
          .defaulted("limit", &RecordsRequest::limit);
  return record;
}

const json::Record<visual::BrowseTypeRequest>& browse_type_request_record() {
  using visual::BrowseTypeRequest;
  static const auto record = json::Record<BrowseTypeRequest>("BrowseTypeRequest")
                                 .required("node_type", &BrowseTypeRequest::node_type)
                                 .optional("limit", &BrowseTypeRequest::limit);
  return record;
}

const json::Record<visual::LoadNodesRequest>& load_nodes_request_record() {
  using visual::LoadNodesRequest;
  static const auto record =
      json::Record<LoadNodesRequest>("LoadNodesRequest")
          .custom("handles", kBodyRequired, &LoadNodesRequest::handles, read_body_node_handles);
  return record;
}

const json::Record<visual::SlotRequest>& slot_request_record() {
  using visual::SlotRequest;
  static const auto record =
      json::Record<SlotRequest>("SlotRequest").required("slot", &SlotRequest::slot);
  return record;
}

const json::Record<visual::ExpandRequest>& expand_request_record() {
  using visual::ExpandRequest;
  static const auto record =
      json::Record<ExpandRequest>("ExpandRequest")
          .required("slot", &ExpandRequest::slot)
          .optional("relationship", &ExpandRequest::relationship)
          .custom("direction", kBodyDefaulted, &ExpandRequest::direction,
                  [](json::Source& s) { return read_enum_value(s, edge_direction_names()); })
          .optional("limit", &ExpandRequest::limit);
  return record;
}

const json::Record<visual::SearchRequest>& search_request_record() {
  using visual::SearchRequest;
  static const auto record =
      json::Record<SearchRequest>("SearchRequest")
          .required("query", &SearchRequest::query)
          .optional("node_type", &SearchRequest::node_type)
          .optional("property", &SearchRequest::property)
          .custom("mode", kBodyDefaulted, &SearchRequest::mode,
                  [](json::Source& s) { return read_enum_value(s, search_mode_names()); })
          .optional("limit", &SearchRequest::limit);
  return record;
}

const json::Record<visual::PropertyStatsRequest>& property_stats_request_record() {
  using visual::PropertyStatsRequest;
  static const auto record = json::Record<PropertyStatsRequest>("PropertyStatsRequest")
                                 .required("node_type", &PropertyStatsRequest::node_type);
  return record;
}

const json::Record<visual::LayoutRequest>& layout_request_record() {
  using visual::LayoutRequest;
  static const auto record =
      json::Record<LayoutRequest>("LayoutRequest")
          .custom("kernel", kBodyDefaulted, &LayoutRequest::kernel,
                  [](json::Source& s) { return read_enum_value(s, layout_kernel_names()); })
          .optional("seed_slot", &LayoutRequest::seed_slot);
  return record;
}

json::DecodeResult<visual::SlotRequest> deserialize_slot_request_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return slot_request_record().decode(source);
}

json::DecodeResult<visual::CypherRequest> deserialize_cypher_request_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return cypher_request_record().decode(source);
}

std::size_t calculate_request_field_from_content(const json::Content& key) {
  return body_key_index(calculate_request_record(), key);
}
std::size_t load_entities_request_field_from_content(const json::Content& key) {
  return body_key_index(load_entities_request_record(), key);
}
std::size_t field_detail_request_field_from_content(const json::Content& key) {
  return body_key_index(field_detail_request_record(), key);
}
std::size_t subset_request_field_from_content(const json::Content& key) {
  return body_key_index(subset_request_record(), key);
}
std::size_t caption_request_field_from_content(const json::Content& key) {
  return body_key_index(caption_request_record(), key);
}
std::size_t focus_request_field_from_content(const json::Content& key) {
  return body_key_index(focus_request_record(), key);
}
std::size_t highlight_request_field_from_content(const json::Content& key) {
  return body_key_index(highlight_request_record(), key);
}
std::size_t cypher_request_field_from_content(const json::Content& key) {
  return body_key_index(cypher_request_record(), key);
}
std::size_t records_request_field_from_content(const json::Content& key) {
  return body_key_index(records_request_record(), key);
}
std::size_t browse_type_request_field_from_content(const json::Content& key) {
  return body_key_index(browse_type_request_record(), key);
}
std::size_t load_nodes_request_field_from_content(const json::Content& key) {
  return body_key_index(load_nodes_request_record(), key);
}
std::size_t slot_request_field_from_content(const json::Content& key) {
  return body_key_index(slot_request_record(), key);
}
std::size_t expand_request_field_from_content(const json::Content& key) {
  return body_key_index(expand_request_record(), key);
}
std::size_t search_request_field_from_content(const json::Content& key) {
  return body_key_index(search_request_record(), key);
}
std::size_t property_stats_request_field_from_content(const json::Content& key) {
  return body_key_index(property_stats_request_record(), key);
}
std::size_t layout_request_field_from_content(const json::Content& key) {
  return body_key_index(layout_request_record(), key);
}

std::size_t visit_calculate_request_field_bytes(std::string_view bytes) {
  return body_name_index(calculate_request_record(), bytes);
}
std::size_t visit_load_entities_request_field_bytes(std::string_view bytes) {
  return body_name_index(load_entities_request_record(), bytes);
}
std::size_t visit_field_detail_request_field(std::string_view name) {
  return body_name_index(field_detail_request_record(), name);
}
std::size_t visit_field_detail_request_field_bytes(std::string_view bytes) {
  return visit_field_detail_request_field(bytes);
}
std::size_t visit_style_request_field_bytes(std::string_view bytes) {
  return body_name_index(style_request_record(), bytes);
}
std::size_t visit_cypher_request_field_bytes(std::string_view bytes) {
  return body_name_index(cypher_request_record(), bytes);
}
std::size_t visit_records_request_field(std::string_view name) {
  return body_name_index(records_request_record(), name);
}
std::size_t visit_records_request_field_bytes(std::string_view bytes) {
  return visit_records_request_field(bytes);
}
std::size_t visit_expand_request_field_str(std::string_view name) {
  return body_name_index(expand_request_record(), name);
}
std::size_t visit_expand_request_field(std::string_view bytes) {
  return visit_expand_request_field_str(bytes);
}
std::size_t visit_search_request_field(std::string_view name) {
  return body_name_index(search_request_record(), name);
}
std::size_t visit_search_request_field_bytes(std::string_view bytes) {
  return visit_search_request_field(bytes);
}

}  // namespace tarnel::server
