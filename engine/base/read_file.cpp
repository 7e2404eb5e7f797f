#include "engine/base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

namespace tarnel::engine {
namespace {

// Pipes block, devices may never end: neither is opened. A directory or a socket cannot hang a
// read (the open or the first read or map fails with the system's error), so those keep that
// error.
bool refused_kind(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode); }

const char* file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  return "a block device";
}

IoError not_regular(const std::filesystem::path& path, mode_t mode) {
  return IoError::invalid_input(
      fmt::format("'{}' is {}, not a regular file", path.string(), file_kind(mode)));
}

template <class Bytes>
Result<Bytes, IoError> read_all(const std::filesystem::path& path) {
  TARNEL_TRY(const RegularFile file, open_regular_file(path));
  Bytes out;
  out.reserve(static_cast<std::size_t>(file.size()));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

}  // namespace

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

int RegularFile::release() { return std::exchange(fd_, -1); }

Result<RegularFile, IoError> open_regular_file(const std::filesystem::path& path, bool writable) {
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && refused_kind(before.st_mode)) {
    return std::unexpected(not_regular(path, before.st_mode));
  }
  // A missing or unreadable path falls through to the open, whose error the callers report.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  RegularFile file(fd, 0);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return std::unexpected(IoError::from_errno(errno));
  if (refused_kind(opened.st_mode)) return std::unexpected(not_regular(path, opened.st_mode));
  // What is left never blocks; clearing the flag keeps later reads plain.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return RegularFile(file.release(), static_cast<std::uint64_t>(opened.st_size));
}

Result<std::string, IoError> read_whole_file(const std::filesystem::path& path) {
  return read_all<std::string>(path);
}

Result<std::vector<std::uint8_t>, IoError> read_whole_file_bytes(
    const std::filesystem::path& path) {
  return read_all<std::vector<std::uint8_t>>(path);
}

}  // namespace tarnel::engine
