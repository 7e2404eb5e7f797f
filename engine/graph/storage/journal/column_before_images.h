#pragma once
// Before-images of column-store rows for the change journal.
//
// Before a writer sets or removes properties of a node whose properties live in its type's column
// store, it captures the affected cells of the node's row (and, when the change could add
// columns, the store's key set and column count) and appends them to the graph's change journal,
// from which the change can be undone. The key set is kept by handle, not copied; only the
// affected values are copied.
//
// Thread safety: both run inside the writer's exclusive access to the graph.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/journal/change_journal.h"
#include "engine/graph/storage/column_store/column_store.h"

namespace tarnel::engine {

struct RowSchemaImage {
  TypeSchemaHandle key_set;
  std::uint64_t column_count = 0;
};

struct RowBeforeImage {
  // (property key, value); no value: the row had none for the key.
  std::vector<std::pair<std::uint64_t, std::optional<Value>>> cells;
  // Present when some requested key had no column in the store.
  std::optional<RowSchemaImage> schema;
};

// With a list of keys: every value the row holds, in the store's order, then one cell per listed
// key in list order (a key already captured appears again). A row past the store reads as empty.
// Fails only when the copies cannot be allocated.
[[nodiscard]] Result<RowBeforeImage, IoError> capture_row_before_image(
    const ColumnStore& store, std::uint32_t row, std::span<const InternedKey> keys);
// With one key: just that cell.
[[nodiscard]] Result<RowBeforeImage, IoError> capture_row_before_image(const ColumnStore& store,
                                                                       std::uint32_t row,
                                                                       InternedKey key);

// Appends the schema image (when present) and then one cell image per cell, in capture order.
// Nothing is appended when the journal cannot grow.
[[nodiscard]] Status<IoError> journal_row_before_image(RowBeforeImage image,
                                                       std::vector<JournalEvent>& journal,
                                                       std::uint64_t node_type, std::uint32_t row);

}  // namespace tarnel::engine
