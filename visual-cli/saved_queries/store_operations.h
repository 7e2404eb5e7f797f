#pragma once
// The operations of the saved-query store: reading a graph's store file, saving, deleting and
// finding its named queries, and recording its recent runs. Each one re-reads the file (nothing is
// cached, so a hand edit or another process's write is seen at the next call) and rewrites it
// whole; every ceiling and refusal is checked before anything is written, so a refused change
// leaves the previous file exactly as it was. The store is a durable tier: nothing expires and no
// ceiling evicts anything.
//
//   ceiling                   value     measured on
//   one saved query           65,536 B  the untrimmed query when saving, the trimmed one when
//                                       recording a run
//   saved queries per graph   64        entries of "saved"
//   one store file            262,144 B the encoded file, before it is written
//   store files per store     512       the directory's store files, while this graph has none
//   recent runs               20        entries of "history"
//
// Names are trimmed of Unicode white space when saved, never when looked up or deleted. A missing
// file reads as an empty store for this graph and is not created by reading; a file that does not
// decode is refused and never touched. A write sets "version" 1 and this handle's "graph_path"
// and "graph_label", encodes the file pretty-printed (two spaces), and replaces it through a
// flushed staging file (flushed_replace.h) named by store_listing.h.
//
// All operations block (file system, clock, lock wait): servers call them on the blocking pool.
// Every change holds the store's lock (store_lock.h) from its read to its write, so that a save of
// one server is never overwritten by another server's change read before it; `_write` takes that
// lock as its proof. Reading holds the handle's mutex only: a write replaces the file by a rename,
// so a reader sees it old or new, whole. A holder that unwound never blocks a later caller.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "visual-cli/saved_queries/query_store.h"
#include "visual-cli/saved_queries/query_store_error.h"
#include "visual-cli/saved_queries/store_lock.h"
#include "visual-cli/views/query_store_file.h"

namespace tarnel::server {

inline constexpr std::size_t kMaxSavedQueryBytes = 65'536;
inline constexpr std::size_t kMaxSavedQueries = 64;
inline constexpr std::size_t kMaxStoreFileBytes = 262'144;
inline constexpr std::size_t kMaxStoreFiles = 512;
inline constexpr std::size_t kMaxQueryHistory = 20;

[[nodiscard]] QueryStoreResult<StoreFile> query_store_open(const QueryStore& store);
[[nodiscard]] QueryStoreResult<StoreFile> query_store_load(const QueryStore& store);
// The query of the first saved entry named exactly `name`, or none.
[[nodiscard]] QueryStoreResult<std::optional<std::string>> query_store_find(const QueryStore& store,
                                                                            std::string_view name);
// The stored entry: trimmed name, untrimmed query, this save's time.
[[nodiscard]] QueryStoreResult<SavedQuery> query_store_save(const QueryStore& store,
                                                            std::string_view name,
                                                            std::string_view query);
// Whether any entry named exactly `name` was removed; nothing is written when none was.
[[nodiscard]] QueryStoreResult<bool> query_store_delete(const QueryStore& store,
                                                        std::string_view name);
// A blank text, or one over the ceiling once trimmed, succeeds without reading or writing.
[[nodiscard]] QueryStoreResult<void> query_store_record_run(const QueryStore& store,
                                                            std::string_view query);
// `lock` is the store's lock, held by the caller since it read what it changed.
[[nodiscard]] QueryStoreResult<void> query_store_write(const QueryStore& store,
                                                       const StoreLock& lock, StoreFile file);

// The pretty-printed text a write stores.
[[nodiscard]] std::string store_file_pretty_text(const StoreFile& file);

}  // namespace tarnel::server
