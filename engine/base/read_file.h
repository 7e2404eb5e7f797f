#pragma once
// Reading a whole file into memory with plain system calls: interrupted calls are retried and the
// buffer is sized from the file's length when it has one (pipes and procfs files report none).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

// The file's bytes in a `std::string` or a byte vector; the error carries the system's text
// without the path, for the caller to wrap.
template <class Bytes = std::string>
[[nodiscard]] Result<Bytes, IoError> read_whole_file(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  Bytes out;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    out.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(IoError::from_errno(err));
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return out;
}

}  // namespace tarnel::engine
