/*
 * Folds rows of a column into running statistics, either by reading each value or, once values can
 * no longer change the set or the kind, by testing null flags alone.
 */
#include "engine/graph/storage/column_store/column_stats.h"

#include <cmath>

namespace tarnel::engine {
namespace {

// The null flags of a kind whose values need not be read once the statistics are full.
const MmapOrVec<std::uint8_t>* shortcut_nulls(const TypedColumn& column) {
  return std::visit(
      [](const auto& c) -> const MmapOrVec<std::uint8_t>* {
        using C = std::decay_t<decltype(c)>;
        // Mixed columns keep no null flags, and a Float64 cell that is not null may still be NaN,
        // so both need their values read.
        if constexpr (std::is_same_v<C, MixedColumn> || std::is_same_v<C, Float64Column>) {
          return nullptr;
        } else {
          return &c.nulls;
        }
      },
      column.storage());
}

}  // namespace

bool distinct_column_values(ColumnValueStats& stats, const TypedColumn& column,
                            std::span<const std::uint32_t> rows) {
  bool seen = false;
  const auto* nulls = shortcut_nulls(column);
  const auto* mixed = std::get_if<MixedColumn>(&column.storage());
  for (std::uint32_t row : rows) {
    if (nulls != nullptr && stats.kind_name && stats.distinct.size() >= stats.cap) {
      if (row < nulls->size() && nulls->get(row) == 0) {
        ++stats.count;
        seen = true;
      }
      continue;
    }
    std::optional<Value> owned;
    const Value* v = nullptr;
    // Mixed values are borrowed in place; other kinds are read into `owned`, which must outlive
    // the use of `v`.
    if (mixed != nullptr) {
      if (row >= mixed->values.size()) continue;
      v = &mixed->values[row];
    } else {
      owned = typed_column_get(column, row);
      if (!owned) continue;
      v = &*owned;
    }
    if (v->is_null() || (v->kind() == ValueKind::Float64 && std::isnan(v->as_float64()))) {
      seen = true;
      continue;
    }
    ++stats.count;
    // The count goes on after the set is full: with cap 2, the values 5, 5, 6, 7 give count 4 and
    // distinct {5, 6}.
    if (stats.distinct.size() < stats.cap) stats.distinct.insert(*v);
    if (!stats.kind_name) stats.kind_name = value_kind_stat_name(v->kind());
    seen = true;
  }
  return seen;
}

}  // namespace tarnel::engine
