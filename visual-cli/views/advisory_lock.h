#pragma once
// Waiting for an advisory whole-file lock (flock) without ever waiting without bound: the request
// is non-blocking and repeated every `poll` until `wait` has passed on the monotonic clock. Shared
// by the saved-view catalog's lock (catalog_lock.h) and the saved-query store's lock
// (store_lock.h), the two files every server process of a user may change at the same moment.
//
// A lock belongs to the open file, not to the process: two descriptors opened apart exclude each
// other even in one process, and a holder killed with its process loses the lock with it.
//
// Blocking (sleeps while it waits): call it on the blocking pool.

#include <chrono>
#include <expected>

namespace tarnel::server {

enum class AdvisoryLockMode { Shared, Exclusive };

struct AdvisoryLockFailure {
  // True when another holder kept the lock for the whole wait; otherwise `error` is the errno of
  // the refused request (an interrupted request is not retried).
  bool busy = false;
  int error = 0;
};

[[nodiscard]] std::expected<void, AdvisoryLockFailure> wait_for_advisory_lock(
    int fd, AdvisoryLockMode mode, std::chrono::milliseconds wait, std::chrono::milliseconds poll);

}  // namespace tarnel::server
