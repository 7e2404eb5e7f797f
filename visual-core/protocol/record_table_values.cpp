/*
 * Builds value trees by running the wire writers against the writer that `wire_tree` supplies, so
 * a field added to a wire writer appears here without a second edit. Three functions return a
 * whole record; the others put one part of a record under a key of an object the caller owns.
 */
#include "visual-core/protocol/record_table_values.h"

#include <string>

#include "visual-core/protocol/wire_query_table.h"
#include "visual-core/protocol/wire_record_table.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::visual {

namespace json = engine::json;

json::Value serialize_record_table_to_value(const RecordTable& table) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_record_table(w, table); });
}

json::Value serialize_field_detail_response_to_value(const FieldDetailResponse& response) {
  return wire_tree(
      [&](json::JsonWriter& w) { return wire_write_field_detail_response(w, response); });
}

json::Value serialize_query_table_to_value(const QueryTable& table) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_query_table(w, table); });
}

// Only the rows are written, so the caller stays free to set the other keys of the object itself.
void serialize_record_rows_entry_to_value(json::Object& object, std::span<const RecordRow> rows) {
  object.insert("rows",
                wire_tree([&](json::JsonWriter& w) { return wire_write_record_rows(w, rows); }));
}

void serialize_record_cells_entry_to_value(json::Object& object, std::string_view key,
                                           std::span<const RecordCell> cells) {
  // The key is copied into a string of its own, so the caller's view need not outlive the call.
  object.insert(std::string(key),
                wire_tree([&](json::JsonWriter& w) { return write_record_cells_json(w, cells); }));
}

void serialize_field_detail_page_entry_to_value(json::Object& object,
                                                const std::optional<FieldDetailPage>& page) {
  // The page is dereferenced only inside the lambda, which is built only when a page exists;
  // otherwise the key is still set, to null.
  object.insert("page", page ? wire_tree([&](json::JsonWriter& w) {
                  return wire_write_field_detail_page(w, *page);
                })
                             : json::Value());
}

void serialize_field_detail_entries_entry_to_value(json::Object& object,
                                                   std::span<const FieldMapEntry> entries) {
  object.insert("entries", wire_tree([&](json::JsonWriter& w) {
                  return wire_write_field_map_entries(w, entries);
                }));
}

}  // namespace tarnel::visual
