/*
 * Reads, writes, grows and copies a property's column by dispatching on its variant, with separate
 * branches for the fixed-width, string and mixed layouts. Reads of the first two test the null
 * flag before the value, and a string read then looks in the override table before the blob. A
 * refused write leaves the column untouched, and typed_column_to_mixed supplies the values with
 * which a caller can widen it. An append grows the values or offsets before the nulls and undoes
 * the first step if the second fails, because row_count follows the nulls. A shared column has to
 * go through make_column_private before it is written.
 */
#include "engine/graph/storage/column_store/typed_column.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace tarnel::engine {
namespace {

template <class>
inline constexpr bool kAlwaysFalse = false;

template <class C>
constexpr bool is_fixed() {
  return !std::is_same_v<C, StringColumn> && !std::is_same_v<C, MixedColumn>;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a byte outside ASCII can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The row's value in a fixed-width column, known not to be null.
template <class C>
Value fixed_value(const C& column, std::uint32_t row) {
  const auto v = column.values.get(row);
  if constexpr (C::kKind == ColumnKind::Int64) {
    return Value::int64(v);
  } else if constexpr (C::kKind == ColumnKind::Float64) {
    return Value::float64(v);
  } else if constexpr (C::kKind == ColumnKind::UniqueId) {
    return Value::unique_id(v);
  } else if constexpr (C::kKind == ColumnKind::Bool) {
    // A non-zero byte reads as true, so 2 would too, although fixed_element stores only 0 or 1.
    return Value::boolean(v != 0);
  } else {
    return Value::date_time(Date{v});
  }
}

// The stored element for a value the fixed column accepts, or none when it refuses the variant.
template <class C>
std::optional<typename C::Element> fixed_element(const Value& value) {
  using T = typename C::Element;
  switch (value.kind()) {
    case ValueKind::Int64:
      if constexpr (C::kKind == ColumnKind::Int64) return value.as_int64();
      // The one conversion between kinds: 3 written to a Float64 column is stored as 3.0 and reads
      // back as a float. The reverse is refused, even for 3.0 into an Int64 column.
      if constexpr (C::kKind == ColumnKind::Float64) return static_cast<T>(value.as_int64());
      return std::nullopt;
    case ValueKind::Float64:
      if constexpr (C::kKind == ColumnKind::Float64) return value.as_float64();
      return std::nullopt;
    case ValueKind::UniqueId:
      if constexpr (C::kKind == ColumnKind::UniqueId) return value.as_unique_id();
      return std::nullopt;
    case ValueKind::Boolean:
      if constexpr (C::kKind == ColumnKind::Bool) return static_cast<T>(value.as_boolean() ? 1 : 0);
      return std::nullopt;
    case ValueKind::DateTime:
      if constexpr (C::kKind == ColumnKind::Date) return value.as_date_time().days;
      return std::nullopt;
    // Null lands here as well, which is why typed_column_set handles null before it asks for an
    // element.
    default:
      return std::nullopt;
  }
}

// The text range of a non-null, non-overridden string row, or none when the offsets are damaged.
std::optional<std::string_view> blob_text(const StringColumn& c, std::uint32_t row) {
  // The row needs both offsets[row] and offsets[row + 1]. The sum is taken in 64 bits, so row
  // 0xFFFFFFFF does not wrap to 0 and pass the test.
  if (std::uint64_t{row} + 1 >= c.offsets.size()) return std::nullopt;
  const std::uint64_t s = c.offsets.get(row);
  const std::uint64_t e = c.offsets.get(row + 1);
  const auto blob = c.blob.as_string_view();
  // With offsets {0, 3, 7}, row 1 gives s = 3 and e = 7, a text of four bytes. Testing e against
  // the blob and s against e bounds both, so substr cannot throw or shorten the text.
  if (e < s || e > blob.size()) return std::nullopt;
  return blob.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
}

// The nulls array decides which rows exist, so a row past its end counts as absent whatever the
// offsets hold.
bool string_row_present(const StringColumn& c, std::uint32_t row) {
  return row < c.nulls.size() && c.nulls.get(row) == 0;
}

// Copies the elements into a vector, so the result does not depend on a mapped file that may back
// the source.
template <class T>
MmapOrVec<T> copy_array(const MmapOrVec<T>& a) {
  const auto s = a.as_slice();
  return MmapOrVec<T>(std::vector<T>(s.begin(), s.end()));
}

}  // namespace

std::uint64_t TypedColumn::row_count() const {
  return std::visit(
      [](const auto& c) -> std::uint64_t {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, MixedColumn>) {
          return c.values.size();
        } else {
          // A string column's offsets hold one element more than it has rows, so the count comes
          // from the nulls.
          return c.nulls.size();
        }
      },
      storage_);
}

std::optional<std::string_view> canonical_column_type_name(std::string_view name) {
  const std::string n = lower_ascii(name);
  // The results are views of string literals and so outlive the lowered copy: "DateTime" becomes
  // "datetime" here and returns "date".
  if (n == "bool" || n == "boolean") return "bool";
  if (n == "date" || n == "datetime") return "date";
  if (n == "int64") return "int64";
  if (n == "float64") return "float64";
  if (n == "uniqueid") return "uniqueid";
  if (n == "string") return "string";
  return std::nullopt;
}

TypedColumn typed_column_for_type_name(std::string_view name) {
  const auto canonical = canonical_column_type_name(name);
  if (!canonical) return TypedColumn(MixedColumn{});
  if (*canonical == "bool") return TypedColumn(BoolColumn{});
  if (*canonical == "date") return TypedColumn(DateColumn{});
  if (*canonical == "int64") return TypedColumn(Int64Column{});
  if (*canonical == "float64") return TypedColumn(Float64Column{});
  if (*canonical == "uniqueid") return TypedColumn(UniqueIdColumn{});
  StringColumn s;
  // The leading 0 gives the offsets one element more than the rows from the start. The first
  // typed_column_push_null then makes them {0, 0}, an empty range for row 0.
  s.offsets = MmapOrVec<std::uint64_t>(std::vector<std::uint64_t>{0});
  return TypedColumn(std::move(s));
}

std::optional<Value> typed_column_get(const TypedColumn& column, std::uint32_t row) {
  return std::visit(
      [row](const auto& c) -> std::optional<Value> {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, MixedColumn>) {
          if (row < c.values.size() && !c.values[row].is_null()) return c.values[row];
          return std::nullopt;
        } else if constexpr (std::is_same_v<C, StringColumn>) {
          // The null flag comes first because setting a row to null leaves its old bytes and
          // offsets in place.
          if (!string_row_present(c, row)) return std::nullopt;
          if (!c.overrides.empty()) {
            if (auto it = c.overrides.find(row); it != c.overrides.end()) {
              return Value::string(it->second);
            }
          }
          auto text = blob_text(c, row);
          if (!text) return std::nullopt;
          return Value::string(*text);
        } else {
          if (row >= c.nulls.size() || c.nulls.get(row) != 0) return std::nullopt;
          return fixed_value(c, row);
        }
      },
      column.storage());
}

StrLookup typed_column_get_str(const TypedColumn& column, std::uint32_t row) {
  return std::visit(
      [&](const auto& c) -> StrLookup {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, MixedColumn>) {
          if (row >= c.values.size()) return StrLookup::absent();
          const Value& v = c.values[row];
          if (v.kind() == ValueKind::String) return StrLookup::of_borrowed(v.as_string());
          if (v.is_null()) return StrLookup::absent();
          // A present value of another kind is told apart from no value: an integer 5 gives
          // NotString, a Null gives Absent.
          return StrLookup::not_string();
        } else if constexpr (std::is_same_v<C, StringColumn>) {
          if (!string_row_present(c, row)) return StrLookup::absent();
          if (!c.overrides.empty()) {
            if (auto it = c.overrides.find(row); it != c.overrides.end()) {
              // The view points into the override's own string, so a later write to this row can
              // invalidate it.
              return StrLookup::of_borrowed(it->second);
            }
          }
          auto text = blob_text(c, row);
          if (!text) return StrLookup::absent();
          return StrLookup::of_borrowed(*text);
        } else {
          if (row >= c.nulls.size() || c.nulls.get(row) != 0) return StrLookup::absent();
          return StrLookup::not_string();
        }
      },
      column.storage());
}

bool typed_column_set(TypedColumn& column, std::uint32_t row, const Value& value) {
  return std::visit(
      [&](auto& c) -> bool {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, MixedColumn>) {
          if (row >= c.values.size()) return true;
          c.values[row] = value;
          return false;
        } else if constexpr (std::is_same_v<C, StringColumn>) {
          if (row >= c.nulls.size()) return true;
          if (value.is_null()) {
            // Only the override goes. The offsets must stay, since moving one would shift the text
            // of a neighbouring row.
            c.overrides.erase(row);
            c.nulls.set(row, 1);
            return false;
          }
          if (value.kind() != ValueKind::String) return true;
          const std::string_view t = value.as_string();
          // Reads prefer an override to the blob, so a row that has one is updated there; new text
          // written to the blob would stay hidden behind it.
          if (auto it = c.overrides.find(row); it != c.overrides.end()) {
            it->second.assign(t);
          } else {
            bool in_place = false;
            // A text can replace the old one in the blob only at equal length, because the next
            // row starts where this one ends. For a stored range [4, 7), "xyz" overwrites three
            // bytes while "wxyz" becomes an override. A null row, or a write the blob does not
            // take, also ends up as an override.
            if (c.nulls.get(row) == 0 && std::uint64_t{row} + 1 < c.offsets.size()) {
              const std::uint64_t s = c.offsets.get(row);
              const std::uint64_t e = c.offsets.get(row + 1);
              in_place =
                  e >= s && e - s == t.size() &&
                  c.blob.write_at(s, {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()});
            }
            if (!in_place) c.overrides.insert_or_assign(row, std::string(t));
          }
          // The flag is cleared after the text is stored, so if storing it throws, a null row is
          // still null.
          c.nulls.set(row, 0);
          return false;
        } else {
          if (row >= c.values.size() || row >= c.nulls.size()) return true;
          if (value.is_null()) {
            // Readers stop at the null flag and do not see this element; the reset keeps the old
            // value from lingering beneath it.
            c.values.set(row, typename C::Element{});
            c.nulls.set(row, 1);
            return false;
          }
          auto element = fixed_element<C>(value);
          if (!element) return true;
          c.values.set(row, *element);
          c.nulls.set(row, 0);
          return false;
        }
      },
      column.storage());
}

void typed_column_push_null(TypedColumn& column) {
  const bool converted = std::visit(
      [](auto& c) -> bool {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, MixedColumn>) {
          c.values.emplace_back();
          return true;
        } else if constexpr (std::is_same_v<C, StringColumn>) {
          const std::uint64_t before = c.offsets.size();
          // Repeating the last offset gives the new row an empty range: {0, 3} becomes {0, 3, 3}.
          const std::uint64_t last = before == 0 ? 0 : c.offsets.get(before - 1);
          if (!c.offsets.push(last)) return false;
          if (!c.nulls.push(1)) {
            // Takes the offset back so that both arrays agree again before the column is converted
            // below.
            c.offsets.truncate(before);
            return false;
          }
          return true;
        } else {
          const std::uint64_t before = c.values.size();
          if (!c.values.push(typename C::Element{})) return false;
          if (!c.nulls.push(1)) {
            c.values.truncate(before);
            return false;
          }
          return true;
        }
      },
      column.storage());
  if (converted) return;
  // The arrays could not grow: keep the row by moving the column into memory as `Mixed`.
  std::vector<Value> values = typed_column_to_mixed(column);
  // The rollback left row_count at its old value, so the converted values lack exactly this one
  // new row.
  values.emplace_back();
  column.storage() = MixedColumn{std::move(values)};
}

std::vector<Value> typed_column_to_mixed(const TypedColumn& column) {
  if (const auto* m = std::get_if<MixedColumn>(&column.storage())) return m->values;
  const std::uint64_t rows = column.row_count();
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(rows));
  for (std::uint64_t r = 0; r < rows; ++r) {
    auto v = typed_column_get(column, static_cast<std::uint32_t>(r));
    // A row that reads as none, including a string row with damaged offsets, still takes a slot,
    // so that element r remains row r.
    out.push_back(v ? std::move(*v) : Value());
  }
  return out;
}

TypedColumn typed_column_owned_copy(const TypedColumn& column) {
  return std::visit(
      [](const auto& c) -> TypedColumn {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, MixedColumn>) {
          return TypedColumn(MixedColumn{c.values});
        } else if constexpr (std::is_same_v<C, StringColumn>) {
          StringColumn out;
          out.offsets = copy_array(c.offsets);
          out.nulls = copy_array(c.nulls);
          out.blob = MmapBytes(c.blob.to_vec());
          // Overrides are carried over rather than merged into the blob, so the copied offsets
          // still match the copied bytes.
          out.overrides = c.overrides;
          return TypedColumn(std::move(out));
        } else {
          C out;
          out.values = copy_array(c.values);
          out.nulls = copy_array(c.nulls);
          return TypedColumn(std::move(out));
        }
      },
      column.storage());
}

// The handle must not be null. A sole holder gets its column back for editing in place; otherwise
// the handle is pointed at a fresh copy, and the other holders keep the old column and do not see
// later writes.
TypedColumn& make_column_private(TypedColumnHandle& handle) {
  if (handle.use_count() != 1) {
    handle = std::make_shared<TypedColumn>(typed_column_owned_copy(*handle));
  }
  return *handle;
}

std::string_view value_kind_stat_name(ValueKind kind) {
  // Indexed by the numeric value of ValueKind, so the order must follow the enum. If the count
  // grows without a name being added, the missing entry is an empty text, not a compile error.
  static constexpr std::array<std::string_view, kValueKindCount> kNames = {
      "uniqueid", "int",      "float", "str",          "bool", "datetime", "point", "unknown",
      "noderef",  "duration", "node",  "relationship", "path", "list",     "map",   "timestamp"};
  return kNames[static_cast<std::size_t>(kind)];
}

}  // namespace tarnel::engine
