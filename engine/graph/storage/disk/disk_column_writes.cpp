#include "engine/graph/storage/disk/disk_column_writes.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/graph/storage/column_store/mapped_titles.h"
#include "engine/graph/storage/type_schema.h"

namespace tarnel::engine {
namespace {

// The column behind `handle` made private and padded with empty rows up to `rows`; a new mixed
// column when there is none.
TypedColumn& padded_column(TypedColumnHandle& handle, std::uint32_t rows) {
  if (!handle) handle = std::make_shared<TypedColumn>(MixedColumn{});
  TypedColumn& column = make_column_private(handle);
  while (column.row_count() < rows) typed_column_push_null(column);
  return column;
}

// Writes into an existing row, widening the column to mixed when it refuses the value's kind.
void write_cell(TypedColumn& column, std::uint32_t row, const Value& value) {
  if (!typed_column_set(column, row, value)) return;
  auto values = typed_column_to_mixed(column);
  if (values.size() <= row) values.resize(std::size_t{row} + 1);
  values[row] = value;
  column.storage() = MixedColumn{std::move(values)};
}

}  // namespace

ColumnStore disk_empty_column_store() {
  ColumnStore store;
  store.schema = std::make_shared<TypeSchema>();
  store.store_number = next_column_store_number();
  store.dirty = true;
  return store;
}

bool disk_set_title(ColumnStore& store, std::uint32_t row, const Value& title) {
  if (row >= store.row_count) return false;
  if (!store.title_column && store.mapped_base) {
    store.title_column = mapped_titles_column(*store.mapped_base);
  }
  store.dirty = true;
  write_cell(padded_column(store.title_column, store.row_count), row, title);
  return true;
}

bool disk_set_id(ColumnStore& store, std::uint32_t row, const Value& id) {
  if (row >= store.row_count || store.mapped_base) return false;
  store.dirty = true;
  write_cell(padded_column(store.id_column, store.row_count), row, id);
  return true;
}

}  // namespace tarnel::engine
