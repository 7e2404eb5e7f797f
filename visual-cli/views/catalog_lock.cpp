#include "visual-cli/views/catalog_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

namespace tarnel::server {

namespace {

// The open failures of a folder this process may read but not change: a read-only file system,
// or a folder or lock file that belongs to someone else.
bool refused_for_writing(int err) { return err == EROFS || err == EACCES || err == EPERM; }

}  // namespace

ViewStoreResult<CatalogLock> CatalogLock::take(int fd, AdvisoryLockMode mode) {
  auto locked = take_advisory_lock(fd, mode);
  if (!locked) {
    if (locked.error().busy) {
      return std::unexpected(ViewStoreError::message(std::string(kCatalogBusyMessage)));
    }
    return std::unexpected(ViewStoreError::io(engine::IoError::from_errno(locked.error().error)));
  }
  return CatalogLock(std::move(*locked));
}

ViewStoreResult<CatalogLock> catalog_lock(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / kCatalogLockFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(ViewStoreError::io(engine::IoError::from_errno(errno)));
  return CatalogLock::take(fd, AdvisoryLockMode::Exclusive);
}

ViewStoreResult<CatalogLock> catalog_read_lock(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / kCatalogLockFileName;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) return CatalogLock::take(fd, AdvisoryLockMode::Exclusive);
  // ENOENT: the directory itself is missing, as it stays in a folder that cannot be changed.
  if (!refused_for_writing(errno) && errno != ENOENT) {
    return std::unexpected(ViewStoreError::io(engine::IoError::from_errno(errno)));
  }
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return CatalogLock::take(fd, AdvisoryLockMode::Shared);
  // No lock file, and none can be made: no process can write this folder's catalog either.
  if (errno == ENOENT || refused_for_writing(errno)) return CatalogLock(HeldAdvisoryLock());
  return std::unexpected(ViewStoreError::io(engine::IoError::from_errno(errno)));
}

}  // namespace tarnel::server
