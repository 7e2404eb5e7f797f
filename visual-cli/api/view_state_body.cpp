/*
 * Produces the view report as JSON in two forms from one sequence of fields. The first function
 * streams the fields to a writer; the second runs that same function through `wire_tree` and adds
 * the viewer count; the third prints the resulting tree. A field added to the streaming function
 * therefore reaches both the response body and the tool's text.
 */
#include "visual-cli/api/view_state_body.h"

#include "visual-cli/api/body_fields.h"
#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_subset_records.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::server {

// Statement order is the key order of the streamed body. Moving a line changes that body but not
// the tool's text, whose keys are sorted.
json::WriteStatus write_view_state_json_response(json::JsonWriter& out,
                                                 const visual::ViewStateReport& report) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(visual::wire_write_field_revision_stamp(out, "stamp", report.stamp));
  TARNEL_TRY_VOID(visual::wire_write_field_appearance(out, report.appearance));
  // This writer emits a bare value, so the key has to come immediately before it; the
  // `wire_write_field_` helpers write key and value together.
  TARNEL_TRY_VOID(out.key("calculations"));
  TARNEL_TRY_VOID(visual::wire_write_calculation_list(out, report.calculations));
  TARNEL_TRY_VOID(out.field_optional_string("caption_by", report.caption_by));
  TARNEL_TRY_VOID(out.key("presentation"));
  TARNEL_TRY_VOID(visual::wire_write_presentation_settings(out, report.presentation));
  TARNEL_TRY_VOID(visual::wire_write_field_subset(out, report.subset));
  // As a string a revision keeps all its digits in a client whose numbers are doubles:
  // 9007199254740993 would otherwise read back as 9007199254740992.
  TARNEL_TRY_VOID(write_string_field_json_response(out, "subset_revision", report.subset_revision));
  TARNEL_TRY_VOID(
      write_string_field_json_response(out, "topology_revision", report.topology_revision));
  TARNEL_TRY_VOID(out.field_u32("protocol_version", report.protocol_version));
  TARNEL_TRY_VOID(write_string_field_json_response(out, "graph", report.graph));
  TARNEL_TRY_VOID(write_detail_tier_json_response(out, report.tier));
  TARNEL_TRY_VOID(out.field_u32("slot_count", report.slot_count));
  TARNEL_TRY_VOID(out.field_u32("live_count", report.live_count));
  TARNEL_TRY_VOID(out.field_u32("tombstone_count", report.tombstone_count));
  TARNEL_TRY_VOID(out.field_u32("link_count", report.link_count));
  TARNEL_TRY_VOID(write_meta_graph_types_json_response(out, report.types));
  TARNEL_TRY_VOID(write_instances_by_type_json_response(out, report.instances_by_type));
  TARNEL_TRY_VOID(visual::wire_write_field_last_slice(out, report.last_slice));
  TARNEL_TRY_VOID(write_bounds_json_response(out, report.bounds));
  TARNEL_TRY_VOID(
      visual::wire_write_field_layout_kernel(out, "layout_kernel", report.layout_kernel));
  TARNEL_TRY_VOID(write_geometry_caveat_json_response(out, report.geometry_caveat));
  return out.end_object();
}

json::Value serialize_view_state_to_value(const visual::ViewStateReport& report,
                                          std::uint64_t connected_viewers) {
  json::Value tree = visual::wire_tree(
      [&](json::JsonWriter& w) { return write_view_state_json_response(w, report); });
  // The count is not part of the report, so it is added after the fact. A tree that is not an
  // object is returned as it is, without the count.
  if (tree.is_object()) {
    tree.as_object().insert("connected_viewers", json::Value::u64(connected_viewers));
  }
  return tree;
}

std::string view_state_tool_text(const visual::ViewStateReport& report,
                                 std::uint64_t connected_viewers) {
  return json::to_json_text(serialize_view_state_to_value(report, connected_viewers));
}

}  // namespace tarnel::server
