#pragma once
// Column array files of a disk graph: one named array, stored as "<base>.bin" (mapped in place,
// read-only) or as "<base>.bin.zst" (decompressed once into a cache directory, then mapped).
//
// The cache directory must be a private scratch directory of this process (see
// engine/base/temp_dir.h), never a folder of the user's graph: the copy is written there with
// exclusive, no-follow creation, and the directory is created with mode 0700 if missing. Owners
// register the directory among the graph's working directories so dropping the graph removes it.
//
// Decompression is bounded: `load_column_file` keeps at most count × width bytes (the elements the
// metadata declares; anything after them would never be read) and writes nothing when the file's
// frames cannot hold that many, and `load_column_file_sized`, which has no declared count, refuses
// output beyond the caller's byte bound.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/mapped/mmap_vec.h"

namespace tarnel::engine {

// The name without its trailing ".zst" repetitions ("x.bin.zst.zst" gives "x.bin").
[[nodiscard]] std::string_view trim_zst_suffix(std::string_view name);

namespace column_files_detail {

// Decompresses `compressed_path` into `cache_dir` / (its name less ".zst"), keeping at most
// `keep_bytes` of output; with `refuse_beyond`, more output is an error instead of being dropped.
// Returns the copy's path (empty when the compressed file no longer exists) and its byte count.
// Without `refuse_beyond` the caller needs all `keep_bytes`: a stream whose frames cannot hold
// them (judged from the frame headers before anything is decompressed) is not copied; its exact
// output length is counted without keeping any of it and returned with `short_stream` set.
struct CacheCopy {
  std::filesystem::path path;
  std::uint64_t bytes = 0;
  bool short_stream = false;
};
[[nodiscard]] Result<CacheCopy, IoError> decompress_to_cache(
    const std::filesystem::path& compressed_path, const std::filesystem::path& cache_dir,
    std::uint64_t keep_bytes, bool refuse_beyond);

[[nodiscard]] bool file_exists(const std::filesystem::path& path);

}  // namespace column_files_detail

// The array of `count` elements from base.bin (mapped read-only) or base.bin.zst (decompressed into
// `cache_dir`). Count 0, or neither file present, gives an empty in-memory array without touching
// any file. A file shorter than count elements: "File too small: {} bytes for {} elements of size
// {}".
template <class T>
[[nodiscard]] Result<MmapOrVec<T>, IoError> load_column_file(
    const std::filesystem::path& base, std::uint64_t count,
    const std::filesystem::path& cache_dir) {
  namespace d = column_files_detail;
  auto plain = base;
  plain += ".bin";
  if (count > 0 && d::file_exists(plain)) return MmapOrVec<T>::open(plain.string(), count);
  auto compressed = base;
  compressed += ".bin.zst";
  if (count == 0 || !d::file_exists(compressed)) return MmapOrVec<T>();
  // Only the declared elements are kept: a stream cannot make us allocate beyond them.
  const std::uint64_t keep =
      count > UINT64_MAX / sizeof(T) ? UINT64_MAX : count * static_cast<std::uint64_t>(sizeof(T));
  TARNEL_TRY(auto copy, d::decompress_to_cache(compressed, cache_dir, keep, false));
  if (copy.short_stream) {
    return std::unexpected(IoError::invalid_data(fmt::format(
        "File too small: {} bytes for {} elements of size {}", copy.bytes, count, sizeof(T))));
  }
  if (copy.path.empty()) return MmapOrVec<T>();  // the compressed file went away meanwhile
  return MmapOrVec<T>::open(copy.path.string(), count);
}

// The array of 8-byte elements whose count is the data's length / 8. A compressed file may
// decompress to at most `max_bytes` (the size the array can have in its layout); more is refused
// with kind invalid data. Data shorter than 8 bytes, or no file, gives an empty array.
template <class T>
requires(sizeof(T) == 8) [[nodiscard]] Result<MmapOrVec<T>, IoError> load_column_file_sized(
    const std::filesystem::path& base, const std::filesystem::path& cache_dir,
    std::uint64_t max_bytes) {
  namespace d = column_files_detail;
  auto plain = base;
  plain += ".bin";
  if (d::file_exists(plain)) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(plain, ec);
    if (ec) return std::unexpected(IoError::from_errno(ec.value()));
    if (size >= 8) return MmapOrVec<T>::open(plain.string(), size / 8);
  }
  auto compressed = base;
  compressed += ".bin.zst";
  if (!d::file_exists(compressed)) return MmapOrVec<T>();
  TARNEL_TRY(auto copy, d::decompress_to_cache(compressed, cache_dir, max_bytes, true));
  if (copy.bytes < 8) return MmapOrVec<T>();
  return MmapOrVec<T>::open(copy.path.string(), copy.bytes / 8);
}

// base.bin as an array of 4- or 8-byte elements, count = size / width; a missing, empty or
// unusable file gives an empty in-memory array and the error is dropped.
template <class T>
requires(sizeof(T) == 4 || sizeof(T) == 8)
    [[nodiscard]] MmapOrVec<T> load_optional_column_file(const std::filesystem::path& base) {
  auto plain = base;
  plain += ".bin";
  std::error_code ec;
  const auto size = std::filesystem::file_size(plain, ec);
  if (ec || size == 0) return MmapOrVec<T>();
  auto opened = MmapOrVec<T>::open(plain.string(), size / sizeof(T));
  if (!opened) return MmapOrVec<T>();
  return std::move(*opened);
}

}  // namespace tarnel::engine
