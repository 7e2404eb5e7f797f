#pragma once
// Neighbour selection of the HNSW index: the paper's heuristic, keeping pruned candidates.
//
// Candidates other than the slot itself are walked nearest first (equal distances keep their
// order); a candidate is accepted when it is strictly nearer to the slot than to every slot
// accepted before it, else set aside. When fewer than `bound` are accepted, set-aside candidates
// fill up to `bound` in the order they were set aside.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/graph/indexes/hnsw_distance.h"

namespace tarnel::engine {

// At most `bound` slots chosen among `candidates` (slots with their distance to `slot`).
// Requires: every candidate slot below view.slot_count().
[[nodiscard]] std::vector<std::uint32_t> hnsw_select_neighbors(
    const HnswVectorView& view, std::uint32_t slot, std::span<const HnswCandidate> candidates,
    std::uint64_t bound);

// The same with the vectors read from `rows` (the same floats as the store's, hnsw_search.h's
// hnsw_rows) under `metric`. Requires: the rows hold every candidate slot.
[[nodiscard]] std::vector<std::uint32_t> hnsw_select_neighbors(
    const HnswRows& rows, std::uint8_t metric, std::uint32_t slot,
    std::span<const HnswCandidate> candidates, std::uint64_t bound);

// The distances of the stored slot `slot` to `slots` under `metric`, into `out`: each
// hnsw_slot_distance of the pair, bit for bit. Requires: the rows hold every slot.
void hnsw_slot_distances(const HnswRows& rows, std::uint8_t metric, std::uint32_t slot,
                         std::span<const std::uint32_t> slots, float* out);

}  // namespace tarnel::engine
