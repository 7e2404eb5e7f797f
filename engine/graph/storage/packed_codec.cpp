/*
 * Turns a packed blob into a column store, and tells the code that produces the blob when enough
 * bytes have come out. The loader starts from a store made from the schema, walks the records in
 * blob order with a small cursor, checks each record's name, type name and data range, and passes
 * the data to a decoder picked by type name. Decoders compare sizes before slicing, then hand the
 * value, text and null parts to the spill helpers; value lists skip that step. The first failure
 * ends the load and drops the partly filled store. An inner loader returns errors of mixed kinds,
 * and the public one makes them uniform.
 */
#include "engine/graph/storage/packed_codec.h"

#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "engine/base/utf8.h"
#include "engine/graph/storage/mapped/column_errors.h"
#include "engine/graph/storage/mapped/payload_decode.h"
#include "engine/graph/storage/utf8_text.h"

namespace tarnel::engine {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Returns a bare std::unexpected, which converts to any Result with an IoError, so every decoder
// can return it directly whatever its value type.
std::unexpected<IoError> invalid(std::string message) {
  return std::unexpected(IoError::invalid_data(std::move(message)));
}

// The view aliases the blob's bytes and is not checked as UTF-8; callers that need text validate
// it themselves.
std::string_view as_text(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Values come first, then one null byte per row. Three int64 rows need (8 + 1) * 3 = 27 bytes: 24
// of values and 3 of nulls. A longer blob is accepted, unlike in the delta and string decoders,
// which require an exact length.
template <class C>
Result<TypedColumn, IoError> decode_fixed(std::string_view type_name, Bytes data,
                                          std::uint32_t rows, const SpillDir& dir,
                                          std::string_view column, std::string_view tag) {
  using T = typename C::Element;
  const std::uint64_t w = sizeof(T);
  // Computed in 64 bits, so the product cannot wrap for any 32-bit row count.
  const std::uint64_t need = (w + 1) * rows;
  if (data.size() < need) {
    return invalid(fmt::format("column '{}' ({}): blob too small ({} < {})", column, type_name,
                               data.size(), need));
  }
  // Cut to exactly the value bytes, because the size of this span is also where the null bytes
  // start.
  const Bytes values = data.first(static_cast<std::size_t>(w * rows));
  C out;
  if constexpr (C::kKind == ColumnKind::Int64) {
    TARNEL_TRY(out.values, spill_packed_i64(values, w * rows, dir, column));
  } else {
    TARNEL_TRY(out.values, spill_array<T>(values, dir, tag));
  }
  TARNEL_TRY(out.nulls, spill_packed_bytes(data.subspan(values.size()), rows, dir, column, "null"));
  return TypedColumn(std::move(out));
}

// Each row adds a signed difference to a running sum that starts at 0. The varints have no stored
// total length, so the null bytes are found only once the last row has been read.
Result<TypedColumn, IoError> decode_delta(Bytes data, std::uint32_t rows, const SpillDir& dir,
                                          std::string_view column) {
  // A row takes at least one varint byte and one null byte. Checking this first also keeps the
  // reserve below in proportion to the data actually present.
  if (data.size() < std::uint64_t{2} * rows) {
    return invalid(fmt::format("delta-varint column has {} bytes; {} rows need at least {}",
                               data.size(), rows, std::uint64_t{2} * rows));
  }
  std::vector<std::int64_t> values;
  values.reserve(rows);
  std::size_t pos = 0;
  // Unsigned, so a sum that passes the int64 range wraps instead of being undefined behaviour.
  std::uint64_t sum = 0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::uint64_t v = 0;
    for (int i = 0;; ++i) {
      if (pos >= data.size()) return invalid("delta-varint column ends mid-value");
      const std::uint8_t b = data[pos++];
      // Nine bytes of 7 bits fill bits 0 to 62, so the tenth byte can supply only bit 63, and a
      // continuation bit on it is refused.
      if (i == 9) {
        if (b & 0x80) return invalid("delta-varint column has an over-long varint");
        v |= static_cast<std::uint64_t>(b & 0x01u) << 63;
        break;
      }
      v |= static_cast<std::uint64_t>(b & 0x7Fu) << (7 * i);
      if ((b & 0x80) == 0) break;
    }
    // Undoes zigzag: the low bit selects an all-zeros or all-ones mask. For v = 3, 1 ^ ~0 gives
    // -2; for v = 4, 2 ^ 0 gives 2.
    const std::uint64_t delta = (v >> 1) ^ (~(v & 1) + 1);
    sum += delta;
    values.push_back(static_cast<std::int64_t>(sum));
  }
  // What the varints left over must be exactly the null bytes; a different count means the row
  // count and the data disagree.
  const std::uint64_t left = data.size() - pos;
  if (left != rows) {
    return invalid(
        fmt::format("delta-varint column has {} trailing null bytes; expected {}", left, rows));
  }
  Int64Column out;
  const Bytes raw(reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * 8);
  TARNEL_TRY(out.values, spill_packed_i64(raw, raw.size(), dir, column));
  TARNEL_TRY(out.nulls, spill_packed_bytes(data.subspan(pos), rows, dir, column, "null"));
  return TypedColumn(std::move(out));
}

// With 2 rows and offsets 0, 3, 5, the offsets take 24 bytes, the text 5 and the nulls 2, so the
// data must be 31 bytes long.
Result<TypedColumn, IoError> decode_string(Bytes data, std::uint32_t rows, const SpillDir& dir,
                                           std::string_view column) {
  const std::uint64_t o = std::uint64_t{8} * rows + 8;
  if (data.size() < o) {
    return invalid(fmt::format("column '{}' (string): blob too small for offsets ({} < {})", column,
                               data.size(), o));
  }
  const auto offset_at = [&](std::uint64_t i) {
    std::uint64_t v;
    // Copied rather than dereferenced, since the column can begin at any byte of the blob and the
    // offset may be unaligned.
    std::memcpy(&v, data.data() + 8 * i, 8);
    return v;
  };
  // The last offset doubles as the text length, so it has to be checked against the data size
  // before it is used to slice.
  const std::uint64_t s = offset_at(rows);
  // Keeps s + rows from wrapping in the comparison that follows.
  if (s > std::numeric_limits<std::uint64_t>::max() - rows)
    return invalid("string data size overflow");
  if (data.size() - o != s + rows) {
    return invalid(fmt::format("column '{}' (string): data+nulls has {} bytes; expected {}", column,
                               data.size() - o, s + rows));
  }
  const Bytes text = data.subspan(static_cast<std::size_t>(o), static_cast<std::size_t>(s));
  const std::string_view t = as_text(text);
  if (!is_valid_utf8(t)) {
    return invalid(
        fmt::format("column '{}' contains invalid UTF-8: {}", column, utf8_error_text(t)));
  }
  if (offset_at(0) != 0) {
    return invalid(fmt::format("column '{}' has invalid string offset at index 0", column));
  }
  for (std::uint64_t i = 1; i <= rows; ++i) {
    const std::uint64_t v = offset_at(i);
    // The range test comes first so that the boundary test gets an index within the text. Equal
    // neighbours are allowed and mean an empty string. An offset of 1 into a text starting with a
    // two-byte character is refused, as it would split that character.
    if (v > s || v < offset_at(i - 1) || !is_utf8_char_boundary(t, static_cast<std::size_t>(v))) {
      return invalid(fmt::format("column '{}' has invalid string offset at index {}", column, i));
    }
  }
  StringColumn out;
  TARNEL_TRY(out.offsets,
             spill_packed_offsets(data.first(static_cast<std::size_t>(o)), o, dir, column));
  TARNEL_TRY(out.blob, spill_packed_region(text, dir, "str"));
  TARNEL_TRY(out.nulls, spill_packed_bytes(data.subspan(static_cast<std::size_t>(o + s)), rows, dir,
                                           column, "null"));
  return TypedColumn(std::move(out));
}

// A forward reader over the blob; a read past the end is "failed to fill whole buffer".
class BlobReader {
 public:
  explicit BlobReader(Bytes b) : b_(b) {}
  template <class T>
  Result<T, IoError> read() {
    // The position never passes the end here, so the subtraction cannot wrap, and a failed read
    // leaves the position where it was.
    if (b_.size() - pos_ < sizeof(T)) return std::unexpected(IoError::unexpected_eof());
    T v;
    std::memcpy(&v, b_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  Result<Bytes, IoError> take(std::size_t n) {
    if (b_.size() - pos_ < n) return std::unexpected(IoError::unexpected_eof());
    pos_ += n;
    return b_.subspan(pos_ - n, n);
  }
  [[nodiscard]] std::size_t position() const { return pos_; }
  // Does not check p; the caller must have compared it with size() first, or the subtractions in
  // read and take would wrap.
  void skip_to(std::size_t p) { pos_ = p; }
  [[nodiscard]] std::size_t size() const { return b_.size(); }

 private:
  Bytes b_;
  std::size_t pos_ = 0;
};

Result<ColumnStore, IoError> load_unwrapped(
    TypeSchemaHandle schema, const std::unordered_map<std::string, std::string>& column_types,
    const StringInterner& interner, Bytes blob, std::uint32_t rows, const SpillDir& dir) {
  auto made = column_store_new(std::move(schema), column_types, interner);
  if (!made) return std::unexpected(IoError::other(fmt_engine_error(made.error())));
  ColumnStore store = std::move(*made);
  store.row_count = rows;
  store.cleared.assign(rows, 0);

  if (blob.size() < 4) return std::unexpected(IoError::unexpected_eof());
  BlobReader reader(blob);
  TARNEL_TRY(const auto count, reader.read<std::uint32_t>());
  if (count > kMaxPackedColumns) return invalid("packed column store declares too many columns");

  // Stays empty until a record names a key the schema lacks. The schema handle is shared, so new
  // keys go into a copy instead of changing it for other holders.
  std::optional<TypeSchema> private_schema;
  for (std::uint32_t i = 0; i < count; ++i) {
    TARNEL_TRY(const auto name_len, reader.read<std::uint16_t>());
    TARNEL_TRY(const Bytes name_bytes, reader.take(name_len));
    TARNEL_TRY(const auto type_len, reader.read<std::uint16_t>());
    TARNEL_TRY(const Bytes type_bytes, reader.take(type_len));
    TARNEL_TRY(const auto data_len, reader.read<std::uint64_t>());
    const std::string_view name = as_text(name_bytes);
    const std::string_view type = as_text(type_bytes);
    if (!is_valid_utf8(name))
      return std::unexpected(invalid_column_name_error(utf8_error_text(name)));
    if (!is_valid_utf8(type)) return std::unexpected(invalid_type_tag_error(utf8_error_text(type)));
    const std::uint64_t start = reader.position();
    // The sum is tested for wrapping before it is compared with the blob size; a huge length could
    // otherwise wrap to a small end and pass.
    if (start + data_len < start) return invalid("packed column offset overflow");
    if (start + data_len > reader.size()) {
      return std::unexpected(packed_column_truncated_error(name));
    }
    const Bytes data = blob.subspan(start, static_cast<std::size_t>(data_len));
    // Moves on by the declared length, whatever the decoder makes of the data, so the next record
    // starts in the right place.
    reader.skip_to(static_cast<std::size_t>(start + data_len));

    if (name == "__id__" || name == "__title__") {
      TARNEL_TRY(auto column, decode_packed_column(type, data, rows, dir, name));
      (name == "__id__" ? store.id_column : store.title_column) =
          std::make_shared<TypedColumn>(std::move(column));
    } else if (name == "__overflow_offsets__") {
      // Rounds down to whole 8-byte offsets: 20 bytes give 16. The record's type name plays no
      // part for the overflow sections.
      TARNEL_TRY(auto offsets, spill_packed_offsets(data, data.size() / 8 * 8, dir, name));
      store.overflow_offsets = std::make_shared<const MmapOrVec<std::uint64_t>>(std::move(offsets));
    } else if (name == "__overflow_data__") {
      TARNEL_TRY(auto bytes, spill_packed_region(data, dir, "dat"));
      store.overflow_data = std::make_shared<const MmapBytes>(std::move(bytes));
    } else {
      // Decoded before the slot lookup, so malformed data fails the load even when the column
      // would find no slot.
      TARNEL_TRY(auto column, decode_packed_column(type, data, rows, dir, name));
      const InternedKey key = InternedKey::of(name);
      // Chosen anew for each record, so a key added by an earlier record is found rather than
      // inserted again.
      const TypeSchema& current = private_schema ? *private_schema : *store.schema;
      auto slot = current.slot_of(key);
      if (!slot) {
        if (!private_schema) private_schema = *store.schema;
        slot = private_schema->keyset_insert_u64(key);
        if (!slot) continue;  // no 16-bit slot left: the column cannot be addressed
      }
      auto handle = std::make_shared<TypedColumn>(std::move(column));
      // An existing slot is overwritten, which replaces the schema's initial column and lets the
      // last of several records with one name win.
      if (*slot < store.columns.size()) {
        store.columns[*slot] = std::move(handle);
      } else if (*slot == store.columns.size()) {
        store.columns.push_back(std::move(handle));
      }
    }
  }
  if (private_schema) store.schema = std::make_shared<TypeSchema>(std::move(*private_schema));
  // Must follow the loop, because records replace and append columns.
  column_store_pad_columns(store);
  return store;
}

}  // namespace

// Keeps no state: each call walks the records from the start over the output so far. Data is
// skipped by its length without being read, so the position can run ahead of the bytes present.
codec::HeadVerdict packed_store_head(Bytes blob) {
  constexpr std::uint32_t kMaxWalkedColumns = 1u << 16;
  // Assembles the value byte by byte, lowest first, so the result does not depend on the machine's
  // byte order.
  const auto le = [&](std::uint64_t at, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint64_t{blob[at + i]} << (8 * i);
    return v;
  };
  if (blob.size() < 4) return codec::HeadVerdict::need_more();
  const auto count = static_cast<std::uint32_t>(le(0, 4));
  if (count > kMaxPackedColumns) return codec::HeadVerdict::stop();
  if (count > kMaxWalkedColumns) return codec::HeadVerdict::unknown();
  std::uint64_t pos = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (blob.size() < pos + 2) return codec::HeadVerdict::need_more();
    pos += 2 + le(pos, 2);
    if (blob.size() < pos + 2) return codec::HeadVerdict::need_more();
    pos += 2 + le(pos, 2);
    if (blob.size() < pos + 8) return codec::HeadVerdict::need_more();
    const std::uint64_t data_len = le(pos, 8);
    pos += 8;
    // A wrapping length is the loader's refusal, on the bytes already out.
    if (pos + data_len < pos) return codec::HeadVerdict::stop();
    pos += data_len;
  }
  // One record with a 1-byte name, a 4-byte type name and 6 data bytes ends at 4 + 2 + 1 + 2 + 4 +
  // 8 + 6 = 27, so 26 bytes ask for more and 27 stop.
  return blob.size() >= pos ? codec::HeadVerdict::stop() : codec::HeadVerdict::need_more();
}

// Type names are compared exactly, case included; a name that matches none of them is decoded as a
// value list, not refused.
Result<TypedColumn, IoError> decode_packed_column(std::string_view type_name, Bytes data,
                                                  std::uint32_t rows, const SpillDir& dir,
                                                  std::string_view column) {
  if (type_name == "int64")
    return decode_fixed<Int64Column>(type_name, data, rows, dir, column, "i64");
  if (type_name == "float64") {
    return decode_fixed<Float64Column>(type_name, data, rows, dir, column, "f64");
  }
  if (type_name == "uniqueid") {
    return decode_fixed<UniqueIdColumn>(type_name, data, rows, dir, column, "u32");
  }
  if (type_name == "date" || type_name == "datetime") {
    return decode_fixed<DateColumn>(type_name, data, rows, dir, column, "i32");
  }
  if (type_name == "bool" || type_name == "boolean") {
    return decode_fixed<BoolColumn>(type_name, data, rows, dir, column, "bool");
  }
  if (type_name == "int64d") return decode_delta(data, rows, dir, column);
  if (type_name == "string") return decode_string(data, rows, dir, column);
  auto values = decode_value_list_payload(data, data.size(), data.size(), data.size());
  if (!values) {
    return std::unexpected(
        IoError::other(fmt::format("codec error for '{}': {}", column, values.error().message())));
  }
  return TypedColumn(MixedColumn{std::move(*values)});
}

Result<ColumnStore, IoError> load_packed_column_store(
    TypeSchemaHandle schema, const std::unordered_map<std::string, std::string>& column_types,
    const StringInterner& interner, Bytes blob, std::uint32_t rows, const SpillDir& dir) {
  auto store = load_unwrapped(std::move(schema), column_types, interner, blob, rows, dir);
  // Errors already of the invalid data kind pass through with their own text; only the others,
  // such as a read past the end or a value list failure, get the prefix.
  if (!store && store.error().kind != IoErrorKind::InvalidData) {
    return std::unexpected(IoError::invalid_data(
        fmt::format("invalid packed column store: {}", store.error().message)));
  }
  return store;
}

}  // namespace tarnel::engine
