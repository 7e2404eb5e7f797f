#pragma once
// The timeseries family of scalar functions: ts_at, ts_sum, ts_avg, ts_min, ts_max, ts_count,
// ts_first, ts_last, ts_delta and ts_series.
//
// A node's time series are the graph's stored series of that node index, one per channel; each
// point's time is a calendar day (days since 1970-01-01) and the points of a channel stand in
// ascending time order, so every period lookup is a binary search. An observation that is NaN or
// infinite is a gap: aggregates skip it and point lookups treat it as missing.
//
// The first argument names the channel as a property access n.channel on a node variable of the
// row; it is read, never evaluated. Date arguments select a year (an integer or 'YYYY'), a month
// ('YYYY-M') or a day ('YYYY-M-D' or a date value); Null means no bound. Arity is checked before
// anything else; the other messages spell "ts_*" literally.

#include <span>
#include <string_view>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// None when `name` is not one of the ten functions.
[[nodiscard]] FamilyOutcome timeseries_function(const CypherExecutor& executor,
                                                std::string_view name,
                                                std::span<const Expression> args,
                                                const ResultRow& row);

}  // namespace tarnel::engine::cypher
