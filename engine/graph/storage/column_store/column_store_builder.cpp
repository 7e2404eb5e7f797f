#include "engine/graph/storage/column_store/column_store_builder.h"

#include <cstring>
#include <utility>

namespace tarnel::engine {

// One column being filled: the arrays of its kind (only those of the kind are used).
struct ColumnStoreBuilder::Fill {
  ColumnKind kind = ColumnKind::Mixed;
  std::uint32_t rows = 0;
  std::vector<std::uint8_t> nulls;
  std::vector<std::int64_t> int64s;
  std::vector<double> float64s;
  std::vector<std::uint32_t> unique_ids;
  std::vector<std::uint8_t> bools;
  std::vector<std::int32_t> dates;
  std::vector<std::uint64_t> offsets;  // filled up to `filled` + 1 entries
  std::vector<std::uint8_t> blob;
  std::uint32_t filled = 0;  // string rows whose offsets are written
  std::vector<Value> mixed;

  Fill(ColumnKind k, std::uint32_t row_count) : kind(k), rows(row_count) {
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
        offsets.reserve(std::size_t{rows} + 1);
        offsets.push_back(0);
        break;
      case ColumnKind::Mixed:
        mixed.resize(rows);
        return;
    }
    nulls.assign(rows, 1);
  }

  // Writes the string offsets of rows below `row` that were never given a text.
  void fill_offsets_to(std::uint32_t row) {
    while (filled < row) {
      offsets.push_back(blob.size());
      ++filled;
    }
  }

  // Whether the value went into the typed arrays.
  bool put_typed(std::uint32_t row, const Value& value) {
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
        fill_offsets_to(row);
        const std::string_view text = value.as_string();
        blob.insert(blob.end(), text.begin(), text.end());
        offsets.push_back(blob.size());
        filled = row + 1;
        break;
      }
      case ColumnKind::Mixed:
        return false;
    }
    nulls[row] = 0;
    return true;
  }

  void put(std::uint32_t row, Value&& value) {
    if (value.is_null()) return;
    if (kind == ColumnKind::Mixed) {
      mixed[row] = std::move(value);
      return;
    }
    if (put_typed(row, value)) return;
    // A value the kind cannot hold: the column becomes Mixed with everything written so far.
    std::vector<Value> values = typed_column_to_mixed(std::move(*this).take());
    values.resize(rows);
    *this = Fill(ColumnKind::Mixed, rows);
    mixed = std::move(values);
    mixed[row] = std::move(value);
  }

  TypedColumn take() && {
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
      case ColumnKind::String: {
        fill_offsets_to(rows);
        StringColumn column;
        column.offsets = MmapOrVec<std::uint64_t>(std::move(offsets));
        column.nulls = MmapOrVec<std::uint8_t>(std::move(nulls));
        blob.shrink_to_fit();
        column.blob = MmapBytes(std::move(blob));
        return TypedColumn(std::move(column));
      }
      case ColumnKind::Mixed:
        break;
    }
    return TypedColumn(MixedColumn{std::move(mixed)});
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
                                       ColumnKind title_kind, std::uint32_t row_count)
    : schema_(std::move(schema)), row_count_(row_count) {
  columns_.reserve(kinds.size());
  for (ColumnKind kind : kinds) columns_.emplace_back(kind, row_count);
  reserved_.reserve(2);
  reserved_.emplace_back(id_kind, row_count);
  reserved_.emplace_back(title_kind, row_count);
}

ColumnStoreBuilder::~ColumnStoreBuilder() = default;

void ColumnStoreBuilder::set_cell(std::uint32_t row, std::uint16_t slot, Value&& value) {
  columns_[slot].put(row, std::move(value));
}

void ColumnStoreBuilder::set_id(std::uint32_t row, Value&& value) {
  reserved_[0].put(row, std::move(value));
}

void ColumnStoreBuilder::set_title(std::uint32_t row, Value&& value) {
  reserved_[1].put(row, std::move(value));
}

ColumnStore ColumnStoreBuilder::finish() && {
  ColumnStore store;
  store.columns.reserve(columns_.size());
  for (Fill& fill : columns_) {
    store.columns.push_back(std::make_shared<TypedColumn>(std::move(fill).take()));
    fill = Fill(ColumnKind::Mixed, 0);
  }
  store.id_column = std::make_shared<TypedColumn>(std::move(reserved_[0]).take());
  store.title_column = std::make_shared<TypedColumn>(std::move(reserved_[1]).take());
  reserved_.clear();
  store.schema = std::move(schema_);
  store.row_count = row_count_;
  store.store_number = next_column_store_number();
  store.dirty = true;
  return store;
}

}  // namespace tarnel::engine
