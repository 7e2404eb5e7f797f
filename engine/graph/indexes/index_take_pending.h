#pragma once
// Taking the pending work of a search index (index_pending.h) for one refresh.

#include <cstdint>
#include <optional>
#include <set>

#include "engine/graph/indexes/index_pending.h"

namespace tarnel::engine {

struct TakenPending {
  std::set<std::uint32_t> slots;    // the pending set as it was
  std::uint32_t old_watermark = 0;  // slots from here ...
  std::uint32_t new_watermark = 0;  // ... up to here (exclusive) are new since the last refresh
};

// Under the pending mutex: when the watermark is below `bound` (the node slot bound, cut to u32)
// or slots are pending, takes the pending set (leaving it empty), sets the count to 0, raises the
// watermark to `bound` and returns what was taken; otherwise nothing, changing nothing.
[[nodiscard]] std::optional<TakenPending> index_take_pending(IndexPending& pending,
                                                             std::uint64_t bound);

// The number of documents the index lacks: the pending count plus the slots from the watermark up
// to `bound`. Reads the atomics without the mutex.
[[nodiscard]] std::uint64_t index_unindexed_count(const IndexPending& pending, std::uint64_t bound);

}  // namespace tarnel::engine
