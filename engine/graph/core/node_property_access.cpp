/*
 * Reads node properties by name, falling back from built-in fields to stored cells and then to
 * values derived from the type name, title or spatial configuration. Listing names reuses that
 * same read to decide whether a derived name has a value, so listing and reading agree on what is
 * present. The text test at the end works on a column store directly, without a node view, and
 * tries the store's layers in a fixed order until one settles the cell.
 */
#include "engine/graph/core/node_property_access.h"

#include <array>

#include "engine/base/result.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/column_reads.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/indexes/index_probe_keys.h"

namespace tarnel::engine {

namespace {

// Integers of magnitude above 2^53 may round when converted to double. A null pointer and
// non-numeric kinds give none, which makes the point built from them absent.
std::optional<double> numeric(const Value* v) {
  if (!v) return std::nullopt;
  switch (v->kind()) {
    case ValueKind::Float64:
      return v->as_float64();
    case ValueKind::Int64:
      return static_cast<double>(v->as_int64());
    case ValueKind::UniqueId:
      return static_cast<double>(v->as_unique_id());
    default:
      return std::nullopt;
  }
}

// A point from two stored properties, when both are numeric.
std::optional<Value> stored_point(const NodeView& view, const std::string& lat,
                                  const std::string& lon) {
  const ValueLookup a = node_property_by_name_plain(view, lat);
  const ValueLookup b = node_property_by_name_plain(view, lon);
  const auto la = numeric(a.get());
  const auto lo = numeric(b.get());
  if (!la || !lo) return std::nullopt;
  return Value::point(*la, *lo);
}

// Candidates are tried in order, and one that yields nothing falls through: a "location" whose two
// fields are not both numeric can still be served by a named point called "location". The shapes
// are last, so a configured shape without a stored value ends as Null.
std::optional<Value> spatial_value(const NodeView& view, const records::SpatialConfig& config,
                                   std::string_view name) {
  if (name == "location" && config.location) {
    if (auto p = stored_point(view, config.location->first, config.location->second)) return p;
  }
  if (name == "geometry" && config.geometry) {
    if (auto v = node_column_property_value(view, InternedKey::of(*config.geometry))) return v;
  }
  if (const auto it = config.points.find(std::string(name)); it != config.points.end()) {
    if (auto p = stored_point(view, it->second.first, it->second.second)) return p;
  }
  if (const auto it = config.shapes.find(std::string(name)); it != config.shapes.end()) {
    return node_column_property_value(view, InternedKey::of(it->second)).value_or(Value::null());
  }
  return std::nullopt;
}

// The returned view points at text held by the interner, so it is usable only while the interner
// keeps that name.
std::expected<std::string_view, EngineError> type_name_of(const NodeView& view,
                                                          const DirGraph& graph) {
  return graph.interner.resolve(view.record->node_type);
}

CellTextMatch match(bool equal) { return equal ? CellTextMatch::True : CellTextMatch::False; }

}  // namespace

std::expected<Value, EngineError> node_property_value_by_name(const NodeView& view,
                                                              std::string_view name,
                                                              InternedKey key,
                                                              const DirGraph& graph) {
  if (name == "id") return node_view_id(view).take();
  if (name == "title") return node_view_title(view).take();
  // The stored read comes before the type name is resolved, so a stored "label" or "name" wins
  // over the derived one, and a hit succeeds even when the type key has no name.
  if (auto stored = node_column_property_value(view, key)) return std::move(*stored);
  const auto type_name = type_name_of(view, graph);
  if (!type_name) return std::unexpected(type_name.error());
  if (name == "label" || name == "type" || name == "node_type") return Value::string(*type_name);
  if (name == "name") return node_view_title(view).take();
  const auto& configs = graph.declarations.spatial_configs;
  const auto it = configs.find(std::string(*type_name));
  if (it == configs.end()) return Value::null();
  return spatial_value(view, it->second, name).value_or(Value::null());
}

std::expected<Value, EngineError> node_property_value(const NodeView& view, std::string_view name,
                                                      const DirGraph& graph) {
  const auto type_name = type_name_of(view, graph);
  if (!type_name) return std::unexpected(type_name.error());
  const std::string_view canonical = canonical_property_name(graph, *type_name, name);
  // The key has to come from the canonical name, not the requested one. If a type declares "code"
  // as its id field, "code" becomes "id" and the built-in id is read.
  return node_property_value_by_name(view, canonical, InternedKey::of(canonical), graph);
}

// Entries are appended after whatever `out` already holds. A key without a name is skipped and
// reported through the result, so one such key does not fail the whole read.
std::expected<bool, EngineError> named_stored_properties(NamedProperties& out, const NodeView& view,
                                                         const DirGraph& graph) {
  auto pairs = node_view_properties(view);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  bool missing = false;
  for (auto& [k, v] : *pairs) {
    const auto name = graph.interner.resolve(k);
    if (!name) {
      missing = true;
    } else if (!is_reserved_property_key(*name)) {
      out.emplace_back(std::string(*name), std::move(v));
    }
  }
  return missing;
}

std::expected<void, EngineError> add_present_name(const NodeView& view, const DirGraph& graph,
                                                  PropertyNameSet& names, std::string_view name) {
  // Testing the set first saves a value read for names already listed.
  if (is_reserved_property_key(name) || names.contains(name)) return {};
  auto value = node_property_value(view, name, graph);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!value->is_null()) names.emplace(name);
  return {};
}

std::expected<std::vector<std::string>, EngineError> node_property_names(const NodeView& view,
                                                                         const DirGraph& graph) {
  const auto type_name = type_name_of(view, graph);
  if (!type_name) return std::unexpected(type_name.error());
  // These three are listed whatever their values are, unlike the names below, which need a stored
  // or non-null value.
  PropertyNameSet names{"id", "title", "type"};
  const bool unnamed = node_view_property_names_into(view, names, graph.interner);

  const auto add_alias = [&](const NameTable<std::string>& aliases, bool id) {
    const auto it = aliases.find(*type_name);
    if (it == aliases.end()) return;
    const std::string& alias = it->second;
    // A declared field called "id", "type" or "title" adds nothing new, and a name already in the
    // set needs no value check.
    if (alias == "id" || alias == "type" || alias == "title" || names.contains(alias)) return;
    const ValueLookup v = id ? node_view_id(view) : node_view_title(view);
    if (v.get() && !v.get()->is_null()) names.insert(alias);
  };
  add_alias(*graph.title_field_aliases, false);
  add_alias(*graph.id_field_aliases, true);

  const auto& metadata = *graph.node_type_metadata;
  const auto meta = metadata.find(*type_name);
  if (view.store && meta != metadata.end()) {
    const auto& declared = meta->second;
    const auto add = [&](std::string_view n) -> std::expected<void, EngineError> {
      return add_present_name(view, graph, names, n);
    };
    // A stored key the interner cannot name was left out above. Its name may still be among the
    // declared ones, and reading by a declared name computes the key from the text, so every
    // declared name is tried.
    if (unnamed) {
      for (const auto& [n, _] : declared) TARNEL_TRY_VOID(add(n));
    } else {
      // With all stored names already collected, only derived names can be missing, so just those
      // are tested instead of the whole declaration.
      for (std::string_view n : {"name", "type", "node_type", "label"}) {
        if (declared.contains(n)) TARNEL_TRY_VOID(add(n));
      }
      const auto& configs = graph.declarations.spatial_configs;
      if (const auto c = configs.find(std::string(*type_name)); c != configs.end()) {
        std::vector<std::string_view> candidates = {"location", "geometry"};
        // Points and shapes are keyed by the derived name; the stored fields they are built from
        // are the mapped values and are not candidates.
        for (const auto& [n, _] : c->second.points) candidates.push_back(n);
        for (const auto& [n, _] : c->second.shapes) candidates.push_back(n);
        for (std::string_view n : candidates) {
          if (declared.contains(n)) TARNEL_TRY_VOID(add(n));
        }
      }
    }
  }
  return std::vector<std::string>(names.begin(), names.end());
}

std::expected<std::optional<std::vector<std::string>>, EngineError> node_keys(const DirGraph& graph,
                                                                              std::uint32_t node) {
  // The dispatch builds disk records with their type's store, like every other backend.
  const auto view = storage_resolve_node(graph.backend, node);
  // A node that does not resolve is a successful empty result, distinct from the error returned
  // when reading its names fails.
  if (!view) return std::optional<std::vector<std::string>>();
  auto names = node_property_names(*view, graph);
  if (!names) return std::unexpected(std::move(names.error()));
  return std::optional(std::move(*names));
}

// The first layer that knows the cell decides: cleared rows, the typed column, the null marks,
// then the mapped base or the overflow values. Absent means no value, while False also covers a
// value that is not a string.
CellTextMatch column_store_cell_matches_text(const ColumnStore& store, std::uint32_t row,
                                             InternedKey key, std::string_view text) {
  if (row >= store.row_count) return CellTextMatch::Absent;
  // The cleared list may be shorter than the row count; rows past its end count as not cleared.
  if (row < store.cleared.size() && store.cleared[row] != 0) return CellTextMatch::Absent;
  const auto slot = store.schema ? store.schema->slot_of(key) : std::nullopt;
  if (slot && *slot < store.columns.size() && store.columns[*slot]) {
    const TypedColumn& column = *store.columns[*slot];
    if (const auto* s = std::get_if<StringColumn>(&column.storage());
        s && row < s->nulls.size() && s->nulls.get(row) == 0) {
      // An override replaces the row's text in the blob, so it must be consulted before the
      // offsets.
      if (const auto it = s->overrides.find(row); it != s->overrides.end()) {
        return match(string_equals_lenient(it->second, text));
      }
      // Widening to 64 bits keeps row + 1 from wrapping at the largest 32-bit row. Text spans two
      // neighbouring offsets: with offsets 0, 3, 7, row 1 is the 4 bytes starting at 3.
      if (std::uint64_t{row} + 1 < s->offsets.size()) {
        const std::uint64_t start = s->offsets.get(row);
        const std::uint64_t end = s->offsets.get(row + 1);
        const std::string_view blob = s->blob.as_string_view();
        // Offsets that are out of order or run past the blob are not used for a slice; control
        // drops to the general column read below.
        if (start <= end && end <= blob.size()) {
          return match(string_equals_lenient(blob.substr(start, end - start), text));
        }
      }
    }
    // Serves columns of other types and string cells the in-place path did not settle. A column
    // with no value here does not end the search, since a later layer may hold the cell.
    if (const auto v = typed_column_get(column, row)) {
      return match(v->kind() == ValueKind::String && string_equals_lenient(v->as_string(), text));
    }
  }
  // This check has to precede the mapped base, or a cell marked null here would show the value the
  // base has for it.
  if (column_store_cell_is_null(store.schema.get(), store.null_cells, row, key)) {
    return CellTextMatch::Absent;
  }
  // Once a mapped base exists its answer is final: each outcome returns, so the overflow values
  // are read only for stores without one.
  if (store.mapped_base) {
    const StrLookup s = mapped_store_get_str(*store.mapped_base, row, key);
    if (s.kind == StrLookup::Kind::Absent) return CellTextMatch::Absent;
    if (s.kind == StrLookup::Kind::NotString) return CellTextMatch::False;
    return match(string_equals_lenient(s.text(), text));
  }
  const auto v = column_store_overflow_get(store, row, key);
  if (!v) return CellTextMatch::Absent;
  return match(v->kind() == ValueKind::String && string_equals_lenient(v->as_string(), text));
}

}  // namespace tarnel::engine
