#pragma once
// Per-node edge counts of one connection type: node index → number of edges of the type at it.

#include <cstdint>
#include <memory>

#include "engine/graph/storage/seeded_hash.h"

namespace tarnel::engine {

using PeerCounts = U32Map<std::uint64_t>;

// Both sides of one connection type's counts: keyed by target and keyed by source.
struct PeerCountPair {
  std::shared_ptr<const PeerCounts> by_target;
  std::shared_ptr<const PeerCounts> by_source;
};

}  // namespace tarnel::engine
