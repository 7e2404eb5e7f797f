#pragma once
// The durable catalog's lock: an exclusive advisory lock (flock) on "catalog.lock" in the views
// directory, shared by every process of the user and by every server in one process. Each
// `catalog_lock` opens the file anew, so two holders in one process exclude each other as two
// processes do (a lock of the open file, not of the process). The file is created when missing
// (mode 0666 less the umask), never truncated, read, written or removed.
//
// Taking the lock never waits without bound: the request is non-blocking and repeated every
// 10 ms until 2 s have passed on the monotonic clock (advisory_lock.h), then fails with
// "saved-view catalog is busy; lock wait exceeded 2 seconds". Any other failure of the open or the
// lock is `Io`. Where the lock file can be opened for writing, the lock is the same exclusive one
// for readers and writers.
//
// Reading a catalog needs no write access: in a folder this process cannot write (a read-only
// file system, a snapshot, someone else's folder) `catalog_read_lock` opens the lock file
// read-only and takes a shared lock, or, when there is no lock file and none can be made, takes
// none: no process can replace that folder's catalog then, and a replacement is a rename, so a
// reader sees the old catalog or the new one whole. Only changes are refused there.
//
// Releasing is the handle's destruction: unlock (a failure ignored), then close. A holder killed
// with its process loses the lock with it.
//
// Blocking (sleeps while it waits): call it on the blocking pool.

#include <filesystem>
#include <string_view>
#include <utility>

#include "visual-cli/views/advisory_lock.h"
#include "visual-cli/views/view_store_error.h"

namespace tarnel::server {

inline constexpr std::string_view kCatalogLockFileName = "catalog.lock";
inline constexpr std::string_view kCatalogBusyMessage =
    "saved-view catalog is busy; lock wait exceeded 2 seconds";

// The open "catalog.lock" holding its lock, or nothing: a read of a folder that has no lock file
// and can have none. Movable, not copyable.
class CatalogLock {
  friend ViewStoreResult<CatalogLock> catalog_lock(const std::filesystem::path& dir);
  friend ViewStoreResult<CatalogLock> catalog_read_lock(const std::filesystem::path& dir);
  explicit CatalogLock(HeldAdvisoryLock file) : file_(std::move(file)) {}
  // Waits for the lock of the open `fd`, which it takes over.
  static ViewStoreResult<CatalogLock> take(int fd, AdvisoryLockMode mode);
  HeldAdvisoryLock file_;
};

// Takes the lock of the catalog in `dir`, which must exist, for a change.
[[nodiscard]] ViewStoreResult<CatalogLock> catalog_lock(const std::filesystem::path& dir);
// The lock a find or a list holds: `catalog_lock` where the lock file opens for writing, else a
// shared lock of the read-only lock file, else none.
[[nodiscard]] ViewStoreResult<CatalogLock> catalog_read_lock(const std::filesystem::path& dir);

}  // namespace tarnel::server
