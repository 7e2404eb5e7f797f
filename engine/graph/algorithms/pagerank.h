#pragma once
// PageRank by power iteration on the directed scoped graph, with uniform teleportation and the
// rank of nodes without outgoing scoped edges (dangling nodes) spread evenly over all nodes.
//
// Every kept edge u→v counts: parallel edges add to u's out-degree and give v one in-list entry
// each, and a self-loop feeds rank back to its node. An edge is kept when its connection type is
// in the scope's list (when one is given) and, with a node set, both its endpoints are in the set;
// a node whose only edges leave the scope is therefore dangling.
//
// Each iteration, r'(v) = c + Σ d/outdeg(u) · r(u) over v's in-list (the terms in edge-scan order
// dealt round-robin to four running sums, which are added pairwise and then to c), with
// c = D · d / N + (1 − d) / N and D the rank held by dangling nodes. The loop adopts r', stops as
// soon as the L1 change is below the tolerance (a NaN change never stops it) or the iteration
// count reaches the maximum, and returns the last ranks without renormalising. The damping factor
// enters the formulas unchecked.
//
// Each iteration is one pass over the in-lists, which also gathers the L1 change and the next
// dangling total. From 4,096 scoped nodes the pass runs in fixed blocks of nodes whose partial
// sums are added in block order: the ranks are the same on every run and whatever the pool's size
// (they may differ in the last bits from those of one unbroken pass). Below that everything runs
// on the calling thread in one pass. The blocks and the edge scan that builds the in-lists are
// shared out over the query pool, which the calling thread joins, when it has more than one thread
// and is not being built on another thread, and the call's work (the scoped nodes and the kept
// edges, before the scan the graph's live edges) reaches `threaded_work`; each pass of such a
// call then runs on the pool or on the calling thread alone, wherever passes went quicker
// (pass_chooser.h).
//
// The in-lists and the fixed terms made of them are kept with the graph (adjacency_memo.h): a
// later call with the same scoped nodes and connection types takes them and scans no edge.
//
// The deadline and the cancel flag are tested before every iteration (never in the edge scan); a
// stop returns the CALL time-out text and no ranks. The graph is only read; a read scope of a
// disk graph's keep-alive arena is held for the whole run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/result.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/node_scores.h"

namespace tarnel::engine::algorithms {

inline constexpr std::size_t kPageRankPoolThreshold = 4096;
// The work of a call (scoped nodes plus edges) from which its passes are shared out over the query
// pool. From there a call's passes take several milliseconds on one thread, and on three threads
// about half as long even on a first call, whose workers start only then. Below it starting the
// workers, and waiting at the end of every pass for the last of them (on a busy machine a worker
// may be descheduled in the middle of its blocks), costs more than the split saves.
inline constexpr std::uint64_t kPageRankThreadedWork = std::uint64_t{1} << 18;

struct PageRankParams {
  SetScope scope;
  CallDeadline deadline;
  double damping_factor = 0.85;
  std::uint64_t max_iterations = 100;
  double tolerance = 1e-6;
  // False when the caller reads the scores in no particular order and compares equal scores only
  // by value: the sort is then skipped where every score is a number other than -0.0, whose equal
  // values are the same value.
  bool sorted = true;
  // The work from which the passes run on the pool (`kPageRankThreadedWork`; the ranks are the
  // same either way).
  std::uint64_t threaded_work = kPageRankThreadedWork;
};

// One score per scoped node, sorted with `sort_node_scores` (unless `sorted` allows otherwise,
// then in scoped order); empty for an empty scope.
[[nodiscard]] Result<LargeVector<NodeScore>, std::string> centrality_pagerank(
    const DirGraph& graph, const PageRankParams& params);

}  // namespace tarnel::engine::algorithms
