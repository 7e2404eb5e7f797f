#pragma once
// The durable catalog's lock: an exclusive advisory lock (flock) on "catalog.lock" in the views
// directory, shared by every process of the user and by every server in one process. Each
// `catalog_lock` opens the file anew, so two holders in one process exclude each other as two
// processes do (a lock of the open file, not of the process). The file is created when missing
// (mode 0666 less the umask), never truncated, read, written or removed.
//
// Taking the lock never waits without bound: the request is non-blocking and repeated every
// 10 ms until 2 s have passed on the monotonic clock, then fails with "saved-view catalog is
// busy; lock wait exceeded 2 seconds". Any other failure of the open or the lock is `Io`. The
// lock is the same for readers and writers.
//
// Releasing is the handle's destruction: unlock (a failure ignored), then close. A holder killed
// with its process loses the lock with it.
//
// Blocking (sleeps while it waits): call it on the blocking pool.

#include <chrono>
#include <filesystem>
#include <string_view>

#include "visual-cli/views/view_store_error.h"

namespace tarnel::server {

inline constexpr std::string_view kCatalogLockFileName = "catalog.lock";
inline constexpr std::chrono::milliseconds kCatalogLockWait{2000};
inline constexpr std::chrono::milliseconds kCatalogLockPoll{10};
inline constexpr std::string_view kCatalogBusyMessage =
    "saved-view catalog is busy; lock wait exceeded 2 seconds";

// The open "catalog.lock" holding the exclusive lock. Movable, not copyable.
class CatalogLock {
 public:
  CatalogLock(CatalogLock&& other) noexcept;
  CatalogLock& operator=(CatalogLock&& other) noexcept;
  CatalogLock(const CatalogLock&) = delete;
  CatalogLock& operator=(const CatalogLock&) = delete;
  ~CatalogLock();

 private:
  friend ViewStoreResult<CatalogLock> catalog_lock(const std::filesystem::path& dir);
  explicit CatalogLock(int fd) : fd_(fd) {}
  void release();
  int fd_ = -1;
};

// Takes the lock of the catalog in `dir`, which must exist.
[[nodiscard]] ViewStoreResult<CatalogLock> catalog_lock(const std::filesystem::path& dir);

}  // namespace tarnel::server
