/*
 * The work is split in two: a helper fills, syncs and closes the staging file, then the public
 * function renames it into place and syncs the directory. Each half returns at its first failing
 * call, and descriptors still open at that point are closed by their owner's destructor. An error
 * returned after the rename means the target already shows the new content, though the rename may
 * not yet be durable.
 */
#include "visual-cli/views/flushed_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace tarnel::server {

namespace {

// Call this straight after the failing system call, before anything else can overwrite errno. In a
// return statement it runs before local descriptors are destroyed, so their close cannot change
// the reported error.
std::unexpected<engine::IoError> flushed_replace_failure() {
  return std::unexpected(engine::IoError::from_errno(errno));
}

// Closes a descriptor on every path out; a failed close after a successful fsync loses nothing.
struct FlushedReplaceFd {
  int fd = -1;
  ~FlushedReplaceFd() {
    if (fd >= 0) ::close(fd);
  }
};

std::expected<void, engine::IoError> flushed_replace_write(const std::filesystem::path& staging,
                                                           std::string_view bytes,
                                                           std::optional<mode_t> mode) {
  FlushedReplaceFd file{::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (file.fd < 0) return flushed_replace_failure();
  // Needed even with O_CREAT, which leaves the mode of an already existing staging file unchanged.
  if (mode && ::fchmod(file.fd, *mode) != 0) return flushed_replace_failure();
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(file.fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return flushed_replace_failure();
    }
    // A write that takes nothing would loop for ever; report it as a short write.
    if (wrote == 0) return std::unexpected(engine::IoError::other("failed to write whole buffer"));
    // Handles partial writes: if 4 of 10 bytes were taken, the next round offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (::fsync(file.fd) != 0) return flushed_replace_failure();
  // Takes the descriptor away from its owner so that the result of close can be checked. The
  // destructor then sees -1 and does not close the same number twice, which could hit a descriptor
  // opened meanwhile by another thread.
  const int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) return flushed_replace_failure();
  return {};
}

}  // namespace

std::expected<void, engine::IoError> flushed_replace(const std::filesystem::path& target,
                                                     const std::filesystem::path& staging,
                                                     std::string_view bytes,
                                                     std::optional<mode_t> mode) {
  if (auto wrote = flushed_replace_write(staging, bytes, mode); !wrote) return wrote;
  if (std::rename(staging.c_str(), target.c_str()) != 0) return flushed_replace_failure();
  std::filesystem::path dir = target.parent_path();
  // A bare name such as "store.json" has an empty parent path, which open would reject; "." names
  // the same directory.
  if (dir.empty()) dir = ".";
  FlushedReplaceFd directory{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (directory.fd < 0) return flushed_replace_failure();
  if (::fsync(directory.fd) != 0) return flushed_replace_failure();
  return {};
}

}  // namespace tarnel::server
