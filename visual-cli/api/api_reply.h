#pragma once
// The bodies of the successful POST replies under `/api/`: one value tree per reply, built from
// the session's answer and the two envelope values the dispatcher hands over with it (the stamp
// of the view after the request, the request's id). Every object of a body writes its keys in
// ascending byte order, so "request_id" sits where it sorts, not last.
//
//   field detail, query table, records, expansion preview, node detail, search, property
//   statistics     the record's own tree (the same members as its private reply)
//   shared snapshot {"meta": SharedSnapshotMeta, "points", "links"}
//   graph slice     {"meta": GraphSliceMeta, "compaction": Compaction|null, "points", "links"}
//   layout          {"meta": LayoutMeta, "points"}
//
// "points" holds two numbers per slot (x, then y), "links" two per link (source slot, then target
// slot), each 32-bit float widened to the double it is; a tombstoned slot's NaN position is two
// nulls. A compaction's "old_to_new" is null at every reclaimed slot.
//
// The envelope: a stamp replaces the "stamp" a record wrote (query table, search, field detail,
// records) or adds the key; a request id adds "request_id". An absent envelope value adds nothing.
// Building a body cannot fail.
//
// The shared snapshot, graph slice and layout replies, which carry whole views, are also written
// as text straight from their records (`api_*_text`): the bytes `json::to_json_text` writes for
// the tree with its envelope, without the tree (sorted_json_text.h).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/expansion_preview_record.h"
#include "visual-core/model/field_detail_response.h"
#include "visual-core/model/node_detail_record.h"
#include "visual-core/model/property_stats_record.h"
#include "visual-core/model/query_table_record.h"
#include "visual-core/model/record_table.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/search_record.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_compaction.h"

namespace tarnel::server {

namespace json = engine::json;

// The body with the envelope's keys set.
[[nodiscard]] json::Value api_reply_with_envelope(json::Value body,
                                                  const std::optional<visual::RevisionStamp>& stamp,
                                                  std::optional<std::string_view> request_id);

// The body of each reply kind, before the envelope.
[[nodiscard]] json::Value api_reply_body(const visual::FieldDetailResponse& reply);
[[nodiscard]] json::Value api_reply_body(const visual::QueryTable& reply);
[[nodiscard]] json::Value api_reply_body(const visual::RecordTable& reply);
[[nodiscard]] json::Value api_reply_body(const visual::ExpansionPreview& reply);
[[nodiscard]] json::Value api_reply_body(const visual::NodeDetail& reply);
[[nodiscard]] json::Value api_reply_body(const visual::SearchResponse& reply);
[[nodiscard]] json::Value api_reply_body(const visual::PropertyStatsResponse& reply);
[[nodiscard]] json::Value api_shared_snapshot_body(const visual::SharedSnapshotMeta& meta,
                                                   std::span<const float> points,
                                                   std::span<const float> links);
[[nodiscard]] json::Value api_graph_slice_body(const visual::GraphSliceMeta& meta,
                                               const std::optional<visual::Compaction>& compaction,
                                               std::span<const float> points,
                                               std::span<const float> links);
[[nodiscard]] json::Value api_layout_body(const visual::LayoutMeta& meta,
                                          std::span<const float> points);

// The texts of the same bodies with their envelope.
[[nodiscard]] std::string api_shared_snapshot_text(
    const visual::SharedSnapshotMeta& meta, std::span<const float> points,
    std::span<const float> links, const std::optional<visual::RevisionStamp>& stamp,
    std::optional<std::string_view> request_id);
[[nodiscard]] std::string api_graph_slice_text(const visual::GraphSliceMeta& meta,
                                               const std::optional<visual::Compaction>& compaction,
                                               std::span<const float> points,
                                               std::span<const float> links,
                                               const std::optional<visual::RevisionStamp>& stamp,
                                               std::optional<std::string_view> request_id);
[[nodiscard]] std::string api_layout_text(const visual::LayoutMeta& meta,
                                          std::span<const float> points,
                                          const std::optional<visual::RevisionStamp>& stamp,
                                          std::optional<std::string_view> request_id);

// A point or link array: each float widened, null when not finite.
[[nodiscard]] json::Value serialize_f32_array_to_value(std::span<const float> values);
// {"protocol_version","old_to_new","slot_count","reclaimed"}, or null.
[[nodiscard]] json::Value serialize_optional_compaction_to_value(
    const std::optional<visual::Compaction>& compaction);

// Field writers of the reply records, each setting one key of the object being built.
// "data": one array of JSON values per column.
void serialize_query_data_field_to_value(json::Object& object,
                                         std::span<const std::vector<json::Value>> data);
// "relationships" of a query table.
void serialize_query_relationships_to_value(
    json::Object& object, std::span<const visual::QueryRelationship> relationships);
// "hits".
void serialize_search_hits_to_value(json::Object& object, std::span<const visual::SearchHit> hits);
// "properties" of property statistics.
void serialize_property_stats_to_value(json::Object& object,
                                       std::span<const visual::PropertyStat> stats);
// "relationships" of an expansion preview.
void serialize_expansion_relationships_to_value(json::Object& object,
                                                std::span<const visual::PreviewEntry> entries);
// "properties" of a node detail: [name, cell] pairs.
void serialize_properties_field_to_value(
    json::Object& object, std::span<const std::pair<std::string, visual::RecordCell>> properties);

}  // namespace tarnel::server
