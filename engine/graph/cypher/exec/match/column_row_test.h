#pragma once
// A node scan's column test compiled for the rows of one store: when every condition of a
// `ColumnFilterPlan` is a text test (equality with a text, STARTS WITH, CONTAINS, ENDS WITH) on
// a string column of a mapped base, or a bound (>, >=, <, <=) of an Int64 column of it by an
// integer, each column's regions are found once (and likewise for a store whose cells all sit in
// its own in-memory columns: a String column without overrides or an Int64 column) and each row's
// cell is compared in place (texts as bytes), with no value made and no condition kind looked up
// per row.
//
// `compiled_row_match` answers exactly what `column_filter_match_node` answers for the same plan,
// a row and a record without an id or a title of its own (kColumnMatch, kColumnNoMatch or
// kColumnUndecided, column_filter.h).
//
// The compiled test borrows the plan's conditions and the store's mapping: it must not outlive
// them. Thread safety: immutable; any number of scan threads test rows with it at once.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/exec/match/column_filter_plan.h"
#include "engine/graph/storage/column_store/mapped_column_store.h"

namespace tarnel::engine::cypher {

enum class RowTextOp : std::uint8_t {
  Equals,
  StartsWith,
  Contains,
  EndsWith,
  Greater,  // the integer bounds, on a fixed-width column
  GreaterOrEqual,
  Less,
  LessOrEqual
};

struct RowTextTest {
  RowTextOp op = RowTextOp::Equals;
  std::string_view text;  // borrowed from the condition
  MappedTextColumn column;
  std::int64_t number = 0;  // the integer bound
  MappedFixedColumn fixed;  // the column of an integer bound
  std::uint32_t rows = 0;   // the store's row count
  bool absent_undecided = false;
};

struct CompiledRowTest {
  std::vector<RowTextTest> tests;
};

// On a store whose cells all sit in its own in-memory columns (memory_column_views.h) the test is
// compiled from the plan's conditions, with or without accessors: a text test on a String column
// or an integer bound of an Int64 column (a key without a column has no value; a "name" without a
// value is left undecided), none for a condition on the id, the title or a type-name alias, or any
// other. Elsewhere none when some accessor of the plan is not such a text test (or the plan has
// no accessors).
[[nodiscard]] std::optional<CompiledRowTest> compile_row_test(const ColumnFilterPlan& plan);

[[nodiscard]] std::uint8_t compiled_row_match(const CompiledRowTest& test, std::uint32_t row);

}  // namespace tarnel::engine::cypher
