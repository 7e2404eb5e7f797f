#pragma once
// The per-node results of the graph algorithms and the one order in which score lists come back.
//
// Pure values and a pure function; any thread may use them.

#include <cstdint>
#include <span>

namespace tarnel::engine::algorithms {

// A real-valued result of one node (centrality, PageRank, clustering coefficient).
struct NodeScore {
  std::uint32_t node = 0;
  double score = 0.0;

  friend bool operator==(const NodeScore&, const NodeScore&) = default;
};

// An integer result of one node (coreness, eccentricity).
struct NodeCount {
  std::uint32_t node = 0;
  std::uint64_t value = 0;

  friend bool operator==(const NodeCount&, const NodeCount&) = default;
};

// Sorts by score, highest first. Up to 20 entries an insertion sort keeps equal scores in their
// list order; longer lists are sorted unstably, so equal scores end in no defined order. A NaN
// score compares below every number there, so the order stays a strict weak one.
void sort_node_scores(std::span<NodeScore> scores);

}  // namespace tarnel::engine::algorithms
