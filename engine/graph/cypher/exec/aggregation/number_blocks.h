#pragma once
// Aggregates of a keyless RETURN or WITH over a stream that offers its value columns as blocks of
// numbers (row_stream.h `NumberColumn`): each aggregate folds a block of up to 1,024 rows from one
// read of its column, with no Value made per row and the deadline and cancel flag tested at the
// same rows as a row-by-row pass (rows 0, 4,096, 8,192, ...). The states come out as
// `aggregate_update` would leave them fed the column's values in row order: sums add in row
// order, and min and max keep the earliest of equal values under the total value order (NaN,
// -0.0 and 0.0 included).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/exec/aggregation/streamed_aggregate.h"
#include "engine/graph/cypher/exec/row_stream.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The number column each aggregate reads (count(*)'s slot left empty), when every aggregate is
// count(*) or a count, sum, avg, min or max without DISTINCT of a bare variable the columns read
// as numbers; none otherwise.
[[nodiscard]] std::optional<std::vector<NumberColumn>> offered_number_columns(
    const StreamColumns& columns, std::span<const StreamAggSpec> specs);

// Feeds rows [0, count) into `states` (one per aggregate, fresh or fed only by this function; null:
// only the stop tests run).
[[nodiscard]] Status<EngineError> fold_number_columns(const CypherExecutor& executor,
                                                      std::uint64_t count,
                                                      std::span<const StreamAggSpec> specs,
                                                      std::span<const NumberColumn> columns,
                                                      std::vector<AggState>* states);

}  // namespace tarnel::engine::cypher
