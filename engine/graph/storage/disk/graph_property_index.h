#pragma once
// Handles of the stored property indexes of a disk graph: per (node type, property) indexes and
// global per-property indexes over all types. Each index is opened at most once, lazily, and
// cached (a missing one too, and an index whose files failed to open: neither is retried). A
// cached index is served only while the first change-tracker snapshot taken for its key shows no
// changed node and no node added past the bound recorded when the graph was opened.
//
// Stored index files have no defined layout, so the reader of this engine (`stored_index_reader`)
// finds none: every open answers "no index" and callers scan, which is always correct. The caches
// and the staleness rule work for any reader passed in.
//
// Global index files sit in the graph directory under a stem, four files each (stem + "_meta.bin",
// "_keys.bin", "_offsets.bin", "_ids.bin"). The current stem is tried first, then the older one
// (`sanitize_index_name`) when the current one has no index; an error ends the search.
//
// Writers: every write that changes a node (or its properties) of a disk graph must call
// `property_index_note_change`, which records the node in the tracker and drops BOTH snapshot
// caches (typed and global). Snapshots are cached per key for reuse, so a snapshot taken before
// a change would otherwise keep serving a stored index that misses the change. Nodes appended past
// the recorded bound need no call: the node bound passed to the opens already shows them.
//
// Thread safety: each cache has its own reader-writer lock and the tracker a mutex; no two are
// held at once and none is held while index files are opened, so two threads may open the same
// index at once (the later insertion wins). Skip sets change only while the graph is held
// exclusively.

#include <cstdint>
#include <filesystem>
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
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/seeded_hash.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine {

// An opened stored index: texts of one property with the nodes holding them.
class StoredPropertyIndex {
 public:
  virtual ~StoredPropertyIndex() = default;
  // Nodes whose text equals `text`, in index order.
  [[nodiscard]] virtual std::vector<std::uint32_t> lookup_eq(std::string_view text) const = 0;
  // Nodes whose text begins with `prefix`, in index order.
  [[nodiscard]] virtual std::vector<std::uint32_t> lookup_prefix(std::string_view prefix) const = 0;
};
using StoredPropertyIndexHandle = std::shared_ptr<const StoredPropertyIndex>;

[[nodiscard]] std::vector<std::uint32_t> disk_property_index_lookup_eq(
    const StoredPropertyIndex& index, std::string_view text);
[[nodiscard]] std::vector<std::uint32_t> disk_property_index_lookup_prefix(
    const StoredPropertyIndex& index, std::string_view prefix);

// The changes a disk graph's writers record; shared by the graph and its snapshots' takers.
struct ChangeTracker {
  std::mutex mutex;
  U32Set changed;             // guarded by mutex
  std::uint64_t counter = 0;  // guarded by mutex
  std::uint64_t limit = 1000;
  // The node bound when the graph was opened; unset: the graph's stored node-slot count, which
  // never changes after opening, stands in.
  std::optional<std::uint32_t> node_bound;
};

struct TrackerSnapshot {
  U32Set changed;
  std::uint64_t changed_count = 0;
  std::uint64_t limit = 0;
  std::uint32_t node_bound = 0;
};

struct TypedIndexKeyHash {
  std::size_t operator()(const std::pair<std::string, std::string>& k) const {
    const StringHash h;
    return h(k.first) * 31 + h(k.second);
  }
};
using TypedIndexKey = std::pair<std::string, std::string>;  // (node type, property)
template <class V>
using TypedIndexMap = std::unordered_map<TypedIndexKey, V, TypedIndexKeyHash>;
template <class V>
using PropertyNameMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

struct PropertyIndexCaches {
  // Pairs and properties for which no stored index is used.
  std::unordered_set<TypedIndexKey, TypedIndexKeyHash> typed_skip;
  std::unordered_set<std::string, StringHash, std::equal_to<>> global_skip;

  // A present key with a null handle: tried, no usable index.
  mutable std::shared_mutex typed_lock;
  mutable TypedIndexMap<StoredPropertyIndexHandle> typed_indexes;  // guarded by typed_lock
  mutable std::shared_mutex global_lock;
  mutable PropertyNameMap<StoredPropertyIndexHandle> global_indexes;  // guarded by global_lock

  std::shared_ptr<ChangeTracker> tracker = std::make_shared<ChangeTracker>();

  // The first snapshot taken per key.
  mutable std::shared_mutex typed_snapshot_lock;
  mutable TypedIndexMap<std::shared_ptr<const TrackerSnapshot>> typed_snapshots;  // guarded
  mutable std::shared_mutex global_snapshot_lock;
  mutable PropertyNameMap<std::shared_ptr<const TrackerSnapshot>> global_snapshots;  // guarded
};

// Caches with an empty tracker whose recorded node bound is `bound`.
[[nodiscard]] std::unique_ptr<PropertyIndexCaches> property_index_caches_new(std::uint32_t bound);

// --- Reading index files -----------------------------------------------------------------------

// None: no index stored; an error: files that could not be read (callers treat both as no index).
using StoredIndexOpen = Result<std::optional<StoredPropertyIndexHandle>, IoError>;

// How index files are opened. Both members are called with no lock held.
struct StoredIndexReader {
  // (graph directory, node type, property)
  std::function<StoredIndexOpen(const std::filesystem::path&, std::string_view, std::string_view)>
      open_typed;
  // (the four file paths of a stem, property)
  std::function<StoredIndexOpen(const std::vector<std::filesystem::path>&, std::string_view)>
      open_global;
};
// This engine's reader: no stored layout is defined, so it finds no index.
[[nodiscard]] const StoredIndexReader& stored_index_reader();

// "global_index_v2_" + 64 lowercase hex digits of the SHA-256 digest of the domain text
// "tarnel-property-index-v2", a 0 byte (no node type), the property's byte length as u64
// little-endian and its bytes.
[[nodiscard]] std::string global_index_stem_v2(std::string_view property);
// `name` with every character other than '-', '0'-'9', 'A'-'Z', 'a'-'z' replaced by one '_' (one
// per character, whatever its UTF-8 length).
[[nodiscard]] std::string sanitize_index_name(std::string_view name);
// The four files of a stem under `dir`: _meta, _keys, _offsets, _ids.
[[nodiscard]] std::vector<std::filesystem::path> global_index_paths(
    const std::filesystem::path& dir, std::string_view stem);

// --- Handles -----------------------------------------------------------------------------------

// What the staleness rule compares: the graph's node bound now and its stored node-slot count
// (the recorded bound when the tracker holds none).
struct NodeBounds {
  std::uint32_t now = 0;
  std::uint32_t stored = 0;
};

// Whether a stored index exists for the pair: a probe that fills no cache (and ignores staleness).
[[nodiscard]] bool has_property_index(const PropertyIndexCaches& caches,
                                      const std::filesystem::path& dir, std::string_view node_type,
                                      std::string_view property,
                                      const StoredIndexReader& reader = stored_index_reader());
// The pair's index if it is usable now.
[[nodiscard]] StoredPropertyIndexHandle open_property_index(
    const PropertyIndexCaches& caches, const std::filesystem::path& dir, NodeBounds bounds,
    std::string_view node_type, std::string_view property,
    const StoredIndexReader& reader = stored_index_reader());
// The property's global index if it is usable now.
[[nodiscard]] StoredPropertyIndexHandle open_global_property_index(
    const PropertyIndexCaches& caches, const std::filesystem::path& dir, NodeBounds bounds,
    std::string_view property, const StoredIndexReader& reader = stored_index_reader());

// --- Writers -----------------------------------------------------------------------------------

// Records a changed node in the tracker, then drops both snapshot caches.
void property_index_note_change(PropertyIndexCaches& caches, std::uint32_t node);
// Drops both snapshot caches (typed and global).
void drop_property_index_snapshots(PropertyIndexCaches& caches);

}  // namespace tarnel::engine
