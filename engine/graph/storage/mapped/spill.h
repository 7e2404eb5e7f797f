#pragma once
// Spill files: large parts of a packed column written to a file in a spill directory and mapped,
// instead of being held in memory.
//
// A part shorter than `kSpillThreshold` bytes, or any part when no spill directory is given, is
// copied into memory. Otherwise it is written to spill directory / "column_{n}.{tag}", n being a
// process-wide sequence number taken once per file, and mapped. The spill directory is chosen by
// the loader under the private temp root; it is created here if missing (mode 0700, never through
// a symbolic link) and the file is created exclusively. Spill files are never deleted here: the
// directory's owner removes it when the graph goes.
//
// Thread safety: any thread; the sequence counter is atomic.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/mapped/mmap_vec.h"

namespace tarnel::engine {

inline constexpr std::uint64_t kSpillThreshold = 262'144;

using SpillDir = std::optional<std::filesystem::path>;

// The next spill sequence number (0, 1, 2, ... per process).
[[nodiscard]] std::uint64_t next_spill_sequence();

namespace spill_detail {

// Creates the directory, writes the bytes to a new sequence-numbered file and returns its path;
// failures carry the contexts "creating the spill directory" and "writing a {}-byte spill column".
[[nodiscard]] Result<std::string, IoError> write_spill_file(std::span<const std::uint8_t> bytes,
                                                            const std::filesystem::path& dir,
                                                            std::string_view tag);
[[nodiscard]] IoError mapping_error(const std::string& path, const IoError& error);
[[nodiscard]] IoError length_error(std::string_view column, std::string_view tag,
                                   std::uint64_t actual, std::uint64_t expected);

}  // namespace spill_detail

// The bytes as an array of T (little-endian), spilled when large. Requires: size % sizeof(T) == 0.
template <class T>
[[nodiscard]] Result<MmapOrVec<T>, IoError> spill_array(std::span<const std::uint8_t> bytes,
                                                        const SpillDir& dir, std::string_view tag) {
  const std::uint64_t count = bytes.size() / sizeof(T);
  if (bytes.size() < kSpillThreshold || !dir.has_value()) {
    std::vector<T> values(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(values.data(), bytes.data(), count * sizeof(T));
    return MmapOrVec<T>(std::move(values));
  }
  TARNEL_TRY(auto path, spill_detail::write_spill_file(bytes, *dir, tag));
  auto mapped = MmapOrVec<T>::open_writable(path, count);
  if (!mapped) return std::unexpected(spill_detail::mapping_error(path, mapped.error()));
  return std::move(*mapped);
}

// The checked forms: the byte length must equal `expected`, else
// "packed column '{column}.{tag}' has {actual} bytes; expected {expected}".
[[nodiscard]] Result<MmapOrVec<std::uint8_t>, IoError> spill_packed_bytes(
    std::span<const std::uint8_t> bytes, std::uint64_t expected, const SpillDir& dir,
    std::string_view column, std::string_view tag);
[[nodiscard]] Result<MmapOrVec<std::int64_t>, IoError> spill_packed_i64(
    std::span<const std::uint8_t> bytes, std::uint64_t expected, const SpillDir& dir,
    std::string_view column);
[[nodiscard]] Result<MmapOrVec<std::uint64_t>, IoError> spill_packed_offsets(
    std::span<const std::uint8_t> bytes, std::uint64_t expected, const SpillDir& dir,
    std::string_view column);
// The byte-region form (tags "str", "dat"): no length check.
[[nodiscard]] Result<MmapBytes, IoError> spill_packed_region(std::span<const std::uint8_t> bytes,
                                                             const SpillDir& dir,
                                                             std::string_view tag);

}  // namespace tarnel::engine
