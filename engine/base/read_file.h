#pragma once
// Opening and reading graph files with plain system calls, every failure a value.
//
// A named pipe in place of a graph file would block the open or the read forever, and a device
// such as /dev/zero would be read without end. So the path is looked at before it is opened
// (following symbolic links, as the open does), opened without blocking, and looked at again
// through the descriptor, so that a file swapped between the two looks is refused too; pipes and
// devices are refused before anything is read. A directory or a socket needs no refusal of its
// own: the open, read or map fails at once with the system's error, which the loaders report.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

// An open descriptor of a graph file and the file's length when it was opened. Closes the
// descriptor on destruction; movable, not copyable.
class RegularFile {
 public:
  RegularFile() = default;
  RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Hands the descriptor to the caller, who closes it.
  [[nodiscard]] int release();

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Opens `path` (read-only, or read-write with `writable`) unless it is a pipe or a device. Errors:
// the system's error of the open (kind from the error number, no path added, the same texts as a
// plain open gives), or, for a pipe or device, kind InvalidInput with "'{path}' is {what it is},
// not a regular file" ("a named pipe", "a character device" or "a block device").
[[nodiscard]] Result<RegularFile, IoError> open_regular_file(const std::filesystem::path& path,
                                                             bool writable = false);

// The whole file's bytes, read through `open_regular_file`; read errors carry the system's text
// without the path, for the caller to wrap.
[[nodiscard]] Result<std::string, IoError> read_whole_file(const std::filesystem::path& path);
[[nodiscard]] Result<std::vector<std::uint8_t>, IoError> read_whole_file_bytes(
    const std::filesystem::path& path);

}  // namespace tarnel::engine
