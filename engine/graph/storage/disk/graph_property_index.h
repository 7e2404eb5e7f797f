#pragma once
// Handles of the stored property indexes of a disk graph: each index is opened at most once,
// lazily, and cached (a missing one too); a cached index is served only while no node has changed
// and none was added since the graph was opened, judged by the first change-tracker snapshot taken
// for the key.
//
// Stored index files have no defined layout yet, so the reader finds none and every lookup answers
// "no index" (callers scan). Writers that change nodes record them in the tracker and call
// `drop_property_index_snapshots`, so a snapshot taken before a change is never reused after it.
//
// Thread safety: each cache has its own reader-writer lock; the tracker has a mutex. No two are
// held at once and none is held while an index is opened.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/graph/storage/seeded_hash.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine {

// An opened stored index (its reader lives with the index format; none exists yet).
class StoredPropertyIndex {
 public:
  virtual ~StoredPropertyIndex() = default;
};
using StoredPropertyIndexHandle = std::shared_ptr<const StoredPropertyIndex>;

struct ChangeTracker {
  std::mutex mutex;
  U32Set changed;             // guarded by mutex
  std::uint64_t counter = 0;  // guarded by mutex
  std::uint64_t limit = 1000;
  std::uint32_t node_bound = 0;
};

struct TrackerSnapshot {
  U32Set changed;
  std::uint64_t changed_count = 0;
  std::uint64_t limit = 0;
  std::uint32_t node_bound = 0;
};

struct PropertyIndexCaches {
  std::unordered_set<std::string, StringHash, std::equal_to<>> global_skip;
  mutable std::shared_mutex global_lock;
  std::unordered_map<std::string, StoredPropertyIndexHandle, StringHash, std::equal_to<>>
      global_indexes;  // guarded by global_lock; a null handle: tried, none
  std::shared_ptr<ChangeTracker> tracker;
  mutable std::shared_mutex snapshot_lock;
  std::unordered_map<std::string, std::shared_ptr<const TrackerSnapshot>, StringHash,
                     std::equal_to<>>
      global_snapshots;  // guarded by snapshot_lock
};

[[nodiscard]] std::unique_ptr<PropertyIndexCaches> property_index_caches_new(std::uint32_t bound);

// Opens the stored global index of a property from the graph directory: none while no stored
// format is defined.
using GlobalIndexOpener = std::function<StoredPropertyIndexHandle(std::string_view property)>;
[[nodiscard]] StoredPropertyIndexHandle no_stored_property_index(std::string_view property);

// The property's global index if it is usable now: opened once, then served while the tracker's
// first snapshot for the property shows no changed and no added nodes (`node_bound` is the graph's
// current node bound).
[[nodiscard]] StoredPropertyIndexHandle open_global_property_index(
    PropertyIndexCaches& caches, std::uint32_t node_bound, std::string_view property,
    const GlobalIndexOpener& opener = no_stored_property_index);

// Records a changed node in the tracker and forgets every snapshot.
void property_index_note_change(PropertyIndexCaches& caches, std::uint32_t node);
void drop_property_index_snapshots(PropertyIndexCaches& caches);

}  // namespace tarnel::engine
