#pragma once
// The plan cache: optimised query plans kept across calls, so that a repeated read query skips
// parsing, checks, lint and optimisation.
//
// One cache per process, shared by every graph and thread. An entry is keyed by the graph's number
// and version, its schema-locked flag, the lazy-return option and the hash of the query text; it
// holds the plan and the preparation warnings, both shared and immutable, and the text itself: a
// hit compares the text, so two texts whose hashes collide never share a plan (a mismatch is a
// miss). At most 512 entries are kept; a new key beyond that drops the oldest inserted one (first
// in, first out; a hit does not refresh an entry), and a key already present keeps its first plan
// and its place.
//
// Thread safety: lookups share a reader lock and only copy two shared handles under it; an insert
// takes the writer lock for the probe, the eviction and the insertion together. No other lock is
// taken while the cache's lock is held. A plan evicted while a run still uses it stays alive
// through that run's own handle.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

struct PlanCacheKey {
  std::uint64_t graph_number = 0;
  std::uint64_t graph_version = 0;
  bool schema_locked = false;
  bool lazy_return = false;
  std::uint64_t text_hash = 0;

  friend bool operator==(const PlanCacheKey&, const PlanCacheKey&) = default;
};

using SharedPlan = std::shared_ptr<const CypherQuery>;
using SharedWarnings = std::shared_ptr<const std::vector<std::string>>;

struct CachedPlan {
  SharedPlan plan;
  SharedWarnings warnings;
};

// SipHash-1-3 with zero keys over the text's bytes then 0xFF; the parse cache keys texts alike.
[[nodiscard]] std::uint64_t hash_query_text(std::string_view text);

// SipHash-1-3 of a key's five fields under the cache's own keys.
struct PlanCacheKeyHash {
  std::uint64_t k0;
  std::uint64_t k1;
  std::size_t operator()(const PlanCacheKey& key) const;
};

// Fresh random keys from the system (the standard random device should the system refuse), so
// that the bucket layout is unpredictable from outside the process; every cache draws its own.
[[nodiscard]] PlanCacheKeyHash random_plan_cache_hash();

class PlanCache {
 public:
  static constexpr std::size_t kCapacity = 512;

  PlanCache();

  // The entry of `key` when it was stored for this very `text`.
  [[nodiscard]] std::optional<CachedPlan> lookup(const PlanCacheKey& key,
                                                 std::string_view text) const;
  // Stores the value unless `key` is present already (the first value then stays, and the new
  // handles are released); evicts the oldest entry when full.
  void insert(const PlanCacheKey& key, std::string_view text, CachedPlan value);

  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    std::string text;
    CachedPlan value;
  };

  mutable std::shared_mutex mutex_;
  // Guarded by mutex_. `order_` holds exactly the keys of `entries_`, oldest first.
  std::unordered_map<PlanCacheKey, Entry, PlanCacheKeyHash> entries_;
  std::deque<PlanCacheKey> order_;
};

// The process-wide cache, created empty on first use and kept until the process ends.
[[nodiscard]] PlanCache& process_plan_cache();

// Builds the key from its five parts and inserts into the process-wide cache.
void plan_cache_insert(std::uint64_t graph_number, std::uint64_t graph_version, bool schema_locked,
                       bool lazy_return, std::string_view text, SharedPlan plan,
                       SharedWarnings warnings);

}  // namespace tarnel::engine::cypher
