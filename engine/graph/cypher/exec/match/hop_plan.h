#pragma once
// One hop of a pattern chain as the pattern executor runs it (matcher.h): what the hop asks for
// (its edge and target, its limit, the edge tests it answers for later hops and for the
// executor's pair filters) and the work of one (partial match, frontier node) pair: the hop's
// core (hop_match.h), the edge-reuse and bound-variable filters, the edge tests, the distinct-node
// filter when the caller passes its set, and the extended matches.
//
// The pair work counts the hop's matches in `produced`, stops once the hop's limit is reached,
// and every 1,024 matches checks the stop conditions ("Query timed out" / "Query cancelled") and,
// when it holds the matches, the materialisation ceiling. It reports how the limit met it, so that
// a caller that ran the pair with another count before it can tell whether the list would differ.
//
// Thread safety: a plan is read-only once made and may be shared by the pool's workers; each
// worker passes its own visited set, count and lists.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/edge_between.h"
#include "engine/graph/cypher/exec/match/hop_expansion.h"
#include "engine/graph/cypher/exec/match/hop_match.h"
#include "engine/graph/cypher/exec/match/pattern_executor.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"

namespace tarnel::engine::cypher {

struct PairEdgeFilter;

// Matches between two checks of the stop conditions inside one hop.
inline constexpr std::uint64_t kHopCheckStride = 1024;

// What one hop of the chain asks for.
struct HopPlan {
  const PreparedHop* prepared = nullptr;
  const EdgePattern* edge = nullptr;
  const NodePattern* target = nullptr;
  MatchHop emit;
  bool last = false;
  std::optional<std::uint64_t> limit;
  bool may_stop = false;         // variable-length only: the core may stop at the hop limit
  bool distinct_target = false;  // last hop whose target is the distinct-node variable
  // The next hop when it is a single hop into a node bound before it (the row's, or one this hop
  // or an earlier one binds): a cycle closing, or a pattern running into a bound node. A result
  // of this hop that no edge of the next hop's types joins to that node extends into nothing, so
  // it is dropped here instead of being built and carried into the next frontier; the next hop
  // still matches the edges themselves (their count, conditions, variables and uniqueness).
  const std::string* closing_variable = nullptr;
  std::optional<EdgeTest> closing_test;
  // The executor's pair filters whose second node this hop binds (or that the first hop meets
  // with both nodes bound already).
  struct PairTest {
    const PairEdgeFilter* filter = nullptr;
    EdgeTest test;
  };
  std::vector<PairTest> pair_tests;
};

// Plans the pair filters that hop `e` (the edge's index in `elements`) answers.
void plan_pair_tests(const PatternExecutor& executor, const std::vector<PatternElement>& elements,
                     std::size_t e, HopPlan& plan);

// Plans the closing test of hop `e` (the edge's index in `elements`) when the hop after it goes
// back to a bound node.
void plan_closing_edge(const PatternExecutor& executor, const std::vector<PatternElement>& elements,
                       std::size_t e, HopPlan& plan);

// Whether the hop binds an edge or a path that later hops must not reuse.
[[nodiscard]] bool hop_binds_edge_or_path(const HopPlan& plan);

// How the hop's limit met one pair's work: the results of the core when the limit could stop it
// (`core_limited`), and whether the count reached the limit.
struct PairLimitTrace {
  std::uint64_t core_results = 0;
  bool core_limited = false;
  bool reached = false;
};

// The pairs a hop extends, in order: the frontier's partial matches and the nodes they end at,
// or on a lazy first hop (`lazy_start`, the chain's first node pattern) the start candidates
// alone, whose initial matches are built when their turn comes.
struct HopPairs {
  std::span<const PatternMatch> matches;  // empty on a lazy first hop
  std::span<const std::uint32_t> ends;
  const NodePattern* lazy_start = nullptr;

  [[nodiscard]] std::size_t size() const { return ends.size(); }
};

// The work of one pair: the partial match and the node it ends at. With `seen`, the distinct-node
// filter too. `produced` counts the hop's matches. Without `out` the matches are only counted:
// nothing is held, so the ceiling is the caller's.
[[nodiscard]] Result<PairLimitTrace, std::string> expand_pair(
    const PatternExecutor& executor, const HopPlan& plan, const PatternMatch& partial,
    std::uint32_t end, VisitedSet& visited, std::uint64_t& produced,
    std::unordered_set<std::uint32_t>* seen, ExtendedMatches<PatternMatch>* out);

// Hands each result of a single hop from `end` that `partial` takes (one whose edge it does not
// hold, that agrees with its binding of the target and passes the closing edge and pair tests) to
// take(node, value), in result order, until take returns true. The distinct target is not
// tested. Every 1,024 results the stop conditions are checked.
using SingleHopTake = std::function<bool(std::uint32_t, const BindingValue&)>;
[[nodiscard]] Status<std::string> visit_single_hop_results(const PatternExecutor& executor,
                                                           const HopPlan& plan,
                                                           const PatternMatch& partial,
                                                           std::uint32_t end,
                                                           const SingleHopTake& take);

// `expand_pair` of pair `i` of `pairs`.
[[nodiscard]] Result<PairLimitTrace, std::string> expand_hop_pair(
    const PatternExecutor& executor, const HopPlan& plan, const HopPairs& pairs, std::size_t i,
    VisitedSet& visited, std::uint64_t& produced, std::unordered_set<std::uint32_t>* seen,
    ExtendedMatches<PatternMatch>* out);

}  // namespace tarnel::engine::cypher
