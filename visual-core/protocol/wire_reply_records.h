#pragma once
// The wire forms of the read-only answers a browser asks for on its own, one serialization each
// (see wire_values.h for how one writes or counts). Members in this order; every member is always
// written, an absent value as null:
//
//   ExpansionPreview       {"protocol_version","slot","scope":"node"|"type","node_type","title",
//                           "relationships":[PreviewRelationship],"total_edges","max_nodes"}
//   PreviewRelationship    {"name","direction":"out"|"in","other_type","count"}
//   NodeDetail             {"protocol_version","slot","node_id","node_type","title",
//                           "properties":[[name,RecordCell]],"property_bound":BoundInfo,
//                           "title_truncated"}
//   SearchResponse         {"stamp":RevisionStamp|null,"protocol_version","query","property",
//                           "node_type":string|null,"mode":"contains"|"starts-with",
//                           "hits":[SearchHit],"bound":BoundInfo,"elapsed_ms"}
//   SearchHit              {"handle":NodeHandle|null,"node_id","node_type","label",
//                           "label_truncated","slot":u32|null}
//   PropertyStatsResponse  {"protocol_version","node_type","node_count","sampled",
//                           "exact_scan_ceiling","properties":[PropertyStat],
//                           "numeric_candidates":[string],"categorical_candidates":[string],
//                           "caption_candidate":string|null}
//   PropertyStat           {"name","value_type","non_null","unique","values":[JSON],
//                           "sample":JSON|null,"approx","role"}
//
// A node detail's property value is the cell as the node's own JSON data: the cell object with its
// keys in ascending byte order at every level ("preview","reason","state"), as the agent tools and
// the API show it. Sampled and listed property values are the graph's JSON values, object keys
// sorted, a non-finite number null.
//
// The `..._members` writers write a record's members into an object the caller has opened (a
// private reply adds its "request_id" after them); the others write the whole object or array.

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/json/writer.h"
#include "visual-core/model/expansion_preview_record.h"
#include "visual-core/model/node_detail_record.h"
#include "visual-core/model/property_stats_record.h"
#include "visual-core/model/search_record.h"

namespace tarnel::visual {

// "out" or "in".
[[nodiscard]] std::string_view preview_direction_name(PreviewDirection direction);

[[nodiscard]] engine::json::WriteStatus wire_write_expansion_preview(
    engine::json::JsonWriter& out, const ExpansionPreview& preview);
[[nodiscard]] engine::json::WriteStatus wire_write_expansion_preview_members(
    engine::json::JsonWriter& out, const ExpansionPreview& preview);
// The preview's entries as an array of relationship objects.
[[nodiscard]] engine::json::WriteStatus wire_write_preview_relationships(
    engine::json::JsonWriter& out, std::span<const PreviewEntry> entries);

[[nodiscard]] engine::json::WriteStatus wire_write_node_detail(engine::json::JsonWriter& out,
                                                               const NodeDetail& detail);
[[nodiscard]] engine::json::WriteStatus wire_write_node_detail_members(
    engine::json::JsonWriter& out, const NodeDetail& detail);
// The [name, cell] pairs as one array.
[[nodiscard]] engine::json::WriteStatus wire_write_node_properties(
    engine::json::JsonWriter& out, std::span<const std::pair<std::string, RecordCell>> properties);

[[nodiscard]] engine::json::WriteStatus wire_write_search_response(engine::json::JsonWriter& out,
                                                                   const SearchResponse& response);
[[nodiscard]] engine::json::WriteStatus wire_write_search_response_members(
    engine::json::JsonWriter& out, const SearchResponse& response);
[[nodiscard]] engine::json::WriteStatus wire_write_search_hit(engine::json::JsonWriter& out,
                                                              const SearchHit& hit);
[[nodiscard]] engine::json::WriteStatus wire_write_search_hits(engine::json::JsonWriter& out,
                                                               std::span<const SearchHit> hits);
// The member "mode".
[[nodiscard]] engine::json::WriteStatus wire_write_field_search_mode(engine::json::JsonWriter& out,
                                                                     SearchMode mode);

[[nodiscard]] engine::json::WriteStatus wire_write_property_stats_response(
    engine::json::JsonWriter& out, const PropertyStatsResponse& response);
[[nodiscard]] engine::json::WriteStatus wire_write_property_stats_response_members(
    engine::json::JsonWriter& out, const PropertyStatsResponse& response);
[[nodiscard]] engine::json::WriteStatus wire_write_property_stat(engine::json::JsonWriter& out,
                                                                 const PropertyStat& stat);
[[nodiscard]] engine::json::WriteStatus wire_write_property_stats(
    engine::json::JsonWriter& out, std::span<const PropertyStat> stats);

}  // namespace tarnel::visual
