/*
 * Places packed column bytes in memory or in a mapped spill file. The checked functions compare
 * the byte length first and then pass the bytes to spill_array, while the region form makes the
 * same choice itself and yields a read-only byte buffer. On the file path the bytes are written
 * completely before the file is mapped, and errors gain the step and path they belong to.
 */
#include "engine/graph/storage/mapped/spill.h"

#include <atomic>

#include "engine/base/temp_dir.h"

namespace tarnel::engine {
namespace {

std::atomic<std::uint64_t> g_spill_sequence{0};

}  // namespace

// fetch_add returns the value before the increment, so concurrent callers get different numbers.
// Relaxed order is enough because the number publishes no other data.
std::uint64_t next_spill_sequence() {
  return g_spill_sequence.fetch_add(1, std::memory_order_relaxed);
}

namespace spill_detail {

Result<std::string, IoError> write_spill_file(std::span<const std::uint8_t> bytes,
                                              const std::filesystem::path& dir,
                                              std::string_view tag) {
  if (auto made = ensure_private_dir(dir); !made) {
    return std::unexpected(made.error().wrap("creating the spill directory", dir.string()));
  }
  // The number is taken before the write, so a failed write leaves a gap in the sequence and a
  // later attempt gets a new name.
  const auto path = dir / fmt::format("column_{}.{}", next_spill_sequence(), tag);
  // The view carries an explicit length, so zero bytes inside the column do not end it early.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto written = write_private_file(path, text); !written) {
    return std::unexpected(written.error().wrap(
        fmt::format("writing a {}-byte spill column", bytes.size()), path.string()));
  }
  return path.string();
}

IoError mapping_error(const std::string& path, const IoError& error) {
  return error.wrap("memory-mapping the spill column", path);
}

IoError length_error(std::string_view column, std::string_view tag, std::uint64_t actual,
                     std::uint64_t expected) {
  return IoError::invalid_data(fmt::format("packed column '{}.{}' has {} bytes; expected {}",
                                           column, tag, actual, expected));
}

}  // namespace spill_detail

Result<MmapOrVec<std::uint8_t>, IoError> spill_packed_bytes(std::span<const std::uint8_t> bytes,
                                                            std::uint64_t expected,
                                                            const SpillDir& dir,
                                                            std::string_view column,
                                                            std::string_view tag) {
  // `expected` counts bytes, not elements. `column` appears only in the error text; the file name
  // is built from the tag and the sequence number.
  if (bytes.size() != expected) {
    return std::unexpected(spill_detail::length_error(column, tag, bytes.size(), expected));
  }
  return spill_array<std::uint8_t>(bytes, dir, tag);
}

Result<MmapOrVec<std::int64_t>, IoError> spill_packed_i64(std::span<const std::uint8_t> bytes,
                                                          std::uint64_t expected,
                                                          const SpillDir& dir,
                                                          std::string_view column) {
  // The check also guards spill_array's whole-element requirement, as long as `expected` is a
  // multiple of 8: 800 bytes become 100 elements.
  if (bytes.size() != expected) {
    return std::unexpected(spill_detail::length_error(column, "i64", bytes.size(), expected));
  }
  return spill_array<std::int64_t>(bytes, dir, "i64");
}

Result<MmapOrVec<std::uint64_t>, IoError> spill_packed_offsets(std::span<const std::uint8_t> bytes,
                                                               std::uint64_t expected,
                                                               const SpillDir& dir,
                                                               std::string_view column) {
  if (bytes.size() != expected) {
    return std::unexpected(spill_detail::length_error(column, "off", bytes.size(), expected));
  }
  return spill_array<std::uint64_t>(bytes, dir, "off");
}

Result<MmapBytes, IoError> spill_packed_region(std::span<const std::uint8_t> bytes,
                                               const SpillDir& dir, std::string_view tag) {
  // The comparison is strict: 262,143 bytes stay in memory, while 262,144 go to a file if a
  // directory is given.
  if (bytes.size() < kSpillThreshold || !dir.has_value()) {
    return MmapBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  TARNEL_TRY(auto path, spill_detail::write_spill_file(bytes, *dir, tag));
  // Unlike spill_array, which maps its file writable, this maps it read-only. The result refers to
  // the file, not to `bytes`, so the input need not outlive the call.
  auto mapped = MmapBytes::map_file(path, bytes.size());
  if (!mapped) return std::unexpected(spill_detail::mapping_error(path, mapped.error()));
  return std::move(*mapped);
}

}  // namespace tarnel::engine
