/*
 * Reads single cells out of a mapped columns file and checks the regions that describe them.
 * Property lookups go from the column map to a string or fixed cell reader, and a key whose column
 * gives no value is then looked up in the row's overflow bytes. Ids and titles use the same cell
 * readers but have no overflow fallback. Each reader resolves its regions against the file again
 * and answers none for a null or damaged cell, so reading does not depend on the validators having
 * run. The validators instead report the first damage they meet as an error naming the type and
 * column.
 */
#include "engine/graph/storage/column_store/mapped_column_store.h"

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "engine/base/utf8.h"
#include "engine/graph/storage/mapped/column_errors.h"
#include "engine/graph/storage/utf8_text.h"

namespace tarnel::engine {
namespace {

// A store without a file reads as zero bytes. Any region with a non-zero offset or length then
// falls outside it, so the cell readers answer none instead of dereferencing a null pointer.
std::span<const std::uint8_t> file_bytes(const MappedColumnStore& store) {
  if (!store.file) return {};
  return store.file->as_slice();
}

// The region's bytes, or none when it does not lie inside the file.
std::optional<std::span<const std::uint8_t>> region_bytes(std::span<const std::uint8_t> file,
                                                          const ColumnRegion& r) {
  // Offset and length come from the file, so their sum could wrap around. Testing the offset first
  // makes the subtraction safe from underflow: with a file of 100 bytes, offset 90 and length 20,
  // 20 > 10 refuses the region.
  if (r.offset > file.size() || r.length > file.size() - r.offset) return std::nullopt;
  return file.subspan(static_cast<std::size_t>(r.offset), static_cast<std::size_t>(r.length));
}

// The caller must have checked that at + 8 lies within the bytes. Copying through memcpy allows
// any alignment, which matters because a region may start at any byte offset.
std::uint64_t read_u64(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  std::uint64_t v;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

// A null flag that is missing counts as null: an empty nulls region yields no values.
bool cell_is_null(std::span<const std::uint8_t> file, const ColumnRegion& nulls,
                  std::uint32_t row) {
  // This test also bounds the index below: a resolved region has exactly nulls.length bytes, so
  // row is inside it.
  if (nulls.length <= row) return true;
  auto bytes = region_bytes(file, nulls);
  if (!bytes) return true;
  return (*bytes)[row] != 0;
}

// The text is a view into the mapping, not a copy, so it must not outlive the store's file. With
// end offsets 2, 2, 3 over the data "abc", row 0 is "ab", row 1 is an empty string (a value, not a
// null) and row 2 is "c".
std::optional<std::string_view> string_cell(std::span<const std::uint8_t> file,
                                            const StringColumnRegions& c, std::uint32_t row) {
  if (cell_is_null(file, c.nulls, row)) return std::nullopt;
  auto offsets = region_bytes(file, c.offsets);
  auto data = region_bytes(file, c.data);
  // Dividing the size counts whole offsets only: 20 bytes hold two, so row 2 is refused.
  if (!offsets || !data || offsets->size() / 8 <= row) return std::nullopt;
  const std::uint64_t e = read_u64(*offsets, std::uint64_t{row} * 8);
  // Only end offsets are stored, so a row starts where the previous one ends, and row 0 has no
  // previous entry to read.
  const std::uint64_t s = row == 0 ? 0 : read_u64(*offsets, (std::uint64_t{row} - 1) * 8);
  // Both bounds are needed: s > e would make the length below wrap to a huge number, and e past
  // the data would read outside the region.
  if (s > e || e > data->size()) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(data->data()) + s,
                          static_cast<std::size_t>(e - s));
}

std::optional<Value> fixed_cell(std::span<const std::uint8_t> file, const FixedColumnRegions& c,
                                std::uint32_t row) {
  if (cell_is_null(file, c.nulls, row)) return std::nullopt;
  const std::uint32_t w = fixed_type_width(c.type_code);
  // Width 0 has to be caught before the division. The row is held to the column's own length here
  // because mapped_store_fixed_value only checks against the end of the file and would otherwise
  // read a neighbouring region's bytes.
  if (w == 0 || c.data.length / w <= row) return std::nullopt;
  return mapped_store_fixed_value(file, c.data.offset, c.type_code, row);
}

// The value of a column-map entry at the row, or none (null cell, damaged cell, bad index).
std::optional<Value> entry_value(const MappedColumnStore& store, const ColRef& ref,
                                 std::uint32_t row) {
  const auto file = file_bytes(store);
  if (ref.kind == ColRef::Kind::Str) {
    if (ref.index >= store.string_columns.size()) return std::nullopt;
    auto s = string_cell(file, store.string_columns[ref.index], row);
    if (!s) return std::nullopt;
    return Value::string(*s);
  }
  if (ref.index >= store.fixed_columns.size()) return std::nullopt;
  return fixed_cell(file, store.fixed_columns[ref.index], row);
}

// Applies the same tests as entry_value, so the keys listed for a row match the pairs listed for
// it. A string cell is only located, without building a Value from its text.
bool entry_present(const MappedColumnStore& store, const ColRef& ref, std::uint32_t row) {
  const auto file = file_bytes(store);
  if (ref.kind == ColRef::Kind::Str) {
    return ref.index < store.string_columns.size() &&
           string_cell(file, store.string_columns[ref.index], row).has_value();
  }
  return ref.index < store.fixed_columns.size() &&
         fixed_cell(file, store.fixed_columns[ref.index], row).has_value();
}

IoError region_error(std::string_view type_name, std::string_view label, std::string_view what) {
  return IoError::invalid_data(
      fmt::format("columns.bin column '{}.{}' is corrupt: {}", type_name, label, what));
}

Status<IoError> check_region(std::span<const std::uint8_t> file, const ColumnRegion& r,
                             std::string_view type_name, std::string_view label,
                             std::string_view region) {
  if (r.offset + r.length < r.offset || !region_bytes(file, r)) {
    return std::unexpected(
        region_error(type_name, label, fmt::format("{} region extends past the file", region)));
  }
  return {};
}

Status<IoError> check_fixed(std::span<const std::uint8_t> file, const FixedColumnRegions& c,
                            std::uint32_t rows, std::string_view type_name,
                            std::string_view label) {
  const std::uint32_t w = fixed_type_width(c.type_code);
  // Width 0 marks a type code with no fixed width, and it must be refused before the division by w
  // further down.
  if (w == 0) {
    return std::unexpected(IoError::invalid_data(
        "internal error: entered unreachable code: string columns use ColRef::Str"));
  }
  TARNEL_TRY_VOID(check_region(file, c.data, type_name, label, "data"));
  TARNEL_TRY_VOID(check_region(file, c.nulls, type_name, label, "nulls"));
  // Data length is not compared with the row count here, because cell_is_null already reports each
  // row of such a column as null.
  if (c.nulls.length == 0) return {};  // an absent column
  // For 1000 rows of a 4-byte type this asks for at least 1000 null bytes and 4000 data bytes.
  // Longer regions are accepted.
  if (c.nulls.length < rows || c.data.length / w < rows) {
    return std::unexpected(region_error(type_name, label, "regions too small for the row count"));
  }
  return {};
}

}  // namespace

// The result 0 doubles as the mark of an unknown code, so callers test for it before dividing by
// the width.
std::uint32_t fixed_type_width(std::uint8_t type_code) {
  switch (type_code) {
    case 0:
    case 1:
      return 8;
    case 2:
    case 4:
      return 4;
    case 3:
      return 1;
    default:
      return 0;
  }
}

// Null flags and the column's length are not consulted, so a caller that needs them checks first,
// as fixed_cell does.
std::optional<Value> mapped_store_fixed_value(std::span<const std::uint8_t> file,
                                              std::uint64_t data_offset, std::uint8_t type_code,
                                              std::uint32_t row) {
  const std::uint32_t w = fixed_type_width(type_code);
  if (w == 0) return std::nullopt;
  const std::uint64_t at = data_offset + std::uint64_t{row} * w;
  // The first test catches a sum that wrapped past 64 bits, and the second keeps the subtraction
  // from underflowing. For a file of 100 bytes and width 8, position 92 is the last one accepted.
  if (at < data_offset || at > file.size() || w > file.size() - at) return std::nullopt;
  const std::uint8_t* p = file.data() + at;
  switch (type_code) {
    case 0: {
      std::int64_t v;
      std::memcpy(&v, p, 8);
      return Value::int64(v);
    }
    case 1: {
      double v;
      std::memcpy(&v, p, 8);
      return Value::float64(v);
    }
    case 2: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return Value::unique_id(v);
    }
    case 3:
      return Value::boolean(*p != 0);
    // Only code 4 gets here, since codes without a width have already returned.
    default: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return Value::date_time(Date{v});
    }
  }
}

std::optional<std::string_view> mapped_store_entry_text(const MappedColumnStore& store,
                                                        const ColRef& ref, std::uint32_t row) {
  if (ref.kind != ColRef::Kind::Str || ref.index >= store.string_columns.size()) {
    return std::nullopt;
  }
  return string_cell(file_bytes(store), store.string_columns[ref.index], row);
}

std::optional<MappedTextColumn> mapped_store_text_column(const MappedColumnStore& store,
                                                         const ColRef& ref) {
  if (ref.kind != ColRef::Kind::Str || ref.index >= store.string_columns.size()) {
    return std::nullopt;
  }
  const auto file = file_bytes(store);
  const StringColumnRegions& c = store.string_columns[ref.index];
  const auto data = region_bytes(file, c.data);
  const auto offsets = region_bytes(file, c.offsets);
  const auto nulls = region_bytes(file, c.nulls);
  // An empty view reads none for every row because its nulls span is empty. The outer none is kept
  // for entries that are not string columns, so a caller can tell the two cases apart.
  if (!data || !offsets || !nulls) return MappedTextColumn{};
  return MappedTextColumn{*data, *offsets, *nulls};
}

std::optional<MappedFixedColumn> mapped_store_fixed_column(const MappedColumnStore& store,
                                                           const ColRef& ref) {
  if (ref.kind != ColRef::Kind::Fixed || ref.index >= store.fixed_columns.size()) {
    return std::nullopt;
  }
  const auto file = file_bytes(store);
  const FixedColumnRegions& c = store.fixed_columns[ref.index];
  const auto data = region_bytes(file, c.data);
  const auto nulls = region_bytes(file, c.nulls);
  // Unlike the text column, damaged regions give none here, the same answer as for a string entry
  // or a bad index.
  if (!data || !nulls) return std::nullopt;
  return MappedFixedColumn{*data, *nulls, fixed_type_width(c.type_code), c.type_code};
}

std::optional<Value> mapped_store_entry_value(const MappedColumnStore& store, const ColRef& ref,
                                              std::uint32_t row) {
  return entry_value(store, ref, row);
}

std::optional<std::span<const std::uint8_t>> mapped_store_overflow_row(
    const MappedColumnStore& store, std::uint32_t row) {
  if (!store.has_overflow || row >= store.row_count) return std::nullopt;
  const auto file = file_bytes(store);
  auto offsets = region_bytes(file, store.overflow_offsets);
  auto data = region_bytes(file, store.overflow_data);
  if (!offsets || !data) return std::nullopt;
  // The row after the last one needs an offset too, as the end of the last row. With 3 rows the
  // region must hold 4 offsets, or 32 bytes.
  if (offsets->size() < std::uint64_t{store.row_count} * 8 + 8) return std::nullopt;
  const std::uint64_t s = read_u64(*offsets, std::uint64_t{row} * 8);
  const std::uint64_t e = read_u64(*offsets, std::uint64_t{row} * 8 + 8);
  // An empty row (s equal to e) answers none just like a damaged one, so callers only parse rows
  // that have bytes.
  if (s >= e || e > data->size()) return std::nullopt;
  return data->subspan(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
}

std::optional<Value> mapped_store_get(const MappedColumnStore& store, std::uint32_t row,
                                      InternedKey key) {
  if (row >= store.row_count) return std::nullopt;
  if (auto it = store.column_map.find(key.value()); it != store.column_map.end()) {
    // A mapped key whose cell is null or damaged does not end the search: the overflow row may
    // still hold a value for it. When both have one, the column wins.
    if (auto v = entry_value(store, it->second, row)) return v;
  }
  auto overflow = mapped_store_overflow_row(store, row);
  if (!overflow) return std::nullopt;
  return overflow_row_get(*overflow, key);
}

// Follows the search order of mapped_store_get but avoids copying text found in a column. A
// present fixed cell ends the search as not a string, while a missing cell of either kind goes on
// to the overflow row.
StrLookup mapped_store_get_str(const MappedColumnStore& store, std::uint32_t row, InternedKey key) {
  if (row >= store.row_count) return StrLookup::absent();
  if (auto it = store.column_map.find(key.value()); it != store.column_map.end()) {
    const ColRef& ref = it->second;
    const auto file = file_bytes(store);
    if (ref.kind == ColRef::Kind::Str) {
      if (ref.index < store.string_columns.size()) {
        if (auto s = string_cell(file, store.string_columns[ref.index], row)) {
          return StrLookup::of_borrowed(*s);
        }
      }
    } else if (entry_present(store, ref, row)) {
      return StrLookup::not_string();
    }
  }
  auto overflow = mapped_store_overflow_row(store, row);
  if (!overflow) return StrLookup::absent();
  auto v = overflow_row_get(*overflow, key);
  if (!v) return StrLookup::absent();
  // The decoded value is local to this function, so its text is copied into the result; a view of
  // it would dangle on return.
  if (v->kind() == ValueKind::String) return StrLookup::of_owned(std::string(v->as_string()));
  return StrLookup::not_string();
}

// Column values come first, in the hash map's unspecified order, followed by the overflow pairs.
// Nothing merges the two parts, so a key with a value in both appears twice.
std::vector<OverflowPair> mapped_store_row_pairs(const MappedColumnStore& store,
                                                 std::uint32_t row) {
  std::vector<OverflowPair> out;
  if (row >= store.row_count) return out;
  for (const auto& [key, ref] : store.column_map) {
    if (auto v = entry_value(store, ref, row)) out.emplace_back(InternedKey(key), std::move(*v));
  }
  if (auto overflow = mapped_store_overflow_row(store, row)) {
    auto pairs = overflow_row_pairs(*overflow);
    for (auto& p : pairs) out.push_back(std::move(p));
  }
  return out;
}

std::vector<InternedKey> mapped_store_row_keys(const MappedColumnStore& store, std::uint32_t row) {
  std::vector<InternedKey> out;
  if (row >= store.row_count) return out;
  for (const auto& [key, ref] : store.column_map) {
    if (entry_present(store, ref, row)) out.emplace_back(key);
  }
  if (auto overflow = mapped_store_overflow_row(store, row)) {
    for (const auto& p : overflow_row_pairs(*overflow)) out.push_back(p.first);
  }
  return out;
}

std::optional<Value> mapped_store_get_id(const MappedColumnStore& store, std::uint32_t row) {
  if (row >= store.row_count) return std::nullopt;
  const auto file = file_bytes(store);
  // The flag alone picks the column: a string-id store without its string column answers none and
  // does not try the typed ids.
  if (store.id_is_string) {
    if (!store.string_ids) return std::nullopt;
    auto s = string_cell(file, *store.string_ids, row);
    if (!s) return std::nullopt;
    return Value::string(*s);
  }
  if (!store.typed_ids) return std::nullopt;
  return fixed_cell(file, *store.typed_ids, row);
}

StrLookup mapped_store_id_str(const MappedColumnStore& store, std::uint32_t row) {
  if (row >= store.row_count) return StrLookup::absent();
  const auto file = file_bytes(store);
  if (store.id_is_string) {
    if (!store.string_ids) return StrLookup::absent();
    auto s = string_cell(file, *store.string_ids, row);
    return s ? StrLookup::of_borrowed(*s) : StrLookup::absent();
  }
  // The cell is read just to learn whether the row has an id, so a null id is reported as absent
  // and not as a non-string.
  if (store.typed_ids && fixed_cell(file, *store.typed_ids, row)) return StrLookup::not_string();
  return StrLookup::absent();
}

std::optional<Value> mapped_store_get_title(const MappedColumnStore& store, std::uint32_t row) {
  if (row >= store.row_count) return std::nullopt;
  auto s = string_cell(file_bytes(store), store.title, row);
  if (!s) return std::nullopt;
  return Value::string(*s);
}

StrLookup mapped_store_title_str(const MappedColumnStore& store, std::uint32_t row) {
  if (row >= store.row_count) return StrLookup::absent();
  auto s = string_cell(file_bytes(store), store.title, row);
  return s ? StrLookup::of_borrowed(*s) : StrLookup::absent();
}

Status<IoError> mapped_store_validate_regions(const MappedColumnStore& store,
                                              std::string_view type_name) {
  const auto file = file_bytes(store);
  const std::uint32_t rows = store.row_count;
  for (std::size_t i = 0; i < store.fixed_columns.size(); ++i) {
    TARNEL_TRY_VOID(check_fixed(file, store.fixed_columns[i], rows, type_name,
                                fmt::format("fixed_col[{}]", i)));
  }
  if (store.typed_ids)
    TARNEL_TRY_VOID(check_fixed(file, *store.typed_ids, rows, type_name, "__id__"));
  for (const auto& [key, ref] : store.column_map) {
    // The limit depends on the entry's kind, since string and fixed columns are numbered
    // separately, each from 0.
    const std::size_t limit =
        ref.kind == ColRef::Kind::Str ? store.string_columns.size() : store.fixed_columns.size();
    if (ref.index >= limit) {
      return std::unexpected(region_error(
          type_name, fmt::format("{}", key),
          fmt::format("column map index {} is past the {} columns", ref.index, limit)));
    }
  }
  if (store.has_overflow) {
    TARNEL_TRY_VOID(
        check_region(file, store.overflow_offsets, type_name, "__overflow__", "offsets"));
    TARNEL_TRY_VOID(check_region(file, store.overflow_data, type_name, "__overflow__", "data"));
  }
  return {};
}

Status<IoError> mapped_store_validate_string_columns(const MappedColumnStore& store,
                                                     std::string_view type_name, bool check_utf8) {
  const auto file = file_bytes(store);
  if (store.id_is_string && store.string_ids) {
    TARNEL_TRY_VOID(mapped_store_validate_string_column(file, store.row_count, *store.string_ids,
                                                        type_name, "__id__", check_utf8));
  }
  // The title has no presence flag. A segment without titles passes because a column with three
  // empty regions is accepted.
  TARNEL_TRY_VOID(mapped_store_validate_string_column(file, store.row_count, store.title, type_name,
                                                      "__title__", check_utf8));
  for (std::size_t i = 0; i < store.string_columns.size(); ++i) {
    TARNEL_TRY_VOID(mapped_store_validate_string_column(file, store.row_count,
                                                        store.string_columns[i], type_name,
                                                        fmt::format("str_col[{}]", i), check_utf8));
  }
  return {};
}

Status<IoError> mapped_store_validate_string_column(std::span<const std::uint8_t> file,
                                                    std::uint32_t row_count,
                                                    const StringColumnRegions& regions,
                                                    std::string_view type_name,
                                                    std::string_view label, bool check_utf8) {
  // Such a column is absent and valid for any row count, so this has to come before the offsets
  // size check, which would refuse it.
  if (regions.data.length == 0 && regions.offsets.length == 0 && regions.nulls.length == 0) {
    return {};
  }
  const auto fail = [&](std::string_view detail) {
    return std::unexpected(corrupt_string_column_error(type_name, label, detail));
  };
  const std::pair<const ColumnRegion*, std::string_view> named[] = {
      {&regions.data, "data"}, {&regions.offsets, "offsets"}, {&regions.nulls, "nulls"}};
  for (const auto& [r, name] : named) {
    // A wrapped sum would look small and pass the file size test below, so it is refused first
    // with an error of its own.
    if (r->offset + r->length < r->offset) {
      return std::unexpected(region_overflow_error(type_name, label, name));
    }
    if (r->offset + r->length > file.size()) {
      return fail(fmt::format("{} region extends past the file", name));
    }
  }
  if (regions.offsets.length < std::uint64_t{row_count} * 8) {
    return fail("offsets region too small for the row count");
  }
  // Dereferencing without a test relies on the loop above having proved that each region lies
  // inside the file.
  const auto data = *region_bytes(file, regions.data);
  const auto offsets = *region_bytes(file, regions.offsets);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // The blob is checked once as a whole. Together with the boundary test on each offset below,
  // that makes every row's slice valid UTF-8 without scanning rows one by one.
  if (check_utf8 && utf8_valid_up_to(text) != text.size()) {
    return fail(fmt::format("invalid UTF-8: {}", utf8_error_text(text)));
  }
  std::uint64_t prev = 0;
  for (std::uint32_t i = 0; i < row_count; ++i) {
    const std::uint64_t e = read_u64(offsets, std::uint64_t{i} * 8);
    // Offsets may repeat, which gives empty texts, but may not decrease. The last one may stop
    // short of the end of the data.
    if (e < prev || e > data.size()) {
      return fail(fmt::format("non-monotonic or out-of-range offset at row {}", i));
    }
    // Bytes of the form 10xxxxxx continue a code point. In "é", stored as C3 A9, an end offset of
    // 1 points at A9, and A9 & C0 is 80, so it is refused. An offset equal to the data size is
    // left out because there is no byte to look at.
    if (check_utf8 && e > 0 && e < data.size() && (data[e] & 0xC0) == 0x80) {
      return fail(fmt::format("offset at row {} splits a UTF-8 code point", i));
    }
    prev = e;
  }
  return {};
}

}  // namespace tarnel::engine
