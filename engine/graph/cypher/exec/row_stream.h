#pragma once
// `RowStream`: rows flowing one at a time between streaming operators. A stream knows its column
// names before any row is pulled; its source yields each row, or the error that ends the stream,
// and then reports the end. Operators that consume a stream drop each row once they have used it.
//
// Not thread-safe: a stream is pulled by one thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

using StreamItem = Result<ResultRow, EngineError>;

// Row i's value of one value column, read from the source's own arrays without making the row.
using ColumnReader = std::function<Value(std::size_t)>;
// The reader of the value column an output name holds; none for any other name (a node column,
// a name the source does not yield, a name two of its columns share).
using ColumnLookup = std::function<std::optional<ColumnReader>(std::string_view)>;

// A value column whose every value is a Float64 (`floats`) or every value an Int64 (`integers`),
// never Null: `read(first, out)` writes the numbers of rows [first, first + out.size()) into
// `out`, so a consumer reads a block of rows with one call and makes no Value.
struct NumberColumn {
  std::function<void(std::size_t, std::span<double>)> floats;
  std::function<void(std::size_t, std::span<std::int64_t>)> integers;
};
// The number column an output name holds; none as for `ColumnLookup`, and none for a column
// that is not all of one number kind.
using NumberColumnLookup = std::function<std::optional<NumberColumn>(std::string_view)>;

// A stream's rows as columns: `count` rows whose value columns `lookup` reads by position and
// `numbers` (when set) reads by blocks.
struct StreamColumns {
  std::uint64_t count = 0;
  ColumnLookup lookup;
  NumberColumnLookup numbers;
};

class RowStream {
 public:
  // Yields the next row or error; none at the end. Never called again after the end.
  using Source = std::function<std::optional<StreamItem>()>;
  // Writes the next row into the row it is given and returns true, or returns false at the end;
  // never fails. It is given the row it wrote last time (or an empty row), so a source whose
  // rows all bind the same names may overwrite the bindings' payloads in place; the row must
  // come out equal to a fresh one.
  using Refill = std::function<bool(ResultRow&)>;

  RowStream(std::vector<std::string> columns, Source source)
      : columns_(std::move(columns)), source_(std::move(source)) {}
  RowStream(std::vector<std::string> columns, Refill refill)
      : columns_(std::move(columns)), refill_(std::move(refill)) {}

  [[nodiscard]] const std::vector<std::string>& columns() const { return columns_; }
  [[nodiscard]] std::vector<std::string> take_columns() { return std::move(columns_); }

  // Lets a consumer that needs only some value columns read them by position instead of pulling
  // rows. The columns must hold exactly the rows the source would yield, in the same order.
  void offer_columns(StreamColumns columns) { offered_ = std::move(columns); }

  // The offered columns while no row has been pulled; none otherwise. A consumer that reads them
  // calls `drain` after, so the stream then reports its end.
  [[nodiscard]] const StreamColumns* untouched_columns() const {
    return offered_ && !pulled_ && !ended_ ? &*offered_ : nullptr;
  }
  void drain() { ended_ = true; }

  // The next row or error; none once the stream has ended.
  [[nodiscard]] std::optional<StreamItem> next() {
    if (ended_) return std::nullopt;
    pulled_ = true;
    if (refill_) {
      ResultRow row;
      if (refill_(row)) return StreamItem(std::move(row));
      ended_ = true;
      return std::nullopt;
    }
    std::optional<StreamItem> item = source_();
    if (!item) ended_ = true;
    return item;
  }

  // The next row written into `row`: true, false once the stream has ended (`row` then
  // unspecified), or the error that ends it. A consumer that only reads each row keeps passing
  // the same one, so a refilling source makes no row afresh.
  [[nodiscard]] Result<bool, EngineError> next_into(ResultRow& row) {
    if (ended_) return false;
    pulled_ = true;
    if (refill_) {
      if (refill_(row)) return true;
      ended_ = true;
      return false;
    }
    std::optional<StreamItem> item = source_();
    if (!item) {
      ended_ = true;
      return false;
    }
    if (!*item) return std::unexpected(std::move(*item).error());
    row = std::move(**item);
    return true;
  }

 private:
  std::vector<std::string> columns_;
  Source source_;
  Refill refill_;
  std::optional<StreamColumns> offered_;
  bool pulled_ = false;
  bool ended_ = false;
};

// A stream over `rows` front to back, never an error.
[[nodiscard]] RowStream row_stream_from_vec(std::vector<ResultRow> rows,
                                            std::vector<std::string> columns);

// Every row of the stream with its columns; the first error instead, once the stream is drained
// up to it.
[[nodiscard]] Result<RowSet, EngineError> collect_row_stream(RowStream stream);

}  // namespace tarnel::engine::cypher
