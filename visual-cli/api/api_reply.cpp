#include "visual-cli/api/api_reply.h"

#include "visual-cli/api/sorted_json_text.h"

#include "visual-core/protocol/record_table_values.h"
#include "visual-core/protocol/reply_record_values.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_query_table.h"
#include "visual-core/protocol/wire_record_values.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_reply_records.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_snapshot.h"
#include "visual-core/protocol/wire_snapshot_values.h"
#include "visual-core/protocol/wire_tree.h"
#include "visual-core/shared/slice_text_cache.h"

namespace tarnel::server {

namespace {

json::Value api_meta_body(json::Value meta) {
  json::Object body;
  body.insert("meta", std::move(meta));
  return json::Value(std::move(body));
}

json::WriteStatus api_f32_array_field(json::JsonWriter& w, std::string_view key,
                                      std::span<const float> values) {
  TARNEL_TRY_VOID(w.key(key));
  TARNEL_TRY_VOID(w.begin_array());
  for (const float value : values) TARNEL_TRY_VOID(w.f32(value));
  return w.end_array();
}

// Writes `{"meta": <meta>, <members>, envelope}` in any order with the tree's number forms, then
// sorts it as the tree would write it.
template <class Meta, class Members>
std::string api_sorted_body_text(Meta&& meta, Members&& members,
                                 const std::optional<visual::RevisionStamp>& stamp,
                                 std::optional<std::string_view> request_id) {
  json::StringSink sink;
  json::JsonWriter w(sink);
  w.set_widen_f32(true);
  const auto write = [&]() -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.key("meta"));
    TARNEL_TRY_VOID(meta(w));
    TARNEL_TRY_VOID(members(w));
    if (stamp) {
      TARNEL_TRY_VOID(w.key("stamp"));
      TARNEL_TRY_VOID(visual::wire_write_revision_stamp(w, *stamp));
    }
    if (request_id) TARNEL_TRY_VOID(w.field_string("request_id", *request_id));
    return w.end_object();
  };
  (void)write();
  const std::string text = std::move(sink).take();
  std::string body;
  body.reserve(text.size());
  append_sorted_json(body, text);
  return body;
}

}  // namespace

std::string api_shared_snapshot_text(const visual::SharedSnapshotMeta& meta,
                                     std::span<const float> points, std::span<const float> links,
                                     const std::optional<visual::RevisionStamp>& stamp,
                                     std::optional<std::string_view> request_id) {
  return api_sorted_body_text(
      [&](json::JsonWriter& w) { return visual::wire_write_shared_snapshot_meta(w, meta); },
      [&](json::JsonWriter& w) -> json::WriteStatus {
        TARNEL_TRY_VOID(api_f32_array_field(w, "points", points));
        return api_f32_array_field(w, "links", links);
      },
      stamp, request_id);
}

std::string api_graph_slice_text(const visual::GraphSliceMeta& meta,
                                 const std::optional<visual::Compaction>& compaction,
                                 std::span<const float> points, std::span<const float> links,
                                 const std::optional<visual::RevisionStamp>& stamp,
                                 std::optional<std::string_view> request_id) {
  // The edge array is every edge of the view, most often the one the update just published.
  const std::shared_ptr<const std::string> edges = visual::slice_text_cache_edges(meta.edges);
  const visual::SliceArrayTexts texts{{}, edges ? std::string_view(*edges) : std::string_view()};
  return api_sorted_body_text(
      [&](json::JsonWriter& w) { return visual::wire_write_slice(w, meta, texts); },
      [&](json::JsonWriter& w) -> json::WriteStatus {
        TARNEL_TRY_VOID(w.key("compaction"));
        TARNEL_TRY_VOID(compaction ? visual::wire_write_compaction(w, *compaction) : w.null());
        TARNEL_TRY_VOID(api_f32_array_field(w, "points", points));
        return api_f32_array_field(w, "links", links);
      },
      stamp, request_id);
}

std::string api_layout_text(const visual::LayoutMeta& meta, std::span<const float> points,
                            const std::optional<visual::RevisionStamp>& stamp,
                            std::optional<std::string_view> request_id) {
  return api_sorted_body_text(
      [&](json::JsonWriter& w) { return visual::wire_write_layout_meta(w, meta); },
      [&](json::JsonWriter& w) { return api_f32_array_field(w, "points", points); }, stamp,
      request_id);
}

json::Value api_reply_with_envelope(json::Value body,
                                    const std::optional<visual::RevisionStamp>& stamp,
                                    std::optional<std::string_view> request_id) {
  if (!body.is_object()) return body;
  if (stamp) body.as_object().insert("stamp", visual::serialize_revision_stamp_to_value(*stamp));
  if (request_id) body.as_object().insert("request_id", json::Value(std::string(*request_id)));
  return body;
}

json::Value api_reply_body(const visual::FieldDetailResponse& reply) {
  return visual::serialize_field_detail_response_to_value(reply);
}

json::Value api_reply_body(const visual::QueryTable& reply) {
  return visual::serialize_query_table_to_value(reply);
}

json::Value api_reply_body(const visual::RecordTable& reply) {
  return visual::serialize_record_table_to_value(reply);
}

json::Value api_reply_body(const visual::ExpansionPreview& reply) {
  return visual::serialize_expansion_preview_to_value(reply);
}

json::Value api_reply_body(const visual::NodeDetail& reply) {
  return visual::serialize_node_detail_to_value(reply);
}

json::Value api_reply_body(const visual::SearchResponse& reply) {
  return visual::serialize_search_response_to_value(reply);
}

json::Value api_reply_body(const visual::PropertyStatsResponse& reply) {
  return visual::serialize_property_stats_response_to_value(reply);
}

json::Value serialize_f32_array_to_value(std::span<const float> values) {
  json::Array items;
  items.reserve(values.size());
  for (const float value : values) items.push_back(json::Value::f32(value));
  return json::Value(std::move(items));
}

json::Value serialize_optional_compaction_to_value(
    const std::optional<visual::Compaction>& compaction) {
  if (!compaction) return json::Value();
  return visual::wire_tree(
      [&](json::JsonWriter& w) { return visual::wire_write_compaction(w, *compaction); });
}

json::Value api_shared_snapshot_body(const visual::SharedSnapshotMeta& meta,
                                     std::span<const float> points, std::span<const float> links) {
  json::Value body = api_meta_body(visual::serialize_shared_snapshot_meta_to_value(meta));
  body.as_object().insert("points", serialize_f32_array_to_value(points));
  body.as_object().insert("links", serialize_f32_array_to_value(links));
  return body;
}

json::Value api_graph_slice_body(const visual::GraphSliceMeta& meta,
                                 const std::optional<visual::Compaction>& compaction,
                                 std::span<const float> points, std::span<const float> links) {
  json::Value body = api_meta_body(
      visual::wire_tree([&](json::JsonWriter& w) { return visual::wire_write_slice(w, meta); }));
  body.as_object().insert("compaction", serialize_optional_compaction_to_value(compaction));
  body.as_object().insert("points", serialize_f32_array_to_value(points));
  body.as_object().insert("links", serialize_f32_array_to_value(links));
  return body;
}

json::Value api_layout_body(const visual::LayoutMeta& meta, std::span<const float> points) {
  json::Value body = api_meta_body(visual::serialize_layout_meta_to_value(meta));
  body.as_object().insert("points", serialize_f32_array_to_value(points));
  return body;
}

void serialize_query_data_field_to_value(json::Object& object,
                                         std::span<const std::vector<json::Value>> data) {
  json::Array columns;
  columns.reserve(data.size());
  for (const std::vector<json::Value>& column : data) {
    columns.push_back(visual::wire_tree(
        [&](json::JsonWriter& w) { return visual::wire_write_json_values(w, column); }));
  }
  object.insert("data", json::Value(std::move(columns)));
}

void serialize_query_relationships_to_value(
    json::Object& object, std::span<const visual::QueryRelationship> relationships) {
  object.insert("relationships", visual::wire_tree([&](json::JsonWriter& w) {
                  return visual::wire_write_query_relationships(w, relationships);
                }));
}

void serialize_search_hits_to_value(json::Object& object, std::span<const visual::SearchHit> hits) {
  object.insert("hits", visual::wire_tree([&](json::JsonWriter& w) {
                  return visual::wire_write_search_hits(w, hits);
                }));
}

void serialize_property_stats_to_value(json::Object& object,
                                       std::span<const visual::PropertyStat> stats) {
  object.insert("properties", visual::wire_tree([&](json::JsonWriter& w) {
                  return visual::wire_write_property_stats(w, stats);
                }));
}

void serialize_expansion_relationships_to_value(json::Object& object,
                                                std::span<const visual::PreviewEntry> entries) {
  object.insert("relationships", visual::wire_tree([&](json::JsonWriter& w) {
                  return visual::wire_write_preview_relationships(w, entries);
                }));
}

void serialize_properties_field_to_value(
    json::Object& object, std::span<const std::pair<std::string, visual::RecordCell>> properties) {
  object.insert("properties", visual::wire_tree([&](json::JsonWriter& w) {
                  return visual::wire_write_node_properties(w, properties);
                }));
}

}  // namespace tarnel::server
