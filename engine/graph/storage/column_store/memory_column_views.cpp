#include "engine/graph/storage/column_store/memory_column_views.h"

#include <algorithm>
#include <variant>

namespace tarnel::engine {
namespace {

template <class T>
bool has_contiguous_buffer(const MmapOrVec<T>& array) {
  return !array.is_file_backed() || array.empty() || array.is_mapped();
}

template <class T>
std::span<const std::uint8_t> bytes_of(std::span<const T> elements) {
  return {reinterpret_cast<const std::uint8_t*>(elements.data()), elements.size_bytes()};
}

// An 8-byte fixed column read as the mapped fixed column of that type code.
template <class Column>
std::optional<MappedFixedColumn> fixed_view(const Column& numbers, std::uint8_t type_code) {
  static_assert(sizeof(typename Column::Element) == 8);
  if (!has_contiguous_buffer(numbers.values) || !has_contiguous_buffer(numbers.nulls)) {
    return std::nullopt;
  }
  MappedFixedColumn view;
  view.data = bytes_of(numbers.values.as_slice());
  view.nulls = numbers.nulls.as_slice();
  view.width = 8;
  view.type_code = type_code;
  return view;
}

}  // namespace

std::optional<MappedTextColumn> memory_text_column(const TypedColumn& column) {
  const auto* strings = std::get_if<StringColumn>(&column.storage());
  if (strings == nullptr || !strings->overrides.empty()) return std::nullopt;
  if (!has_contiguous_buffer(strings->offsets) || !has_contiguous_buffer(strings->nulls)) {
    return std::nullopt;
  }
  if (strings->blob.is_file_backed() && strings->blob.size() != 0 &&
      strings->blob.as_slice().data() == nullptr) {
    return std::nullopt;
  }
  const std::span<const std::uint64_t> offsets = strings->offsets.as_slice();
  // Row r spans offsets[r] to offsets[r + 1]: the view's end offsets start at element 1, and
  // its row 0 starts at 0, which the first offset must be.
  if (!offsets.empty() && offsets.front() != 0) return std::nullopt;
  MappedTextColumn view;
  view.data = strings->blob.as_slice();
  view.offsets = offsets.empty() ? std::span<const std::uint8_t>() : bytes_of(offsets.subspan(1));
  view.nulls = strings->nulls.as_slice();
  return view;
}

std::optional<MappedFixedColumn> memory_int64_column(const TypedColumn& column) {
  const auto* numbers = std::get_if<Int64Column>(&column.storage());
  return numbers != nullptr ? fixed_view(*numbers, 0) : std::nullopt;
}

std::optional<MappedFixedColumn> memory_float64_column(const TypedColumn& column) {
  const auto* numbers = std::get_if<Float64Column>(&column.storage());
  return numbers != nullptr ? fixed_view(*numbers, 1) : std::nullopt;
}

bool store_reads_only_own_columns(const ColumnStore& store) {
  // A loaded store may carry a cleared flag per row with none of them set.
  return !store.mapped_base && !store.overflow_offsets && !store.overflow_data &&
         !store.null_cells && store.pending.empty() &&
         std::all_of(store.cleared.begin(), store.cleared.end(),
                     [](std::uint8_t cleared) { return cleared == 0; });
}

}  // namespace tarnel::engine
