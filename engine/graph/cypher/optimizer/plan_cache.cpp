/*
 * Keeps plans in a hash map for lookup and their keys in a queue for eviction order, both behind
 * one reader-writer lock. Map hashing uses random keys drawn for each cache, while the text hash
 * inside a key comes from the parse cache's function. A lookup must build its key with that same
 * text hash, or it misses what plan_cache_insert stored.
 */
#include "engine/graph/cypher/optimizer/plan_cache.h"

#include <sys/random.h>

#include <mutex>
#include <random>
#include <utility>

#include "engine/base/siphash.h"
#include "engine/graph/cypher/parser/parse_cache.h"

namespace tarnel::engine::cypher {

std::uint64_t hash_query_text(std::string_view text) { return parse_cache_key(text); }

std::size_t PlanCacheKeyHash::operator()(const PlanCacheKey& key) const {
  SipHasher13 hasher(k0, k1);
  hasher.write_u64(key.graph_number);
  hasher.write_u64(key.graph_version);
  hasher.write_u8(key.schema_locked ? 1 : 0);
  hasher.write_u8(key.lazy_return ? 1 : 0);
  hasher.write_u64(key.text_hash);
  return static_cast<std::size_t>(hasher.finish());
}

PlanCacheKeyHash random_plan_cache_hash() {
  // A short read counts as a refusal: unless all 16 bytes arrive, both keys are drawn again below.
  std::uint64_t keys[2] = {0, 0};
  // One system call; the standard random device probes the processor first, which is slow in a
  // virtual machine.
  if (getrandom(keys, sizeof keys, 0) != static_cast<ssize_t>(sizeof keys)) {
    std::random_device device;
    for (std::uint64_t& key : keys) {
      // Each draw supplies 32 bits, so two make one 64-bit key.
      key = (static_cast<std::uint64_t>(device()) << 32) | static_cast<std::uint64_t>(device());
    }
  }
  return PlanCacheKeyHash{keys[0], keys[1]};
}

PlanCache::PlanCache() : entries_(kCapacity, random_plan_cache_hash()) {}

std::optional<CachedPlan> PlanCache::lookup(const PlanCacheKey& key, std::string_view text) const {
  std::shared_lock lock(mutex_);
  if (entries_.empty()) return std::nullopt;
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.text != text) return std::nullopt;
  return it->second.value;
}

void PlanCache::insert(const PlanCacheKey& key, std::string_view text, CachedPlan value) {
  // Built before locking, so copying the text does not hold up readers.
  Entry entry{std::string(text), std::move(value)};
  std::unique_lock lock(mutex_);
  // When two texts share a key, the first keeps the entry and the second goes on missing until
  // that entry is evicted.
  if (entries_.contains(key)) return;
  // With 512 entries held, a new key first removes the front of `order_`, so the size stays at
  // 512. The map erase comes before the pop because it reads the key from the queue's front.
  if (entries_.size() >= kCapacity && !order_.empty()) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  // The key goes into `order_` first: should the map's insertion fail, the key is taken back out,
  // so the two never disagree.
  order_.push_back(key);
  try {
    entries_.emplace(key, std::move(entry));
  } catch (...) {
    order_.pop_back();
    throw;
  }
}

std::size_t PlanCache::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

PlanCache& process_plan_cache() {
  static PlanCache cache;
  return cache;
}

void plan_cache_insert(std::uint64_t graph_number, std::uint64_t graph_version, bool schema_locked,
                       bool lazy_return, std::string_view text, SharedPlan plan,
                       SharedWarnings warnings) {
  const PlanCacheKey key{graph_number, graph_version, schema_locked, lazy_return,
                         hash_query_text(text)};
  process_plan_cache().insert(key, text, CachedPlan{std::move(plan), std::move(warnings)});
}

}  // namespace tarnel::engine::cypher
