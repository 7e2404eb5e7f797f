/*
 * Writes the replies for expansion previews, node details, searches and property statistics. A
 * reply has a members function that fills an object already open, and a wrapper that passes that
 * function to reply_object, which adds the braces. This split lets a caller open the object
 * itself, call the members function, append members of its own and then close it. List writers
 * produce a bare array, so the caller writes the key immediately before calling them. Counts,
 * bounds and truncation flags are copied from the record as given; nothing here recomputes them
 * from the lists.
 */
#include "visual-core/protocol/wire_reply_records.h"

#include <optional>
#include <string_view>

#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {

namespace json = engine::json;

namespace {

// Tests presence and not the number, so a slot of 0 is written as 0 and only a missing one as
// null.
json::WriteStatus reply_optional_u32(json::JsonWriter& out, std::string_view key,
                                     std::optional<std::uint32_t> value) {
  if (!value) return out.field_null(key);
  return out.field_u32(key, *value);
}

// Calls members between the opening and closing brace, so the function passed in must write
// members alone: a begin_object or end_object of its own around them would break the nesting.
template <class Record, class Members>
json::WriteStatus reply_object(json::JsonWriter& out, const Record& record, Members members) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(members(out, record));
  return out.end_object();
}

}  // namespace

// A two-way choice: whatever is not In is reported as "out", including a direction added to the
// enum later.
std::string_view preview_direction_name(PreviewDirection direction) {
  return direction == PreviewDirection::In ? "in" : "out";
}

// Entries keep the span's order and are not merged or sorted. An outgoing relationship "OWNS" to
// "Car" counted 3 times gives {"name":"OWNS","direction":"out","other_type":"Car","count":3}.
json::WriteStatus wire_write_preview_relationships(json::JsonWriter& out,
                                                   std::span<const PreviewEntry> entries) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const PreviewEntry& entry : entries) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.field_string("name", entry.relationship));
    TARNEL_TRY_VOID(out.field_string("direction", preview_direction_name(entry.direction)));
    TARNEL_TRY_VOID(out.field_string("other_type", entry.other_type));
    TARNEL_TRY_VOID(out.field_u32("count", entry.count));
    TARNEL_TRY_VOID(out.end_object());
  }
  return out.end_array();
}

// Needs an object already open and leaves it open, so the caller can add further members before
// closing it.
json::WriteStatus wire_write_expansion_preview_members(json::JsonWriter& out,
                                                       const ExpansionPreview& preview) {
  TARNEL_TRY_VOID(out.field_u32("protocol_version", preview.protocol_version));
  TARNEL_TRY_VOID(out.field_u32("slot", preview.slot));
  // The scope is derived and not stored as text: an instance that tests true gives "node",
  // otherwise "type".
  TARNEL_TRY_VOID(out.field_string("scope", preview.instance ? "node" : "type"));
  TARNEL_TRY_VOID(out.field_string("node_type", preview.node_type));
  TARNEL_TRY_VOID(out.field_string("title", preview.title));
  TARNEL_TRY_VOID(out.key("relationships"));
  TARNEL_TRY_VOID(wire_write_preview_relationships(out, preview.entries));
  // The total comes from the preview itself and is not the sum of the entry counts written above,
  // so whoever fills the record is responsible for it.
  TARNEL_TRY_VOID(out.field_u32("total_edges", preview.total_edges));
  return out.field_u32("max_nodes", preview.max_nodes);
}

json::WriteStatus wire_write_expansion_preview(json::JsonWriter& out,
                                               const ExpansionPreview& preview) {
  return reply_object(out, preview, wire_write_expansion_preview_members);
}

// Properties are written as two-element arrays and not as members of one object. This keeps their
// order explicit, and a repeated name would give two pairs instead of a duplicate key. Two
// properties give [["name",cell],["age",cell]]; none gives [].
json::WriteStatus wire_write_node_properties(
    json::JsonWriter& out, std::span<const std::pair<std::string, RecordCell>> properties) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const auto& [name, cell] : properties) {
    TARNEL_TRY_VOID(out.begin_array());
    TARNEL_TRY_VOID(out.string(name));
    // The cell is first converted to a value tree, and the tree is then written; this is where its
    // keys get their sorted order, unlike the records written member by member.
    TARNEL_TRY_VOID(out.value(record_cell_to_json_value(cell)));
    TARNEL_TRY_VOID(out.end_array());
  }
  return out.end_array();
}

json::WriteStatus wire_write_node_detail_members(json::JsonWriter& out, const NodeDetail& detail) {
  TARNEL_TRY_VOID(out.field_u32("protocol_version", detail.protocol_version));
  TARNEL_TRY_VOID(out.field_u32("slot", detail.slot));
  TARNEL_TRY_VOID(out.field_u32("node_id", detail.node_id));
  TARNEL_TRY_VOID(out.field_string("node_type", detail.node_type));
  TARNEL_TRY_VOID(out.field_string("title", detail.title));
  TARNEL_TRY_VOID(out.key("properties"));
  TARNEL_TRY_VOID(wire_write_node_properties(out, detail.properties));
  // The bound travels beside the list, so a reader learns about left-out properties from this
  // member and not from the array's length.
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "property_bound", detail.property_bound));
  return out.field_bool("title_truncated", detail.title_truncated);
}

json::WriteStatus wire_write_node_detail(json::JsonWriter& out, const NodeDetail& detail) {
  return reply_object(out, detail, wire_write_node_detail_members);
}

json::WriteStatus wire_write_search_hit(json::JsonWriter& out, const SearchHit& hit) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.key("handle"));
  // The key is written before this test, so both branches must supply a value. A hit without a
  // handle can still be identified by the node_id and node_type that follow.
  if (hit.handle) {
    TARNEL_TRY_VOID(wire_write_node_handle(out, *hit.handle));
  } else {
    TARNEL_TRY_VOID(out.null());
  }
  TARNEL_TRY_VOID(out.field_u32("node_id", hit.node_id));
  TARNEL_TRY_VOID(out.field_string("node_type", hit.node_type));
  TARNEL_TRY_VOID(out.field_string("label", hit.label));
  TARNEL_TRY_VOID(out.field_bool("label_truncated", hit.label_truncated));
  TARNEL_TRY_VOID(reply_optional_u32(out, "slot", hit.slot));
  return out.end_object();
}

json::WriteStatus wire_write_search_hits(json::JsonWriter& out, std::span<const SearchHit> hits) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const SearchHit& hit : hits) TARNEL_TRY_VOID(wire_write_search_hit(out, hit));
  return out.end_array();
}

json::WriteStatus wire_write_field_search_mode(json::JsonWriter& out, SearchMode mode) {
  return out.field_string("mode", search_mode_name(mode));
}

// Echoes the request's query, property, node type and mode next to the hits, so the reply can be
// read without the request at hand. A search with no node type writes null there, which differs
// from an empty string.
json::WriteStatus wire_write_search_response_members(json::JsonWriter& out,
                                                     const SearchResponse& response) {
  TARNEL_TRY_VOID(wire_write_field_optional_revision_stamp(out, "stamp", response.stamp));
  TARNEL_TRY_VOID(out.field_u32("protocol_version", response.protocol_version));
  TARNEL_TRY_VOID(out.field_string("query", response.query));
  TARNEL_TRY_VOID(out.field_string("property", response.property));
  TARNEL_TRY_VOID(out.field_optional_string("node_type", response.node_type));
  TARNEL_TRY_VOID(wire_write_field_search_mode(out, response.mode));
  TARNEL_TRY_VOID(out.key("hits"));
  // No hits gives "hits":[], and the bound and elapsed time still follow.
  TARNEL_TRY_VOID(wire_write_search_hits(out, response.hits));
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "bound", response.bound));
  return out.field_u32("elapsed_ms", response.elapsed_ms);
}

json::WriteStatus wire_write_search_response(json::JsonWriter& out,
                                             const SearchResponse& response) {
  return reply_object(out, response, wire_write_search_response_members);
}

json::WriteStatus wire_write_property_stat(json::JsonWriter& out, const PropertyStat& stat) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("name", stat.name));
  TARNEL_TRY_VOID(out.field_string("value_type", stat.value_type));
  TARNEL_TRY_VOID(out.field_u32("non_null", stat.non_null));
  TARNEL_TRY_VOID(out.field_u32("unique", stat.unique));
  TARNEL_TRY_VOID(out.key("values"));
  TARNEL_TRY_VOID(wire_write_json_values(out, stat.values));
  // This tests whether a sample is present, not what it holds, so a sample of 0, false or "" is
  // written as that value and not as null.
  if (stat.sample) {
    TARNEL_TRY_VOID(out.field_value("sample", *stat.sample));
  } else {
    TARNEL_TRY_VOID(out.field_null("sample"));
  }
  TARNEL_TRY_VOID(out.field_bool("approx", stat.approx));
  TARNEL_TRY_VOID(out.field_string("role", property_role_name(stat.role)));
  return out.end_object();
}

json::WriteStatus wire_write_property_stats(json::JsonWriter& out,
                                            std::span<const PropertyStat> stats) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const PropertyStat& stat : stats) TARNEL_TRY_VOID(wire_write_property_stat(out, stat));
  return out.end_array();
}

// The per-property records come first, then the two candidate lists, which carry plain strings and
// not copies of those records. The caption is a single optional string, so having none gives null
// where an empty candidate list stays an array.
json::WriteStatus wire_write_property_stats_response_members(
    json::JsonWriter& out, const PropertyStatsResponse& response) {
  TARNEL_TRY_VOID(out.field_u32("protocol_version", response.protocol_version));
  TARNEL_TRY_VOID(out.field_string("node_type", response.node_type));
  TARNEL_TRY_VOID(out.field_u32("node_count", response.node_count));
  TARNEL_TRY_VOID(out.field_bool("sampled", response.sampled));
  TARNEL_TRY_VOID(out.field_u32("exact_scan_ceiling", response.exact_scan_ceiling));
  TARNEL_TRY_VOID(out.key("properties"));
  TARNEL_TRY_VOID(wire_write_property_stats(out, response.properties));
  TARNEL_TRY_VOID(
      write_string_list_field_json(out, "numeric_candidates", response.numeric_candidates));
  TARNEL_TRY_VOID(
      write_string_list_field_json(out, "categorical_candidates", response.categorical_candidates));
  return out.field_optional_string("caption_candidate", response.caption_candidate);
}

// Suits a reply that stands alone; a caller with members of its own to add should call the members
// function inside its own object instead.
json::WriteStatus wire_write_property_stats_response(json::JsonWriter& out,
                                                     const PropertyStatsResponse& response) {
  return reply_object(out, response, wire_write_property_stats_response_members);
}

}  // namespace tarnel::visual
