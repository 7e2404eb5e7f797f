#pragma once
// The pattern executor: turns one pattern chain of a MATCH-like clause, such as
// (a:Person)-[:KNOWS]->(b)-[*1..3]-(c {name: 'x'}), into its matches for one input row.
//
// It validates the chain hop by hop, picks the start nodes of the first node (the row's bound
// node, an index, a scan, or on mapped and disk graphs the source list of a typed outgoing first
// edge), then extends every partial match by one hop at a time (hop_match.h) and builds the
// extended matches (pattern_match.h). Matches come back in a defined order: start candidates in
// scan order, then per partial match the hop's result order.
//
// Edge tests (edge_between.h) drop matches that cannot survive before they are built: a hop whose
// next hop is a single hop into a node already bound (a cycle closing) keeps only the results that
// some edge of the next hop's types joins to that node, the next hop then matching the edges
// themselves; and the executor's pair filters (pair_edge_filter.h) are answered at the hop that
// binds the second of their two nodes. A typed first hop on a mapped or disk graph starts from
// the type's source list, cut to the first node's labels.
//
// Limits. With `max_matches` = m, a first run cuts its work: at most m start nodes for a single
// node pattern, else max(1,000, 100 m); at most max(1,000, 50 m) results of a hop that is not the
// last, and m of the last. When a cut may have lost matches and fewer than m came back, the
// pattern runs once more without the cuts (last hop still m). A hop stops at its limit only after
// its edge tests, which drop results the hop would otherwise count. A hop with 8,192 or more
// partial matches (`parallel_hop_frontier`) runs on the query pool when it has no limit or one at
// least as large; its results keep frontier order, and under a limit they are taken in that order
// as the sequential hop takes them (limited_parallel_hop.h), so they equal the sequential ones.
//
// Failures (the partial results are discarded): the chain texts below; "Query timed out" /
// "Query cancelled" at hop boundaries and every 1,024 results; the materialisation ceiling; a
// parallel worker's first message or "parallel region failed"; the start scan's and the
// expansion's errors unchanged.
//
// Thread safety: one call per executor record at a time; a parallel hop shares the record, the
// graph and the frontier read-only with the pool's workers.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/pattern_executor.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"

namespace tarnel::engine::cypher {

inline constexpr char kPatternMustStartWithNode[] =
    "Pattern must start with a node in parentheses. Example: (n:Person) or ()";
inline constexpr char kExpectedEdgeAfterNode[] =
    "Expected edge pattern after node. Use -[:TYPE]-> for outgoing, <-[:TYPE]- for incoming.";
inline constexpr char kEdgeNeedsTargetNode[] =
    "Edge pattern must be followed by a node pattern. Example: ()-[:KNOWS]->(n:Person)";
inline constexpr char kExpectedNodeAfterEdge[] =
    "Expected node pattern after edge. Complete the pattern with a node: ()-[:EDGE]->(node)";

enum class PatternRunMode : std::uint8_t { Limited = 0, Complete = 1 };

using PatternMatches = std::vector<PatternMatch>;

// The entry of every caller: a limited run, repeated once without cut-offs when it lost matches.
[[nodiscard]] Result<PatternMatches, std::string> execute_pattern_with_fallback(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements);

// One run in the given mode; raises `executor.retry_needed` when a cut may have lost matches.
[[nodiscard]] Result<PatternMatches, std::string> run_pattern(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements,
    PatternRunMode mode);

// The number of matches a complete run gives, the last hop counting its results instead of
// building them (on the query pool from the same frontier size). The earlier hops run as in
// `run_pattern`, with their ceiling; the count itself is never held against one, so comparing it
// with a budget is the caller's. Requires: no `max_matches` and no `distinct_node_var`.
[[nodiscard]] Result<std::uint64_t, std::string> count_pattern_matches(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements);

// `count_pattern_matches` by the node the pattern's last node pattern binds: each node a match
// ends at, with how many do. Requires: a pattern of at least one hop whose last hop is a single
// one, no `max_matches`, no `count_limit` and no `distinct_node_var`.
[[nodiscard]] Result<std::unordered_map<std::uint32_t, std::uint64_t>, std::string>
count_pattern_matches_by_end(const PatternExecutor& executor,
                             const std::vector<PatternElement>& elements);

// Takes one match of a run that hands its matches over as it makes them; true stops the run.
using MatchTaker = std::function<bool(PatternMatch&&)>;

// The matches of a complete run handed to `take` one by one in match order, on the calling
// thread, as the last hop makes them: none is listed. The earlier hops run as in `run_pattern`.
// Requires: no `max_matches` and no `distinct_node_var`.
[[nodiscard]] Status<std::string> visit_pattern_matches(const PatternExecutor& executor,
                                                        const std::vector<PatternElement>& elements,
                                                        const MatchTaker& take);

}  // namespace tarnel::engine::cypher
