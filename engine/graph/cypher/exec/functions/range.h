#pragma once
// range(start, end[, step]): the Int64 values from start to end inclusive by step (default 1).
//
// The bounds are converted with `value_to_integer`. Before any memory is reserved the item count
// is settled in 128-bit arithmetic, held to 2^23 items (256 MiB of 32-byte values), charged to the
// query's work budget and checked against the deadline; then room is reserved once and the list
// filled, with the deadline and cancel flag looked at every 4,096 items.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

inline constexpr std::uint64_t kRangeItemLimit = std::uint64_t{1} << 23;

// The first `keep` items of the range and its whole item count, after every check the whole list
// passes (so a prefix fails exactly when the whole list would).
struct RangePrefix {
  std::vector<Value> items;
  std::uint64_t count = 0;
};
[[nodiscard]] Result<RangePrefix, EngineError> range_prefix(const CypherExecutor& executor,
                                                            std::span<const Expression> args,
                                                            const ResultRow& row,
                                                            std::uint64_t keep);

[[nodiscard]] EvalResult range_function(const CypherExecutor& executor,
                                        std::span<const Expression> args, const ResultRow& row);

}  // namespace tarnel::engine::cypher
