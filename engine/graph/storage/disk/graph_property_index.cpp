/*
 * Opens stored property indexes lazily and decides whether a cached one may still be served. An
 * open passes the skip set, then the handle cache, then the reader, and finally compares the node
 * bound with a snapshot of the change tracker. The handle is cached before that comparison, so a
 * stale index stays cached but is withheld from the caller. Writers record changed nodes in the
 * tracker and drop the snapshots, which makes the next open take a new one.
 */
#include "engine/graph/storage/disk/graph_property_index.h"

#include "engine/base/sha256.h"

namespace tarnel::engine {
namespace {

std::shared_ptr<const TrackerSnapshot> take_snapshot(ChangeTracker& tracker,
                                                     std::uint32_t stored_bound) {
  auto snapshot = std::make_shared<TrackerSnapshot>();
  // The mutex covers the whole copy, so the set and its count describe the same moment.
  std::lock_guard lock(tracker.mutex);
  snapshot->changed = tracker.changed;
  snapshot->changed_count = tracker.changed.size();
  snapshot->limit = tracker.limit;
  snapshot->node_bound = tracker.node_bound.value_or(stored_bound);
  return snapshot;
}

// The cached snapshot of `key`, or a new one that becomes the cached one unless another thread
// inserted one meanwhile.
template <class Map, class Key>
std::shared_ptr<const TrackerSnapshot> snapshot_for(std::shared_mutex& lock, Map& snapshots,
                                                    const Key& key, ChangeTracker& tracker,
                                                    std::uint32_t stored_bound) {
  {
    std::shared_lock read(lock);
    if (auto it = snapshots.find(key); it != snapshots.end()) return it->second;
  }
  // The snapshot lock is released before this call, because copying the tracker takes the
  // tracker's own mutex and no two locks may be held together.
  auto fresh = take_snapshot(tracker, stored_bound);
  std::unique_lock write(lock);
  // If another thread was first, `try_emplace` keeps its snapshot and that one is returned, so
  // callers share a single snapshot per key.
  return snapshots.try_emplace(Key(key), std::move(fresh)).first->second;
}

bool snapshot_is_clean(const TrackerSnapshot& snapshot, std::uint32_t now) {
  // With a recorded bound of 100, a current bound of 103 counts 3 added nodes and the index is
  // withheld. A current bound at or below the recorded one counts 0 instead of wrapping around.
  const std::uint64_t added = now > snapshot.node_bound ? now - snapshot.node_bound : 0;
  return snapshot.changed_count + added == 0;
}

// Folds a failed open and an open that found nothing into the same null handle, which is also the
// form in which the caches remember both.
StoredPropertyIndexHandle handle_of(StoredIndexOpen opened) {
  if (!opened || !*opened) return nullptr;
  return std::move(**opened);
}

bool is_index_name_char(unsigned char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::vector<std::uint32_t> disk_property_index_lookup_eq(const StoredPropertyIndex& index,
                                                         std::string_view text) {
  return index.lookup_eq(text);
}

std::vector<std::uint32_t> disk_property_index_lookup_prefix(const StoredPropertyIndex& index,
                                                             std::string_view prefix) {
  return index.lookup_prefix(prefix);
}

std::unique_ptr<PropertyIndexCaches> property_index_caches_new(std::uint32_t bound) {
  auto caches = std::make_unique<PropertyIndexCaches>();
  // No lock is needed here, since no other thread can reach the new caches yet.
  caches->tracker->node_bound = bound;
  return caches;
}

const StoredIndexReader& stored_index_reader() {
  static const StoredIndexReader reader{
      [](const std::filesystem::path&, std::string_view, std::string_view) -> StoredIndexOpen {
        // An empty optional means "no index" and is not an error, so a global open with this
        // reader goes on to try the older stem before caching a null handle.
        return std::optional<StoredPropertyIndexHandle>();
      },
      [](const std::vector<std::filesystem::path>&, std::string_view) -> StoredIndexOpen {
        return std::optional<StoredPropertyIndexHandle>();
      }};
  return reader;
}

std::string global_index_stem_v2(std::string_view property) {
  constexpr std::string_view kDomain = "tarnel-property-index-v2";
  std::string message(kDomain);
  message.push_back('\0');  // no node type
  // The length ahead of the text marks where the property begins and ends. For "name" the message
  // has 24 domain bytes, one 0 byte, the bytes 4,0,0,0,0,0,0,0 and the 4 text bytes, 37 in all.
  const std::uint64_t length = property.size();
  for (int i = 0; i < 8; ++i) message.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  message.append(property);
  return "global_index_v2_" + sha256_hex(sha256_digest(message));
}

// Turns "Größe 1" into "Gr__e_1". Different names can give the same result: "a b" and "a_b" both
// become "a_b".
std::string sanitize_index_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (is_index_name_char(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('_');
    // One '_' per character: skip the continuation bytes of a multi-byte character.
    while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

std::vector<std::filesystem::path> global_index_paths(const std::filesystem::path& dir,
                                                      std::string_view stem) {
  std::vector<std::filesystem::path> paths;
  for (std::string_view suffix : {"_meta.bin", "_keys.bin", "_offsets.bin", "_ids.bin"}) {
    paths.push_back(dir / (std::string(stem) + std::string(suffix)));
  }
  return paths;
}

bool has_property_index(const PropertyIndexCaches& caches, const std::filesystem::path& dir,
                        std::string_view node_type, std::string_view property,
                        const StoredIndexReader& reader) {
  TypedIndexKey key{std::string(node_type), std::string(property)};
  if (caches.typed_skip.contains(key)) return false;
  {
    std::shared_lock lock(caches.typed_lock);
    if (auto it = caches.typed_indexes.find(key); it != caches.typed_indexes.end()) {
      // A cached null handle means an earlier open found nothing usable, so the answer is no
      // without touching the files again.
      return it->second != nullptr;
    }
  }
  return handle_of(reader.open_typed(dir, node_type, property)) != nullptr;
}

StoredPropertyIndexHandle open_property_index(const PropertyIndexCaches& caches,
                                              const std::filesystem::path& dir, NodeBounds bounds,
                                              std::string_view node_type, std::string_view property,
                                              const StoredIndexReader& reader) {
  TypedIndexKey key{std::string(node_type), std::string(property)};
  if (caches.typed_skip.contains(key)) return nullptr;
  StoredPropertyIndexHandle handle;
  // Kept apart from the handle because a null handle can itself be a cached answer; testing the
  // handle alone would reopen a missing index on every call.
  bool cached = false;
  {
    std::shared_lock lock(caches.typed_lock);
    if (auto it = caches.typed_indexes.find(key); it != caches.typed_indexes.end()) {
      handle = it->second;
      cached = true;
    }
  }
  if (!cached) {
    handle = handle_of(reader.open_typed(dir, node_type, property));
    // The lock is taken only after the reader has returned, so slow file access does not block
    // lookups of other keys.
    std::unique_lock lock(caches.typed_lock);
    caches.typed_indexes.insert_or_assign(key, handle);
  }
  if (!handle) return nullptr;
  auto snapshot = snapshot_for(caches.typed_snapshot_lock, caches.typed_snapshots, key,
                               *caches.tracker, bounds.stored);
  // Withholding the handle leaves the cache entry in place; the caller gets null and has to find
  // the nodes another way.
  return snapshot_is_clean(*snapshot, bounds.now) ? handle : nullptr;
}

StoredPropertyIndexHandle open_global_property_index(const PropertyIndexCaches& caches,
                                                     const std::filesystem::path& dir,
                                                     NodeBounds bounds, std::string_view property,
                                                     const StoredIndexReader& reader) {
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
    StoredIndexOpen current =
        reader.open_global(global_index_paths(dir, global_index_stem_v2(property)), property);
    // Only a successful open that found nothing leads to the older stem. After an error `current`
    // is false, so the failure goes straight into the cache as a null handle.
    if (current && !*current) {
      // The current stem has no index: files written under the older stem may.
      current = reader.open_global(
          global_index_paths(dir, "global_index_" + sanitize_index_name(property)), property);
    }
    handle = handle_of(std::move(current));
    std::unique_lock lock(caches.global_lock);
    caches.global_indexes.insert_or_assign(std::string(property), handle);
  }
  if (!handle) return nullptr;
  auto snapshot = snapshot_for(caches.global_snapshot_lock, caches.global_snapshots,
                               std::string(property), *caches.tracker, bounds.stored);
  return snapshot_is_clean(*snapshot, bounds.now) ? handle : nullptr;
}

// Clears the typed and the global snapshots one after the other, never holding both locks. The
// tracker keeps its changed nodes, so the snapshots taken next still show them.
void drop_property_index_snapshots(PropertyIndexCaches& caches) {
  {
    std::unique_lock lock(caches.typed_snapshot_lock);
    caches.typed_snapshots.clear();
  }
  std::unique_lock lock(caches.global_snapshot_lock);
  caches.global_snapshots.clear();
}

void property_index_note_change(PropertyIndexCaches& caches, std::uint32_t node) {
  {
    std::lock_guard lock(caches.tracker->mutex);
    // Recording must come before the drop. In the opposite order a reader could cache a snapshot
    // between the two steps that lacks this node, and it would go on serving the outdated index.
    // Noting node 7 twice leaves one entry in the set but adds 2 to the counter.
    caches.tracker->changed.insert(node);
    caches.tracker->counter += 1;
  }
  drop_property_index_snapshots(caches);
}

}  // namespace tarnel::engine
