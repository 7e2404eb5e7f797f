#pragma once
// Embedding buffers and empty HNSW indexes for the index tests.

#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/indexes/hnsw_distance.h"
#include "engine/graph/indexes/hnsw_index.h"

namespace tarnel::engine::hnsw_test {

struct Buffers {
  std::uint64_t dimension = 0;
  std::vector<float> vectors;
  std::vector<float> norms;

  std::uint32_t add(std::span<const float> v) {
    vectors.insert(vectors.end(), v.begin(), v.end());
    norms.push_back(std::sqrt(dot_product_f32(v, v)));
    return static_cast<std::uint32_t>(norms.size() - 1);
  }
  [[nodiscard]] HnswVectorView view(std::uint8_t metric) const {
    return {vectors, norms, dimension, metric};
  }
};

inline HnswIndex empty_index(std::uint8_t metric, std::uint64_t dimension, std::uint64_t m = 4,
                             std::uint64_t ef_construction = 32, std::uint64_t ef_search = 16,
                             std::uint64_t seed = 7) {
  HnswIndex index;
  index.metric = metric;
  index.dimension = dimension;
  index.m = m;
  index.ef_construction = ef_construction;
  index.ef_search = ef_search;
  index.level_seed = seed;
  return index;
}

// The layers of an index with M 2 (room for 4 neighbours on layer 0) whose slots have the given
// lists, each slot on as many layers as it has lists.
inline std::vector<HnswLayerLinks> layers_of(const HnswNestedLists& lists) {
  std::vector<std::uint8_t> levels;
  for (const auto& slot : lists) levels.push_back(static_cast<std::uint8_t>(slot.size() - 1));
  return hnsw_layers_from_lists(2, levels, lists).value();
}

// `count` vectors with components uniform in [-1, 1).
inline Buffers random_buffers(std::uint64_t count, std::uint64_t dimension, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> component(-1.0f, 1.0f);
  Buffers b;
  b.dimension = dimension;
  std::vector<float> v(dimension);
  for (std::uint64_t i = 0; i < count; ++i) {
    for (float& x : v) x = component(rng);
    b.add(v);
  }
  return b;
}

}  // namespace tarnel::engine::hnsw_test
