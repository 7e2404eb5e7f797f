#pragma once
// The column store: all properties, ids and titles of one node type's nodes as rows.
//
// A (row, key) read consults, in order: the store's typed columns (one per slot of the type's
// `TypeSchema`), the cells explicitly written as `Null` (which hide the lower sources), a read-only
// base (a mapped column store, or the overflow rows of a packed store), and otherwise finds
// nothing.
//
// Stores are shared between graph versions through `ColumnStoreHandle` and changed by copy on
// write: a writer works on a private copy (`column_store_copy`), and inside it makes the columns,
// the schema and the null cells private before changing them, so readers of older versions keep
// seeing unchanged data. The base is never written. Copies share every column until one is
// written, and carry no derived state of the original.
//
// Thread safety: a store reached through a shared handle is read-only and may be read by any
// number of threads; only the holder of a private store writes. The store-number counter is atomic.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/column_store/mapped_column_store.h"
#include "engine/graph/storage/column_store/typed_column.h"
#include "engine/graph/storage/mapped/mmap_vec.h"
#include "engine/graph/storage/overflow.h"
#include "engine/graph/storage/type_schema.h"

namespace tarnel::engine {

// Cells written as `Null` that must hide the base's value: (row << 16) | slot.
using NullCellSet = std::unordered_set<std::uint64_t>;

[[nodiscard]] constexpr std::uint64_t null_cell_key(std::uint32_t row, std::uint16_t slot) {
  return (std::uint64_t{row} << 16) | slot;
}

// The result of a value read: a reference into a `Mixed` column of the store, a value made for the
// caller, or nothing.
struct ValueLookup {
  enum class Kind { Borrowed, Owned, Absent };
  Kind kind = Kind::Absent;
  const Value* borrowed = nullptr;
  Value owned;

  static ValueLookup of_borrowed(const Value& v) { return {Kind::Borrowed, &v, {}}; }
  static ValueLookup of_owned(Value v) { return {Kind::Owned, nullptr, std::move(v)}; }
  static ValueLookup absent() { return {}; }
  // The value of a `Borrowed` or `Owned` lookup.
  [[nodiscard]] const Value* get() const {
    return kind == Kind::Borrowed ? borrowed : (kind == Kind::Owned ? &owned : nullptr);
  }
  // The value itself: a borrowed one copied, an owned one moved out, Null when absent.
  [[nodiscard]] Value take() && {
    switch (kind) {
      case Kind::Borrowed:
        return *borrowed;
      case Kind::Owned:
        return std::move(owned);
      case Kind::Absent:
        break;
    }
    return Value::null();
  }
};

struct ColumnStore {
  std::vector<TypedColumnHandle> columns;  // column i holds the property of schema slot i
  std::vector<std::uint8_t> cleared;       // row r reads as empty when cleared[r] != 0
  std::vector<std::uint32_t> pending;      // started empty by every new store and copy
  TypeSchemaHandle schema;
  std::shared_ptr<NullCellSet> null_cells;  // absent rather than empty
  TypedColumnHandle id_column;
  TypedColumnHandle title_column;
  std::shared_ptr<const MmapOrVec<std::uint64_t>> overflow_offsets;
  std::shared_ptr<const MmapBytes> overflow_data;
  MappedColumnStoreHandle mapped_base;
  std::uint64_t store_number = 0;
  std::uint32_t row_count = 0;
  bool dirty = false;
};

using ColumnStoreHandle = std::shared_ptr<ColumnStore>;

// A fresh number from the process-wide counter.
[[nodiscard]] std::uint64_t next_column_store_number();

// An empty store with one column per schema key, typed by `column_types` (property name → type
// name; absent names are "mixed"). A key the interner lacks is an internal error.
[[nodiscard]] Result<ColumnStore, EngineError> column_store_new(
    TypeSchemaHandle schema, const std::unordered_map<std::string, std::string>& column_types,
    const StringInterner& interner);

// A store over a mapped segment: no columns, an empty schema of its own, the base's row count.
[[nodiscard]] ColumnStore column_store_over_mapped(MappedColumnStoreHandle base);

// The copy-on-write copy: shares schema, null cells, id/title columns, overflow and base; a new
// vector of the same column handles; cleared copied; pending empty; fresh number; dirty.
[[nodiscard]] ColumnStore column_store_copy(const ColumnStore& store);

[[nodiscard]] ValueLookup column_store_get(const ColumnStore& store, std::uint32_t row,
                                           InternedKey key);
[[nodiscard]] StrLookup column_store_get_str(const ColumnStore& store, std::uint32_t row,
                                             InternedKey key);
[[nodiscard]] std::vector<InternedKey> column_store_row_keys(const ColumnStore& store,
                                                             std::uint32_t row);
[[nodiscard]] std::size_t column_store_row_key_count(const ColumnStore& store, std::uint32_t row);
// Clears `out` and fills it with the row's pairs.
void column_store_row_pairs(const ColumnStore& store, std::uint32_t row,
                            std::vector<OverflowPair>& out);
// Whether the store's own columns or null cells decide the cell.
[[nodiscard]] bool column_store_cell_shadowed(const ColumnStore& store, std::uint32_t row,
                                              InternedKey key);
[[nodiscard]] bool column_store_cell_is_null(const TypeSchema* schema,
                                             const std::shared_ptr<NullCellSet>& null_cells,
                                             std::uint32_t row, InternedKey key);
// Keeps the null cells up to date after a write of a value of kind `tag`.
void column_store_track_null_cell(ColumnStore& store, std::uint32_t row, std::uint16_t slot,
                                  ValueKind tag);
// Adds a column of `type_name` holding row_count empty rows. Requires: the key has no slot. None
// when the schema has no slot left (65,536 keys).
std::optional<std::uint16_t> column_store_add_column(ColumnStore& store, InternedKey key,
                                                     std::string_view type_name);
// Writes a property, adding a column (typed by the hint, else by the value) for a new key. False
// when the row is past the store (or no slot is left for a new key).
bool column_store_set_property(ColumnStore& store, std::uint32_t row, InternedKey key,
                               const Value& value, std::optional<std::string_view> type_hint);
// Replaces the slot's column by a `Mixed` one with the same contents. Requires: slot < columns.
void column_store_convert_to_mixed(ColumnStore& store, std::uint16_t slot);
bool column_store_set_title(ColumnStore& store, std::uint32_t row, const Value& value);
[[nodiscard]] std::optional<Value> column_store_overflow_get(const ColumnStore& store,
                                                             std::uint32_t row, InternedKey key);
[[nodiscard]] std::vector<OverflowPair> column_store_overflow_pairs(const ColumnStore& store,
                                                                    std::uint32_t row);
// False when the row or the slot is out of range; a value of another kind widens the column.
bool column_store_set_cell(ColumnStore& store, std::uint32_t row, std::uint16_t slot,
                           const Value& value);
// The reads of one key's cells of one store, with the key's place looked up once: a key the store
// has no column of but its mapped base has is read from the base's column directly. Reads equal
// `column_store_get` and `column_store_get_str`. Valid while the store lives unchanged.
struct ColumnCellReader {
  const ColumnStore* store = nullptr;
  InternedKey key;
  std::optional<ColRef> base_column;  // set only for the direct read from the base
};

[[nodiscard]] ColumnCellReader column_cell_reader(const ColumnStore& store, InternedKey key);
[[nodiscard]] ValueLookup column_cell_get(const ColumnCellReader& reader, std::uint32_t row);
[[nodiscard]] StrLookup column_cell_get_str(const ColumnCellReader& reader, std::uint32_t row);

// Appends empty rows to every column shorter than row_count, so that each row a store reports can
// be written (a loaded column may be shorter than its store).
void column_store_pad_columns(ColumnStore& store);

}  // namespace tarnel::engine
