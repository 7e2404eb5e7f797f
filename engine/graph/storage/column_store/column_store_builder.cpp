/*
 * Collects the cells of a store chunk by chunk into plain arrays, then turns each column's arrays
 * into an immutable-width typed column or a `Mixed` one. A setter finds the row's chunk and passes
 * the value to the column's `Fill`, which writes it in place, appends its text to the chunk's
 * blob, or sets it aside as a stray when the kind does not match. `finish_column` converts one
 * `Fill` and releases its memory, and `finish` converts those still left and assembles the store.
 * The cells must all be set before their column is finished, because the conversion moves the
 * arrays out.
 */
#include "engine/graph/storage/column_store/column_store_builder.h"

#include <cstring>
#include <utility>

namespace tarnel::engine {

// One column being filled: the arrays of its kind (only those of the kind are used).
struct ColumnStoreBuilder::Fill {
  // A chunk's share of a string column, and the values the kind could not hold.
  struct Part {
    std::vector<std::uint8_t> blob;
    // May be shorter than the chunk: trailing rows without text get their ends in `take_strings`.
    std::vector<std::uint64_t> ends;  // end of each row's text in `blob`, for the rows so far
    // Pairs of store-wide row and value. Kept per chunk, so threads filling different chunks never
    // append to the same vector.
    std::vector<std::pair<std::uint32_t, Value>> strays;
  };

  ColumnKind kind = ColumnKind::Mixed;
  // 1 for an empty row, 0 once a typed value is written; unused for `Mixed`.
  std::vector<std::uint8_t> nulls;
  std::vector<std::int64_t> int64s;
  std::vector<double> float64s;
  std::vector<std::uint32_t> unique_ids;
  // One byte per row rather than `std::vector<bool>`, whose packed bits would make threads writing
  // neighbouring rows race.
  std::vector<std::uint8_t> bools;
  std::vector<std::int32_t> dates;
  std::vector<Value> mixed;
  std::vector<Part> parts;  // one per chunk

  Fill(ColumnKind k, std::uint32_t rows, std::uint32_t chunks) : kind(k), parts(chunks) {
    switch (kind) {
      case ColumnKind::Int64:
        int64s.assign(rows, 0);
        break;
      case ColumnKind::Float64:
        float64s.assign(rows, 0.0);
        break;
      case ColumnKind::UniqueId:
        unique_ids.assign(rows, 0);
        break;
      case ColumnKind::Bool:
        bools.assign(rows, 0);
        break;
      case ColumnKind::Date:
        dates.assign(rows, 0);
        break;
      case ColumnKind::String:
        break;
      case ColumnKind::Mixed:
        mixed.resize(rows);
        // Returns before `nulls` is sized: a `Mixed` column shows emptiness through the values
        // themselves.
        return;
    }
    // Rows start out empty, so a cell that is never set needs no write of its own.
    nulls.assign(rows, 1);
  }

  // Whether the value went into the typed arrays; `local` is the row's place in its chunk.
  bool put_typed(std::uint32_t row, Part& part, std::uint32_t local, const Value& value) {
    switch (kind) {
      case ColumnKind::Int64:
        if (value.kind() != ValueKind::Int64) return false;
        int64s[row] = value.as_int64();
        break;
      case ColumnKind::Float64:
        if (value.kind() != ValueKind::Float64) return false;
        float64s[row] = value.as_float64();
        break;
      case ColumnKind::UniqueId:
        if (value.kind() != ValueKind::UniqueId) return false;
        unique_ids[row] = value.as_unique_id();
        break;
      case ColumnKind::Bool:
        if (value.kind() != ValueKind::Boolean) return false;
        bools[row] = value.as_boolean() ? 1 : 0;
        break;
      case ColumnKind::Date:
        if (value.kind() != ValueKind::DateTime) return false;
        dates[row] = value.as_date_time().days;
        break;
      case ColumnKind::String: {
        if (value.kind() != ValueKind::String) return false;
        // Rows skipped since the last text get the current blob size as their end, which makes
        // them zero-length. With "ab" in row 0 and "c" in row 2, `ends` goes from [2] to [2, 2]
        // here and to [2, 2, 3] after the push. This relies on rows arriving in ascending order.
        part.ends.resize(local, part.blob.size());
        const std::string_view text = value.as_string();
        part.blob.insert(part.blob.end(), text.begin(), text.end());
        part.ends.push_back(part.blob.size());
        break;
      }
      case ColumnKind::Mixed:
        return false;
    }
    // Reached only when the value was stored; a mismatch returns earlier and leaves the row marked
    // empty.
    nulls[row] = 0;
    return true;
  }

  void put(std::uint32_t row, Part& part, std::uint32_t local, Value&& value) {
    // A null leaves the row in its initial empty state and never counts as a stray, so it cannot
    // turn a typed column into `Mixed`.
    if (value.is_null()) return;
    if (kind == ColumnKind::Mixed) {
      mixed[row] = std::move(value);
    } else if (!put_typed(row, part, local, value)) {
      // `put_typed` takes the value by const reference, so after a refusal it is still whole and
      // can be moved here.
      part.strays.emplace_back(row, std::move(value));
    }
  }

  // The column; a typed one that met values of another kind comes back `Mixed`.
  TypedColumn take(std::uint32_t rows, std::uint32_t chunk_rows) && {
    // Moves out the typed arrays but leaves `parts` and their strays in place, which is why they
    // can still be read below.
    TypedColumn column = std::move(*this).take_typed(rows, chunk_rows);
    bool strays = false;
    for (const Part& part : parts) strays = strays || !part.strays.empty();
    if (!strays) return column;
    std::vector<Value> values = typed_column_to_mixed(column);
    values.resize(rows);
    for (Part& part : parts) {
      // Strays go in after the conversion, filling rows the typed column holds as empty.
      for (auto& [row, value] : part.strays) values[row] = std::move(value);
    }
    return TypedColumn(MixedColumn{std::move(values)});
  }

  TypedColumn take_typed(std::uint32_t rows, std::uint32_t chunk_rows) && {
    // Shared by the fixed-width kinds: the arrays already have one entry per row, so they are
    // moved in without copying.
    const auto fixed = [&](auto column, auto& values) {
      column.values = decltype(column.values)(std::move(values));
      column.nulls = MmapOrVec<std::uint8_t>(std::move(nulls));
      return TypedColumn(std::move(column));
    };
    switch (kind) {
      case ColumnKind::Int64:
        return fixed(Int64Column{}, int64s);
      case ColumnKind::Float64:
        return fixed(Float64Column{}, float64s);
      case ColumnKind::UniqueId:
        return fixed(UniqueIdColumn{}, unique_ids);
      case ColumnKind::Bool:
        return fixed(BoolColumn{}, bools);
      case ColumnKind::Date:
        return fixed(DateColumn{}, dates);
      case ColumnKind::String:
        return std::move(*this).take_strings(rows, chunk_rows);
      case ColumnKind::Mixed:
        break;
    }
    return TypedColumn(MixedColumn{std::move(mixed)});
  }

  // The chunks' blobs joined, each freed once copied, with the offsets of every row.
  TypedColumn take_strings(std::uint32_t rows, std::uint32_t chunk_rows) && {
    std::size_t total = 0;
    for (const Part& part : parts) total += part.blob.size();
    std::vector<std::uint8_t> blob;
    blob.reserve(total);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(std::size_t{rows} + 1);
    offsets.push_back(0);
    for (std::size_t c = 0; c < parts.size(); ++c) {
      Part& part = parts[c];
      // Ends count from the start of the chunk's blob; adding the joined size so far makes them
      // store-wide. If chunk 0 holds 2 bytes, an end of 1 in chunk 1 becomes offset 3.
      const std::uint64_t base = blob.size();
      const std::uint64_t first = std::uint64_t{c} * chunk_rows;
      // The last chunk may be partial: with 10 rows in chunks of 4, chunk 2 starts at row 8 and
      // has 2 rows.
      const auto in_chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk_rows, rows - first));
      // Gives rows after the chunk's last text a zero length, so that `offsets` ends up with rows
      // + 1 entries.
      part.ends.resize(in_chunk, part.blob.size());
      for (const std::uint64_t end : part.ends) offsets.push_back(base + end);
      blob.insert(blob.end(), part.blob.begin(), part.blob.end());
      // Swapping with an empty vector releases the memory, whereas `clear` would keep the
      // capacity.
      std::vector<std::uint8_t>().swap(part.blob);
      std::vector<std::uint64_t>().swap(part.ends);
    }
    StringColumn column;
    column.offsets = MmapOrVec<std::uint64_t>(std::move(offsets));
    column.nulls = MmapOrVec<std::uint8_t>(std::move(nulls));
    column.blob = MmapBytes(std::move(blob));
    return TypedColumn(std::move(column));
  }
};

ColumnKind column_kind_holding(ValueKind kind) {
  switch (kind) {
    case ValueKind::Int64:
      return ColumnKind::Int64;
    case ValueKind::Float64:
      return ColumnKind::Float64;
    case ValueKind::UniqueId:
      return ColumnKind::UniqueId;
    case ValueKind::Boolean:
      return ColumnKind::Bool;
    case ValueKind::DateTime:
      return ColumnKind::Date;
    case ValueKind::String:
      return ColumnKind::String;
    default:
      return ColumnKind::Mixed;
  }
}

ColumnStoreBuilder::ColumnStoreBuilder(TypeSchemaHandle schema,
                                       const std::vector<ColumnKind>& kinds, ColumnKind id_kind,
                                       ColumnKind title_kind, std::uint32_t row_count,
                                       std::uint32_t chunk_rows)
    : schema_(std::move(schema)), row_count_(row_count), chunk_rows_(chunk_rows) {
  const std::uint32_t chunks = chunk_count();
  // Two more than the schema's columns, for the id and title columns that follow them.
  columns_.reserve(kinds.size() + 2);
  for (ColumnKind kind : kinds) columns_.emplace_back(kind, row_count, chunks);
  columns_.emplace_back(id_kind, row_count, chunks);
  columns_.emplace_back(title_kind, row_count, chunks);
  made_.resize(columns_.size());
}

ColumnStoreBuilder::~ColumnStoreBuilder() = default;

std::uint32_t ColumnStoreBuilder::chunk_count() const {
  // Rounds up, in 64 bits so the sum cannot wrap: 10 rows in chunks of 4 give 3 chunks, and 0 rows
  // give none.
  return static_cast<std::uint32_t>((std::uint64_t{row_count_} + chunk_rows_ - 1) / chunk_rows_);
}

void ColumnStoreBuilder::reserve_text(std::size_t column, std::uint32_t chunk, std::size_t bytes) {
  Fill& fill = columns_[column];
  if (fill.kind == ColumnKind::String) fill.parts[chunk].blob.reserve(bytes);
}

void ColumnStoreBuilder::set_cell(std::uint32_t row, std::uint16_t slot, Value&& value) {
  // With chunks of 4 rows, row 9 falls in chunk 2 at local place 1.
  const std::uint32_t chunk = row / chunk_rows_;
  Fill& fill = columns_[slot];
  fill.put(row, fill.parts[chunk], row - chunk * chunk_rows_, std::move(value));
}

void ColumnStoreBuilder::set_id(std::uint32_t row, Value&& value) {
  const std::uint32_t chunk = row / chunk_rows_;
  Fill& fill = columns_[columns_.size() - 2];
  fill.put(row, fill.parts[chunk], row - chunk * chunk_rows_, std::move(value));
}

void ColumnStoreBuilder::set_title(std::uint32_t row, Value&& value) {
  const std::uint32_t chunk = row / chunk_rows_;
  Fill& fill = columns_.back();
  fill.put(row, fill.parts[chunk], row - chunk * chunk_rows_, std::move(value));
}

std::size_t ColumnStoreBuilder::column_count() const { return columns_.size(); }

void ColumnStoreBuilder::finish_column(std::size_t i) {
  // A column already made is left alone, so `finish` can call this for each column whether or not
  // it was made before.
  if (made_[i]) return;
  made_[i] = std::make_shared<TypedColumn>(std::move(columns_[i]).take(row_count_, chunk_rows_));
  // Replaces the emptied `Fill` with one of no rows and no chunks, dropping the remaining buffers;
  // no cell may be set in this column afterwards.
  columns_[i] = Fill(ColumnKind::Mixed, 0, 0);
}

ColumnStore ColumnStoreBuilder::finish() && {
  ColumnStore store;
  const std::size_t properties = columns_.size() - 2;
  store.columns.reserve(properties);
  // Position decides the role: schema columns keep their slot order, then come id and title.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    finish_column(i);
    auto column = std::move(made_[i]);
    if (i < properties) {
      store.columns.push_back(std::move(column));
    } else if (i == properties) {
      store.id_column = std::move(column);
    } else {
      store.title_column = std::move(column);
    }
  }
  columns_.clear();
  made_.clear();
  store.schema = std::move(schema_);
  store.row_count = row_count_;
  store.store_number = next_column_store_number();
  store.dirty = true;
  return store;
}

}  // namespace tarnel::engine
