/*
 * Keeps the properties of rows in one column per schema key, layered over either a mapped base or
 * packed overflow bytes. A read checks the row, then the store's own column, then the recorded
 * nulls, and only then the layer beneath. Writes go to the store's own columns, which are made
 * private first, so copies can share columns until one of them changes. A value that does not fit
 * its column turns that column into a mixed one.
 */
#include "engine/graph/storage/column_store/column_store.h"

#include <atomic>
#include <span>

#include "engine/graph/storage/column_store/mapped_titles.h"

namespace tarnel::engine {
namespace {

std::atomic<std::uint64_t> g_store_number{0};

bool row_readable(const ColumnStore& store, std::uint32_t row) {
  if (row >= store.row_count) return false;
  // `cleared` may be shorter than the row count; rows past its end count as not cleared.
  return !(row < store.cleared.size() && store.cleared[row] != 0);
}

// Schemas of up to this many keys are searched in order: a scan reads a cell per node, and a few
// compares cost less than the hash map's lookup.
constexpr std::size_t kSearchedSchemaKeys = 16;

// The slot is the key's position in the schema and also the index of its column, so schema and
// columns must grow in the same order.
std::optional<std::uint16_t> slot_of(const ColumnStore& store, InternedKey key) {
  if (!store.schema) return std::nullopt;
  const std::vector<InternedKey>& keys = store.schema->keys();
  if (keys.size() <= kSearchedSchemaKeys) {
    for (std::size_t slot = 0; slot < keys.size(); ++slot) {
      if (keys[slot].value() == key.value()) return static_cast<std::uint16_t>(slot);
    }
    return std::nullopt;
  }
  return store.schema->slot_of(key);
}

// Whether the column of `slot` holds a value at `row` (string offsets are not examined).
bool cell_has_value(const ColumnStore& store, std::uint16_t slot, std::uint32_t row) {
  if (slot >= store.columns.size() || !store.columns[slot]) return false;
  return std::visit(
      [row](const auto& c) -> bool {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, MixedColumn>) {
          // A mixed column marks an empty cell with a Null value, the other kinds with a flag.
          return row < c.values.size() && !c.values[row].is_null();
        } else {
          return row < c.nulls.size() && c.nulls.get(row) == 0;
        }
      },
      store.columns[slot]->storage());
}

std::optional<std::span<const std::uint8_t>> overflow_row(const ColumnStore& store,
                                                          std::uint32_t row) {
  if (!store.overflow_offsets || !store.overflow_data) return std::nullopt;
  const auto& offsets = *store.overflow_offsets;
  // Row r spans offsets[r] to offsets[r + 1], so offsets [0, 5, 5, 9] describe three rows, the
  // middle one empty. Widening to 64 bits keeps row + 1 from wrapping to 0 at the largest row
  // number.
  if (std::uint64_t{row} + 1 >= offsets.size()) return std::nullopt;
  const std::uint64_t s = offsets.get(row);
  const std::uint64_t e = offsets.get(row + 1);
  const auto data = store.overflow_data->as_slice();
  // Rejects empty and reversed spans as well as one that runs past the data, before the slice is
  // taken.
  if (s >= e || e > data.size()) return std::nullopt;
  return data.subspan(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
}

std::string_view type_name_for(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId:
      return "uniqueid";
    case ValueKind::Int64:
      return "int64";
    case ValueKind::Float64:
      return "float64";
    case ValueKind::String:
      return "string";
    case ValueKind::Boolean:
      return "bool";
    case ValueKind::DateTime:
      return "date";
    default:
      // Null and the kinds without a column type of their own land here.
      return "mixed";
  }
}

}  // namespace

std::uint64_t next_column_store_number() {
  // fetch_add returns the old value, so the first number given out is 1. Relaxed order is enough
  // because the numbers need only be distinct.
  return g_store_number.fetch_add(1, std::memory_order_relaxed) + 1;
}

Result<ColumnStore, EngineError> column_store_new(
    TypeSchemaHandle schema, const std::unordered_map<std::string, std::string>& column_types,
    const StringInterner& interner) {
  ColumnStore store;
  // Readers such as column_store_row_keys use the schema without a null check, so a missing one
  // becomes an empty one.
  if (!schema) schema = std::make_shared<TypeSchema>();
  store.columns.reserve(schema->size());
  for (InternedKey key : schema->keys()) {
    auto name = interner.resolve(key);
    // One key that cannot be resolved fails the whole construction.
    if (!name) return std::unexpected(std::move(name).error());
    const auto it = column_types.find(std::string(*name));
    const std::string_view type = it == column_types.end() ? "mixed" : std::string_view(it->second);
    // Added in schema order, so that a key's slot finds its column.
    store.columns.push_back(std::make_shared<TypedColumn>(typed_column_for_type_name(type)));
  }
  store.schema = std::move(schema);
  store.store_number = next_column_store_number();
  store.dirty = true;
  return store;
}

ColumnStore column_store_over_mapped(MappedColumnStoreHandle base) {
  ColumnStore store;
  // With an empty schema no key has a slot, so reads fall through to the base until a write adds a
  // column.
  store.schema = std::make_shared<TypeSchema>();
  // Read before the base is moved into the store; a null base gives zero rows.
  store.row_count = base ? base->row_count : 0;
  store.mapped_base = std::move(base);
  store.store_number = next_column_store_number();
  store.dirty = true;
  return store;
}

ColumnStore column_store_copy(const ColumnStore& store) {
  ColumnStore copy;
  // Copies the handles, not the cells. Both stores read the same columns until a write replaces a
  // handle in one of them.
  copy.columns = store.columns;
  copy.cleared = store.cleared;
  copy.schema = store.schema;
  copy.null_cells = store.null_cells;
  copy.id_column = store.id_column;
  copy.title_column = store.title_column;
  copy.overflow_offsets = store.overflow_offsets;
  copy.overflow_data = store.overflow_data;
  copy.mapped_base = store.mapped_base;
  copy.row_count = store.row_count;
  copy.store_number = next_column_store_number();
  copy.dirty = true;
  return copy;
}

bool column_store_cell_is_null(const TypeSchema* schema,
                               const std::shared_ptr<NullCellSet>& null_cells, std::uint32_t row,
                               InternedKey key) {
  // Without recorded nulls the answer needs no schema lookup.
  if (!null_cells || null_cells->empty() || schema == nullptr) return false;
  const auto slot = schema->slot_of(key);
  return slot && null_cells->contains(null_cell_key(row, *slot));
}

ValueLookup column_store_get(const ColumnStore& store, std::uint32_t row, InternedKey key) {
  if (!row_readable(store, row)) return ValueLookup::absent();
  if (const auto slot = slot_of(store, key); slot && *slot < store.columns.size()) {
    const TypedColumn& c = *store.columns[*slot];
    if (const auto* m = std::get_if<MixedColumn>(&c.storage())) {
      if (row < m->values.size() && !m->values[row].is_null()) {
        // The value is lent from the column, so the lookup is usable only while that cell stays in
        // place.
        return ValueLookup::of_borrowed(m->values[row]);
      }
    } else if (auto v = typed_column_get(c, row)) {
      return ValueLookup::of_owned(std::move(*v));
    }
  }
  // An empty own cell does not settle the matter: it may never have been written, or it may have
  // been set to null. Only the second case is recorded, and without this test the old value
  // beneath would reappear.
  if (column_store_cell_is_null(store.schema.get(), store.null_cells, row, key)) {
    return ValueLookup::absent();
  }
  if (store.mapped_base) {
    auto v = mapped_store_get(*store.mapped_base, row, key);
    return v ? ValueLookup::of_owned(std::move(*v)) : ValueLookup::absent();
  }
  auto v = column_store_overflow_get(store, row, key);
  return v ? ValueLookup::of_owned(std::move(*v)) : ValueLookup::absent();
}

StrLookup column_store_get_str(const ColumnStore& store, std::uint32_t row, InternedKey key) {
  if (!row_readable(store, row)) return StrLookup::absent();
  if (const auto slot = slot_of(store, key); slot && *slot < store.columns.size()) {
    auto s = typed_column_get_str(*store.columns[*slot], row);
    // A value that is not a string ends the search too, since it hides whatever the layer beneath
    // holds.
    if (s.kind != StrLookup::Kind::Absent) return s;
  }
  if (column_store_cell_is_null(store.schema.get(), store.null_cells, row, key)) {
    return StrLookup::absent();
  }
  if (store.mapped_base) return mapped_store_get_str(*store.mapped_base, row, key);
  auto v = column_store_overflow_get(store, row, key);
  if (!v) return StrLookup::absent();
  // The decoded value is local to this call, so its text has to be copied out.
  if (v->kind() == ValueKind::String) return StrLookup::of_owned(std::string(v->as_string()));
  return StrLookup::not_string();
}

// Looks the key up in the base once, so that a scan over many rows does not repeat it for each
// row.
ColumnCellReader column_cell_reader(const ColumnStore& store, InternedKey key) {
  ColumnCellReader reader{&store, key, std::nullopt};
  // A key with a slot of the store's own may have cells or nulls there, read before the base.
  if (slot_of(store, key) || !store.mapped_base) return reader;
  const auto& map = store.mapped_base->column_map;
  if (const auto it = map.find(key.value()); it != map.end()) reader.base_column = it->second;
  return reader;
}

ValueLookup column_cell_get(const ColumnCellReader& reader, std::uint32_t row) {
  const ColumnStore& store = *reader.store;
  // The null set needs no check here: a base column is remembered only for a key without a slot,
  // and nulls are recorded by slot. Once column_store_add_column gives the key a slot, an older
  // reader would still prefer the base, so make a new reader after such a write.
  if (reader.base_column && row_readable(store, row) && row < store.mapped_base->row_count) {
    if (auto v = mapped_store_entry_value(*store.mapped_base, *reader.base_column, row)) {
      return ValueLookup::of_owned(std::move(*v));
    }
  }
  return column_store_get(store, row, reader.key);
}

StrLookup column_cell_get_str(const ColumnCellReader& reader, std::uint32_t row) {
  const ColumnStore& store = *reader.store;
  if (reader.base_column && row_readable(store, row) && row < store.mapped_base->row_count) {
    // When no text comes back, the full lookup below decides what the cell is.
    if (const auto text = mapped_store_entry_text(*store.mapped_base, *reader.base_column, row)) {
      return StrLookup::of_borrowed(*text);
    }
  }
  return column_store_get_str(store, row, reader.key);
}

// Tells whether the store's own layer overrides the one beneath, by a value or by a recorded null.
// Row listings use it to drop stale entries and duplicates.
bool column_store_cell_shadowed(const ColumnStore& store, std::uint32_t row, InternedKey key) {
  const auto slot = slot_of(store, key);
  if (!slot) return false;
  if (cell_has_value(store, *slot, row)) return true;
  return store.null_cells && store.null_cells->contains(null_cell_key(row, *slot));
}

std::vector<InternedKey> column_store_row_keys(const ColumnStore& store, std::uint32_t row) {
  std::vector<InternedKey> out;
  if (!row_readable(store, row)) return out;
  const auto& keys = store.schema->keys();
  for (std::size_t s = 0; s < keys.size(); ++s) {
    // Own keys come first, in slot order. If the store has a value for a and the base has a and b,
    // the result is a, b.
    if (cell_has_value(store, static_cast<std::uint16_t>(s), row)) out.push_back(keys[s]);
  }
  if (store.mapped_base) {
    for (InternedKey k : mapped_store_row_keys(*store.mapped_base, row)) {
      if (!column_store_cell_shadowed(store, row, k)) out.push_back(k);
    }
  } else {
    for (const auto& [k, v] : column_store_overflow_pairs(store, row)) {
      if (!column_store_cell_shadowed(store, row, k)) out.push_back(k);
    }
  }
  return out;
}

std::size_t column_store_row_key_count(const ColumnStore& store, std::uint32_t row) {
  return column_store_row_keys(store, row).size();
}

void column_store_row_pairs(const ColumnStore& store, std::uint32_t row,
                            std::vector<OverflowPair>& out) {
  out.clear();
  if (!row_readable(store, row)) return;
  const auto& keys = store.schema->keys();
  for (std::size_t s = 0; s < keys.size() && s < store.columns.size(); ++s) {
    if (auto v = typed_column_get(*store.columns[s], row)) out.emplace_back(keys[s], std::move(*v));
  }
  // The two lower layers are alternatives: with a mapped base, overflow bytes are not consulted.
  auto base = store.mapped_base ? mapped_store_row_pairs(*store.mapped_base, row)
                                : column_store_overflow_pairs(store, row);
  for (auto& [k, v] : base) {
    if (!column_store_cell_shadowed(store, row, k)) out.emplace_back(k, std::move(v));
  }
}

void column_store_track_null_cell(ColumnStore& store, std::uint32_t row, std::uint16_t slot,
                                  ValueKind tag) {
  const std::uint64_t cell = null_cell_key(row, slot);
  if (tag == ValueKind::Null) {
    // With nothing beneath the columns there is no older value to hide, and the column's own null
    // is enough.
    if (!store.overflow_offsets && !store.mapped_base) return;
    if (!store.null_cells) {
      store.null_cells = std::make_shared<NullCellSet>();
    } else if (store.null_cells.use_count() != 1) {
      // The set may be shared with a copy of the store, whose nulls must not change, so it is
      // cloned before the insert.
      store.null_cells = std::make_shared<NullCellSet>(*store.null_cells);
    }
    store.null_cells->insert(cell);
    return;
  }
  // Checked before cloning, so a write to a cell without a recorded null leaves a shared set
  // shared.
  if (!store.null_cells || !store.null_cells->contains(cell)) return;
  if (store.null_cells.use_count() != 1) {
    store.null_cells = std::make_shared<NullCellSet>(*store.null_cells);
  }
  store.null_cells->erase(cell);
  if (store.null_cells->empty()) store.null_cells.reset();
}

std::optional<std::uint16_t> column_store_add_column(ColumnStore& store, InternedKey key,
                                                     std::string_view type_name) {
  // The schema may be shared as well and is detached before it grows. column_store_set_property
  // comes here only for a key without a slot.
  auto slot = make_schema_private(store.schema).keyset_insert_u64(key);
  if (!slot) return std::nullopt;
  store.dirty = true;
  TypedColumn column = typed_column_for_type_name(type_name);
  // Rows that already exist need a cell in the new column: a store with three rows starts it with
  // three nulls.
  for (std::uint32_t r = 0; r < store.row_count; ++r) typed_column_push_null(column);
  store.columns.push_back(std::make_shared<TypedColumn>(std::move(column)));
  return slot;
}

bool column_store_set_property(ColumnStore& store, std::uint32_t row, InternedKey key,
                               const Value& value, std::optional<std::string_view> type_hint) {
  if (row >= store.row_count) return false;
  // An existing column takes the write whatever the hint says; the hint matters only when a column
  // is created.
  if (auto slot = slot_of(store, key)) return column_store_set_cell(store, row, *slot, value);
  std::optional<std::string_view> type;
  if (type_hint) type = canonical_column_type_name(*type_hint);
  // A missing or unrecognised hint falls back to the kind of the value.
  if (!type) type = type_name_for(value);
  const auto slot = column_store_add_column(store, key, *type);
  if (!slot) return false;
  return column_store_set_cell(store, row, *slot, value);
}

void column_store_convert_to_mixed(ColumnStore& store, std::uint16_t slot) {
  store.dirty = true;
  auto values = typed_column_to_mixed(*store.columns[slot]);
  // Installs a new column instead of changing the old one, so other holders of the old handle keep
  // their data.
  store.columns[slot] = std::make_shared<TypedColumn>(MixedColumn{std::move(values)});
}

bool column_store_set_title(ColumnStore& store, std::uint32_t row, const Value& value) {
  if (row >= store.row_count) return false;
  if (!store.title_column) {
    if (!store.mapped_base) return false;
    store.dirty = true;
    // The first title write brings in the base's titles as a column. Reads prefer that column from
    // then on, so it has to carry the other rows' titles too.
    store.title_column = mapped_titles_column(*store.mapped_base);
  }
  TypedColumn& title = make_column_private(store.title_column);
  if (row >= title.row_count()) return false;
  // A true result from typed_column_set means the value does not fit the column's type; false
  // means there is nothing left to do.
  if (!typed_column_set(title, row, value)) return true;
  auto values = typed_column_to_mixed(title);
  values[row] = value;
  title.storage() = MixedColumn{std::move(values)};
  return true;
}

std::optional<Value> column_store_overflow_get(const ColumnStore& store, std::uint32_t row,
                                               InternedKey key) {
  auto bytes = overflow_row(store, row);
  // No overflow bytes for the row means no value, not an error.
  if (!bytes) return std::nullopt;
  return overflow_row_get(*bytes, key);
}

std::vector<OverflowPair> column_store_overflow_pairs(const ColumnStore& store, std::uint32_t row) {
  auto bytes = overflow_row(store, row);
  if (!bytes) return {};
  return overflow_row_pairs(*bytes);
}

bool column_store_set_cell(ColumnStore& store, std::uint32_t row, std::uint16_t slot,
                           const Value& value) {
  if (row >= store.row_count || slot >= store.columns.size()) return false;
  TypedColumn& column = make_column_private(store.columns[slot]);
  if (typed_column_set(column, row, value)) {
    // Writing text to an Int64 column ends up here: the old numbers move into a mixed column and
    // the text is then stored beside them. `column` still names the replaced column, so the code
    // below goes through store.columns[slot].
    column_store_convert_to_mixed(store, slot);
    if (slot < store.columns.size()) {
      // A loaded column may hold fewer rows than the store; the mixed copy is padded first so the
      // write is never lost while success is reported.
      auto& mixed = std::get<MixedColumn>(store.columns[slot]->storage());
      if (mixed.values.size() < store.row_count) mixed.values.resize(store.row_count);
      (void)typed_column_set(*store.columns[slot], row, value);
    }
  }
  // Done for every accepted write: a null starts hiding the value beneath, and a real value lifts
  // an earlier null record.
  column_store_track_null_cell(store, row, slot, value.kind());
  return true;
}

void column_store_pad_columns(ColumnStore& store) {
  for (auto& handle : store.columns) {
    // Columns that are long enough are skipped before being made private, so they stay shared with
    // other stores.
    if (!handle || handle->row_count() >= store.row_count) continue;
    TypedColumn& column = make_column_private(handle);
    while (column.row_count() < store.row_count) typed_column_push_null(column);
  }
}

}  // namespace tarnel::engine
