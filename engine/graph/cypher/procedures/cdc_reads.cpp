/*
 * Answers the read procedures of the change log by turning its state or its retained changes into
 * result rows. Control enters at execute_cdc_read, which refuses mutating names, serves the status
 * even without a log, and requires a log for the rest. A query then validates its parameters
 * against one status snapshot, copies the selected changes out of the ring and shapes them into
 * rows. The epoch of that snapshot is used both to check the incoming cursor and to build the
 * cursor of each row. Parameter and cursor problems are reported as execution errors.
 */
#include "engine/graph/cypher/procedures/cdc_reads.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/binder/procedure_catalog.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/procedures/cdc_cursor.h"

namespace tarnel::engine::cypher {
namespace {

using Rows = Result<std::vector<ResultRow>, EngineError>;

// Columns are recognised by `item.name` but bound under this name, so an alias never affects which
// value is produced.
std::string output_name(const YieldItem& item) { return item.alias.value_or(item.name); }

// Result integers are signed, so a count keeps its value up to 2^63 - 1.
Value count_value(std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); }

// The position just before the oldest retained change. Reads exclude their starting position, so
// with `earliest` 5 the floor is 4 and the read begins at 5. Zero is kept as zero because
// subtracting would wrap to the largest value, which no change could follow.
std::uint64_t read_floor(const CdcStatus& status) {
  return status.earliest == 0 ? 0 : status.earliest - 1;
}

// Builds the single status row. With capture off, `enabled` is false and the other known columns
// are still bound, but to a default-constructed value, so that zeros are not mistaken for real log
// figures.
ResultRow status_row(const CdcStatus& status, bool enabled,
                     std::span<const YieldItem> yield_items) {
  ResultRow row;
  for (const YieldItem& item : yield_items) {
    Value value;
    if (item.name == "enabled") {
      value = Value::boolean(enabled);
    } else if (item.name == "epoch" || item.name == "capacity" || item.name == "buffered" ||
               item.name == "earliest" || item.name == "current") {
      if (enabled) {
        const std::uint64_t n = item.name == "epoch"      ? status.epoch
                                : item.name == "capacity" ? status.capacity
                                : item.name == "buffered" ? status.buffered
                                : item.name == "earliest" ? status.earliest
                                                          : status.current;
        value = count_value(n);
      }
    } else if (item.name == "enrichment") {
      if (enabled) value = Value::string(status.enrichment == 1 ? "full" : "off");
    } else {
      // A name this row does not know is left unbound instead of being bound to an empty value.
      continue;
    }
    bindings_insert_value(row.projected, output_name(item), std::move(value));
  }
  return row;
}

ResultRow cdc_cursor_row(std::span<const YieldItem> yield_items, const std::string& cursor) {
  ResultRow row;
  for (const YieldItem& item : yield_items) {
    if (item.name == "id")
      bindings_insert_value(row.projected, output_name(item), Value::string(cursor));
  }
  return row;
}

Value property_list_map(const CdcProperties& properties) {
  std::vector<PropEntry> pairs;
  pairs.reserve(properties.size());
  for (const auto& [name, value] : properties) pairs.push_back(PropEntry{name, value});
  return Value::map(prop_map_from_pairs(std::move(pairs)));
}

Value string_list_value(const std::vector<std::string>& texts) {
  std::vector<Value> items;
  items.reserve(texts.size());
  for (const std::string& text : texts) items.push_back(Value::string(text));
  return Value::list(std::move(items));
}

// A missing image becomes Null rather than a map with empty fields, so a query can tell an
// uncaptured or nonexistent side from a node that has no properties.
Value node_state_image(const std::optional<CdcNodeImage>& image) {
  if (!image) return Value::null();
  return Value::map(prop_map_from_pairs(
      {PropEntry{"title", image->title}, PropEntry{"labels", string_list_value(image->labels)},
       PropEntry{"properties", property_list_map(image->properties)}}));
}

Value relationship_state_image(const std::optional<CdcProperties>& image) {
  if (!image) return Value::null();
  return Value::map(prop_map_from_pairs({PropEntry{"properties", property_list_map(*image)}}));
}

// Both keys are present for every change, so a query can read `state.before` and `state.after`
// without testing for them first.
Value state_value(const ChangeEvent& change) {
  const bool node = change.element == CdcElement::Node;
  Value before = node ? node_state_image(change.node_before)
                      : relationship_state_image(change.relationship_before);
  Value after;
  // For a delete, `after` stays default-constructed whatever the event carries.
  if (change.operation != CdcOperation::Delete) {
    after = node ? node_state_image(change.node_after)
                 : relationship_state_image(change.relationship_after);
  }
  return Value::map(prop_map_from_pairs(
      {PropEntry{"before", std::move(before)}, PropEntry{"after", std::move(after)}}));
}

// The views refer to string literals and so outlive the call. These spellings are also the ones
// parse_cdc_selector_map accepts for `operation`; a change to one side needs the same change on
// the other.
std::string_view operation_name(CdcOperation operation) {
  switch (operation) {
    case CdcOperation::Create:
      return "create";
    case CdcOperation::Update:
      return "update";
    case CdcOperation::Delete:
      return "delete";
  }
  return "create";
}

// The cap of "maxRows": none when absent or Null.
Result<std::optional<std::uint64_t>, std::string> read_max_rows(const PropMap& params) {
  const Value* value = prop_map_lookup(params, "maxRows");
  if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>();
  // Zero is refused along with negative numbers, so a cap that gets through allows at least one
  // row.
  if (value->kind() == ValueKind::Int64 && value->as_int64() > 0) {
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(value->as_int64()));
  }
  // An unsigned id value is accepted as a number too, and needs no sign check beyond being
  // nonzero.
  if (value->kind() == ValueKind::UniqueId && value->as_unique_id() > 0) {
    return std::optional<std::uint64_t>(value->as_unique_id());
  }
  return std::unexpected(
      fmt::format("db.cdc.query: 'maxRows' must be a positive integer number of rows, got {}.",
                  debug_string(*value)));
}

// Validates everything before touching the ring: parameter names, selectors, the images those
// selectors need, the cap and lastly the cursor. The first problem found is the one reported. The
// caller must have made sure that the graph has a log.
Rows cdc_query(const DirGraph& graph, const CdcStatus& status, const PropMap& params,
               std::span<const std::string> written_keys, std::span<const YieldItem> yield_items) {
  static constexpr std::array<std::string_view, 3> kAccepted = {"from", "selectors", "maxRows"};
  if (auto ok = reject_unknown_params("db.cdc.query", written_keys, kAccepted); !ok) {
    return std::unexpected(EngineError::execution(std::move(ok).error()));
  }
  std::vector<CdcSelector> selectors;
  if (const Value* value = prop_map_lookup(params, "selectors");
      value != nullptr && !value->is_null()) {
    auto parsed = parse_cdc_selectors(*value);
    if (!parsed) return std::unexpected(EngineError::execution(std::move(parsed).error()));
    selectors = std::move(*parsed);
  }
  // One selector with `changesTo` is enough to need before-images, even when the other selectors
  // in the list do not.
  const bool wants_before = std::ranges::any_of(
      selectors, [](const CdcSelector& s) { return s.changes_to && !s.changes_to->empty(); });
  if (wants_before && status.enrichment == 0) {
    return std::unexpected(EngineError::execution(fmt::format(
        "db.cdc.query: the 'changesTo' selector compares an event's before- and after-images, and "
        "this log captures no before-image (enrichment is '{}'). Every listed property would read "
        "as newly set, so the filter would match changes it was not asked for. Restart capture "
        "with CALL db.cdc.enable({{enrichment: 'full'}}) \u2014 it keeps the epoch, so live "
        "cursors survive \u2014 and changes committed after that carry both halves.",
        "off")));
  }
  auto cap = read_max_rows(params);
  if (!cap) return std::unexpected(EngineError::execution(std::move(cap).error()));
  // Without `from`, or with a Null one, the read starts at the oldest change still retained. A
  // cursor replaces this position below.
  std::uint64_t after = read_floor(status);
  if (const Value* from = prop_map_lookup(params, "from"); from != nullptr && !from->is_null()) {
    if (from->kind() != ValueKind::String) {
      return std::unexpected(EngineError::execution(
          fmt::format("db.cdc.query: 'from' must be a cursor string from db.cdc.current() or "
                      "db.cdc.earliest(), got {}.",
                      debug_string(*from))));
    }
    // The bounds come from the snapshot taken by the caller, so the epoch, the oldest and the
    // newest change that the cursor is checked against all belong to the same moment.
    auto seq = parse_cdc_cursor(from->as_string(), status.epoch, status.earliest, status.current,
                                graph.cdc_handoff);
    if (!seq) return std::unexpected(EngineError::execution(std::move(seq).error()));
    after = *seq;
  }
  const auto changes = cdc_read_changes(graph, after, *cap, selectors);
  return cdc_change_rows(changes, yield_items, status.epoch);
}

}  // namespace

// Copies the fields under one lock so that they agree with each other. With changes 5 to 7 in the
// ring and 8 as the next number, it reports 3 buffered, `earliest` 5 and `current` 7.
CdcStatus cdc_status_snapshot(const DirGraph& graph) {
  CdcStatus status;
  // The local shared pointer keeps the log alive while it is being read. It is declared before the
  // lock, so the mutex is released before this reference is dropped.
  const std::shared_ptr<CdcLog> log = graph.cdc_log;
  if (!log) return status;
  const std::scoped_lock lock(log->mutex);
  status.epoch = log->epoch;
  status.capacity = log->capacity;
  status.buffered = log->ring.size();
  // For an empty ring this is one past `current`, so a cursor at `current` still passes the age
  // check in parse_cdc_cursor: the change it needs next equals `earliest`.
  status.earliest = log->ring.empty() ? log->next_seq : log->ring.front().seq;
  // Guards the subtraction, which would wrap if no number had been given out yet.
  status.current = log->next_seq == 0 ? 0 : log->next_seq - 1;
  status.enrichment = log->enrichment == CdcEnrichment::Full ? 1 : 0;
  return status;
}

Result<void, std::string> reject_unknown_params(std::string_view name,
                                                std::span<const std::string> keys,
                                                std::span<const std::string_view> accepted) {
  for (const std::string& key : keys) {
    if (std::ranges::find(accepted, key) != accepted.end()) continue;
    std::string listed;
    for (const std::string_view k : accepted)
      listed += (listed.empty() ? "" : ", ") + std::string(k);
    // Callers with no parameters pass an empty list; without this text the message would end in a
    // bare "Accepted:".
    if (listed.empty()) listed = "(none \u2014 this procedure takes no parameters)";
    return std::unexpected(
        fmt::format("{}: unknown parameter '{}'. Accepted: {}.", name, key, listed));
  }
  return {};
}

std::vector<ChangeEvent> cdc_read_changes(const DirGraph& graph, std::uint64_t after_seq,
                                          std::optional<std::uint64_t> cap,
                                          const std::vector<CdcSelector>& selectors) {
  std::vector<ChangeEvent> out;
  const std::shared_ptr<CdcLog> log = graph.cdc_log;
  if (!log) return out;
  // Held until the function returns, because the selection below keeps iterators into the ring,
  // and a writer changing the ring meanwhile could invalidate them.
  const std::scoped_lock lock(log->mutex);
  // Binary search, which relies on the ring being in ascending `seq` order. For changes 5 to 9 and
  // `after_seq` 6 it lands on 7. A missing cap becomes the largest 64-bit number, so one countdown
  // serves both cases.
  ChangeSelection selection{
      std::ranges::partition_point(
          log->ring, [&](const ChangeEvent& change) { return change.seq <= after_seq; }),
      log->ring.end(), cap.value_or(std::numeric_limits<std::uint64_t>::max()), selectors};
  while (auto change = next_selected_change(selection)) out.push_back(std::move(*change));
  return out;
}

// Works only on copied events and needs no lock. Columns that do not apply to the element, such as
// `srcId` for a node, are still bound, to a default-constructed value, so that every row has the
// same columns.
std::vector<ResultRow> cdc_change_rows(const std::vector<ChangeEvent>& changes,
                                       std::span<const YieldItem> yield_items,
                                       std::uint64_t epoch) {
  std::vector<ResultRow> rows;
  rows.reserve(changes.size());
  for (const ChangeEvent& change : changes) {
    const bool node = change.element == CdcElement::Node;
    ResultRow row;
    for (const YieldItem& item : yield_items) {
      const std::string_view column = item.name;
      Value value;
      if (column == "id") {
        // The cursor of a row points at its own change, so passing it back as `from` resumes with
        // the change after that row.
        value = Value::string(format_cdc_cursor(epoch, change.seq));
      } else if (column == "seq") {
        value = count_value(change.seq);
      } else if (column == "operation") {
        value = Value::string(operation_name(change.operation));
      } else if (column == "elementType") {
        value = Value::string(node ? "node" : "relationship");
      } else if (column == "nodeType") {
        if (node) value = Value::string(change.node_type);
      } else if (column == "nodeId") {
        if (node) value = change.node_id;
      } else if (column == "relationshipType") {
        if (!node) value = Value::string(change.relationship_type);
      } else if (column == "srcType") {
        if (!node) value = Value::string(change.src_type);
      } else if (column == "srcId") {
        if (!node) value = change.src_id;
      } else if (column == "tgtType") {
        if (!node) value = Value::string(change.tgt_type);
      } else if (column == "tgtId") {
        if (!node) value = change.tgt_id;
      } else if (column == "state") {
        value = state_value(change);
      } else {
        continue;
      }
      bindings_insert_value(row.projected, output_name(item), std::move(value));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<std::vector<ResultRow>, EngineError> execute_cdc_read(
    const CypherExecutor& executor, std::string_view name, const PropMap& params,
    std::span<const std::string> written_keys, std::span<const YieldItem> yield_items) {
  if (procedure_is_mutating(name)) {
    return std::unexpected(EngineError::execution(fmt::format(
        "Procedure '{}' changes graph state and cannot run on the read path. Run it as its own "
        "statement on a writable graph \u2014 a read-only transaction or a read-only graph cannot "
        "execute it.",
        name)));
  }
  const DirGraph& graph = executor.graph();
  // Handled ahead of the log check because it has to answer when capture is off. Unknown
  // parameters are refused in that case as well.
  if (name == "db.cdc.status") {
    if (auto ok = reject_unknown_params(name, written_keys, {}); !ok) {
      return std::unexpected(EngineError::execution(std::move(ok).error()));
    }
    const bool enabled = graph.cdc_log != nullptr;
    std::vector<ResultRow> rows;
    rows.push_back(status_row(cdc_status_snapshot(graph), enabled, yield_items));
    return rows;
  }
  if (graph.cdc_log == nullptr) {
    return std::unexpected(EngineError::execution(fmt::format(
        "{}: change data capture is not enabled on this graph. Start it with CALL "
        "db.cdc.enable() \u2014 the log is opt-in runtime state, so nothing was recorded before "
        "it was enabled.",
        name)));
  }
  // Catches a name that was routed here without having a branch below. Otherwise it would be
  // answered as if it were db.cdc.earliest, the fallback of the final choice.
  const bool known =
      name == "db.cdc.current" || name == "db.cdc.earliest" || name == "db.cdc.query";
  if (!known) {
    return std::unexpected(EngineError::execution(
        fmt::format("internal: '{}' is not a CDC read procedure but was routed as one", name)));
  }
  const CdcStatus status = cdc_status_snapshot(graph);
  if (name == "db.cdc.query") return cdc_query(graph, status, params, written_keys, yield_items);
  if (auto ok = reject_unknown_params(name, written_keys, {}); !ok) {
    return std::unexpected(EngineError::execution(std::move(ok).error()));
  }
  // With changes 5 to 9 retained, `current` gives a cursor at 9, which reads only later changes,
  // and `earliest` gives one at 4, which reads from 5 on.
  const std::uint64_t seq = name == "db.cdc.current" ? status.current : read_floor(status);
  std::vector<ResultRow> rows;
  rows.push_back(cdc_cursor_row(yield_items, format_cdc_cursor(status.epoch, seq)));
  return rows;
}

}  // namespace tarnel::engine::cypher
