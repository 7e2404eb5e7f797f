#pragma once
// A store over a mapped segment that gets its first title write takes the segment's titles into
// a column of its own first, so the rows it does not write keep theirs.

#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/column_store/mapped_column_store.h"

namespace tarnel::engine {

// A Mixed column holding the segment's title of every row (Null where it has none).
[[nodiscard]] TypedColumnHandle mapped_titles_column(const MappedColumnStore& base);

}  // namespace tarnel::engine
