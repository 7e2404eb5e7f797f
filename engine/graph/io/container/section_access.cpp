/*
 * Walks a borrowed byte span by moving a single offset; slices point into the span and nothing is
 * copied. Checked slicing is bounds slicing followed by a CRC32 comparison, with the offset put
 * back on a mismatch. Adoption moves the offset over a slice whose digest was verified elsewhere,
 * so the CRC is not computed again.
 */
#include "engine/graph/io/container/section_access.h"

#include <fmt/format.h>

#include "engine/base/codec/crc32.h"
#include "engine/graph/storage/mapped/column_errors.h"

namespace tarnel::engine {

IoError section_digest_mismatch_error(std::string_view name, std::uint32_t recorded,
                                      std::uint32_t computed) {
  return IoError::invalid_data(fmt::format(
      "the '{}' section of this .trn file is corrupt \u2014 it does not match the CRC32 digest "
      "recorded when the file was written (recorded 0x{:08x}, computed 0x{:08x}). Restore the file "
      "from a backup or rebuild the graph from its source.",
      name, recorded, computed));
}

std::expected<std::span<const std::uint8_t>, IoError> SectionCursor::slice_section(
    std::uint64_t size, std::string_view name) {
  std::uint64_t end = 0;
  // Unchecked, the sum could wrap and pass the bounds test below: offset 100 with size 2^64 − 50
  // would give an end of 50.
  if (__builtin_add_overflow(offset_, size, &end)) {
    return std::unexpected(section_offset_overflow_error(name));
  }
  if (end > bytes_.size()) {
    return std::unexpected(IoError::invalid_data(fmt::format(
        "file is truncated \u2014 {} section needs {} bytes at offset {}", name, size, offset_)));
  }
  const auto section =
      bytes_.subspan(static_cast<std::size_t>(offset_), static_cast<std::size_t>(size));
  offset_ = end;
  return section;
}

std::optional<std::uint32_t> SectionCursor::recorded_digest(std::string_view name) const {
  if (digests_.empty()) return std::nullopt;
  const auto it = digests_.find(std::string(name));
  if (it == digests_.end()) return std::nullopt;
  return it->second;
}

std::expected<std::span<const std::uint8_t>, IoError> SectionCursor::slice_checked_section(
    std::uint64_t size, std::string_view name) {
  const std::uint64_t start = offset_;
  auto section = slice_section(size, name);
  if (!section) return section;
  if (const auto recorded = recorded_digest(name)) {
    const std::uint32_t computed = codec::crc32_ieee(*section);
    if (computed != *recorded) {
      // slice_section has already moved past the section, so the failed digest has to undo that
      // step.
      offset_ = start;
      return std::unexpected(section_digest_mismatch_error(name, *recorded, computed));
    }
  }
  return section;
}

bool SectionCursor::adopt_checked_section(std::span<const std::uint8_t> checked,
                                          std::uint64_t size) {
  // Compares addresses, not contents: an equal copy in another buffer is refused. The offset is
  // tested against the length before it is used in the pointer sum and the subtraction, which
  // would wrap for a larger offset.
  if (checked.size() != size || offset_ > bytes_.size() ||
      checked.data() != bytes_.data() + offset_ || size > bytes_.size() - offset_) {
    return false;
  }
  offset_ += size;
  return true;
}

}  // namespace tarnel::engine
