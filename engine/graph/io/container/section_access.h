#pragma once
// Cutting the sections of a single-file container out of its bytes.
//
// A container is a header, a metadata block and then compressed sections laid end to end with no
// per-section header; the metadata gives each section's compressed size and the reader walks them
// in a fixed order. `SectionCursor` holds the position of the next section and, when the file
// recorded them, the CRC-32 digests of named sections ("topology", "columns:{type}", ...). A
// digest is consulted only for the section bearing exactly its name.
//
// Checks run in this order: offset overflow, truncation, digest. A failed check leaves the
// cursor where it was, so a caller that stops at the first error leaves nothing half-consumed.
// A cursor belongs to one load and is used from one thread at a time.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/base/io_error.h"

namespace tarnel::engine {

// Recorded CRC-32 digests by section name; empty when the file records none.
using SectionDigests = std::unordered_map<std::string, std::uint32_t>;

class SectionCursor {
 public:
  // `bytes` is the whole container (borrowed: it must outlive the cursor and every slice cut from
  // it); `offset` the position of the first section.
  SectionCursor(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                SectionDigests digests = {})
      : bytes_(bytes), offset_(offset), digests_(std::move(digests)) {}

  [[nodiscard]] std::uint64_t offset() const { return offset_; }
  [[nodiscard]] std::uint64_t length() const { return bytes_.size(); }
  [[nodiscard]] const SectionDigests& digests() const { return digests_; }

  // The next `size` bytes as the section `name`, checked for bounds and against its recorded
  // digest; moves past them on success. Every failure is an `IoError` of kind invalid data:
  //   "{name} section offset overflow"
  //   "file is truncated — {name} section needs {size} bytes at offset {offset}"
  //   "the '{name}' section of this .trn file is corrupt — it does not match the CRC32 digest
  //    recorded when the file was written (recorded 0x{:08x}, computed 0x{:08x}). ..."
  [[nodiscard]] std::expected<std::span<const std::uint8_t>, IoError> slice_checked_section(
      std::uint64_t size, std::string_view name);

  // The same with the bounds checks alone: the digest recorded for `name`, if any, is the
  // caller's to check (`recorded_digest`, `section_digest_mismatch_error`), so that it can check
  // it while it decodes the section.
  [[nodiscard]] std::expected<std::span<const std::uint8_t>, IoError> slice_section(
      std::uint64_t size, std::string_view name);
  [[nodiscard]] std::optional<std::uint32_t> recorded_digest(std::string_view name) const;

  // Moves past `checked`, a slice that `slice_checked_section` of a copy of this cursor already
  // cut and checked, when it is exactly the next `size` bytes; false (the cursor unmoved) when not.
  [[nodiscard]] bool adopt_checked_section(std::span<const std::uint8_t> checked,
                                           std::uint64_t size);

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t offset_;
  SectionDigests digests_;
};

// "the '{name}' section of this .trn file is corrupt — ..." with both digests.
[[nodiscard]] IoError section_digest_mismatch_error(std::string_view name, std::uint32_t recorded,
                                                    std::uint32_t computed);

}  // namespace tarnel::engine
