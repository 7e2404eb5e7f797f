/*
 * Wraps an open descriptor and a read-only file mapping in owners that release them on
 * destruction, and reads integers from mapped bytes. A caller opens the path, maps the descriptor,
 * then reads through the mapping's span.
 */
#include "engine/graph/storage/disk/read_only_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/read_file.h"

namespace tarnel::engine::disk {

Result<std::shared_ptr<const ReadOnlyMapping>, IoError> ReadOnlyMapping::map(int fd,
                                                                             std::size_t size) {
  void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  // mmap reports failure with MAP_FAILED, not null; a zero size fails here too.
  if (base == MAP_FAILED) return std::unexpected(IoError::from_errno(errno));
  return std::shared_ptr<const ReadOnlyMapping>(
      new ReadOnlyMapping(static_cast<const std::byte*>(base), size));
}

ReadOnlyMapping::~ReadOnlyMapping() { ::munmap(const_cast<std::byte*>(base_), size_); }

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<FileDescriptor>, IoError> open_read_only(const std::filesystem::path& path) {
  // `release` hands the descriptor over, so only the new owner closes it.
  TARNEL_TRY(RegularFile file, open_regular_file(path));
  return std::make_unique<FileDescriptor>(file.release());
}

std::uint32_t load_u32_le(std::span<const std::byte> bytes, std::size_t offset) {
  std::uint32_t v = 0;
  // The copy allows any offset, aligned or not: bytes 01 02 00 00 give 513.
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;  // the engine runs on little-endian hosts only
}

std::uint64_t load_u64_le(std::span<const std::byte> bytes, std::size_t offset) {
  std::uint64_t v = 0;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

}  // namespace tarnel::engine::disk
