#pragma once
// File-backed vectors: every large array of the engine.
//
// `MmapOrVec<T>` holds fixed-width plain elements (little-endian, no pointers) either in an
// ordinary growable vector or in a file mapped whole at offset 0. A file that backs an array holds
// its elements back to back with no header; its size divided by the element width is the capacity.
//
// Two file modes exist, and which one a caller uses is part of its contract with the user's data:
//
// - `open` maps a graph file for reading. The file is opened read-only and mapped private, so the
//   user's graph can never be changed through the array and read-only files open fine. `set` and
//   `push` within the capacity write to private copy-on-write pages; a `push` past the capacity
//   moves the elements into memory (the private copy) and goes on there.
// - `open_writable` maps a scratch file that the engine created itself (spill files, arrays built
//   on disk in a private directory) shared and read-write: writes reach the file, and `push` grows
//   the file by doubling with a floor of 64 elements, mapping the new size before the old mapping
//   is dropped so that a failed growth leaves the array usable.
//
// `MmapBytes` is the sibling for raw bytes; its mapped form is read-only and never written.
//
// Contract violations (an index at or past the length) stop the process with a fixed message;
// callers take every index from lengths and offsets they have validated.
//
// Thread safety: no lock of its own. Concurrent reads are fine; `set`, `push` and `truncate` need
// exclusive access, which owners arrange through copy-on-write handles.

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {
namespace mmap_detail {

[[noreturn]] void contract_violation(const char* message);

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  ~UniqueFd();
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class MapMode {
  ReadOnlyPrivate,  // PROT_READ, MAP_PRIVATE; upgraded to writable private pages on first write
  SharedWritable,   // PROT_READ | PROT_WRITE, MAP_SHARED
};

// One whole-file mapping, unmapped on destruction.
class Mapping {
 public:
  Mapping() = default;
  Mapping(Mapping&& o) noexcept
      : base_(std::exchange(o.base_, nullptr)),
        len_(std::exchange(o.len_, 0)),
        writable_(std::exchange(o.writable_, false)) {}
  Mapping& operator=(Mapping&& o) noexcept;
  ~Mapping();

  [[nodiscard]] static Result<Mapping, IoError> map(int fd, std::uint64_t len, MapMode mode);
  // Makes private read-only pages writable (copy-on-write); false when the system refuses.
  [[nodiscard]] bool make_writable();

  [[nodiscard]] bool mapped() const { return base_ != nullptr; }
  [[nodiscard]] std::uint8_t* data() const { return static_cast<std::uint8_t*>(base_); }
  [[nodiscard]] std::uint64_t size() const { return len_; }
  [[nodiscard]] bool writable() const { return writable_; }

 private:
  void* base_ = nullptr;
  std::uint64_t len_ = 0;
  bool writable_ = false;
};

struct OpenedFile {
  UniqueFd fd;
  std::uint64_t size = 0;
};

// Opens an existing file (never created or truncated) and reads its size.
[[nodiscard]] Result<OpenedFile, IoError> open_existing(const std::string& path, bool writable);
// Reads `bytes` bytes of the open file `fd` from `offset` into `out`, retrying while interrupted;
// false when the read fails or the file ends first.
[[nodiscard]] bool read_exact(int fd, void* out, std::size_t bytes, std::uint64_t offset);
// Sets the file's length, retrying while interrupted.
[[nodiscard]] Status<IoError> resize_file(int fd, std::uint64_t bytes);
// Reserves room in a vector, turning an allocation failure into "heap reserve failed: {}".
template <class V>
[[nodiscard]] Status<IoError> reserve_vector(V& v, std::size_t n) {
  try {
    v.reserve(n);
  } catch (const std::exception& e) {
    return std::unexpected(IoError::other(fmt::format("heap reserve failed: {}", e.what())));
  }
  return {};
}

}  // namespace mmap_detail

template <class T>
class MmapOrVec {
  static_assert(std::is_trivially_copyable_v<T>, "MmapOrVec holds plain elements");

 public:
  // An empty in-memory array.
  MmapOrVec() = default;
  // An in-memory array over `values`.
  explicit MmapOrVec(std::vector<T> values) : vec_(std::move(values)) {}

  MmapOrVec(MmapOrVec&&) noexcept = default;
  MmapOrVec& operator=(MmapOrVec&&) noexcept = default;
  MmapOrVec(const MmapOrVec&) = delete;
  MmapOrVec& operator=(const MmapOrVec&) = delete;

  // Maps a graph file read-only and private; the first `len` elements are in use. The file must
  // hold at least `len` elements: "File too small: {} bytes for {} elements of size {}".
  [[nodiscard]] static Result<MmapOrVec, IoError> open(const std::string& path, std::uint64_t len) {
    return open_impl(path, len, false);
  }
  // Maps an engine-owned scratch file shared and read-write; writes and growth reach the file.
  [[nodiscard]] static Result<MmapOrVec, IoError> open_writable(const std::string& path,
                                                                std::uint64_t len) {
    return open_impl(path, len, true);
  }

  [[nodiscard]] bool is_file_backed() const { return file_backed_; }
  [[nodiscard]] bool is_mapped() const { return map_.mapped(); }
  [[nodiscard]] bool is_writable_file() const { return file_backed_ && writable_file_; }
  [[nodiscard]] std::uint64_t size() const { return file_backed_ ? len_ : vec_.size(); }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] std::uint64_t capacity() const { return file_backed_ ? cap_ : vec_.capacity(); }
  [[nodiscard]] const std::string& path() const { return path_; }

  // Element i. Requires i < size().
  [[nodiscard]] T get(std::uint64_t i) const {
    if (!file_backed_) {
      if (i >= vec_.size()) mmap_detail::contract_violation("MmapOrVec index out of bounds");
      return vec_[i];
    }
    if (i >= len_) mmap_detail::contract_violation("MmapOrVec index out of bounds");
    if (!map_.mapped()) mmap_detail::contract_violation("non-empty MmapOrVec must be mapped");
    T out;
    std::memcpy(&out, map_.data() + i * sizeof(T), sizeof(T));
    return out;
  }

  // Element i, or none past the length: for callers that index with untrusted numbers.
  [[nodiscard]] std::optional<T> try_get(std::uint64_t i) const {
    if (i >= size()) return std::nullopt;
    return get(i);
  }

  // Overwrites element i in place. Requires i < size().
  void set(std::uint64_t i, const T& value) {
    if (!file_backed_) {
      if (i >= vec_.size()) mmap_detail::contract_violation("MmapOrVec index out of bounds");
      vec_[i] = value;
      return;
    }
    if (i >= len_) mmap_detail::contract_violation("MmapOrVec index out of bounds");
    if (!map_.mapped()) mmap_detail::contract_violation("non-empty MmapOrVec must be mapped");
    if (!map_.writable() && !map_.make_writable()) move_to_memory(len_);
    if (!file_backed_) {
      vec_[i] = value;
      return;
    }
    std::memcpy(map_.data() + i * sizeof(T), &value, sizeof(T));
  }

  // The elements in use, as a read-only view.
  [[nodiscard]] std::span<const T> as_slice() const {
    if (!file_backed_) return {vec_.data(), vec_.size()};
    if (len_ == 0) return {};
    if (!map_.mapped()) mmap_detail::contract_violation("non-empty MmapOrVec must be mapped");
    return {reinterpret_cast<const T*>(map_.data()), static_cast<std::size_t>(len_)};
  }

  // Copies elements [first, first + out.size()) into `out` from the backing file, not through the
  // mapping: only where the file holds what the array shows (a graph file never written through
  // the array, or a shared scratch file). False, with `out` unspecified, otherwise, for a range
  // past the length, or when the read fails.
  [[nodiscard]] bool read_file(std::uint64_t first, std::span<T> out) const {
    if (!file_backed_ || !fd_.valid() || (map_.writable() && !writable_file_)) return false;
    if (first > len_ || out.size() > len_ - first) return false;
    return mmap_detail::read_exact(fd_.get(), out.data(), out.size_bytes(), first * sizeof(T));
  }

  // Appends one element; on error nothing changes.
  [[nodiscard]] Status<IoError> push(const T& value) {
    if (!file_backed_) return push_memory(value);
    if (len_ == std::numeric_limits<std::uint64_t>::max()) {
      return std::unexpected(IoError::invalid_input("mmap length overflow"));
    }
    if (len_ + 1 <= cap_) {
      if (!map_.mapped()) mmap_detail::contract_violation("positive capacity must be mapped");
      if (!map_.writable() && !map_.make_writable()) {
        TARNEL_TRY_VOID(try_move_to_memory(len_ + 1));
        return push_memory(value);
      }
      std::memcpy(map_.data() + len_ * sizeof(T), &value, sizeof(T));
      ++len_;
      return {};
    }
    if (!writable_file_) {
      // A graph file never grows: the array continues as a private copy in memory.
      TARNEL_TRY_VOID(try_move_to_memory(std::max<std::uint64_t>(len_ + 1, cap_ * 2)));
      return push_memory(value);
    }
    return grow_and_push(value);
  }

  // length = min(length, n); capacity, file and mapping stay.
  void truncate(std::uint64_t n) {
    if (!file_backed_) {
      if (n < vec_.size()) vec_.resize(n);
      return;
    }
    len_ = std::min(len_, n);
  }

 private:
  static Result<MmapOrVec, IoError> open_impl(const std::string& path, std::uint64_t len,
                                              bool writable) {
    TARNEL_TRY(auto opened, mmap_detail::open_existing(path, writable));
    constexpr std::uint64_t w = sizeof(T);
    if (opened.size / w < len) {
      return std::unexpected(IoError::invalid_data(
          fmt::format("File too small: {} bytes for {} elements of size {}", opened.size, len, w)));
    }
    MmapOrVec out;
    if (opened.size > 0) {
      TARNEL_TRY(out.map_,
                 mmap_detail::Mapping::map(opened.fd.get(), opened.size,
                                           writable ? mmap_detail::MapMode::SharedWritable
                                                    : mmap_detail::MapMode::ReadOnlyPrivate));
    }
    out.file_backed_ = true;
    out.writable_file_ = writable;
    out.path_ = path;
    out.len_ = len;
    out.cap_ = opened.size / w;
    out.fd_ = std::move(opened.fd);
    return out;
  }

  Status<IoError> push_memory(const T& value) {
    if (vec_.size() == vec_.capacity()) {
      const std::size_t floor = sizeof(T) == 1 ? 8 : 4;
      TARNEL_TRY_VOID(mmap_detail::reserve_vector(vec_, std::max(vec_.capacity() * 2, floor)));
    }
    vec_.push_back(value);
    return {};
  }

  Status<IoError> grow_and_push(const T& value) {
    constexpr std::uint64_t w = sizeof(T);
    constexpr auto i64max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (cap_ > i64max) return std::unexpected(IoError::invalid_input("mmap capacity overflow"));
    std::uint64_t n = std::max(len_ + 1, cap_ * 2);
    if (w > 1 && n > std::numeric_limits<std::uint64_t>::max() / w) {
      return std::unexpected(
          IoError::invalid_input("mmap element count exceeds addressable byte length"));
    }
    n = std::max<std::uint64_t>(n, 64);
    if (n > i64max / w) {
      return std::unexpected(IoError::invalid_input(
          fmt::format("mmap byte length {} x {} does not fit a file size", n, w)));
    }
    TARNEL_TRY_VOID(mmap_detail::resize_file(fd_.get(), n * w));
    auto remapped =
        mmap_detail::Mapping::map(fd_.get(), n * w, mmap_detail::MapMode::SharedWritable);
    if (!remapped) {
      return std::unexpected(
          IoError{remapped.error().kind,
                  fmt::format("mmap remap failed for {}: {}", path_, remapped.error().message)});
    }
    map_ = std::move(*remapped);  // the old mapping is released only now
    cap_ = n;
    std::memcpy(map_.data() + len_ * sizeof(T), &value, sizeof(T));
    ++len_;
    return {};
  }

  // Copies the elements in use into memory and leaves the file behind (read-only graph files only).
  Status<IoError> try_move_to_memory(std::uint64_t reserve) {
    std::vector<T> values;
    TARNEL_TRY_VOID(mmap_detail::reserve_vector(values, static_cast<std::size_t>(reserve)));
    const auto view = as_slice();
    values.assign(view.begin(), view.end());
    vec_ = std::move(values);
    map_ = mmap_detail::Mapping();
    fd_ = mmap_detail::UniqueFd();
    file_backed_ = false;
    len_ = cap_ = 0;
    return {};
  }
  void move_to_memory(std::uint64_t reserve) {
    if (!try_move_to_memory(reserve)) mmap_detail::contract_violation("heap reserve failed");
  }

  // In memory.
  std::vector<T> vec_;
  // File-backed.
  bool file_backed_ = false;
  bool writable_file_ = false;
  mmap_detail::Mapping map_;
  std::string path_;
  std::uint64_t len_ = 0;
  std::uint64_t cap_ = 0;
  mmap_detail::UniqueFd fd_;
};

// A byte buffer in memory, or a file mapped read-only.
class MmapBytes {
 public:
  MmapBytes() = default;
  explicit MmapBytes(std::vector<std::uint8_t> bytes) : vec_(std::move(bytes)) {}
  MmapBytes(MmapBytes&&) noexcept = default;
  MmapBytes& operator=(MmapBytes&&) noexcept = default;
  MmapBytes(const MmapBytes&) = delete;
  MmapBytes& operator=(const MmapBytes&) = delete;

  // Maps `path` read-only with logical length n: "File too small for byte buffer" when shorter.
  [[nodiscard]] static Result<MmapBytes, IoError> map_file(const std::string& path,
                                                           std::uint64_t n);

  [[nodiscard]] bool is_file_backed() const { return file_backed_; }
  [[nodiscard]] std::uint64_t size() const { return file_backed_ ? len_ : vec_.size(); }
  // The size of the mapped file (file-backed) or the buffer's length.
  [[nodiscard]] std::uint64_t capacity() const { return file_backed_ ? cap_ : vec_.size(); }
  [[nodiscard]] const std::string& path() const { return path_; }

  [[nodiscard]] std::span<const std::uint8_t> as_slice() const;
  [[nodiscard]] std::string_view as_string_view() const {
    const auto s = as_slice();
    return {reinterpret_cast<const char*>(s.data()), s.size()};
  }
  // Copies `bytes` over offset … offset + size − 1 of an in-memory buffer. False, with nothing
  // changed, for a file-backed buffer or a range past the length.
  [[nodiscard]] bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::vector<std::uint8_t> to_vec() const;

 private:
  std::vector<std::uint8_t> vec_;
  bool file_backed_ = false;
  std::string path_;
  mmap_detail::Mapping map_;
  std::uint64_t len_ = 0;
  std::uint64_t cap_ = 0;
  mmap_detail::UniqueFd fd_;
};

// A pair of u32 as the adjacency arrays store it: (peer node, edge index); 0xFFFFFFFF marks a hole.
struct U32Pair {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  friend bool operator==(const U32Pair&, const U32Pair&) = default;
};
static_assert(sizeof(U32Pair) == 8);

// The first element of every pair in array[start, end) and then in `extra` whose second element is
// not 0xFFFFFFFF, in order. `P` is any 8-byte record of two u32 (`U32Pair`, the adjacency entries).
// Requires end <= array.size().
template <class P>
requires(sizeof(P) == 8 && std::is_trivially_copyable_v<P>)
    [[nodiscard]] std::vector<std::uint32_t> collect_live_peers(const MmapOrVec<P>& array,
                                                                std::uint64_t start,
                                                                std::uint64_t end,
                                                                std::span<const P> extra = {}) {
  std::vector<std::uint32_t> out;
  if (end > start) out.reserve(static_cast<std::size_t>(end - start));
  const auto take = [&out](const P& p) {
    std::uint32_t ab[2];
    std::memcpy(ab, &p, sizeof ab);
    if (ab[1] != 0xFFFFFFFFu) out.push_back(ab[0]);
  };
  for (std::uint64_t i = start; i < end; ++i) take(array.get(i));
  for (const P& p : extra) take(p);
  return out;
}

}  // namespace tarnel::engine
