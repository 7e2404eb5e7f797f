#pragma once
// Typed columns: the values of one property for every row of one node type's column store.
//
// One slot per row, one value kind for the whole column and a null flag per row (non-zero: no
// value). Fixed-width kinds keep their values in a plain array; strings keep one byte buffer (the
// blob) with R + 1 offsets and an override table for rewrites that do not fit in place; a column
// whose values share no kind is `Mixed`, a vector of `Value`. Every array is an `MmapOrVec` or
// `MmapBytes`, so a column may be read in place from a mapped spill file.
//
// A write never fails with an error: a value of a kind the column cannot hold is refused through
// the result, and the column store then converts the column to `Mixed`. The only change of kind is
// towards `Mixed`.
//
// Thread safety: no lock; read concurrently through shared handles, written only by the holder of
// a private copy.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/storage/mapped/mmap_vec.h"

namespace tarnel::engine {

enum class ColumnKind { Int64, Float64, UniqueId, Bool, Date, String, Mixed };

// A fixed-width column: values and nulls always have the same length.
template <ColumnKind K, class T>
struct FixedColumn {
  static constexpr ColumnKind kKind = K;
  using Element = T;
  MmapOrVec<T> values;
  MmapOrVec<std::uint8_t> nulls;
};

using Int64Column = FixedColumn<ColumnKind::Int64, std::int64_t>;
using Float64Column = FixedColumn<ColumnKind::Float64, double>;
using UniqueIdColumn = FixedColumn<ColumnKind::UniqueId, std::uint32_t>;
using BoolColumn = FixedColumn<ColumnKind::Bool, std::uint8_t>;
using DateColumn = FixedColumn<ColumnKind::Date, std::int32_t>;  // days since 1970-01-01

// Row i's text is blob[offsets[i], offsets[i + 1]) unless overrides holds row i.
struct StringColumn {
  MmapOrVec<std::uint64_t> offsets;
  MmapOrVec<std::uint8_t> nulls;
  MmapBytes blob;
  std::unordered_map<std::uint32_t, std::string> overrides;
};

// Element i is row i's value, `Null` for an empty row.
struct MixedColumn {
  std::vector<Value> values;
};

class TypedColumn {
 public:
  using Storage = std::variant<Int64Column, Float64Column, UniqueIdColumn, BoolColumn, DateColumn,
                               StringColumn, MixedColumn>;

  TypedColumn() : storage_(MixedColumn{}) {}
  template <class C>
  explicit TypedColumn(C column) : storage_(std::move(column)) {}

  [[nodiscard]] ColumnKind kind() const { return static_cast<ColumnKind>(storage_.index()); }
  [[nodiscard]] Storage& storage() { return storage_; }
  [[nodiscard]] const Storage& storage() const { return storage_; }
  // Rows: the length of nulls, or of the vector for `Mixed`.
  [[nodiscard]] std::uint64_t row_count() const;

 private:
  Storage storage_;
};

using TypedColumnHandle = std::shared_ptr<TypedColumn>;

// A text read without copying where possible. `Owned` comes from overflow lookups, never from a
// column.
struct StrLookup {
  enum class Kind { Borrowed, Owned, NotString, Absent };
  Kind kind = Kind::Absent;
  std::string_view borrowed;
  std::string owned;

  static StrLookup of_borrowed(std::string_view s) { return {Kind::Borrowed, s, {}}; }
  static StrLookup of_owned(std::string s) { return {Kind::Owned, {}, std::move(s)}; }
  static StrLookup not_string() { return {Kind::NotString, {}, {}}; }
  static StrLookup absent() { return {}; }
  // The text of a `Borrowed` or `Owned` lookup.
  [[nodiscard]] std::string_view text() const { return kind == Kind::Owned ? owned : borrowed; }
};

// An empty column of the kind the type name selects (ASCII case-insensitive): "bool"/"boolean",
// "date"/"datetime", "int64", "float64", "uniqueid", "string"; anything else is `Mixed`.
[[nodiscard]] TypedColumn typed_column_for_type_name(std::string_view name);
// The canonical name ("bool", "date", "int64", "float64", "uniqueid", "string") or none.
[[nodiscard]] std::optional<std::string_view> canonical_column_type_name(std::string_view name);

// An owned copy of the row's value; none for an empty row and for a row past the end.
[[nodiscard]] std::optional<Value> typed_column_get(const TypedColumn& column, std::uint32_t row);
// The row's text without copying (`Borrowed`), `NotString` or `Absent`.
[[nodiscard]] StrLookup typed_column_get_str(const TypedColumn& column, std::uint32_t row);
// Writes into an existing row. Returns true when refused (wrong kind, or no such row); nothing
// changes then.
[[nodiscard]] bool typed_column_set(TypedColumn& column, std::uint32_t row, const Value& value);
// Appends one empty row; a growth failure turns the column into `Mixed` in memory instead.
void typed_column_push_null(TypedColumn& column);
// Every row as a value, an empty row as `Null`, in row order.
[[nodiscard]] std::vector<Value> typed_column_to_mixed(const TypedColumn& column);
// A deep copy held entirely in memory; shares nothing with `column`.
[[nodiscard]] TypedColumn typed_column_owned_copy(const TypedColumn& column);
// The column behind `handle`, copied first when other holders share it.
TypedColumn& make_column_private(TypedColumnHandle& handle);

// The kind name of a value's variant as statistics show it ("int", "float", "str", ...).
[[nodiscard]] std::string_view value_kind_stat_name(ValueKind kind);

}  // namespace tarnel::engine
