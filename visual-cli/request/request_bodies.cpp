#include "visual-cli/request/request_bodies.h"

#include <utility>

#include "engine/base/json/content_source.h"
#include "engine/base/json/decode.h"
#include "engine/base/json/text_source.h"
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

json::DecodeResult<json::Object> read_params_object(json::Source& source) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind != json::ValueKind::Object) {
    return std::unexpected(json::refuse_type(source, json::expect::kMap));
  }
  auto value = json::decode_value_tree(source);
  if (!value) return std::unexpected(std::move(value).error());
  return std::move(value->as_object());
}

const json::Record<visual::CalculateRequest>& calculate_request_record() {
  static const auto record = calculate_fields<visual::CalculateRequest>("CalculateRequest");
  return record;
}

const json::Record<visual::LoadEntitiesRequest>& load_entities_request_record() {
  static const auto record = load_entities_fields<visual::LoadEntitiesRequest>(
      "LoadEntitiesRequest", kBodyRequired, read_node_handle_list, read_relation_handle_list);
  return record;
}

const json::Record<visual::FieldDetailRequest>& field_detail_request_record() {
  static const auto record = field_detail_fields<visual::FieldDetailRequest>(
      "FieldDetailRequest", read_node_handle, read_field_path);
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
  static const auto record = caption_fields<visual::CaptionRequest>("CaptionRequest");
  return record;
}

const json::Record<visual::FocusRequest>& focus_request_record() {
  static const auto record = focus_fields<visual::FocusRequest>("FocusRequest");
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
          .custom("params", kBodyDefaulted, &CypherRequest::params, read_params_object)
          .custom("limit", kBodyDefaulted, &CypherRequest::limit, read_optional_u32)
          .defaulted("as_graph", &CypherRequest::as_graph);
  return record;
}

const json::Record<visual::RecordsRequest>& records_request_record() {
  using visual::RecordsRequest;
  static const auto record = records_fields<RecordsRequest>("RecordsRequest", kBodyRequired,
                                                            read_node_handle_list, read_field_ref)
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
  static const auto record = load_nodes_fields<visual::LoadNodesRequest>(
      "LoadNodesRequest", kBodyRequired, read_node_handle_list);
  return record;
}

const json::Record<visual::SlotRequest>& slot_request_record() {
  static const auto record = slot_fields<visual::SlotRequest>("SlotRequest");
  return record;
}

const json::Record<visual::ExpandRequest>& expand_request_record() {
  static const auto record = expand_fields<visual::ExpandRequest>("ExpandRequest");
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

const json::Record<ValidateRequest>& validate_request_record() {
  static const auto record =
      json::Record<ValidateRequest>("ValidateRequest").required("query", &ValidateRequest::query);
  return record;
}

json::DecodeResult<ValidateRequest> deserialize_validate_request_from_text(std::string_view text) {
  json::TextSource source(text);
  auto body = validate_request_record().decode(source);
  if (!body) return std::unexpected(source.fix(std::move(body).error()));
  if (auto end = source.end_document(); !end) return std::unexpected(std::move(end).error());
  return body;
}

const json::Record<visual::PropertyStatsRequest>& property_stats_request_record() {
  using visual::PropertyStatsRequest;
  static const auto record = json::Record<PropertyStatsRequest>("PropertyStatsRequest")
                                 .required("node_type", &PropertyStatsRequest::node_type);
  return record;
}

const json::Record<visual::LayoutRequest>& layout_request_record() {
  static const auto record = layout_fields<visual::LayoutRequest>("LayoutRequest");
  return record;
}

json::DecodeResult<visual::SlotRequest> deserialize_slot_request_from_content(
    const json::Content& content) {
  return read_content(content, [](json::Source& s) { return slot_request_record().decode(s); });
}

json::DecodeResult<visual::CypherRequest> deserialize_cypher_request_from_content(
    const json::Content& content) {
  return read_content(content, [](json::Source& s) { return cypher_request_record().decode(s); });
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

const json::Record<SavedQueryRequest>& json_record(json::Tag<SavedQueryRequest>) {
  static const auto record = json::Record<SavedQueryRequest>("SavedQueryRequest")
                                 .defaulted("name", &SavedQueryRequest::name)
                                 .defaulted("query", &SavedQueryRequest::query);
  return record;
}

}  // namespace tarnel::server
