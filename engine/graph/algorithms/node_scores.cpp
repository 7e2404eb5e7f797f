#include "engine/graph/algorithms/node_scores.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tarnel::engine::algorithms {
namespace {

constexpr std::size_t kInsertionSortLimit = 20;

}  // namespace

void sort_node_scores(std::span<NodeScore> scores) {
  if (scores.size() <= 1) return;
  if (scores.size() <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < scores.size(); ++i) {
      const NodeScore moving = scores[i];
      std::size_t j = i;
      while (j > 0 && moving.score > scores[j - 1].score) {
        scores[j] = scores[j - 1];
        --j;
      }
      scores[j] = moving;
    }
    return;
  }
  // Without NaN the plain comparison answers every comparison as the full one does, so the
  // sort makes the same moves and leaves the same order, ties included.
  if (std::ranges::none_of(scores, [](const NodeScore& s) { return std::isnan(s.score); })) {
    std::ranges::sort(scores,
                      [](const NodeScore& a, const NodeScore& b) { return a.score > b.score; });
    return;
  }
  std::ranges::sort(scores, [](const NodeScore& a, const NodeScore& b) {
    if (std::isnan(b.score)) return !std::isnan(a.score);
    if (std::isnan(a.score)) return false;
    return a.score > b.score;
  });
}

}  // namespace tarnel::engine::algorithms
