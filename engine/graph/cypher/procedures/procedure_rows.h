#pragma once
// The row an algorithm procedure makes of one result element: each YIELD item names a column; the
// procedure's `column` callback puts the columns it knows into the row under the item's output
// name (its alias, else its name) and skips the others.

#include <span>
#include <string>
#include <string_view>

#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

// `column(name, output, row)` is called once per YIELD item, in YIELD order.
template <class Column>
ResultRow yielded_row(std::span<const YieldItem> yield_items, Column&& column) {
  ResultRow row;
  for (const YieldItem& item : yield_items) column(item.name, item.alias.value_or(item.name), row);
  return row;
}

}  // namespace tarnel::engine::cypher
