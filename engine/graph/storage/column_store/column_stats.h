#pragma once
// Distinct-value statistics of a column's rows, as the schema overview describes a node type.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/storage/column_store/typed_column.h"

namespace tarnel::engine {

struct ColumnValueStats {
  std::unordered_set<Value, ValueHash, ValueEq> distinct;
  std::uint64_t count = 0;  // values counted (Null and NaN are not)
  std::uint64_t cap = 0;    // the most distinct values kept
  std::optional<std::string_view> kind_name;
};

// Folds the given rows into `stats`; true when any row held a value (Null and NaN included).
// Once the distinct set is full and the kind known, Int64, UniqueId, Bool, Date and String columns
// only test null flags.
bool distinct_column_values(ColumnValueStats& stats, const TypedColumn& column,
                            std::span<const std::uint32_t> rows);

}  // namespace tarnel::engine
