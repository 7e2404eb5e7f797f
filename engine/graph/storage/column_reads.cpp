/*
 * Picks the column that answers for a node's id or title, and turns a property lookup into an
 * owned value.
 */
#include "engine/graph/storage/column_reads.h"

namespace tarnel::engine {

std::optional<Value> column_store_id_value(const ColumnStore& store, std::uint32_t row) {
  if (store.mapped_base) return mapped_store_get_id(*store.mapped_base, row);
  if (store.id_column) return typed_column_get(*store.id_column, row);
  return std::nullopt;
}

std::optional<Value> column_store_title_value(const ColumnStore& store, std::uint32_t row) {
  // column_store_set_title keeps changed titles in the typed column even above a mapped base, so
  // reading the base first would bring back the old title.
  if (store.title_column) return typed_column_get(*store.title_column, row);
  if (store.mapped_base) return mapped_store_get_title(*store.mapped_base, row);
  return std::nullopt;
}

std::optional<Value> column_store_property_value(const ColumnStore& store, std::uint32_t row,
                                                 InternedKey key) {
  ValueLookup found = column_store_get(store, row, key);
  if (found.kind == ValueLookup::Kind::Absent) return std::nullopt;
  return std::move(found).take();
}

}  // namespace tarnel::engine
