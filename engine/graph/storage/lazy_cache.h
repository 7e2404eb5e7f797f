#pragma once
// A cache of lazily built, immutable, shared values behind a reader-writer lock.
//
// The discipline: probe under the read lock; on a miss build the value with no lock held; insert
// under the write lock. Two threads may build the same key at once; who wins the race is the
// cache's policy: `KeepFirst` keeps the value already there and hands it to the later builder,
// `TakeLast` replaces it. No lock is held while a value is built or while a caller uses one, and
// no operation holds two locks.
//
// Copying a cache gives an empty one: copies of the graphs that own caches never inherit them.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace tarnel::engine {

enum class CacheRace { KeepFirst, TakeLast };

template <class K, class V, CacheRace Race = CacheRace::KeepFirst, class Hash = std::hash<K>>
class LazyCache {
 public:
  using Handle = std::shared_ptr<const V>;

  LazyCache() = default;
  LazyCache(const LazyCache&) {}
  LazyCache& operator=(const LazyCache&) {
    clear();
    return *this;
  }
  LazyCache(LazyCache&& other) noexcept {
    std::unique_lock lock(other.mutex_);
    map_ = std::move(other.map_);
  }
  LazyCache& operator=(LazyCache&& other) noexcept {
    if (this != &other) {
      Map taken;
      {
        std::unique_lock lock(other.mutex_);
        taken = std::move(other.map_);
      }
      std::unique_lock lock(mutex_);
      map_ = std::move(taken);
    }
    return *this;
  }

  [[nodiscard]] Handle find(const K& key) const {
    std::shared_lock lock(mutex_);
    const auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }

  // Inserts a freshly built value and returns the value the cache holds for the key afterwards
  // (under `KeepFirst`, an earlier insert wins).
  Handle insert(const K& key, Handle value) {
    std::unique_lock lock(mutex_);
    if constexpr (Race == CacheRace::KeepFirst) {
      const auto [it, inserted] = map_.try_emplace(key, std::move(value));
      return it->second;
    } else {
      map_.insert_or_assign(key, value);
      return value;
    }
  }

  // The cached value, or the one `build` makes (outside any lock) and inserts. `build` returns an
  // optional value or an expected-like result; a failed build caches nothing.
  template <class Build>
  auto get_or_build(const K& key, Build&& build) -> decltype(build()) {
    if (Handle hit = find(key)) return hit;
    auto built = build();
    if (!built) return built;
    return insert(key, *built);
  }

  // Drops every value, keeping the table's buckets.
  void clear() {
    std::unique_lock lock(mutex_);
    map_.clear();
  }

  [[nodiscard]] std::size_t size() const {
    std::shared_lock lock(mutex_);
    return map_.size();
  }
  [[nodiscard]] std::size_t bucket_count() const {
    std::shared_lock lock(mutex_);
    return map_.bucket_count();
  }

 private:
  using Map = std::unordered_map<K, Handle, Hash>;
  mutable std::shared_mutex mutex_;
  Map map_;  // guarded by mutex_
};

}  // namespace tarnel::engine
