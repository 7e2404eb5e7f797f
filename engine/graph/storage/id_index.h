#pragma once
// Id indexes: per node type, id value → node index, built from the type's nodes on first use.
//
// An index is a chain: a base layer, optionally under change layers whose entries override the
// layers below (node 0xFFFFFFFF marks an id removed). A base body is an integer table when every
// id of the type is a UniqueId, else a general table keyed by value. Lookups are lenient (numeric
// ids match across UniqueId, Int64 and integral Float64) or exact.
//
// A disk graph may answer from its id index file (id_index_file.h) until a type's index is built.
// Building reports duplicate ids on standard error, at most five times per process, then once that
// further warnings are suppressed.
//
// Thread safety: the built indexes are guarded by a reader-writer lock; a body is built with no
// lock held and the first one inserted wins.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/storage/disk/id_index_file.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine {

inline constexpr std::uint32_t kRemovedId = 0xFFFFFFFFu;

struct IdKeyHash {
  std::size_t operator()(std::uint32_t k) const noexcept {
    const std::uint64_t h = std::uint64_t{k} * 0xf1357aea2e62a9c5ull;
    return static_cast<std::size_t>((h << 26) | (h >> 38));
  }
};
using IntegerIdBody = std::unordered_map<std::uint32_t, std::uint32_t, IdKeyHash>;
using GeneralIdBody = std::unordered_map<Value, std::uint32_t, ValueHash, ValueEq>;
using IdIndexBody = std::variant<IntegerIdBody, GeneralIdBody>;

struct IdIndex {
  IdIndexBody body;
  std::uint64_t base_count = 0;           // base layer: its number of ids
  std::shared_ptr<const IdIndex> parent;  // set: a change layer over `parent`
};

// The id indexes of one graph. `built` grows while the graph is shared (lookups build missing
// indexes under the lock); `stale_types` and `file` change only while the graph is held
// exclusively, so they are read without the lock.
struct IdIndexes {
  mutable std::shared_mutex lock;
  mutable std::unordered_map<std::string, std::shared_ptr<const IdIndex>, StringHash,
                             std::equal_to<>>
      built;  // guarded by lock
  // Types whose file payload no longer matches their nodes.
  std::unordered_set<std::string, StringHash, std::equal_to<>> stale_types;
  std::shared_ptr<const IdIndexFile> file;
};

[[nodiscard]] std::optional<std::uint32_t> body_lookup_lenient(const IdIndexBody& body,
                                                               const Value& id);
[[nodiscard]] std::optional<std::uint32_t> body_lookup_exact(const IdIndexBody& body,
                                                             const Value& id);
// The chain's answer (a removal marker gives none).
[[nodiscard]] std::optional<std::uint32_t> id_index_lookup(const IdIndex& index, const Value& id,
                                                           bool lenient);
// The number of live ids in the chain; 0 when that would not be positive.
[[nodiscard]] std::uint64_t id_index_count(const IdIndex& index);

// A base body from (id, node) pairs in node-list order: integer when every id is a UniqueId; a
// repeated id keeps its last node. Duplicates are reported on standard error (bounded, see above).
[[nodiscard]] IdIndexBody build_id_index_body(
    const std::vector<std::pair<Value, std::uint32_t>>& pairs, std::string_view type_name);
[[nodiscard]] std::size_t id_index_body_size(const IdIndexBody& body);

// The node of `id` in the type: a built index, else the file, else an index built now from
// `collect()` (the type's (id, node) pairs) and kept.
template <class Collect>
[[nodiscard]] std::optional<std::uint32_t> lookup_node_by_id(const IdIndexes& indexes,
                                                             std::string_view type_name,
                                                             const Value& id, Collect&& collect);

struct IdLookupAnswer {
  bool found = false;
  std::uint32_t node = 0;
  std::uint64_t count = 0;
};
// Exact lookup without building; none when no index is available for the type.
[[nodiscard]] std::optional<IdLookupAnswer> id_index_lookup_value(const IdIndexes& indexes,
                                                                  std::string_view type_name,
                                                                  const Value& id);
[[nodiscard]] bool has_id_index(const IdIndexes& indexes, std::string_view type_name);
// Installs stored indexes, replacing built ones; empties the stale types and drops the file.
void id_index_from_loaded(IdIndexes& indexes, std::unordered_map<std::string, IdIndexBody> loaded);

// Records changed ids of a type, for writers holding the graph exclusively. `changes` maps ids to
// their node now, kRemovedId for an id that left the type. A built index gets the changes as a
// change layer over it; a type answered from the file is marked stale, so its next lookup builds
// from the nodes; a type with neither needs nothing, as its first lookup reads the nodes.
void id_index_record_changes(IdIndexes& indexes, std::string_view type_name, IdIndexBody changes);

// --- implementation ------------------------------------------------------------------------

std::shared_ptr<const IdIndex> id_index_find(const IdIndexes& indexes, std::string_view name);
std::shared_ptr<const IdIndex> id_index_insert(const IdIndexes& indexes, std::string_view name,
                                               IdIndexBody body);
std::optional<std::optional<std::uint32_t>> id_index_file_answer(const IdIndexes& indexes,
                                                                 std::string_view name,
                                                                 const Value& id);

template <class Collect>
std::optional<std::uint32_t> lookup_node_by_id(const IdIndexes& indexes, std::string_view type_name,
                                               const Value& id, Collect&& collect) {
  if (auto index = id_index_find(indexes, type_name)) return id_index_lookup(*index, id, true);
  if (auto answer = id_index_file_answer(indexes, type_name, id)) return *answer;
  auto index = id_index_insert(indexes, type_name, build_id_index_body(collect(), type_name));
  return id_index_lookup(*index, id, true);
}

}  // namespace tarnel::engine
