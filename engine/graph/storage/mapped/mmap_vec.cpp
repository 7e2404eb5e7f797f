/*
 * Wraps the system calls behind the file-backed arrays and implements the read-only byte buffer. A
 * file is opened together with its size and mapped from offset 0, then its descriptor and mapping
 * move into the array that keeps them. Moving from either owner resets it to its empty state, so
 * its destructor releases nothing. System failures return as an IoError or as false, while
 * contract_violation ends the process.
 */
#include "engine/graph/storage/mapped/mmap_vec.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "engine/base/read_file.h"

namespace tarnel::engine {
namespace mmap_detail {

void contract_violation(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::abort();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    // The old descriptor is closed before the new one is taken; without the self-assignment test
    // this would close the descriptor being kept.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

Mapping& Mapping::operator=(Mapping&& o) noexcept {
  if (this != &o) {
    // munmap needs the length used at mapping time, so base_ and len_ always move together.
    if (base_ != nullptr) ::munmap(base_, len_);
    base_ = std::exchange(o.base_, nullptr);
    len_ = std::exchange(o.len_, 0);
    writable_ = std::exchange(o.writable_, false);
  }
  return *this;
}

Mapping::~Mapping() {
  if (base_ != nullptr) ::munmap(base_, len_);
}

Result<Mapping, IoError> Mapping::map(int fd, std::uint64_t len, MapMode mode) {
  const bool shared = mode == MapMode::SharedWritable;
  void* p =
      ::mmap(nullptr, static_cast<std::size_t>(len), shared ? (PROT_READ | PROT_WRITE) : PROT_READ,
             shared ? MAP_SHARED : MAP_PRIVATE, fd, 0);
  // mmap reports failure as MAP_FAILED, not null. A zero length fails too, so callers skip this
  // call for empty files.
  if (p == MAP_FAILED) return std::unexpected(IoError::from_errno(errno));
  Mapping m;
  m.base_ = p;
  m.len_ = len;
  m.writable_ = shared;
  return m;
}

bool Mapping::make_writable() {
  if (writable_) return true;
  if (base_ == nullptr) return false;
  // The mapping is private, so the new write permission only ever reaches our own page copies.
  if (::mprotect(base_, static_cast<std::size_t>(len_), PROT_READ | PROT_WRITE) != 0) return false;
  writable_ = true;
  return true;
}

Result<OpenedFile, IoError> open_existing(const std::string& path, bool writable) {
  TARNEL_TRY(RegularFile file, open_regular_file(path, writable));
  const std::uint64_t size = file.size();
  return OpenedFile{UniqueFd(file.release()), size};
}

bool read_exact(int fd, void* out, std::size_t bytes, std::uint64_t offset) {
  auto* at = static_cast<std::uint8_t*>(out);
  while (bytes > 0) {
    const ssize_t got = ::pread(fd, at, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended while bytes were still wanted, so it counts as failure. A short
    // read continues: wanting 100 bytes at offset 40 and getting 60 leaves 40 to read at offset
    // 100.
    if (got <= 0) return false;
    at += got;
    bytes -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

Status<IoError> resize_file(int fd, std::uint64_t bytes) {
  while (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
  }
  return {};
}

}  // namespace mmap_detail

Result<MmapBytes, IoError> MmapBytes::map_file(const std::string& path, std::uint64_t n) {
  TARNEL_TRY(auto opened, mmap_detail::open_existing(path, false));
  if (opened.size < n) {
    return std::unexpected(IoError::invalid_data("File too small for byte buffer"));
  }
  MmapBytes out;
  // An empty file is not mapped: nothing of it can be read anyway.
  if (opened.size > 0) {
    TARNEL_TRY(out.map_, mmap_detail::Mapping::map(opened.fd.get(), opened.size,
                                                   mmap_detail::MapMode::ReadOnlyPrivate));
  }
  out.file_backed_ = true;
  out.path_ = path;
  out.len_ = n;
  out.cap_ = opened.size;
  out.fd_ = std::move(opened.fd);
  return out;
}

std::span<const std::uint8_t> MmapBytes::as_slice() const {
  if (!file_backed_) return {vec_.data(), vec_.size()};
  // With length 0 there may be no mapping to point into.
  if (len_ == 0) return {};
  return {map_.data(), static_cast<std::size_t>(len_)};
}

bool MmapBytes::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (file_backed_) return false;
  // Testing offset first keeps the subtraction from wrapping. With 10 bytes held and offset 8, two
  // bytes fit and three are refused.
  if (offset > vec_.size() || bytes.size() > vec_.size() - offset) return false;
  if (!bytes.empty()) std::memcpy(vec_.data() + offset, bytes.data(), bytes.size());
  return true;
}

std::vector<std::uint8_t> MmapBytes::to_vec() const {
  const auto s = as_slice();
  return {s.begin(), s.end()};
}

}  // namespace tarnel::engine
