#include "visual-cli/saved_queries/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/base/io_error.h"
#include "visual-cli/views/advisory_lock.h"

namespace tarnel::server {

StoreLock::StoreLock(StoreLock&& other) noexcept
    : held_(std::move(other.held_)), fd_(std::exchange(other.fd_, -1)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
    release();
    held_ = std::move(other.held_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

StoreLock::~StoreLock() { release(); }

void StoreLock::release() {
  if (fd_ >= 0) {
    // Closing drops the lock too; an unlock failure changes nothing for the next holder.
    (void)::flock(fd_, LOCK_UN);
    ::close(std::exchange(fd_, -1));
  }
  if (held_.owns_lock()) held_.unlock();
}

QueryStoreResult<StoreLock> query_store_lock(const QueryStore& store, bool make_directory) {
  const auto io = [](int err) {
    return std::unexpected(
        QueryStoreError{QueryStoreError::Kind::Io, engine::IoError::from_errno(err).message});
  };
  if (!store.store_file) {
    return std::unexpected(
        QueryStoreError{QueryStoreError::Kind::Message, std::string(kNoQueryStoreMessage)});
  }
  const std::filesystem::path dir = store.store_file->parent_path();
  if (dir.empty()) {
    return std::unexpected(QueryStoreError{QueryStoreError::Kind::Message,
                                           "the saved-query store path has no directory"});
  }
  std::unique_lock held(*store.lock);
  if (make_directory) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return io(ec.value());
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && !make_directory) return StoreLock(std::move(held), -1);
    return io(errno);
  }
  StoreLock lock(std::move(held), fd);
  auto locked =
      wait_for_advisory_lock(fd, AdvisoryLockMode::Exclusive, kStoreLockWait, kStoreLockPoll);
  if (!locked) {
    if (locked.error().busy) {
      return std::unexpected(
          QueryStoreError{QueryStoreError::Kind::Message, std::string(kStoreBusyMessage)});
    }
    return io(locked.error().error);
  }
  return lock;
}

}  // namespace tarnel::server
