#pragma once
// Reads of a node's id, title and properties from its type's column store, with the column choice
// every backend shares: the id from the mapped base when the store has one, else from the typed
// id column; the title from the typed title column when there is one, else from the mapped base.
// Exactly one column is read; none when it is missing or holds nothing for the row.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/column_store/column_store.h"

namespace tarnel::engine {

// Node type key → the type's shared column store: the table of every backend.
using ColumnStoreTable = std::unordered_map<std::uint64_t, ColumnStoreHandle, InternedKeyHash>;

[[nodiscard]] std::optional<Value> column_store_id_value(const ColumnStore& store,
                                                         std::uint32_t row);
[[nodiscard]] std::optional<Value> column_store_title_value(const ColumnStore& store,
                                                            std::uint32_t row);
// The store's (row, key) value as an owned copy.
[[nodiscard]] std::optional<Value> column_store_property_value(const ColumnStore& store,
                                                               std::uint32_t row, InternedKey key);

}  // namespace tarnel::engine
