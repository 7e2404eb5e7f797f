#pragma once
// A whole file mapped read-only and shared. Graph files are never written through a mapping, so
// the mapping is read-only even where the same bytes back a mutable array elsewhere.
//
// The mapping is released when the object is destroyed; hold it through a `shared_ptr` where
// slices of it are handed out.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine::disk {

class ReadOnlyMapping {
 public:
  // Maps `size` bytes of the open file `fd` from offset 0. Requires size > 0. The descriptor is
  // not closed here; the mapping stays valid once it is.
  [[nodiscard]] static Result<std::shared_ptr<const ReadOnlyMapping>, IoError> map(
      int fd, std::size_t size);

  ReadOnlyMapping(const ReadOnlyMapping&) = delete;
  ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;
  ~ReadOnlyMapping();

  [[nodiscard]] std::span<const std::byte> bytes() const { return {base_, size_}; }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  ReadOnlyMapping(const std::byte* base, std::size_t size) : base_(base), size_(size) {}

  const std::byte* base_;
  std::size_t size_;
};

// An open descriptor closed on scope exit.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// Opens `path` for reading only when it is a regular file (engine/base/read_file.h); the system's
// error, or the refusal of anything else, on failure.
[[nodiscard]] Result<std::unique_ptr<FileDescriptor>, IoError> open_read_only(
    const std::filesystem::path& path);

// Little-endian readers over a byte span. Require offset + width <= bytes.size().
[[nodiscard]] std::uint32_t load_u32_le(std::span<const std::byte> bytes, std::size_t offset);
[[nodiscard]] std::uint64_t load_u64_le(std::span<const std::byte> bytes, std::size_t offset);

}  // namespace tarnel::engine::disk
