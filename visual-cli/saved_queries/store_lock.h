#pragma once
// The saved-query store's lock, held by every change from the read of the store file to the end
// of its write, so that a change is one read-change-replace against every other change of the
// same store: of this process (the handle's mutex, query_store.h) and of every other process of
// the user (two servers on one graph, a server and an agent's saving loop beside it). Without it
// two saves read the same file and the later rename drops the earlier save, answered 200 all the
// same.
//
// Between processes the lock is an exclusive advisory lock (flock, advisory_lock.h) of the store
// directory itself: it needs no lock file beside the store files, and it also keeps two processes
// from both passing the store-file count ceiling for two new graphs at once. The request is
// repeated every 10 ms for at most 2 s, then the change is refused with "saved-query store is
// busy; lock wait exceeded 2 seconds": an acknowledged save is in the store, a refused one is not.
// A holder killed with its process loses the lock with it.
//
// Blocking (mutex, lock wait): call it on the blocking pool.

#include <mutex>
#include <string_view>
#include <utility>

#include "visual-cli/saved_queries/query_store.h"
#include "visual-cli/saved_queries/query_store_error.h"
#include "visual-cli/views/advisory_lock.h"

namespace tarnel::server {

inline constexpr std::string_view kStoreBusyMessage =
    "saved-query store is busy; lock wait exceeded 2 seconds";

// The handle's mutex and the directory's advisory lock, released together. Movable.
class StoreLock {
 public:
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&& other) noexcept;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  ~StoreLock();

  // False when the store directory does not exist (and was not to be made): no store file can
  // exist then, so there is nothing to change.
  [[nodiscard]] bool holds_directory() const { return directory_.holds(); }

 private:
  friend QueryStoreResult<StoreLock> query_store_lock(const QueryStore& store, bool make_directory);
  StoreLock(std::unique_lock<std::mutex> held, HeldAdvisoryLock directory)
      : held_(std::move(held)), directory_(std::move(directory)) {}
  // Declared in this order so that the directory's lock goes before the mutex.
  std::unique_lock<std::mutex> held_;
  HeldAdvisoryLock directory_;
};

// Refuses with the "no saved-query store on this machine" sentence without a store file, and
// with "the saved-query store path has no directory" for a file without one. `make_directory`
// creates the store directory and its parents first (a save, a recorded run); otherwise a missing
// directory is held as none.
[[nodiscard]] QueryStoreResult<StoreLock> query_store_lock(const QueryStore& store,
                                                           bool make_directory);

}  // namespace tarnel::server
