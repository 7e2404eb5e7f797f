#include "visual-cli/views/catalog_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace tarnel::server {

CatalogLock::CatalogLock(CatalogLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

CatalogLock& CatalogLock::operator=(CatalogLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

CatalogLock::~CatalogLock() { release(); }

void CatalogLock::release() {
  if (fd_ < 0) return;
  // Closing drops the lock too; an unlock failure changes nothing for the next holder.
  (void)::flock(fd_, LOCK_UN);
  ::close(std::exchange(fd_, -1));
}

ViewStoreResult<CatalogLock> catalog_lock(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / kCatalogLockFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(ViewStoreError::io(engine::IoError::from_errno(errno)));
  CatalogLock lock(fd);
  const auto deadline = std::chrono::steady_clock::now() + kCatalogLockWait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      return std::unexpected(ViewStoreError::io(engine::IoError::from_errno(errno)));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(ViewStoreError::message(std::string(kCatalogBusyMessage)));
    }
    std::this_thread::sleep_for(kCatalogLockPoll);
  }
  return lock;
}

}  // namespace tarnel::server
