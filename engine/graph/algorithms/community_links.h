#pragma once
// The small pieces the community graphs are assembled from: the weight an edge record gives, the
// merge of a node's links into one entry per neighbour, and the collector that sums links per pair
// of communities when a graph collapses.
//
// Links of one neighbour are summed in the order they were added (the sorts are stable), so the
// same input gives the same bits.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/graph/algorithms/community_graph.h"
#include "engine/graph/storage/node_record.h"

namespace tarnel::engine::algorithms {

// The first property under `key` as a weight: UniqueId, Int64 and Float64 as reals, else 1.0.
[[nodiscard]] inline double edge_record_weight(const EdgeRecord& record, InternedKey key) {
  for (const auto& [name, value] : record.properties) {
    if (name != key) continue;
    switch (value.kind()) {
      case ValueKind::UniqueId:
        return static_cast<double>(value.as_unique_id());
      case ValueKind::Int64:
        return static_cast<double>(value.as_int64());
      case ValueKind::Float64:
        return value.as_float64();
      default:
        return 1.0;
    }
  }
  return 1.0;
}

// Sorts by neighbour (stable: an insertion sort up to 20 entries) and merges each run of one
// neighbour into one entry holding the run's sum.
inline void sort_merge_links(std::vector<CommunityLink>& list) {
  if (list.size() < 2) return;
  const auto by_neighbour = [](const CommunityLink& a, const CommunityLink& b) {
    return a.neighbour < b.neighbour;
  };
  if (list.size() <= 20) {
    for (std::size_t i = 1; i < list.size(); ++i) {
      const CommunityLink moving = list[i];
      std::size_t j = i;
      while (j > 0 && list[j - 1].neighbour > moving.neighbour) {
        list[j] = list[j - 1];
        --j;
      }
      list[j] = moving;
    }
  } else {
    std::ranges::stable_sort(list, by_neighbour);
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (out > 0 && list[out - 1].neighbour == list[i].neighbour) {
      list[out - 1].weight += list[i].weight;
    } else {
      list[out++] = list[i];
    }
  }
  list.resize(out);
}

// The links of a coarser graph of `count` nodes, summed per pair in the order they are added.
class LinkCollector {
 public:
  explicit LinkCollector(std::uint64_t count) : lists_(count) {}

  void add(std::uint64_t from, std::uint64_t to, double weight) {
    lists_[from].push_back({to, weight});
  }

  [[nodiscard]] CommunityAdjacency finish() && {
    for (std::vector<CommunityLink>& list : lists_) sort_merge_links(list);
    return std::move(lists_);
  }

 private:
  CommunityAdjacency lists_;
};

}  // namespace tarnel::engine::algorithms
