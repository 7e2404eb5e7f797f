/*
 * Builds a SourceStamp by asking the file system about a path and, for a published directory,
 * reading its `CURRENT` bytes. read_disk_graph_current sorts the path into one of the four stamp
 * variants with stat alone; only a regular `CURRENT` within the size limit goes on to
 * stamp_of_published, which opens it and takes both identity and content from that one descriptor.
 * A missing path or `CURRENT` is an ordinary result, not an error.
 */
#include "engine/graph/io/directory/disk_graph_current.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/read_file.h"

namespace tarnel::engine {
namespace {

IoError current_too_large() {
  return IoError::invalid_data("disk graph CURRENT pointer exceeds 4096 bytes");
}

SourceStamp::File stamp_of_file(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
}

Result<SourceStamp, IoError> stamp_of_published(const std::filesystem::path& current) {
  TARNEL_TRY(const RegularFile file, open_regular_file(current));
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return std::unexpected(IoError::from_errno(errno));
  if (static_cast<std::uint64_t>(info.st_size) > kDiskGraphCurrentLimit) {
    return std::unexpected(current_too_large());
  }
  // One byte more than the limit is asked for, so a file that grew since its size was read is
  // still refused.
  char buffer[kDiskGraphCurrentLimit + 1];
  std::size_t filled = 0;
  // One read may return fewer bytes than asked for, so the loop adds them up until end of file or
  // a full buffer. With a limit of 4096 the buffer holds 4097 bytes, and filling it proves the
  // file too long.
  while (filled < sizeof buffer) {
    const ssize_t n = ::read(file.fd(), buffer + filled, sizeof buffer - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > kDiskGraphCurrentLimit) return std::unexpected(current_too_large());
  const SourceStamp::File identity = stamp_of_file(info);
  return SourceStamp{SourceStamp::PublishedDirectory{
      std::string(buffer, filled), identity.size, identity.device, identity.inode,
      identity.modified_seconds, identity.modified_nanoseconds}};
}

}  // namespace

Result<SourceStamp, IoError> read_disk_graph_current(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return SourceStamp{SourceStamp::Missing{}};
    return std::unexpected(IoError::from_errno(errno));
  }
  if (!S_ISDIR(info.st_mode)) return SourceStamp{stamp_of_file(info)};
  const std::filesystem::path current = path / "CURRENT";
  struct stat current_info {};
  if (::stat(current.c_str(), &current_info) != 0) {
    if (errno != ENOENT) return std::unexpected(IoError::from_errno(errno));
    // A zero mode fails S_ISREG, so an absent `CURRENT` takes the same legacy path as one that is
    // not a regular file.
    current_info.st_mode = 0;
  }
  if (!S_ISREG(current_info.st_mode)) {
    return SourceStamp{SourceStamp::LegacyDirectory{static_cast<std::uint64_t>(info.st_dev),
                                                    static_cast<std::uint64_t>(info.st_ino)}};
  }
  // Refuses an oversized file before opening it. stamp_of_published checks the size again on its
  // own descriptor, because the path may lead to another file by then.
  if (static_cast<std::uint64_t>(current_info.st_size) > kDiskGraphCurrentLimit) {
    return std::unexpected(current_too_large());
  }
  return stamp_of_published(current);
}

}  // namespace tarnel::engine
