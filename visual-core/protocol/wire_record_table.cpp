/*
 * Serializes pages of records and the detail answer for one field of one node. Tables and detail
 * answers come as a member writer, which works inside an object the caller has opened, and a
 * wrapper that adds the braces. Rows, list items and query-table columns share one cell-array
 * writer, so a change to it reaches them together. A detail page is a variant whose "kind" member
 * tells the reader which shape follows. Output is streamed in call order and stops at the first
 * failure.
 */
#include "visual-core/protocol/wire_record_table.h"

#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {

namespace json = engine::json;

namespace {

// Tests for presence, not for zero: a slot of 0 is written as 0, and an empty optional as null
// with the key kept.
json::WriteStatus wire_record_optional_u32(json::JsonWriter& out, std::string_view key,
                                           std::optional<std::uint32_t> value) {
  if (!value) return out.field_null(key);
  return out.field_u32(key, *value);
}

json::WriteStatus wire_record_column(json::JsonWriter& out, const RecordColumn& column) {
  TARNEL_TRY_VOID(out.begin_object());
  // The key is written by hand because wire_write_field_ref takes none and writes a bare value;
  // the word "field" in its name refers to the record's field, not to a JSON member.
  TARNEL_TRY_VOID(out.key("field"));
  TARNEL_TRY_VOID(wire_write_field_ref(out, column.field));
  TARNEL_TRY_VOID(out.field_string("name", column.name));
  TARNEL_TRY_VOID(out.field_strings("types", column.types));
  return out.end_object();
}

json::WriteStatus wire_record_cells_member(json::JsonWriter& out, std::string_view key,
                                           std::span<const RecordCell> cells) {
  TARNEL_TRY_VOID(out.key(key));
  return write_record_cells_json(out, cells);
}

}  // namespace

// Takes a span and writes no key, so it can fill a named member or stand as an element of an outer
// array, as a query table's columns do.
json::WriteStatus write_record_cells_json(json::JsonWriter& out,
                                          std::span<const RecordCell> cells) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const RecordCell& cell : cells) TARNEL_TRY_VOID(wire_write_record_cell(out, cell));
  return out.end_array();
}

json::WriteStatus wire_write_record_row(json::JsonWriter& out, const RecordRow& row) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.key("handle"));
  TARNEL_TRY_VOID(wire_write_node_handle(out, row.handle));
  // Slot and visibility are written independently: a null slot does not suppress "visible" or the
  // cells.
  TARNEL_TRY_VOID(wire_record_optional_u32(out, "slot", row.slot));
  TARNEL_TRY_VOID(out.field_bool("visible", row.visible));
  TARNEL_TRY_VOID(wire_record_cells_member(out, "cells", row.cells));
  return out.end_object();
}

json::WriteStatus wire_write_record_rows(json::JsonWriter& out, std::span<const RecordRow> rows) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const RecordRow& row : rows) TARNEL_TRY_VOID(wire_write_record_row(out, row));
  return out.end_array();
}

// Neither opens nor closes an object. Since the last member is returned directly, its status is
// the result of the whole call, and a member added after it needs that return turned into a
// checked step.
json::WriteStatus wire_write_record_table_members(json::JsonWriter& out, const RecordTable& table) {
  TARNEL_TRY_VOID(wire_write_field_revision_stamp(out, "stamp", table.stamp));
  TARNEL_TRY_VOID(out.field_string("subset_revision", table.subset_revision));
  TARNEL_TRY_VOID(out.field_string("generation", table.generation));
  TARNEL_TRY_VOID(out.key("columns"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const RecordColumn& column : table.columns) TARNEL_TRY_VOID(wire_record_column(out, column));
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(out.key("rows"));
  TARNEL_TRY_VOID(wire_write_record_rows(out, table.rows));
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "bound", table.bound));
  // Null here means there is no further offset to ask for, whereas 0 would be written as a number.
  TARNEL_TRY_VOID(wire_record_optional_u32(out, "next_offset", table.next_offset));
  return out.field_string("missing_semantics", table.missing_semantics);
}

json::WriteStatus wire_write_record_table(json::JsonWriter& out, const RecordTable& table) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(wire_write_record_table_members(out, table));
  return out.end_object();
}

json::WriteStatus wire_write_field_map_entries(json::JsonWriter& out,
                                               std::span<const FieldMapEntry> entries) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const FieldMapEntry& entry : entries)
    TARNEL_TRY_VOID(wire_write_field_map_entry(out, entry));
  return out.end_array();
}

// The variant's active alternative selects the shape. "kind" and "offset" come first in the three
// branches and "next_offset" last, with the totals and content between them differing by kind.
json::WriteStatus wire_write_field_detail_page(json::JsonWriter& out, const FieldDetailPage& page) {
  TARNEL_TRY_VOID(out.begin_object());
  if (const auto* text = std::get_if<FieldTextPage>(&page)) {
    TARNEL_TRY_VOID(out.field_string("kind", "text"));
    TARNEL_TRY_VOID(out.field_u32("offset", text->offset));
    // The text total is a string on the wire, while the list and map totals below are u32 numbers;
    // a reader must not parse them alike.
    TARNEL_TRY_VOID(out.field_string("total_bytes", text->total_bytes));
    TARNEL_TRY_VOID(out.field_string("text", text->text));
    TARNEL_TRY_VOID(wire_record_optional_u32(out, "next_offset", text->next_offset));
  } else if (const auto* list = std::get_if<FieldListPage>(&page)) {
    TARNEL_TRY_VOID(out.field_string("kind", "list"));
    TARNEL_TRY_VOID(out.field_u32("offset", list->offset));
    TARNEL_TRY_VOID(out.field_u32("total_items", list->total_items));
    TARNEL_TRY_VOID(wire_record_cells_member(out, "items", list->items));
    TARNEL_TRY_VOID(wire_record_optional_u32(out, "next_offset", list->next_offset));
  } else {
    // std::get throws std::bad_variant_access if another alternative is active. A new page type
    // added to the variant would still compile and end up here, so it needs a branch of its own
    // above.
    const auto& map = std::get<FieldMapPage>(page);
    TARNEL_TRY_VOID(out.field_string("kind", "map"));
    TARNEL_TRY_VOID(out.field_u32("offset", map.offset));
    TARNEL_TRY_VOID(out.field_u32("total_items", map.total_items));
    TARNEL_TRY_VOID(out.key("entries"));
    TARNEL_TRY_VOID(wire_write_field_map_entries(out, map.entries));
    TARNEL_TRY_VOID(wire_record_optional_u32(out, "next_offset", map.next_offset));
  }
  return out.end_object();
}

json::WriteStatus write_field_detail_page_entry_json(json::JsonWriter& out,
                                                     const std::optional<FieldDetailPage>& page) {
  // field_null writes key and value together, so it must run before out.key("page"); otherwise the
  // key would appear twice.
  if (!page) return out.field_null("page");
  TARNEL_TRY_VOID(out.key("page"));
  return wire_write_field_detail_page(out, *page);
}

json::WriteStatus wire_write_field_detail_response_members(json::JsonWriter& out,
                                                           const FieldDetailResponse& response) {
  TARNEL_TRY_VOID(wire_write_field_revision_stamp(out, "stamp", response.stamp));
  TARNEL_TRY_VOID(out.field_string("subset_revision", response.subset_revision));
  // The handle writer produces a value without a key, so the key comes first. The path and cell
  // writers further down take no key argument and supply their own member names, so adding a key
  // before them would break the JSON.
  TARNEL_TRY_VOID(out.key("handle"));
  TARNEL_TRY_VOID(wire_write_node_handle(out, response.handle));
  TARNEL_TRY_VOID(out.field_string("field", response.field));
  TARNEL_TRY_VOID(wire_write_field_path(out, response.path));
  TARNEL_TRY_VOID(wire_write_field_cell(out, response.cell));
  return write_field_detail_page_entry_json(out, response.page);
}

// The braces are added here, so a caller that wants extra members in the same object must use the
// member writer instead.
json::WriteStatus wire_write_field_detail_response(json::JsonWriter& out,
                                                   const FieldDetailResponse& response) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(wire_write_field_detail_response_members(out, response));
  return out.end_object();
}

}  // namespace tarnel::visual
