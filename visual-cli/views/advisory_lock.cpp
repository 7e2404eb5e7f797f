/*
 * Polls a non-blocking `flock` until it succeeds, fails outright or runs out of time, and ties the
 * descriptor to an owner that unlocks and closes it.
 */
#include "visual-cli/views/advisory_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace tarnel::server {

HeldAdvisoryLock::HeldAdvisoryLock(HeldAdvisoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

HeldAdvisoryLock& HeldAdvisoryLock::operator=(HeldAdvisoryLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HeldAdvisoryLock::~HeldAdvisoryLock() { release(); }

void HeldAdvisoryLock::release() {
  if (fd_ < 0) return;
  // Closing drops the lock too; an unlock failure changes nothing for the next holder.
  (void)::flock(fd_, LOCK_UN);
  ::close(std::exchange(fd_, -1));
}

std::expected<HeldAdvisoryLock, AdvisoryLockFailure> take_advisory_lock(int fd,
                                                                        AdvisoryLockMode mode) {
  // Owns `fd` from the start, so each return below closes it; `errno` is copied into the failure
  // before that close can change it.
  HeldAdvisoryLock held(fd);
  const int operation = (mode == AdvisoryLockMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + kAdvisoryLockWait;
  while (::flock(fd, operation) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(AdvisoryLockFailure{false, errno});
    // Checked after an attempt, so at least one is made. A refusal at 1995 ms still sleeps 10 ms
    // and tries once more at about 2005 ms.
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(AdvisoryLockFailure{true, 0});
    }
    std::this_thread::sleep_for(kAdvisoryLockPoll);
  }
  return held;
}

}  // namespace tarnel::server
