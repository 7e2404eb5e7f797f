/*
 * Runs one request and turns the engine's rows into columns. `query_run_table` runs the query,
 * checks the column names and copies warnings and profile; `shape_table_rows` then takes the rows
 * one by one. For each it walks the references, builds data and cells, and measures their JSON
 * against the bytes left, so a row is taken whole or not at all, and the first that does not fit
 * ends the table. A last measurement covers the whole table, including the parts the row
 * accounting does not see.
 */
#include "visual-core/query/query_table.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "engine/base/json/counting_writer.h"
#include "engine/datatypes/value_json.h"
#include "visual-core/protocol/wire_query_table.h"
#include "visual-core/protocol/wire_values.h"
#include "visual-core/query/query_engine_run.h"
#include "visual-core/query/query_references.h"
#include "visual-core/query_cells/bounded_cell.h"
#include "visual-core/query_cells/json_safe_integers.h"
#include "visual-core/query_cells/record_preview.h"

namespace tarnel::visual {
namespace {

constexpr std::uint64_t kTableU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kTableNodeIds = 5000;
constexpr std::size_t kTableRelationships = 20'000;

std::uint32_t table_u32(std::uint64_t n) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, kTableU32Max));
}

// Both limits are inclusive: 256 columns pass, 257 do not.
bool table_columns_fit(const std::vector<std::string>& columns) {
  if (columns.size() > kQueryColumnLimit) return false;
  std::uint64_t bytes = 0;
  for (const std::string& name : columns) bytes += name.size();
  return bytes <= kQueryColumnNameBytes;
}

// One result value's data entry and cell.
struct TableEntry {
  engine::json::Value data;
  RecordCell cell;
};

TableEntry table_entry(const engine::Value& value) {
  std::uint32_t budget = kPreviewBudget;
  // This check comes before the conversion, so a value it turns down is never built as full JSON.
  // The measurement below catches values that pass here but are still too long; in both cases data
  // and cell come from `preview_pair`.
  if (const auto reason = preview_check(value, 0, budget)) {
    PreviewPair pair = preview_pair(value, *reason);
    return {std::move(pair.data), std::move(pair.cell)};
  }
  // Large integers become text before measuring, because the quoted form is longer than the number
  // and the limit has to hold for what is sent.
  engine::json::Value json = json_safe_integers(engine::value_to_json(value));
  const auto size = engine::json::measure_json(
      kQueryDataValueBytes, [&](engine::json::JsonWriter& w) { return w.value(json); });
  if (!size) {
    PreviewPair pair = preview_pair(value, kQueryDataValueReason);
    return {std::move(pair.data), std::move(pair.cell)};
  }
  return {std::move(json), cell_from_value(preview_value(value))};
}

QueryRowReferences table_row_references(const QueryReferenceWalk& walk,
                                        const std::optional<RevisionStamp>& stamp) {
  QueryRowReferences references;
  const auto& ids = walk.node_ids();
  const auto& relationships = walk.relationships();
  // A handle needs the stamp's generation, so without a stamp none can be made. The flag then
  // tells whether the row referred to anything at all.
  if (!stamp) {
    references.truncated = walk.truncated() || !ids.empty() || !relationships.empty();
    return references;
  }
  const std::string& generation = stamp->generation;
  for (std::size_t i = 0; i < ids.size() && i < kQueryRowHandles; ++i) {
    references.nodes.push_back(NodeHandle{generation, ids[i]});
  }
  for (std::size_t i = 0; i < relationships.size() && i < kQueryRowHandles; ++i) {
    const QueryRelationship& r = relationships[i];
    references.relationships.push_back(RelationHandle{generation, r.edge_id,
                                                      NodeHandle{generation, r.source_id},
                                                      NodeHandle{generation, r.target_id}});
  }
  // A row naming 70 distinct nodes gets handles for the first 64 and is marked truncated, while
  // the table's own id list is still offered all 70.
  references.truncated =
      walk.truncated() || ids.size() > kQueryRowHandles || relationships.size() > kQueryRowHandles;
  return references;
}

// The bytes of [data values, cells, references, relationships] within `limit`, or none past it.
std::optional<std::uint64_t> table_row_cost(const std::vector<TableEntry>& entries,
                                            const QueryRowReferences& references,
                                            const std::vector<QueryRelationship>& relationships,
                                            std::uint64_t limit) {
  // The parts are written as one nested array so that brackets and separators are counted too.
  const auto size = engine::json::measure_json(
      limit, [&](engine::json::JsonWriter& w) -> engine::json::WriteStatus {
        TARNEL_TRY_VOID(w.begin_array());
        TARNEL_TRY_VOID(w.begin_array());
        for (const TableEntry& e : entries) TARNEL_TRY_VOID(w.value(e.data));
        TARNEL_TRY_VOID(w.end_array());
        TARNEL_TRY_VOID(w.begin_array());
        for (const TableEntry& e : entries) TARNEL_TRY_VOID(wire_write_record_cell(w, e.cell));
        TARNEL_TRY_VOID(w.end_array());
        TARNEL_TRY_VOID(wire_write_query_row_references(w, references));
        TARNEL_TRY_VOID(wire_write_query_relationships(w, relationships));
        return w.end_array();
      });
  if (!size) return std::nullopt;
  return *size;
}

// Fills the rows, bound and references of `table` from the engine's rows.
void shape_table_rows(QueryTable& table, const engine::cypher::QueryResult& result,
                      std::uint32_t row_cap, const std::optional<RevisionStamp>& stamp) {
  const std::size_t column_count = table.columns.size();
  table.cells.assign(column_count, {});
  table.data.assign(column_count, {});
  // When the engine cut the rows, `result.rows` holds only what it kept, so the total has to come
  // from `truncated_from`. With 250 there, a limit of 100 and 90 rows that fit, the bound reads 90
  // of 250, truncated.
  const std::optional<std::uint64_t> cut_from =
      result.stats ? result.stats->truncated_from : std::nullopt;
  const std::uint32_t total = table_u32(cut_from ? *cut_from : result.rows.size());

  // Starting at the reserve leaves 2,031,616 bytes for rows and keeps 65,536 for names, warnings
  // and profile.
  std::uint64_t used = kQueryTableReservedBytes;
  std::unordered_set<std::uint32_t> table_nodes;
  std::unordered_set<std::uint32_t> table_relationships;
  std::uint32_t accepted = 0;
  const std::size_t row_count = std::min<std::size_t>(result.rows.size(), row_cap);
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::vector<engine::Value>& row = result.rows[r];
    QueryReferenceWalk walk;
    for (const engine::Value& value : row) {
      walk.walk(value);
      // Only the walk ends early; every value of the row still becomes an entry below.
      if (walk.truncated()) break;
    }
    QueryRowReferences references = table_row_references(walk, stamp);
    std::vector<TableEntry> entries;
    entries.reserve(row.size());
    for (const engine::Value& value : row) entries.push_back(table_entry(value));

    // Charged for each id of the row, even one an earlier row already listed, so the estimate
    // leans high when rows share nodes.
    const std::uint64_t id_cost = kQueryNodeIdCost * walk.node_ids().size();
    // This cannot wrap below zero: `used` grows only by costs measured to fit in `room`. For the
    // same reason `id_cost` is compared with `room` before it is subtracted from it.
    const std::uint64_t room = kQueryTableBytes - used;
    if (id_cost > room) break;
    const auto cost = table_row_cost(entries, references, walk.relationships(), room - id_cost);
    if (!cost) break;
    used += *cost + id_cost;

    // Nothing of the row reaches `table` before this point, so a rejected row leaves no
    // half-filled columns.
    for (std::size_t c = 0; c < column_count && c < entries.size(); ++c) {
      table.data[c].push_back(std::move(entries[c].data));
      table.cells[c].push_back(std::move(entries[c].cell));
    }
    table.row_references.push_back(std::move(references));
    if (walk.truncated()) table.graph_references_truncated = true;
    for (const std::uint32_t id : walk.node_ids()) {
      // Known ids are skipped before the bound is tested, so a full list counts as truncated only
      // when a new node turns up. As in the row walk, the list can hold one id more than the
      // constant.
      if (table_nodes.contains(id)) continue;
      if (table.node_ids.size() > kTableNodeIds) {
        table.graph_references_truncated = true;
        break;
      }
      table_nodes.insert(id);
      table.node_ids.push_back(id);
    }
    for (const QueryRelationship& relationship : walk.relationships()) {
      if (table_relationships.contains(relationship.edge_id)) continue;
      if (table.relationships.size() > kTableRelationships) {
        table.graph_references_truncated = true;
        break;
      }
      table_relationships.insert(relationship.edge_id);
      table.relationships.push_back(relationship);
    }
    ++accepted;
  }
  table.bound = BoundInfo{accepted, total, accepted < total};
}

}  // namespace

std::expected<QueryTable, CoreError> query_run_table(const engine::DirGraph& graph,
                                                     const CypherRequest& request,
                                                     QueryTimeout timeout,
                                                     const std::optional<RevisionStamp>& stamp) {
  engine::cypher::QueryParams parameters;
  for (const auto& [name, value] : request.params) {
    parameters.emplace(name, engine::json_to_value(value));
  }
  // A limit of 20 stays 20, 9,000 becomes 5,000, and 0 keeps no rows.
  const std::uint32_t row_cap =
      request.limit ? std::min(*request.limit, kQueryRowCap) : kQueryRowCap;

  const auto started = engine::Deadline::Clock::now();
  auto result = query_engine_run(graph, request.query, parameters, timeout, row_cap);
  // Read before shaping starts, so the reported time covers the engine run alone.
  const auto finished = engine::Deadline::Clock::now();
  if (!result) return std::unexpected(std::move(result).error());

  QueryTable table;
  table.stamp = stamp;
  table.elapsed_ms = query_elapsed_ms(started, finished);
  table.explain = result->is_explain;
  if (result->stats) {
    for (const std::string& warning : result->stats->warnings) {
      // The engine's note that it cut rows; the bound reports that instead.
      if (warning.find("row_limit") == std::string::npos) table.warnings.push_back(warning);
    }
  }
  if (result->profile) {
    std::vector<ClauseProfile> profile;
    profile.reserve(result->profile->size());
    for (const engine::cypher::ProfileEntry& entry : *result->profile) {
      profile.push_back(ClauseProfile{entry.label, table_u32(entry.rows_in),
                                      table_u32(entry.rows_out), entry.elapsed_us});
    }
    table.profile = std::move(profile);
  }
  // Names enter the table whole and no row budget covers them, so an excess refuses the request
  // instead of dropping columns.
  if (!table_columns_fit(result->columns)) {
    return std::unexpected(CoreError::request(std::string(kQueryColumnsReason)));
  }
  table.columns = result->columns;
  shape_table_rows(table, *result, row_cap, stamp);

  // The rows were measured one by one, but warnings and profile labels were not. If they outgrow
  // the reserve and the space the rows left, the whole table is refused; no rows are dropped to
  // make room.
  const auto size = engine::json::measure_json(kQueryTableBytes, [&](engine::json::JsonWriter& w) {
    return wire_write_query_table(w, table);
  });
  if (!size) return std::unexpected(CoreError::request(size.error().message));
  return table;
}

}  // namespace tarnel::visual
