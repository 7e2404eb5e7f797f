/*
 * Turns a vector of rows into a pull stream, and drains a stream back into a row set.
 */
#include "engine/graph/cypher/exec/row_stream.h"

#include <cstddef>
#include <memory>

namespace tarnel::engine::cypher {

RowStream row_stream_from_vec(std::vector<ResultRow> rows, std::vector<std::string> columns) {
  // The rows and the position sit behind shared pointers, so copies of the source callable
  // continue from one common position.
  auto held = std::make_shared<std::vector<ResultRow>>(std::move(rows));
  auto position = std::make_shared<std::size_t>(0);
  return RowStream(std::move(columns), [held, position]() -> std::optional<StreamItem> {
    if (*position >= held->size()) {
      // The row storage is released once the end is reached.
      held->clear();
      held->shrink_to_fit();
      return std::nullopt;
    }
    return StreamItem(std::move((*held)[(*position)++]));
  });
}

Result<RowSet, EngineError> collect_row_stream(RowStream stream) {
  RowSet out;
  while (std::optional<StreamItem> item = stream.next()) {
    if (!*item) return std::unexpected(std::move(*item).error());
    out.rows.push_back(std::move(**item));
  }
  out.columns = stream.take_columns();
  return out;
}

}  // namespace tarnel::engine::cypher
