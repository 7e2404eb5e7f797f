#pragma once
// The plan of a scan that tests the nodes of one type against a pattern's property conditions
// straight from the type's column arrays.
//
// `column_filter_plan` resolves each condition's property name to its canonical name and key and,
// when the type's column store alone can decide every condition, adds one accessor per condition:
// a read-only view of the column's values and null flags for the fixed-width kinds, the column
// itself for the others, or on a store that is only a mapped base (no columns, null cells or
// cleared rows of its own) the base's column, read in place from the mapping. Without accessors
// the scan reads node values instead.
//
// The plan borrows the store, the conditions and the interner's texts: it must not outlive the
// graph's backend borrow nor the pattern. It tests no row itself.
//
// Thread safety: built from shared stores that no one writes meanwhile (writers copy first); its
// views may be read by every scan thread at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/storage/column_store/column_store.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

enum class AccessorKind : std::uint8_t {
  Int64 = 0,
  Float64 = 1,
  UniqueId = 2,
  Bool = 3,
  Other = 4,
  Mapped = 5  // a column of a mapped store, read in place through `mapped` and `mapped_ref`
};

// How a row test compares a text condition with the column: in place on a `String` column, through
// value reads on any other column, or not a text test.
enum class TextTest : std::uint8_t { InPlace = 0, ThroughValues = 1, None = 2 };

struct ColumnAccessor {
  using Values = std::variant<std::span<const std::int64_t>, std::span<const double>,
                              std::span<const std::uint32_t>, std::span<const std::uint8_t>,
                              const TypedColumn*>;

  AccessorKind kind = AccessorKind::Other;
  Values values;                        // by kind; the column itself for `Other`
  std::span<const std::uint8_t> nulls;  // kinds Int64 to Bool
  const PropertyCondition* condition = nullptr;
  bool special = false;  // reads the id or the title column
  TextTest text_test = TextTest::None;
  const MappedColumnStore* mapped = nullptr;  // kind Mapped
  ColRef mapped_ref;
  // A cell without a value leaves the row undecided (the store has overflow rows behind its
  // columns, or the name falls back to the title), rather than failing the condition.
  bool absent_undecided = false;
};

struct PlannedCondition {
  std::string_view name;  // canonical
  const PropertyCondition* condition = nullptr;
  InternedKey key;
};

struct ColumnFilterPlan {
  std::vector<PlannedCondition> conditions;
  std::optional<std::vector<ColumnAccessor>> accessors;
  const ColumnStore* store = nullptr;  // set only with accessors
  bool uses_special = false;           // meaningful only with accessors
  std::string_view type_name;
  InternedKey type_key;
  const ColumnStoreHandle* store_handle = nullptr;  // none: the type has no column store
};

// None when the type key has no text in the graph's interner.
[[nodiscard]] std::optional<ColumnFilterPlan> column_filter_plan(
    const DirGraph& graph, InternedKey type_key, const PropertyConditions& conditions);

}  // namespace tarnel::engine::cypher
