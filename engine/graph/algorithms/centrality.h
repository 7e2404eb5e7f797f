#pragma once
// Degree, closeness and betweenness centrality over a `SetScope`.
//
// Degree counts every kept edge at both its ends (parallel edges each, a self-loop twice) in one
// scan of the live edges, scaled by 1/(n−1) when normalised. Closeness runs one breadth-first
// search per source against the edges' direction: a source's score is (r−1)/D over the r nodes
// with a directed path to it and the sum D of their distances, times (r−1)/(n−1) when normalised.
// Betweenness is Brandes' algorithm on the undirected scoped graph, halved (every pair is seen
// from both ends), times 2/((n−2)(n−1)) when normalised and n/k when k < n sources were sampled.
// An edge is kept when its connection type is in the scope's list (when one is given) and, with a
// node set, both its endpoints are in the set.
//
// Sources: every scoped node, or with a `sample_size` k below n the local indices ⌊i·n/k⌋ for
// i < k, spread evenly and always starting at 0; no randomness.
//
// Closeness goes onto the query pool from 4,096 sources, betweenness from 4,096 scoped nodes; a
// pooled betweenness adds partial sums in no fixed order, so the last bits of a score may differ
// between runs. The deadline and the cancel flag are tested before source 0 and every 10th source
// (pooled closeness: at every 100th source; degree: every 2^20 live edges); a stop returns the
// CALL time-out text and no scores. Results are sorted with `sort_node_scores`. The graph is only
// read; a read scope of a disk graph's keep-alive arena is held for the whole run.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/result.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/node_scores.h"

namespace tarnel::engine::algorithms {

inline constexpr std::size_t kClosenessPoolThreshold = 4096;    // sources
inline constexpr std::size_t kBetweennessPoolThreshold = 4096;  // scoped nodes
inline constexpr char kSampleSizeZeroText[] = "sample_size must be greater than 0";

struct CentralityParams {
  SetScope scope;
  CallDeadline deadline;
  bool normalized = true;
  std::optional<std::uint64_t> sample_size;  // closeness and betweenness only
};

// The local indices of the sources among n scoped nodes; the text above for a sample size of 0.
[[nodiscard]] Result<std::vector<std::uint64_t>, std::string> sample_sources(
    std::uint64_t n, std::optional<std::uint64_t> sample_size);

// One score per scoped node; empty for an empty scope.
[[nodiscard]] Result<std::vector<NodeScore>, std::string> centrality_degree(
    const DirGraph& graph, const CentralityParams& params);

// One score per source. The sample size is checked before the scope is looked at.
[[nodiscard]] Result<std::vector<NodeScore>, std::string> centrality_closeness(
    const DirGraph& graph, const CentralityParams& params);

// One score per scoped node; with at most two scoped nodes every score is 0 without a search.
[[nodiscard]] Result<std::vector<NodeScore>, std::string> centrality_betweenness(
    const DirGraph& graph, const CentralityParams& params);

}  // namespace tarnel::engine::algorithms
