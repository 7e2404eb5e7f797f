#pragma once
// A column store built whole: every column's kind chosen up front, then the cells handed over,
// each value moved in once.
//
// The rows are cut into chunks of a fixed number of rows. Within a chunk the cells come in
// ascending row order (within a row, in any slot order) from one thread; different chunks may be
// filled by different threads at once. Fixed-width columns are filled in arrays sized for every
// row; a string column appends each chunk's texts to a blob of the chunk's own, joined when the
// store is finished; a `Mixed` column takes the values themselves. Rows never given a cell read as
// empty.
//
// The caller chooses each column's kind from the values it will hand over. A value the kind
// cannot hold exactly is still kept: the column is made `Mixed` when the store is finished.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/column_store/typed_column.h"
#include "engine/graph/storage/type_schema.h"

namespace tarnel::engine {

// The column kind that holds every value of `kind` unchanged; `Mixed` for kinds no typed column
// holds.
[[nodiscard]] ColumnKind column_kind_holding(ValueKind kind);

class ColumnStoreBuilder {
 public:
  // `kinds[i]` is the kind of schema slot i's column. Requires: chunk_rows > 0.
  ColumnStoreBuilder(TypeSchemaHandle schema, const std::vector<ColumnKind>& kinds,
                     ColumnKind id_kind, ColumnKind title_kind, std::uint32_t row_count,
                     std::uint32_t chunk_rows);
  ~ColumnStoreBuilder();
  ColumnStoreBuilder(const ColumnStoreBuilder&) = delete;
  ColumnStoreBuilder& operator=(const ColumnStoreBuilder&) = delete;

  [[nodiscard]] std::uint32_t chunk_count() const;

  // Room for `bytes` of text in the chunk's part of a string column (a hint; nothing else). The
  // column is numbered as in `finish_column`.
  void reserve_text(std::size_t column, std::uint32_t chunk, std::size_t bytes);
  // Requires: row below the row count, not below an earlier row of its chunk; slot in the schema.
  void set_cell(std::uint32_t row, std::uint16_t slot, Value&& value);
  void set_id(std::uint32_t row, Value&& value);
  void set_title(std::uint32_t row, Value&& value);

  // The columns a store is made of: the schema's, then the id column, then the title column.
  [[nodiscard]] std::size_t column_count() const;
  // Makes column `i` of the store from its cells, freeing what held them. Once every cell is
  // set, different columns may be made by different threads at once.
  void finish_column(std::size_t i);

  // The store: the schema, its columns, the id and title columns and the row count. Makes the
  // columns not made yet.
  [[nodiscard]] ColumnStore finish() &&;

  struct Fill;

 private:
  TypeSchemaHandle schema_;
  std::vector<Fill> columns_;  // the schema's columns, then the id column, then the title column
  std::vector<std::shared_ptr<TypedColumn>> made_;  // by column, once made
  std::uint32_t row_count_;
  std::uint32_t chunk_rows_;
};

}  // namespace tarnel::engine
