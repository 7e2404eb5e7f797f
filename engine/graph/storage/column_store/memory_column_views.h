#pragma once
// Read views of a store's in-memory columns in the shapes the in-place row tests read mapped
// columns with: a `String` column as a `MappedTextColumn` (its offsets viewed from element 1,
// so each row's end offset sits at the row's index), an `Int64` column as a `MappedFixedColumn`
// of width 8 and type code 0, and a `Float64` column as one of width 8 and type code 1.
//
// A view answers exactly what `typed_column_get` answers for the same row: none is given for a
// column with overrides, offsets that do not start at 0, or an array that claims elements without
// a contiguous buffer to read them from. A view borrows the column's buffers: it must not outlive
// the column, nor see a write to it. Thread safety: reads only.

#include <optional>

#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/column_store/mapped_column_store.h"
#include "engine/graph/storage/column_store/typed_column.h"

namespace tarnel::engine {

[[nodiscard]] std::optional<MappedTextColumn> memory_text_column(const TypedColumn& column);
[[nodiscard]] std::optional<MappedFixedColumn> memory_int64_column(const TypedColumn& column);
[[nodiscard]] std::optional<MappedFixedColumn> memory_float64_column(const TypedColumn& column);

// Whether every cell of the store is read from its own columns alone: no mapped base, overflow
// rows, null cells, cleared rows (a flag set) or pending rows. A property without a column then
// has no value. Reads every cleared flag: call once per scan, not per row.
[[nodiscard]] bool store_reads_only_own_columns(const ColumnStore& store);

}  // namespace tarnel::engine
