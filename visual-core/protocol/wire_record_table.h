#pragma once
// The wire forms of a records page and a field-detail answer, one serialization each (see
// wire_values.h for how one writes or counts). A records page is written once and its length
// compared with its ceiling; a field-detail answer is measured before it is sent.
//
//   RecordTable          {"stamp","subset_revision","generation","columns":[RecordColumn],
//                         "rows":[RecordRow],"bound":BoundInfo,"next_offset":u32|null,
//                         "missing_semantics"}
//   RecordColumn         {"field":FieldRef,"name":string,"types":[string]}
//   RecordRow            {"handle":NodeHandle,"slot":u32|null,"visible":bool,"cells":[RecordCell]}
//   FieldDetailResponse  {"stamp","subset_revision","handle","field":string,
//                         "path":[FieldPathSegment],"cell":RecordCell,"page":FieldDetailPage|null}
//   FieldDetailPage      {"kind":"text","offset":u32,"total_bytes":string,"text",
//                         "next_offset":u32|null}
//                        |
//                        {"kind":"list","offset","total_items","items":[RecordCell],"next_offset"}
//                        | {"kind":"map","offset","total_items","entries":[{"key","cell"}],
//                           "next_offset"}
//
// The `..._members` writers write a record's members into an object the caller has opened (a
// private reply adds its "request_id" after them); the others write the whole object.

#include <optional>
#include <span>

#include "engine/base/json/writer.h"
#include "visual-core/model/field_detail_response.h"
#include "visual-core/model/record_table.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::WriteStatus wire_write_record_table(engine::json::JsonWriter& out,
                                                                const RecordTable& table);
[[nodiscard]] engine::json::WriteStatus wire_write_record_table_members(
    engine::json::JsonWriter& out, const RecordTable& table);
// An array of rows as one value.
[[nodiscard]] engine::json::WriteStatus wire_write_record_rows(engine::json::JsonWriter& out,
                                                               std::span<const RecordRow> rows);
[[nodiscard]] engine::json::WriteStatus wire_write_record_row(engine::json::JsonWriter& out,
                                                              const RecordRow& row);
[[nodiscard]] engine::json::WriteStatus wire_write_field_detail_response(
    engine::json::JsonWriter& out, const FieldDetailResponse& response);
[[nodiscard]] engine::json::WriteStatus wire_write_field_detail_response_members(
    engine::json::JsonWriter& out, const FieldDetailResponse& response);
[[nodiscard]] engine::json::WriteStatus wire_write_field_detail_page(engine::json::JsonWriter& out,
                                                                     const FieldDetailPage& page);
// The member "page": the page, or null when the value is not paged.
[[nodiscard]] engine::json::WriteStatus write_field_detail_page_entry_json(
    engine::json::JsonWriter& out, const std::optional<FieldDetailPage>& page);
// An array of map entries ({"key","cell"}) as one value.
[[nodiscard]] engine::json::WriteStatus wire_write_field_map_entries(
    engine::json::JsonWriter& out, std::span<const FieldMapEntry> entries);

// An array of cells as one value ("[]" when empty): a row's "cells", a list page's "items", a
// query table's column.
[[nodiscard]] engine::json::WriteStatus write_record_cells_json(engine::json::JsonWriter& out,
                                                                std::span<const RecordCell> cells);

}  // namespace tarnel::visual
