#include "visual-cli/views/advisory_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace tarnel::server {

std::expected<void, AdvisoryLockFailure> wait_for_advisory_lock(int fd, AdvisoryLockMode mode,
                                                                std::chrono::milliseconds wait,
                                                                std::chrono::milliseconds poll) {
  const int operation = (mode == AdvisoryLockMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd, operation) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(AdvisoryLockFailure{false, errno});
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(AdvisoryLockFailure{true, 0});
    }
    std::this_thread::sleep_for(poll);
  }
  return {};
}

}  // namespace tarnel::server
