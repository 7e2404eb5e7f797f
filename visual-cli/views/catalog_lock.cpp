#include "visual-cli/views/catalog_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "visual-cli/views/advisory_lock.h"

namespace tarnel::server {

namespace {

// The open failures of a folder this process may read but not change: a read-only file system,
// or a folder or lock file that belongs to someone else.
bool refused_for_writing(int err) { return err == EROFS || err == EACCES || err == EPERM; }

ViewStoreResult<CatalogLock> lock_open_catalog_file(CatalogLock lock, int fd,
                                                    AdvisoryLockMode mode) {
  auto locked = wait_for_advisory_lock(fd, mode, kCatalogLockWait, kCatalogLockPoll);
  if (!locked) {
    if (locked.error().busy) {
      return std::unexpected(ViewStoreError::message(std::string(kCatalogBusyMessage)));
    }
    return std::unexpected(ViewStoreError::io(engine::IoError::from_errno(locked.error().error)));
  }
  return lock;
}

}  // namespace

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
  return lock_open_catalog_file(CatalogLock(fd), fd, AdvisoryLockMode::Exclusive);
}

ViewStoreResult<CatalogLock> catalog_read_lock(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / kCatalogLockFileName;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) return lock_open_catalog_file(CatalogLock(fd), fd, AdvisoryLockMode::Exclusive);
  // ENOENT: the directory itself is missing, as it stays in a folder that cannot be changed.
  if (!refused_for_writing(errno) && errno != ENOENT) {
    return std::unexpected(ViewStoreError::io(engine::IoError::from_errno(errno)));
  }
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return lock_open_catalog_file(CatalogLock(fd), fd, AdvisoryLockMode::Shared);
  // No lock file, and none can be made: no process can write this folder's catalog either.
  if (errno == ENOENT || refused_for_writing(errno)) return CatalogLock(-1);
  return std::unexpected(ViewStoreError::io(engine::IoError::from_errno(errno)));
}

}  // namespace tarnel::server
