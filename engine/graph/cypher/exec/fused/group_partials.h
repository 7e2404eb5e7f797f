#pragma once
// The per-group partial aggregates of the fused node-scan aggregate: one record per group with
// one slot per aggregate item of the RETURN, fed one argument value per matched node, mergeable
// across the chunks of a parallel scan and finished by the aggregate's name.
//
// Served: count (with or without DISTINCT), sum, avg (also spelled mean and average), min and
// max. Null values are skipped. Only UniqueId, Int64 and Float64 are numbers here (Booleans are
// counted but never summed). Integer sums are exact (a 128-bit total with sticky overflow) and
// fail only when finished outside the 64-bit range; float sums reaching NaN or infinity are
// answers, not errors. min and max keep the earliest of values equal in the total value order,
// also across a merge, where the global record is the earlier one. A DISTINCT slot only collects
// its values (under `value_eq`) and finishes as their number.
//
// Not thread-safe: a record belongs to one chunk of a scan; merging happens on one thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_functions.h"

namespace tarnel::engine::cypher {

using DistinctValueSet = std::unordered_set<Value, ValueHash, ValueEq>;

// One group's slots, as parallel arrays of one entry per aggregate item.
struct GroupPartials {
  std::vector<std::uint64_t> count;          // non-null values
  std::vector<std::uint64_t> numeric_count;  // UniqueId, Int64 and Float64 values
  std::vector<bool> all_integer;             // no UniqueId or Float64 seen
  std::vector<double> float_sum;
  std::vector<ExactIntegerSum> exact_sum;
  std::vector<std::optional<Value>> min;
  std::vector<std::optional<Value>> max;
  std::vector<std::optional<DistinctValueSet>> distinct;  // present for a DISTINCT slot
};

// A fresh record with one slot per flag; a set flag gives the slot an empty distinct set.
[[nodiscard]] GroupPartials new_group_partials(const std::vector<bool>& distinct_flags);

// Feeds one value into `slot`. Requires: `slot` below the record's slot count.
void accumulate_partial(GroupPartials& partials, std::size_t slot, const Value& value,
                        bool distinct);

// Folds `chunk` (the same group's record from a later chunk) into `global`.
void merge_group_partials(GroupPartials& global, GroupPartials&& chunk);

// The slot's result for the aggregate named `function` (lower case); fails only for an integer
// sum outside the 64-bit range ("Integer overflow in sum: result is outside the 64-bit integer
// range"), or with an invariant error for a slot beyond the record.
[[nodiscard]] Result<Value, EngineError> finalize_aggregate(const GroupPartials& partials,
                                                            std::size_t slot,
                                                            std::string_view function,
                                                            bool distinct);

}  // namespace tarnel::engine::cypher
