#include "engine/graph/storage/disk/graph_property_index.h"

#include <algorithm>

namespace tarnel::engine {
namespace {

std::shared_ptr<const TrackerSnapshot> take_snapshot(ChangeTracker& tracker) {
  auto snapshot = std::make_shared<TrackerSnapshot>();
  std::lock_guard lock(tracker.mutex);
  snapshot->changed = tracker.changed;
  snapshot->changed_count = tracker.changed.size();
  snapshot->limit = tracker.limit;
  snapshot->node_bound = tracker.node_bound;
  return snapshot;
}

}  // namespace

std::unique_ptr<PropertyIndexCaches> property_index_caches_new(std::uint32_t bound) {
  auto caches = std::make_unique<PropertyIndexCaches>();
  caches->tracker = std::make_shared<ChangeTracker>();
  caches->tracker->node_bound = bound;
  return caches;
}

StoredPropertyIndexHandle no_stored_property_index(std::string_view) { return nullptr; }

StoredPropertyIndexHandle open_global_property_index(PropertyIndexCaches& caches,
                                                     std::uint32_t node_bound,
                                                     std::string_view property,
                                                     const GlobalIndexOpener& opener) {
  if (caches.global_skip.contains(property)) return nullptr;
  StoredPropertyIndexHandle handle;
  bool cached = false;
  {
    std::shared_lock lock(caches.global_lock);
    if (auto it = caches.global_indexes.find(property); it != caches.global_indexes.end()) {
      handle = it->second;
      cached = true;
    }
  }
  if (!cached) {
    handle = opener(property);
    std::unique_lock lock(caches.global_lock);
    caches.global_indexes.insert_or_assign(std::string(property), handle);
  }
  if (!handle) return nullptr;

  std::shared_ptr<const TrackerSnapshot> snapshot;
  {
    std::shared_lock lock(caches.snapshot_lock);
    if (auto it = caches.global_snapshots.find(property); it != caches.global_snapshots.end()) {
      snapshot = it->second;
    }
  }
  if (!snapshot) {
    auto fresh = take_snapshot(*caches.tracker);
    std::unique_lock lock(caches.snapshot_lock);
    snapshot =
        caches.global_snapshots.try_emplace(std::string(property), std::move(fresh)).first->second;
  }
  const std::uint64_t added =
      node_bound > snapshot->node_bound ? node_bound - snapshot->node_bound : 0;
  if (snapshot->changed_count + added != 0) return nullptr;
  return handle;
}

void drop_property_index_snapshots(PropertyIndexCaches& caches) {
  std::unique_lock lock(caches.snapshot_lock);
  caches.global_snapshots.clear();
}

void property_index_note_change(PropertyIndexCaches& caches, std::uint32_t node) {
  {
    std::lock_guard lock(caches.tracker->mutex);
    caches.tracker->changed.insert(node);
    caches.tracker->counter += 1;
  }
  drop_property_index_snapshots(caches);
}

}  // namespace tarnel::engine
