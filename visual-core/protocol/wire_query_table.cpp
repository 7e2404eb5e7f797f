/*
 * Serializes a query result, combining tabular data with the graph items its rows refer to. The
 * whole-table writer only adds braces around the member writer, which lets a caller put the same
 * members into an object of its own. Nested records go to the reference, slice and record-table
 * writers, so cells here have the same form as cells in a records page. Member order is fixed by
 * the sequence of calls, and the first failed write ends the run.
 */
#include "visual-core/protocol/wire_query_table.h"

#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_record_table.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {

namespace json = engine::json;

namespace {

// Both ends are written as full node handles, unlike a QueryRelationship, which carries bare
// numeric ids for its ends.
json::WriteStatus wire_write_relation_handle(json::JsonWriter& out, const RelationHandle& handle) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("generation", handle.generation));
  TARNEL_TRY_VOID(out.field_u32("edge_id", handle.edge_id));
  TARNEL_TRY_VOID(out.key("source"));
  TARNEL_TRY_VOID(wire_write_node_handle(out, handle.source));
  TARNEL_TRY_VOID(out.key("target"));
  TARNEL_TRY_VOID(wire_write_node_handle(out, handle.target));
  return out.end_object();
}

json::WriteStatus wire_write_clause_profile(json::JsonWriter& out, const ClauseProfile& entry) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("clause_name", entry.clause_name));
  TARNEL_TRY_VOID(out.field_u32("rows_in", entry.rows_in));
  TARNEL_TRY_VOID(out.field_u32("rows_out", entry.rows_out));
  TARNEL_TRY_VOID(out.field_u64("elapsed_us", entry.elapsed_us));
  return out.end_object();
}

}  // namespace

json::WriteStatus wire_write_query_row_references(json::JsonWriter& out,
                                                  const QueryRowReferences& references) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(write_node_handles_field_json(out, "nodes", references.nodes));
  TARNEL_TRY_VOID(out.key("relationships"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const RelationHandle& handle : references.relationships) {
    TARNEL_TRY_VOID(wire_write_relation_handle(out, handle));
  }
  TARNEL_TRY_VOID(out.end_array());
  // Written even when both lists are empty, so a reader can tell a row without references from one
  // whose references were cut.
  TARNEL_TRY_VOID(out.field_bool("truncated", references.truncated));
  return out.end_object();
}

// Writes the array alone; the caller supplies the key. An edge 7 from node 1 to node 2 gives
// {"edge_id":7,"source_id":1,"target_id":2,"name":...}.
json::WriteStatus wire_write_query_relationships(json::JsonWriter& out,
                                                 std::span<const QueryRelationship> relationships) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const QueryRelationship& r : relationships) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.field_u32("edge_id", r.edge_id));
    TARNEL_TRY_VOID(out.field_u32("source_id", r.source_id));
    TARNEL_TRY_VOID(out.field_u32("target_id", r.target_id));
    TARNEL_TRY_VOID(out.field_string("name", r.name));
    TARNEL_TRY_VOID(out.end_object());
  }
  return out.end_array();
}

// Needs an open object and leaves it open, so the caller must close it.
json::WriteStatus wire_write_query_table_members(json::JsonWriter& out, const QueryTable& table) {
  TARNEL_TRY_VOID(out.key("cells"));
  TARNEL_TRY_VOID(out.begin_array());
  // The outer array runs over columns: two columns of three rows give two inner arrays of three
  // cells, not three of two. Lengths are taken as they stand, with no comparison against "columns"
  // or "data".
  for (const auto& column : table.cells) TARNEL_TRY_VOID(write_record_cells_json(out, column));
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(wire_write_field_optional_revision_stamp(out, "stamp", table.stamp));
  TARNEL_TRY_VOID(out.key("row_references"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const QueryRowReferences& references : table.row_references) {
    TARNEL_TRY_VOID(wire_write_query_row_references(out, references));
  }
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(out.field_bool("graph_references_truncated", table.graph_references_truncated));
  TARNEL_TRY_VOID(out.field_u32("protocol_version", table.protocol_version));
  TARNEL_TRY_VOID(out.field_strings("columns", table.columns));
  TARNEL_TRY_VOID(out.key("data"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const auto& column : table.data) {
    TARNEL_TRY_VOID(wire_write_json_values(out, column));
  }
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "bound", table.bound));
  TARNEL_TRY_VOID(out.field_u32("elapsed_ms", table.elapsed_ms));
  TARNEL_TRY_VOID(out.field_u32s("node_ids", table.node_ids));
  // The same key also occurs inside "row_references", where it holds relation handles; here, at
  // table level, it holds the id-based form.
  TARNEL_TRY_VOID(out.key("relationships"));
  TARNEL_TRY_VOID(wire_write_query_relationships(out, table.relationships));
  TARNEL_TRY_VOID(out.field_bool("explain", table.explain));
  TARNEL_TRY_VOID(out.field_strings("warnings", table.warnings));
  TARNEL_TRY_VOID(out.key("profile"));
  // An absent profile becomes null, while a present but empty one becomes [], so the two cases
  // stay distinct on the wire.
  if (table.profile) {
    TARNEL_TRY_VOID(out.begin_array());
    for (const ClauseProfile& entry : *table.profile) {
      TARNEL_TRY_VOID(wire_write_clause_profile(out, entry));
    }
    // This return ends the whole function, not just the array. A member added after "profile"
    // would be skipped whenever a profile is present, so new members belong before it.
    return out.end_array();
  }
  return out.null();
}

json::WriteStatus wire_write_query_table(json::JsonWriter& out, const QueryTable& table) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(wire_write_query_table_members(out, table));
  return out.end_object();
}

}  // namespace tarnel::visual
