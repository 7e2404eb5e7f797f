#pragma once
// A column store built whole: every column's kind chosen up front, the cells then handed over in
// row order (ascending rows; within a row, any slot order), each value moved in once.
//
// Fixed-width columns are filled in arrays sized for every row; a string column appends its texts
// to one blob as its rows come; a `Mixed` column takes the values themselves. A cell given a value
// its column's kind cannot hold is a contract violation of the caller, which chose the kinds from
// the values: the builder checks it and keeps the value in a `Mixed` copy of the column instead,
// so nothing is lost. Rows never given a cell read as empty.
//
// Thread safety: one builder is filled by one thread; builders of different stores are
// independent.

#include <cstdint>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/column_store/typed_column.h"
#include "engine/graph/storage/type_schema.h"

namespace tarnel::engine {

// The column kind that holds exactly the values of one kind without changing them: none (Mixed)
// for kinds no typed column holds.
[[nodiscard]] ColumnKind column_kind_holding(ValueKind kind);

class ColumnStoreBuilder {
 public:
  // `kinds[i]` is the kind of schema slot i's column.
  ColumnStoreBuilder(TypeSchemaHandle schema, const std::vector<ColumnKind>& kinds,
                     ColumnKind id_kind, ColumnKind title_kind, std::uint32_t row_count);
  ~ColumnStoreBuilder();
  ColumnStoreBuilder(const ColumnStoreBuilder&) = delete;
  ColumnStoreBuilder& operator=(const ColumnStoreBuilder&) = delete;

  // Requires: row below the row count, not below the row of an earlier call, slot in the schema.
  void set_cell(std::uint32_t row, std::uint16_t slot, Value&& value);
  void set_id(std::uint32_t row, Value&& value);
  void set_title(std::uint32_t row, Value&& value);

  // The store: the schema, its columns, the id and title columns and the row count.
  [[nodiscard]] ColumnStore finish() &&;

  struct Fill;

 private:
  TypeSchemaHandle schema_;
  std::vector<Fill> columns_;
  std::vector<Fill> reserved_;  // the id column, then the title column
  std::uint32_t row_count_;
};

}  // namespace tarnel::engine
