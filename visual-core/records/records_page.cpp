/*
 * Builds one page of a node table in three stages. The request is checked first, then the page's
 * slots, visibility and derived values are copied out under the session's read lock, and finally
 * rows are computed from the graph until the byte ceiling or the end of the page. Column types,
 * bounds and the next offset are worked out from the rows that were kept, so they must follow the
 * row loop.
 */
#include "visual-core/records/records_page.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include "engine/base/json/counting_writer.h"
#include "visual-core/protocol/wire_record_table.h"
#include "visual-core/records/record_column_types.h"
#include "visual-core/subset/subset_field_cell.h"

namespace tarnel::visual {

namespace json = engine::json;

namespace {

bool records_name_fits(std::string_view name) {
  return !name.empty() && name.size() <= kRecordsFieldNameMaxBytes;
}

// Each part of a derived field is checked by itself, so the joined column name may be longer than
// the limit: 256 + 2 + 256 = 514 bytes at most.
bool records_column_names_fit(const FieldRef& field) {
  if (const auto* property = std::get_if<FieldRef::Property>(&field.target)) {
    return records_name_fits(property->name);
  }
  const auto& derived = std::get<FieldRef::Derived>(field.target);
  return records_name_fits(derived.calculation_id) && records_name_fits(derived.column);
}

std::string records_column_name(const FieldRef& field) {
  if (const auto* property = std::get_if<FieldRef::Property>(&field.target)) return property->name;
  const auto& derived = std::get<FieldRef::Derived>(field.target);
  return derived.calculation_id + ": " + derived.column;
}

// What the page reads of the live view, copied out under the read lock.
struct RecordsViewRead {
  RevisionStamp stamp;
  std::string subset_revision;
  // slots and visible run parallel to the page's handles: entry i of both belongs to page[i].
  std::vector<std::optional<std::uint32_t>> slots;
  std::vector<bool> visible;
  DerivedColumnValues derived;
};

std::expected<RecordsViewRead, CoreError> records_read_view(const Session& session,
                                                            std::span<const NodeHandle> page) {
  // The guard lives until this function returns, so everything taken from the view has to be
  // copied into the result and not referenced.
  auto guard = session_read_lock(session);
  if (!guard) return std::unexpected(std::move(guard).error());
  const SharedView& view = guard->view();
  // Built once per page so that each handle below costs a hash lookup instead of a scan of the
  // visible nodes.
  std::unordered_set<std::uint32_t> visible_nodes;
  for (const NodeHandle& handle : view.subset.visible_nodes) visible_nodes.insert(handle.node_id);
  RecordsViewRead read;
  read.stamp = revision_stamp_new(session.generation(), view.revision);
  read.subset_revision = std::to_string(view.subset_revision);
  for (const NodeHandle& handle : page) {
    const auto slot = view.slots.node_slots.find(handle.node_id);
    read.slots.push_back(slot == view.slots.node_slots.end() ? std::nullopt
                                                             : std::optional(slot->second));
    read.visible.push_back(visible_nodes.contains(handle.node_id));
  }
  read.derived = view.derived;
  return read;
}

}  // namespace

std::vector<FieldRef> records_columns(const RecordsRequest& request) {
  std::vector<FieldRef> columns;
  for (const std::string& name : request.fields) columns.push_back(FieldRef::property(name));
  if (request.field_refs) {
    columns.insert(columns.end(), request.field_refs->begin(), request.field_refs->end());
  }
  return columns;
}

std::expected<RecordTable, CoreError> records_page(const Session& session,
                                                   const RecordsRequest& request) {
  // Counted from the request itself, so one that is too large is refused before its field names
  // are copied.
  const std::size_t column_count =
      request.fields.size() + (request.field_refs ? request.field_refs->size() : 0);
  if (request.handles.size() > kRecordsMaxHandles || column_count > kRecordsMaxColumns) {
    return std::unexpected(CoreError::request(std::string(kRecordsTooManyText)));
  }
  std::vector<FieldRef> fields = records_columns(request);
  if (!std::ranges::all_of(fields, records_column_names_fit)) {
    return std::unexpected(CoreError::request(std::string(kRecordsFieldNameText)));
  }
  // Every handle is checked, not just those on the page, so one stale handle anywhere refuses the
  // request.
  for (const NodeHandle& handle : request.handles) {
    if (handle.generation != session.generation()) {
      return std::unexpected(CoreError::request(std::string(kRecordsGenerationText)));
    }
  }

  const std::size_t handle_count = request.handles.size();
  // Clamping keeps the subtraction below from wrapping. With 1200 handles, offset 1000 and limit
  // 500, start is 1000 and the page has 200 rows; an offset past the end gives an empty page, not
  // a refusal.
  const std::size_t start = std::min<std::size_t>(request.offset, handle_count);
  const std::size_t page_rows =
      std::min<std::size_t>({request.limit, kRecordsMaxRows, handle_count - start});
  const std::span<const NodeHandle> page(request.handles.data() + start, page_rows);

  auto read = records_read_view(session, page);
  if (!read) return std::unexpected(std::move(read).error());

  RecordTable table;
  table.stamp = std::move(read->stamp);
  table.subset_revision = std::move(read->subset_revision);
  table.generation = session.generation();
  for (FieldRef& field : fields) {
    // The name is made first because the next line moves the field away.
    std::string name = records_column_name(field);
    table.columns.push_back(RecordColumn{std::move(field), std::move(name), {}});
  }

  const engine::DirGraph& graph = *session.store();
  std::uint64_t total_bytes = kRecordsReservedBytes;
  for (std::size_t i = 0; i < page.size(); ++i) {
    RecordRow row{page[i], read->slots[i], read->visible[i], {}};
    row.cells.reserve(table.columns.size());
    for (const RecordColumn& column : table.columns) {
      row.cells.push_back(subset_field_cell(graph, read->derived, page[i].node_id, column.field));
    }
    // A row that alone passes the ceiling stops the page like any other that does not fit.
    auto row_bytes = json::measure_json(
        kRecordsMaxBytes, [&](json::JsonWriter& w) { return wire_write_record_row(w, row); });
    // The extra byte is the row's separator. The loop stops instead of skipping the row, so the
    // rows kept are an unbroken run from start and next_offset can resume right after them.
    if (!row_bytes || total_bytes + *row_bytes + 1 > kRecordsMaxBytes) break;
    total_bytes += *row_bytes + 1;
    table.rows.push_back(std::move(row));
  }

  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    std::vector<std::string>& types = table.columns[c].types;
    for (const RecordRow& row : table.rows) {
      // A null cell holds no typed value, so it names no type of the column.
      if (row.cells[c].state() == RecordCellState::Null) continue;
      if (const auto type = record_cell_column_type(row.cells[c])) types.emplace_back(*type);
    }
    // unique removes only neighbouring repeats, so the names have to be sorted first.
    std::ranges::sort(types);
    types.erase(std::ranges::unique(types).begin(), types.end());
  }

  const auto returned = static_cast<std::uint32_t>(table.rows.size());
  // Counts from start, not over all handles: with 1200 handles, offset 1000 and 150 rows kept,
  // total is 200, the page is truncated and next_offset is 1150.
  const auto total = static_cast<std::uint32_t>(handle_count - start);
  table.bound = BoundInfo{returned, total, returned < total};
  // An offset is given only if a row was returned; otherwise it would equal the current one and a
  // caller following it would never advance.
  if (returned > 0 && start + returned < handle_count) {
    table.next_offset = static_cast<std::uint32_t>(start + returned);
  }
  table.missing_semantics = std::string(kRecordsMissingSemantics);

  // The reserve was only an allowance for columns and other fields, so the finished table is
  // measured whole before it is returned.
  auto size = json::measure_json(
      kRecordsMaxBytes, [&](json::JsonWriter& w) { return wire_write_record_table(w, table); });
  if (!size) return std::unexpected(CoreError::request(std::string(kRecordsCeilingText)));
  return table;
}

}  // namespace tarnel::visual
