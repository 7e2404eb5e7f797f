#pragma once
// The durable saved-view catalog: one file, "catalog.json", in the views directory (views_dir.h),
// shared by every server of the user and guarded by "catalog.lock" (catalog_lock.h).
//
//   check_view_name   1 to 128 bytes, not only white space, no control character (U+0000 to
//                     U+001F, U+007F to U+009F); never trimmed; names compare byte for byte
//   catalog_read      the catalog in the directory; a missing file is an empty catalog; the file
//                     is measured before it is read (at most 40 MiB), decoded strictly and
//                     validated; the caller holds the lock
//   catalog_validate  version 1, at most 20 views, each name valid and unlike every earlier one,
//                     each view's compact text at most 4 MiB
//   catalog_encode    compact text within 40 MiB
//   catalog_write     replaces "catalog.json" through "catalog.staging" with full flushes
//                     (flushed_replace.h): a crash leaves the old or the new catalog, and a
//                     stale staging file is truncated by the next write; the caller holds the lock
//   catalog_find, catalog_list, catalog_delete
//                     whole operations: check the name, create the directory, lock, read, act,
//                     release; the lock is released on every path. Find and list need no write
//                     access: in a folder that cannot be changed they read under a shared lock
//                     or none (catalog_lock.h), a directory that is missing there holds no views
//
// A change runs lock, read, change, validate, encode, write, release, so it is one atomic
// read-modify-write against every other process; nothing is written after a failed read or
// validation, and nothing is cached between operations. Limits refuse, they never evict.
//
// Every operation blocks (file system, lock wait): run them on the blocking pool.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "visual-cli/views/catalog.h"
#include "visual-cli/views/catalog_lock.h"
#include "visual-cli/views/view_store_error.h"

namespace tarnel::server {

inline constexpr std::size_t kMaxCatalogViews = 20;
// The largest "catalog.json" read and the largest encoded catalog written (40 MiB).
inline constexpr std::uint64_t kCatalogMaxBytes = 41'943'040;
inline constexpr std::size_t kMaxViewNameBytes = 128;

inline constexpr std::string_view kCatalogFileName = "catalog.json";
inline constexpr std::string_view kCatalogStagingFileName = "catalog.staging";

inline constexpr std::string_view kViewNameMessage =
    "saved-view name must contain 1–128 bytes and no control characters";
inline constexpr std::string_view kNoViewsDirMessage =
    "no config directory is available for saved views";

// The name rule; its failure is `Message` kViewNameMessage.
[[nodiscard]] ViewStoreResult<void> check_view_name(std::string_view name);

// "saved view {} does not exist", the name quoted (quoted_name.h).
[[nodiscard]] std::string saved_view_missing_message(std::string_view name);

// The start of every durable operation: none without a directory (kNoViewsDirMessage), then the
// directory created with its parents (mode 0777 less the umask; `Io` on failure), then its lock.
[[nodiscard]] ViewStoreResult<CatalogLock> catalog_open_locked(
    const std::optional<std::filesystem::path>& dir);

[[nodiscard]] ViewStoreResult<Catalog> catalog_read(const std::filesystem::path& dir);
[[nodiscard]] ViewStoreResult<void> catalog_validate(const Catalog& catalog);
[[nodiscard]] ViewStoreResult<std::string> catalog_encode(const Catalog& catalog);
// Every failure is `Io`.
[[nodiscard]] ViewStoreResult<void> catalog_write(const std::filesystem::path& dir,
                                                  std::string_view bytes);

// A copy of the first view named `name`, or `saved_view_missing_message`.
[[nodiscard]] ViewStoreResult<SavedView> catalog_find(
    const std::optional<std::filesystem::path>& dir, std::string_view name);
// The views' names and times, in stored order.
[[nodiscard]] ViewStoreResult<std::vector<SavedViewListing>> catalog_list(
    const std::optional<std::filesystem::path>& dir);
// Removes the first view named `name`, keeping the others' order; nothing is written when none
// is named so.
[[nodiscard]] ViewStoreResult<void> catalog_delete(const std::optional<std::filesystem::path>& dir,
                                                   std::string_view name);

}  // namespace tarnel::server
