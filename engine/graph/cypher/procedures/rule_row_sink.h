#pragma once
// Where the rule procedures put their rows. A call's rows are bounded by its row ceiling (the
// query's `max_work_units`, else the safety ceiling of 10,000,000 rows), past which the call fails
// anyway; a rule whose row count grows with the square of a hub's degree must not hold those rows
// in memory first. So the sink keeps every row while the count stays within the ceiling, and once
// the count passes it drops what it holds and only counts: the call then fails with the budget
// text and the full count, and results within the ceiling are exactly what the rule produced.
//
// One sink belongs to one call on one thread.

#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class RuleRowSink {
 public:
  static constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

  explicit RuleRowSink(std::uint64_t ceiling = kUnbounded) : ceiling_(ceiling) {}

  void push(ResultRow row);

  // Every row pushed, kept or not.
  [[nodiscard]] std::uint64_t count() const { return count_; }
  // True once the count has passed the ceiling: the sink then holds no rows.
  [[nodiscard]] bool over_ceiling() const { return count_ > ceiling_; }
  // The rows kept, in push order: all of them while within the ceiling.
  [[nodiscard]] std::span<ResultRow> rows() { return rows_; }
  // The rows kept from position `from` on (empty when `from` is past them).
  [[nodiscard]] std::span<ResultRow> rows_from(std::uint64_t from);
  [[nodiscard]] std::vector<ResultRow> take_rows() && { return std::move(rows_); }

 private:
  std::uint64_t ceiling_;
  std::uint64_t count_ = 0;
  std::vector<ResultRow> rows_;
};

}  // namespace tarnel::engine::cypher
