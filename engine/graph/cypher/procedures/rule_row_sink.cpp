/*
 * Stores a call's rows up to its ceiling, then only counts.
 */
#include "engine/graph/cypher/procedures/rule_row_sink.h"

#include <utility>

namespace tarnel::engine::cypher {

void RuleRowSink::push(ResultRow row) {
  // Stops at the maximum so the count cannot wrap to zero.
  if (count_ != kUnbounded) ++count_;
  if (count_ <= ceiling_) {
    rows_.push_back(std::move(row));
  } else if (!rows_.empty()) {
    // Swapping frees the memory; clear() would keep it.
    std::vector<ResultRow>().swap(rows_);
  }
}

std::span<ResultRow> RuleRowSink::rows_from(std::uint64_t from) {
  if (from >= rows_.size()) return {};
  return std::span<ResultRow>(rows_).subspan(static_cast<std::size_t>(from));
}

}  // namespace tarnel::engine::cypher
