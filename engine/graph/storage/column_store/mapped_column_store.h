#pragma once
// The mapped column store: a read-only view of one node type's columns inside a segment's columns
// file ("columns.bin"), finding each property, the id and the title of a row at byte offsets in the
// mapping without copying the file.
//
// Regions are (offset, length) in bytes within the file, little-endian. Fixed-width columns hold R
// values of their width and R null bytes (non-zero: no value); string columns hold the texts back
// to back, R u64 end offsets (row i is data[end(i − 1), end(i)), end(−1) = 0) and R null bytes. A
// column whose nulls region is empty yields no values. Overflow rows (format of overflow.h) are
// overflow_data[offsets[r], offsets[r + 1]) with R + 1 u64 offsets.
//
// The file is untrusted: `mapped_store_validate_regions` refuses regions outside the file, short
// value and null regions, unknown type codes and column-map indexes past their lists, and
// `mapped_store_validate_string_columns` the string columns' UTF-8 and offsets. Readers check every
// offset again, so even a store whose validation was skipped never reads outside the mapping; a
// damaged cell reads as no value.
//
// Thread safety: immutable after construction; any number of threads read it at once.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/column_store/typed_column.h"
#include "engine/graph/storage/mapped/mmap_vec.h"
#include "engine/graph/storage/overflow.h"

namespace tarnel::engine {

struct ColumnRegion {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct StringColumnRegions {
  ColumnRegion data;
  ColumnRegion offsets;
  ColumnRegion nulls;
};

// Type codes: 0 Int64 (8 bytes), 1 Float64 (8), 2 UniqueId (4), 3 Boolean (1), 4 DateTime (4).
struct FixedColumnRegions {
  ColumnRegion data;
  ColumnRegion nulls;
  std::uint8_t type_code = 0;
};

// Where a property lives: an index into the string columns or into the fixed columns.
struct ColRef {
  enum class Kind { Str, Fixed };
  Kind kind = Kind::Fixed;
  std::uint32_t index = 0;
};

struct MappedColumnStore {
  std::optional<StringColumnRegions> string_ids;  // present when ids are strings
  std::vector<FixedColumnRegions> fixed_columns;
  std::vector<StringColumnRegions> string_columns;
  // Typed ids: data and nulls with the id type code (0 Int64, 2 UniqueId); none for string ids.
  std::optional<FixedColumnRegions> typed_ids;
  std::shared_ptr<const MmapBytes> file;
  std::unordered_map<std::uint64_t, ColRef, InternedKeyHash> column_map;
  StringColumnRegions title;
  ColumnRegion overflow_offsets;
  ColumnRegion overflow_data;
  std::uint32_t row_count = 0;
  bool id_is_string = false;
  bool has_overflow = false;
};

using MappedColumnStoreHandle = std::shared_ptr<const MappedColumnStore>;

// Width in bytes of a fixed type code, or 0 for a code that names no fixed-width kind.
[[nodiscard]] std::uint32_t fixed_type_width(std::uint8_t type_code);

[[nodiscard]] std::optional<Value> mapped_store_get(const MappedColumnStore& store,
                                                    std::uint32_t row, InternedKey key);
[[nodiscard]] StrLookup mapped_store_get_str(const MappedColumnStore& store, std::uint32_t row,
                                             InternedKey key);
[[nodiscard]] std::vector<InternedKey> mapped_store_row_keys(const MappedColumnStore& store,
                                                             std::uint32_t row);
[[nodiscard]] std::vector<OverflowPair> mapped_store_row_pairs(const MappedColumnStore& store,
                                                               std::uint32_t row);
[[nodiscard]] std::optional<Value> mapped_store_get_id(const MappedColumnStore& store,
                                                       std::uint32_t row);
[[nodiscard]] StrLookup mapped_store_id_str(const MappedColumnStore& store, std::uint32_t row);
[[nodiscard]] std::optional<Value> mapped_store_get_title(const MappedColumnStore& store,
                                                          std::uint32_t row);
[[nodiscard]] StrLookup mapped_store_title_str(const MappedColumnStore& store, std::uint32_t row);
// The value at data_offset + row × width; none when it would leave the file or the code names no
// fixed-width kind.
[[nodiscard]] std::optional<Value> mapped_store_fixed_value(std::span<const std::uint8_t> file,
                                                            std::uint64_t data_offset,
                                                            std::uint8_t type_code,
                                                            std::uint32_t row);
// One column-map entry's cell, without the overflow rows behind it: the text of a string cell in
// place (none for a null or damaged cell or a fixed-width column), or the value of either kind
// (none for a null or damaged cell or an index past its list).
[[nodiscard]] std::optional<std::string_view> mapped_store_entry_text(
    const MappedColumnStore& store, const ColRef& ref, std::uint32_t row);
[[nodiscard]] std::optional<Value> mapped_store_entry_value(const MappedColumnStore& store,
                                                            const ColRef& ref, std::uint32_t row);
// A string column's regions resolved once for a run of rows: `text(row)` answers what
// `mapped_store_entry_text` answers for the same entry and row, without finding the regions again.
// A view whose regions do not lie inside the file reads no texts.
struct MappedTextColumn {
  std::span<const std::uint8_t> data;
  std::span<const std::uint8_t> offsets;
  std::span<const std::uint8_t> nulls;

  [[nodiscard]] std::optional<std::string_view> text(std::uint32_t row) const {
    if (row >= nulls.size() || nulls[row] != 0 || row >= offsets.size() / 8) return std::nullopt;
    std::uint64_t e = 0;
    std::uint64_t s = 0;
    std::memcpy(&e, offsets.data() + std::size_t{row} * 8, 8);
    if (row != 0) std::memcpy(&s, offsets.data() + (std::size_t{row} - 1) * 8, 8);
    if (s > e || e > data.size()) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(data.data()) + s,
                            static_cast<std::size_t>(e - s));
  }
};
// A fixed-width column's regions resolved once for a run of rows: a cell is present where
// `mapped_store_entry_value` answers a value for the same entry and row; `int64(row)` is that
// value of an Int64 column (type code 0).
struct MappedFixedColumn {
  std::span<const std::uint8_t> data;
  std::span<const std::uint8_t> nulls;
  std::uint32_t width = 0;
  std::uint8_t type_code = 0;

  [[nodiscard]] bool present(std::uint32_t row) const {
    return row < nulls.size() && nulls[row] == 0 && width != 0 && row < data.size() / width;
  }
  [[nodiscard]] std::optional<std::int64_t> int64(std::uint32_t row) const {
    if (type_code != 0 || !present(row)) return std::nullopt;
    std::int64_t v = 0;
    std::memcpy(&v, data.data() + std::size_t{row} * 8, 8);
    return v;
  }
};
// None for a string entry, an index past the fixed columns or regions outside the file.
[[nodiscard]] std::optional<MappedFixedColumn> mapped_store_fixed_column(
    const MappedColumnStore& store, const ColRef& ref);
// None for a fixed-width entry or an index past the string columns.
[[nodiscard]] std::optional<MappedTextColumn> mapped_store_text_column(
    const MappedColumnStore& store, const ColRef& ref);
// The row's overflow bytes, or none.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> mapped_store_overflow_row(
    const MappedColumnStore& store, std::uint32_t row);

// Regions inside the file, value and null regions long enough for the rows, known type codes and
// column-map indexes inside their lists; kind invalid data otherwise.
[[nodiscard]] Status<IoError> mapped_store_validate_regions(const MappedColumnStore& store,
                                                            std::string_view type_name);
// The string id column ("__id__"), the title ("__title__") and every string column ("str_col[i]").
// Without `check_utf8` only the text checks are left out (valid UTF-8, offsets on code-point
// boundaries): region bounds and offset order are always checked, since readers rely on them.
[[nodiscard]] Status<IoError> mapped_store_validate_string_columns(const MappedColumnStore& store,
                                                                   std::string_view type_name,
                                                                   bool check_utf8 = true);
[[nodiscard]] Status<IoError> mapped_store_validate_string_column(
    std::span<const std::uint8_t> file, std::uint32_t row_count, const StringColumnRegions& regions,
    std::string_view type_name, std::string_view label, bool check_utf8 = true);

}  // namespace tarnel::engine
