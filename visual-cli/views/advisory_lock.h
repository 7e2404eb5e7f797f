#pragma once
// An advisory whole-file lock (flock) held by an open descriptor, taken without ever waiting
// without bound: the request is non-blocking and repeated every 10 ms until 2 s have passed on the
// monotonic clock. Shared by the saved-view catalog's lock (catalog_lock.h) and the saved-query
// store's lock (store_lock.h), the two files every server process of a user may change at the same
// moment; each words its own refusal of a lock kept busy for the whole wait.
//
// A lock belongs to the open file, not to the process: two descriptors opened apart exclude each
// other even in one process, and a holder killed with its process loses the lock with it.
//
// Blocking (sleeps while it waits): call it on the blocking pool.

#include <chrono>
#include <expected>

namespace tarnel::server {

inline constexpr std::chrono::milliseconds kAdvisoryLockWait{2000};
inline constexpr std::chrono::milliseconds kAdvisoryLockPoll{10};

enum class AdvisoryLockMode { Shared, Exclusive };

struct AdvisoryLockFailure {
  // True when another holder kept the lock for the whole wait; otherwise `error` is the errno of
  // the refused request (an interrupted request is not retried).
  bool busy = false;
  int error = 0;
};

// The open descriptor holding the lock; releasing is its destruction: unlock (a failure ignored),
// then close. A default one holds nothing. Movable, not copyable.
class HeldAdvisoryLock {
 public:
  HeldAdvisoryLock() = default;
  HeldAdvisoryLock(HeldAdvisoryLock&& other) noexcept;
  HeldAdvisoryLock& operator=(HeldAdvisoryLock&& other) noexcept;
  HeldAdvisoryLock(const HeldAdvisoryLock&) = delete;
  HeldAdvisoryLock& operator=(const HeldAdvisoryLock&) = delete;
  ~HeldAdvisoryLock();

  [[nodiscard]] bool holds() const { return fd_ >= 0; }

 private:
  friend std::expected<HeldAdvisoryLock, AdvisoryLockFailure> take_advisory_lock(
      int fd, AdvisoryLockMode mode);
  explicit HeldAdvisoryLock(int fd) : fd_(fd) {}
  void release();
  int fd_ = -1;
};

// Takes the open `fd` over (it is closed on a failure too) and waits for its lock.
[[nodiscard]] std::expected<HeldAdvisoryLock, AdvisoryLockFailure> take_advisory_lock(
    int fd, AdvisoryLockMode mode);

}  // namespace tarnel::server
