/*
 * Takes the store's two locks in a fixed order, the handle's mutex and then the advisory lock of
 * its directory, and returns both in one StoreLock. Any failure after the mutex is taken releases
 * it on return.
 */
#include "visual-cli/saved_queries/store_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/base/io_error.h"

namespace tarnel::server {

StoreLock::StoreLock(StoreLock&& other) noexcept = default;

// Written out because a defaulted assignment would move held_ first, in declaration order, and so
// release the mutex early.
StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
    // The directory's lock goes before the mutex, as at destruction.
    directory_ = std::move(other.directory_);
    held_ = std::move(other.held_);
  }
  return *this;
}

StoreLock::~StoreLock() = default;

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
  // O_CLOEXEC keeps the descriptor from programs this process executes, which would otherwise
  // share the lock and could prolong it.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // If the directory was to be made, its absence here means it vanished after creation, and that
    // is an error.
    if (errno == ENOENT && !make_directory) return StoreLock(std::move(held), HeldAdvisoryLock());
    return io(errno);
  }
  auto locked = take_advisory_lock(fd, AdvisoryLockMode::Exclusive);
  if (!locked) {
    // Running out of waiting time is told apart from a system failure, so the user reads a
    // sentence about the busy store.
    if (locked.error().busy) {
      return std::unexpected(
          QueryStoreError{QueryStoreError::Kind::Message, std::string(kStoreBusyMessage)});
    }
    return io(locked.error().error);
  }
  return StoreLock(std::move(held), std::move(*locked));
}

}  // namespace tarnel::server
