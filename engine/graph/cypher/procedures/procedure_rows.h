#pragma once
// The row an algorithm procedure makes of one result element: each YIELD item names a column; the
// procedure's `column` callback puts the columns it knows into the row under the item's output
// name (its alias, else its name) and skips the others.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/exec/row_stream.h"

namespace tarnel::engine::cypher {

// `column(name, output, row)` is called once per YIELD item, in YIELD order.
template <class Column>
ResultRow yielded_row(std::span<const YieldItem> yield_items, Column&& column) {
  ResultRow row;
  for (const YieldItem& item : yield_items) column(item.name, item.alias.value_or(item.name), row);
  return row;
}

// The same columns written into `row`, which is empty or holds a row this same procedure wrote:
// the bindings already there keep their places and take the new payloads, so the row equals
// `yielded_row`'s and nothing is allocated the second time.
template <class Column>
void refill_yielded_row(std::span<const YieldItem> yield_items, ResultRow& row, Column&& column) {
  for (const YieldItem& item : yield_items) column(item.name, item.alias.value_or(item.name), row);
}

// Whether exactly one of `items` writes the output name `output` and that item yields `column`.
inline bool yields_column_as(std::span<const YieldItem> items, std::string_view column,
                             std::string_view output) {
  const YieldItem* writer = nullptr;
  for (const YieldItem& item : items) {
    if (item.alias.value_or(item.name) != output) continue;
    if (writer != nullptr) return false;
    writer = &item;
  }
  return writer != nullptr && writer->name == column;
}

// The column lookup of a procedure whose one value column is `column`, read by `reader`: an
// output name resolves when exactly one YIELD item writes it and that item yields `column`, so
// the value read is the one the row would bind under that name.
inline ColumnLookup yielded_value_column(std::span<const YieldItem> yield_items,
                                         std::string_view column, ColumnReader reader) {
  return [items = std::vector<YieldItem>(yield_items.begin(), yield_items.end()),
          column = std::string(column),
          reader = std::move(reader)](std::string_view output) -> std::optional<ColumnReader> {
    if (!yields_column_as(items, column, output)) return std::nullopt;
    return reader;
  };
}

// The same resolution for the block reader of a column of one number kind.
inline NumberColumnLookup yielded_number_column(std::span<const YieldItem> yield_items,
                                                std::string_view column, NumberColumn reader) {
  return [items = std::vector<YieldItem>(yield_items.begin(), yield_items.end()),
          column = std::string(column),
          reader = std::move(reader)](std::string_view output) -> std::optional<NumberColumn> {
    if (!yields_column_as(items, column, output)) return std::nullopt;
    return reader;
  };
}

// The block reader of `entries[i].*field` (a double: a Float64 column; an integer: an Int64
// column, each value converted as `Value::int64(static_cast<std::int64_t>(v))` would).
template <class Held, class Field>
NumberColumn number_column_of(std::shared_ptr<const Held> held, Field field) {
  NumberColumn reader;
  using Number = std::remove_cvref_t<decltype(field((*held)[0]))>;
  if constexpr (std::is_floating_point_v<Number>) {
    reader.floats = [held, field](std::size_t first, std::span<double> out) {
      for (std::size_t k = 0; k < out.size(); ++k) out[k] = field((*held)[first + k]);
    };
  } else {
    reader.integers = [held, field](std::size_t first, std::span<std::int64_t> out) {
      for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = static_cast<std::int64_t>(field((*held)[first + k]));
      }
    };
  }
  return reader;
}

}  // namespace tarnel::engine::cypher
