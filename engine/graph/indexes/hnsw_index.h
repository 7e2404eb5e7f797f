#pragma once
// The approximate-nearest-neighbour graph over the slots of one embedding store.
//
// Each slot sits on layers 0 to `levels[slot]`; `layers[slot][l]` lists its neighbours on layer
// l. Layer 0 allows 2 × M neighbours a slot, every upper layer M. Searches start at the entry
// point, which sits on the top layer `max_level`. The structure is a plain value: the embedding
// store that holds it decides who may read and replace it.

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnel::engine {

struct HnswIndex {
  std::uint64_t m = 0;
  std::uint64_t ef_construction = 0;
  std::uint64_t ef_search = 0;
  std::uint8_t metric = 0;  // metric code: 0 cosine, 1 dot_product, 2 euclidean
  std::uint64_t dimension = 0;
  std::uint64_t node_count = 0;
  std::vector<std::uint8_t> levels;                             // top layer of each slot
  std::vector<std::vector<std::vector<std::uint32_t>>> layers;  // slot → layer → neighbour ids
  std::optional<std::uint32_t> entry_point;
  std::uint64_t max_level = 0;
  std::uint64_t level_seed = 0;
  std::uint64_t insertion_count = 0;

  friend bool operator==(const HnswIndex&, const HnswIndex&) = default;
};

}  // namespace tarnel::engine
