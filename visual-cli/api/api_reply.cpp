#include "visual-cli/api/api_reply.h"

#include "visual-cli/api/body_fields.h"
#include "visual-cli/api/sorted_json_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// Marks where a large array goes in a body that is sorted before the array is put in: strings
// holding a raw control byte, which no string the writer writes can hold (it escapes them).
constexpr std::string_view kApiNodesMark =
    "\"\x01"
    "nodes\"";
constexpr std::string_view kApiEdgesMark =
    "\"\x01"
    "edges\"";
constexpr std::string_view kApiVisibleNodesMark =
    "\"\x01"
    "visible_nodes\"";
constexpr std::string_view kApiVisibleEdgesMark =
    "\"\x01"
    "visible_edge_ids\"";
constexpr std::string_view kApiPointsMark =
    "\"\x01"
    "points\"";
constexpr std::string_view kApiLinksMark =
    "\"\x01"
    "links\"";

// The text of an array of 32-bit floats as the reply writes it (widened).
std::string api_f32_array_text(std::span<const float> values) {
  json::StringSink sink;
  json::JsonWriter w(sink);
  w.set_widen_f32(true);
  const auto write = [&]() -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_array());
    for (const float value : values) TARNEL_TRY_VOID(w.f32(value));
    return w.end_array();
  };
  (void)write();
  return std::move(sink).take();
}

// The text of a position array, kept per kind of array for the values it was written from: equal
// bits write equal text, so a reply whose positions did not move copies it.
struct ApiKeptFloats {
  std::mutex mutex;
  std::vector<float> values;
  std::shared_ptr<const std::string> text;
};

std::shared_ptr<const std::string> api_kept_f32_array_text(ApiKeptFloats& kept,
                                                           std::span<const float> values) {
  const auto same = [&] {
    return kept.text && kept.values.size() == values.size() &&
           (values.empty() ||
            std::memcmp(kept.values.data(), values.data(), values.size_bytes()) == 0);
  };
  {
    const std::lock_guard lock(kept.mutex);
    if (same()) return kept.text;
  }
  auto text = std::make_shared<const std::string>(api_f32_array_text(values));
  const std::lock_guard lock(kept.mutex);
  kept.values.assign(values.begin(), values.end());
  kept.text = text;
  return text;
}

// The sorted text of one kind of array, kept for the text of the record writer it was sorted from
// (a text a cache of the writer's texts hands out).
struct ApiKeptSorted {
  std::mutex mutex;
  std::shared_ptr<const std::string> source;
  std::shared_ptr<const std::string> sorted;
};

std::shared_ptr<const std::string> api_kept_sorted_text(
    ApiKeptSorted& kept, const std::shared_ptr<const std::string>& source) {
  if (!source) return nullptr;
  {
    const std::lock_guard lock(kept.mutex);
    // The kept source is held, so an equal address is the same text.
    if (kept.source == source) return kept.sorted;
  }
  auto sorted = std::make_shared<std::string>();
  sorted->reserve(source->size());
  append_sorted_json(*sorted, *source);
  const std::lock_guard lock(kept.mutex);
  kept.source = source;
  kept.sorted = std::move(sorted);
  return kept.sorted;
}

// The kept texts the slice and snapshot replies share: the position arrays by their values, the
// sorted arrays by the writer's texts.
ApiKeptFloats api_kept_points;
ApiKeptFloats api_kept_links;
ApiKeptSorted api_kept_nodes;
ApiKeptSorted api_kept_edges;
ApiKeptSorted api_kept_visible_nodes;
ApiKeptSorted api_kept_visible_edges;

// The sorted text of an edge array, kept for the edge text the slice text cache hands out last.
std::shared_ptr<const std::string> api_sorted_view_edges(
    const std::vector<visual::ViewEdge>& edges) {
  return api_kept_sorted_text(api_kept_edges, visual::slice_text_cache_edges(edges));
}

// The points and links fields with the marks their kept texts replace.
json::WriteStatus api_write_position_marks(json::JsonWriter& w) {
  TARNEL_TRY_VOID(w.key("points"));
  TARNEL_TRY_VOID(w.raw(kApiPointsMark));
  TARNEL_TRY_VOID(w.key("links"));
  return w.raw(kApiLinksMark);
}

// The kept texts of the position arrays, listed with their marks first among a reply's arrays.
struct ApiPositionArrays {
  std::shared_ptr<const std::string> points;
  std::shared_ptr<const std::string> links;
  std::vector<std::pair<std::string_view, std::string_view>> arrays;
};

ApiPositionArrays api_position_arrays(std::span<const float> points, std::span<const float> links) {
  ApiPositionArrays out{api_kept_f32_array_text(api_kept_points, points),
                        api_kept_f32_array_text(api_kept_links, links),
                        {}};
  out.arrays = {{kApiPointsMark, *out.points}, {kApiLinksMark, *out.links}};
  return out;
}

// `body` with each mark replaced by its array text; every mark is in the body once.
std::string api_put_arrays(const std::string& body,
                           std::span<const std::pair<std::string_view, std::string_view>> arrays) {
  std::vector<std::pair<std::size_t, std::size_t>> at;  // (position in body, index in arrays)
  std::size_t size = body.size();
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    at.emplace_back(body.find(arrays[i].first), i);
    size += arrays[i].second.size() - arrays[i].first.size();
  }
  std::sort(at.begin(), at.end());
  std::string out;
  out.reserve(size);
  std::size_t from = 0;
  for (const auto& [position, i] : at) {
    if (position == std::string::npos) continue;
    out.append(body, from, position - from);
    out.append(arrays[i].second);
    from = position + arrays[i].first.size();
  }
  out.append(body, from, std::string::npos);
  return out;
}

}  // namespace

std::string api_shared_snapshot_text(const visual::SharedSnapshotMeta& meta,
                                     std::span<const float> points, std::span<const float> links,
                                     const std::optional<visual::RevisionStamp>& stamp,
                                     std::optional<std::string_view> request_id) {
  // The large arrays (the slice's nodes and edges, the subset's visible lists, the positions)
  // are most often the ones the update just published: their sorted texts are kept and go in
  // after the rest of the body is sorted.
  const visual::SliceTexts slice = visual::slice_text_cache_lookup(meta.slice);
  const visual::SubsetTexts subset = visual::subset_text_cache_lookup(meta.subset);
  const std::shared_ptr<const std::string> nodes =
      api_kept_sorted_text(api_kept_nodes, slice.nodes);
  const std::shared_ptr<const std::string> edges =
      api_kept_sorted_text(api_kept_edges, slice.edges);
  const std::shared_ptr<const std::string> visible_nodes =
      api_kept_sorted_text(api_kept_visible_nodes, subset.visible_nodes);
  const std::shared_ptr<const std::string> visible_edges =
      api_kept_sorted_text(api_kept_visible_edges, subset.visible_edge_ids);
  const visual::SliceArrayTexts slice_marks{nodes ? kApiNodesMark : std::string_view(),
                                            edges ? kApiEdgesMark : std::string_view()};
  const visual::SubsetListTexts subset_marks{
      visible_nodes ? kApiVisibleNodesMark : std::string_view(),
      visible_edges ? kApiVisibleEdgesMark : std::string_view()};
  std::string body = api_sorted_body_text(
      [&](json::JsonWriter& w) {
        return visual::wire_write_shared_snapshot_meta(w, meta, slice_marks, subset_marks);
      },
      api_write_position_marks, stamp, request_id);
  ApiPositionArrays positions = api_position_arrays(points, links);
  auto& arrays = positions.arrays;
  if (nodes) arrays.emplace_back(kApiNodesMark, *nodes);
  if (edges) arrays.emplace_back(kApiEdgesMark, *edges);
  if (visible_nodes) arrays.emplace_back(kApiVisibleNodesMark, *visible_nodes);
  if (visible_edges) arrays.emplace_back(kApiVisibleEdgesMark, *visible_edges);
  return api_put_arrays(body, arrays);
}

std::string api_graph_slice_text(const visual::GraphSliceMeta& meta,
                                 const std::optional<visual::Compaction>& compaction,
                                 std::span<const float> points, std::span<const float> links,
                                 const std::optional<visual::RevisionStamp>& stamp,
                                 std::optional<std::string_view> request_id) {
  // The edge array is every edge of the view, most often the one the update just published: its
  // sorted text is kept. It and the position arrays go in after the rest of the body is sorted.
  const std::shared_ptr<const std::string> edges = api_sorted_view_edges(meta.edges);
  const visual::SliceArrayTexts texts{{}, edges ? kApiEdgesMark : std::string_view()};
  std::string body = api_sorted_body_text(
      [&](json::JsonWriter& w) { return visual::wire_write_slice(w, meta, texts); },
      [&](json::JsonWriter& w) -> json::WriteStatus {
        TARNEL_TRY_VOID(w.key("compaction"));
        TARNEL_TRY_VOID(compaction ? visual::wire_write_compaction(w, *compaction) : w.null());
        return api_write_position_marks(w);
      },
      stamp, request_id);
  ApiPositionArrays positions = api_position_arrays(points, links);
  auto& arrays = positions.arrays;
  if (edges) arrays.emplace_back(kApiEdgesMark, *edges);
  return api_put_arrays(body, arrays);
}

std::string api_layout_text(const visual::LayoutMeta& meta, std::span<const float> points,
                            const std::optional<visual::RevisionStamp>& stamp,
                            std::optional<std::string_view> request_id) {
  return api_sorted_body_text(
      [&](json::JsonWriter& w) { return visual::wire_write_layout_meta(w, meta); },
      [&](json::JsonWriter& w) { return write_f32_list_field_json_response(w, "points", points); },
      stamp, request_id);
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
