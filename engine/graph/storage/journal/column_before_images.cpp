/*
 * Copies the current cells of one row into a `RowBeforeImage`, then turns that image into journal
 * events. Capture has to run before the row is changed, since it reads the store as it stands; the
 * journal step takes the image by value and moves the cell values out of it. Both steps run inside
 * `guard_growth`, and the row number and node type join the cells only in the second step.
 */
#include "engine/graph/storage/journal/column_before_images.h"

#include "engine/graph/storage/growth_guard.h"

namespace tarnel::engine {
namespace {

bool has_column(const ColumnStore& store, InternedKey key) {
  // A store with no schema counts as having no column for the key, so capture then adds the schema
  // part too.
  return store.schema && store.schema->slot_of(key).has_value();
}

std::optional<Value> cell_value(const ColumnStore& store, std::uint32_t row, InternedKey key) {
  const ValueLookup found = column_store_get(store, row, key);
  if (const Value* v = found.get()) return *v;
  return std::nullopt;
}

void add_schema_part(const ColumnStore& store, RowBeforeImage& image) {
  image.schema = RowSchemaImage{store.schema, store.columns.size()};
}

}  // namespace

Result<RowBeforeImage, IoError> capture_row_before_image(const ColumnStore& store,
                                                         std::uint32_t row,
                                                         std::span<const InternedKey> keys) {
  return guard_growth([&]() -> Result<RowBeforeImage, IoError> {
    RowBeforeImage image;
    std::vector<OverflowPair> present;
    column_store_row_pairs(store, row, present);
    image.cells.reserve(present.size() + keys.size());
    for (auto& [key, value] : present) image.cells.emplace_back(key.value(), std::move(value));
    bool missing_column = false;
    for (const InternedKey key : keys) {
      missing_column = missing_column || !has_column(store, key);
      // With a row holding a=1 and keys [a, b], the cells become a=1, a=1, b=none: the first from
      // the row scan, the others from this loop.
      image.cells.emplace_back(key.value(), cell_value(store, row, key));
    }
    if (missing_column) add_schema_part(store, image);
    return image;
  });
}

Result<RowBeforeImage, IoError> capture_row_before_image(const ColumnStore& store,
                                                         std::uint32_t row, InternedKey key) {
  return guard_growth([&]() -> Result<RowBeforeImage, IoError> {
    RowBeforeImage image;
    image.cells.emplace_back(key.value(), cell_value(store, row, key));
    if (!has_column(store, key)) add_schema_part(store, image);
    return image;
  });
}

Status<IoError> journal_row_before_image(RowBeforeImage image, std::vector<JournalEvent>& journal,
                                         std::uint64_t node_type, std::uint32_t row) {
  return guard_growth([&]() -> Status<IoError> {
    // Room for every event is reserved before the first append, so the appends below never
    // reallocate; three cells plus a schema image ask for four more slots.
    journal.reserve(journal.size() + image.cells.size() + (image.schema ? 1 : 0));
    const InternedKey type(node_type);
    if (image.schema) {
      journal.emplace_back(SchemaBeforeImageEvent{type, std::move(image.schema->key_set),
                                                  image.schema->column_count});
    }
    for (auto& [key, value] : image.cells) {
      journal.emplace_back(CellBeforeImageEvent{row, type, key, std::move(value)});
    }
    return {};
  });
}

}  // namespace tarnel::engine
