#pragma once
// The value-tree forms of a records page, a field-detail answer and a query table, for the JSON
// API's replies and the agent tools' results. Each is the record's one wire serialization
// (wire_record_table.h, wire_query_table.h) run into the tree sink (wire_tree.h): the same members
// and values as the private reply's text, only every object's keys in ascending byte order (a row
// reads "cells","handle","slot","visible"). None of them can fail.
//
// The `..._entry_to_value` writers add one key to an object the caller is building and replace a
// value already there.

#include <optional>
#include <span>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/field_detail_response.h"
#include "visual-core/model/query_table_record.h"
#include "visual-core/model/record_table.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::Value serialize_record_table_to_value(const RecordTable& table);
[[nodiscard]] engine::json::Value serialize_field_detail_response_to_value(
    const FieldDetailResponse& response);
[[nodiscard]] engine::json::Value serialize_query_table_to_value(const QueryTable& table);

// The key "rows": the rows in page order.
void serialize_record_rows_entry_to_value(engine::json::Object& object,
                                          std::span<const RecordRow> rows);
// The caller's key ("cells" of a row, "items" of a list page): the cells in order.
void serialize_record_cells_entry_to_value(engine::json::Object& object, std::string_view key,
                                           std::span<const RecordCell> cells);
// The key "page": the page object, or null when the value is not paged.
void serialize_field_detail_page_entry_to_value(engine::json::Object& object,
                                                const std::optional<FieldDetailPage>& page);
// The key "entries": the map page's {"cell","key"} objects in stored order.
void serialize_field_detail_entries_entry_to_value(engine::json::Object& object,
                                                   std::span<const FieldMapEntry> entries);

}  // namespace tarnel::visual
