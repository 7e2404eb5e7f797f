#pragma once
// Parsed WKT texts shared by every query on a graph: a table from (graph number, exact text) to
// the shared geometry, so that each distinct text is read once per graph while it stays cached.
// Texts are matched exactly (no trimming, case-sensitive); only texts that parse are stored.
//
// The table is bounded: past `max_entries` entries or `max_text_bytes` bytes of keys the oldest
// entries are dropped first. Dropping only costs a later parse again, so answers never change.
// The process keeps one table for all graphs (graph numbers are never reused); a graph's entries
// age out after it is gone.
//
// Thread safety: lookups under the shared lock, parsing outside any lock, inserts under the
// exclusive lock; a text parsed by two threads at once is stored once.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/base/result.h"
#include "engine/graph/cypher/geometry/wkt_reader.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

class WktGeometryCache {
 public:
  WktGeometryCache(std::size_t max_entries, std::size_t max_text_bytes)
      : max_entries_(max_entries), max_text_bytes_(max_text_bytes) {}

  // The cached geometry of the text, parsing and storing it on a miss; the reader's error text
  // when it does not parse.
  [[nodiscard]] Result<SharedGeometry, std::string> parse(std::uint64_t graph_number,
                                                          std::string_view text);

  [[nodiscard]] std::size_t size() const;

 private:
  using Texts = std::unordered_map<std::string, SharedGeometry, StringHash, std::equal_to<>>;

  void evict_oldest();  // Requires: mutex_ held exclusively.

  const std::size_t max_entries_;
  const std::size_t max_text_bytes_;

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::uint64_t, Texts> graphs_;               // guarded by mutex_
  std::deque<std::pair<std::uint64_t, std::string>> insertions_;  // guarded by mutex_, oldest first
  std::size_t entries_ = 0;                                       // guarded by mutex_
  std::size_t text_bytes_ = 0;                                    // guarded by mutex_
};

// The process's table: 16,384 entries, 64 MiB of texts.
[[nodiscard]] WktGeometryCache& wkt_geometry_cache();

// `parse_wkt_geometry` through the process's table, for texts read on `graph`.
[[nodiscard]] Result<SharedGeometry, std::string> parse_wkt_cached(const DirGraph& graph,
                                                                   std::string_view text);

}  // namespace tarnel::engine::cypher
