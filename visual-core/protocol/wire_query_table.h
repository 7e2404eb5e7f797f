#pragma once
// The wire form of a query table, one serialization each (see wire_values.h for how one writes or
// counts). Fourteen members in this order: "cells" (column-major arrays of cells), "stamp" (or
// null), "row_references", "graph_references_truncated", "protocol_version", "columns", "data"
// (column-major arrays of plain JSON values, object keys sorted), "bound", "elapsed_ms",
// "node_ids", "relationships", "explain", "warnings", "profile" (or null).
//
//   QueryRowReferences  {"nodes":[NodeHandle],"relationships":[RelationHandle],"truncated":bool}
//   RelationHandle      {"generation":string,"edge_id":u32,"source":NodeHandle,"target":NodeHandle}
//   QueryRelationship   {"edge_id":u32,"source_id":u32,"target_id":u32,"name":string}
//   ClauseProfile       {"clause_name":string,"rows_in":u32,"rows_out":u32,"elapsed_us":u64}

#include <span>

#include "engine/base/json/writer.h"
#include "visual-core/model/query_table_record.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::WriteStatus wire_write_query_table(engine::json::JsonWriter& out,
                                                               const QueryTable& table);
// The fourteen members into an object the caller has opened.
[[nodiscard]] engine::json::WriteStatus wire_write_query_table_members(
    engine::json::JsonWriter& out, const QueryTable& table);
[[nodiscard]] engine::json::WriteStatus wire_write_query_row_references(
    engine::json::JsonWriter& out, const QueryRowReferences& references);
// An array of relationships as one value.
[[nodiscard]] engine::json::WriteStatus wire_write_query_relationships(
    engine::json::JsonWriter& out, std::span<const QueryRelationship> relationships);

}  // namespace tarnel::visual
