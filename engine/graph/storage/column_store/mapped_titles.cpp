/*
 * Copies each row's title out of a mapped store into a new in-memory column, adding a default
 * Value where none is readable so that positions match row numbers.
 */
#include "engine/graph/storage/column_store/mapped_titles.h"

#include <memory>
#include <utility>
#include <vector>

namespace tarnel::engine {

TypedColumnHandle mapped_titles_column(const MappedColumnStore& base) {
  std::vector<Value> titles;
  titles.reserve(base.row_count);
  for (std::uint32_t r = 0; r < base.row_count; ++r) {
    auto t = mapped_store_get_title(base, r);
    titles.push_back(t ? std::move(*t) : Value());
  }
  return std::make_shared<TypedColumn>(MixedColumn{std::move(titles)});
}

}  // namespace tarnel::engine
