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

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] RowSetResult run_fused_optional_match_aggregate(
    CypherExecutor& executor, const Clause::FusedOptionalMatchAggregate& clause, RowSet rows);

// The RETURN right after such a clause grouping its rows again, answered over the clause's groups
// without making their rows: the clause's items are its node key under its own name and counts
// (no DISTINCT, WHERE or limit hint); the RETURN's keys are properties of that node, its
// aggregates single-pass ones (count, sum, avg, min, max, not DISTINCT) of count(*) or of the
// count columns, with no DISTINCT, HAVING or limit hint, and the ordering after it (`carry`)
// reads its columns only. Per group of the clause, in first-seen order, its node's keys are read
// (as a node scan reads them where they lower, else evaluated; a failing read is Null) and the
// group's count feeds the RETURN group of those keys, first-seen order kept: the rows, values and
// row order that the clause's rows grouped by the RETURN give, each row binding the node of its
// group's first row.
//
// `optional_match_regroup_fits` tells the shape; `run_fused_optional_match_regroup` answers none,
// leaving `rows` untouched, for another shape or for input rows that do not all bind the node
// (or that is empty). The clause's groups count against the row budget under `label` as its
// rows would; otherwise the clause's failures.
[[nodiscard]] bool optional_match_regroup_fits(const Clause::FusedOptionalMatchAggregate& clause,
                                               const ReturnClause& regroup,
                                               std::span<const std::string> carry);
[[nodiscard]] std::optional<RowSetResult> run_fused_optional_match_regroup(
    CypherExecutor& executor, const Clause::FusedOptionalMatchAggregate& clause,
    const ReturnClause& regroup, std::span<const std::string> carry, RowSet& rows,
    std::string_view label);

}  // namespace tarnel::engine::cypher
