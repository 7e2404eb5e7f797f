#pragma once
// Column-store writes that the disk graph's flush and inserts share, on a private store copy.
//
// A title or id written for a row must land where `decode_node_record` reads it: the title in the
// typed title column (which takes precedence over the mapped base), the id in the typed id column
// (read only when the store has no mapped base). These helpers create the column when the store
// lacks one, so a write is never dropped for want of a column.

#include <cstdint>

#include "engine/datatypes/value.h"
#include "engine/graph/storage/column_store/column_store.h"

namespace tarnel::engine {

// An empty store of no columns and no rows, with its own schema.
[[nodiscard]] ColumnStore disk_empty_column_store();

// Writes the row's title into the store's title column, creating it (from the mapped base's titles
// when there is one) and padding it to the store's rows first. False for a row past the store.
bool disk_set_title(ColumnStore& store, std::uint32_t row, const Value& title);

// Writes the row's id into the store's id column, creating and padding it first. False for a row
// past the store, and for a store with a mapped base (whose ids are the ones read).
bool disk_set_id(ColumnStore& store, std::uint32_t row, const Value& id);

}  // namespace tarnel::engine
