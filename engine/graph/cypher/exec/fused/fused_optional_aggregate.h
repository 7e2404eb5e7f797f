#pragma once
// The fused OPTIONAL MATCH aggregate: OPTIONAL MATCH <pattern> WITH keys,
// count(...) answered without building the matched rows. Each input row's
// matches are counted (a plain one-hop pattern from the bound node's adjacency,
// any other pattern by the matcher, keeping only matches that agree with the
// row's bindings); rows are grouped by the WITH's key values, each group
// keeping two totals: the rows the OPTIONAL MATCH would yield (a row without a
// match still yields one) and the matches it finds. count(*) and count() read
// the first, a count of an expression the second; an item that computes with
// counts (count(x) * 2) has its counts replaced by those numbers and is
// evaluated against the group's first input row. Groups come out in first-seen
// order, each row carrying the first input row's bindings of the names its keys
// read; the WITH's WHERE filters the rows last. An input without rows comes
// back unchanged.
//
// Failures: the "work units" estimate check against the graph's node count; the
// deadline's and the cancel flag's texts at every 2,048th input row (the first
// included); the matcher's failures, including its safety ceiling under
// "OPTIONAL MATCH count expansion"; evaluation failures. The first failure ends
// the clause.
//
// Thread safety: runs on the query's thread.

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] RowSetResult run_fused_optional_match_aggregate(
    CypherExecutor& executor, const Clause::FusedOptionalMatchAggregate& clause, RowSet rows);

}  // namespace tarnel::engine::cypher
