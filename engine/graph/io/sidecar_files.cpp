/*
 * Loads a whole file into memory through POSIX calls and, for a compressed one, passes the bytes
 * on to the zstd section decoder, with open and read failures returned as errors built from errno.
 */
#include "engine/graph/io/sidecar_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarnel::engine {

bool sidecar_file_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::vector<std::uint8_t>, IoError> read_sidecar_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  std::vector<std::uint8_t> out;
  struct stat st {};
  // The size only guides the reservation. The loop below reads to end of file, so a failed fstat
  // or a changing size does not cut the result short.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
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

Result<codec::DecompressedBytes, IoError> read_zstd_sidecar(const std::filesystem::path& path) {
  TARNEL_TRY(auto bytes, read_sidecar_file(path));
  return codec::decode_zstd_section(bytes);
}

}  // namespace tarnel::engine
