/*
 * Maps type_indices.bin read-only and validates it once, so that later lookups can return slices
 * of the mapping without copying. load_type_indices walks the directory in file order, keeping a
 * running position and node total, and turns each type key into a name through the caller's
 * resolver. The resulting by_name table stores offsets and counts, which mapped_type_lookup turns
 * back into byte ranges. The mapping travels in the same MappedTypeIndex, because those offsets
 * mean nothing without it.
 */
#include "engine/graph/storage/disk/type_index_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace tarnel::engine::disk {
namespace {

constexpr std::size_t kTypeIndexFileHeaderSize = 32;
constexpr std::size_t kTypeIndexFileEntrySize = 24;
constexpr char kMagic[8] = {'T', 'R', 'N', 'T', 'I', 'D', 'X', 'R'};
// The largest payload whose node count still fits a u32.
constexpr std::uint64_t kMaxPayloadBytes = 0x3fffffffcULL;

IoError invalid(std::string_view reason) {
  return IoError::invalid_data(fmt::format("invalid type_indices.bin: {}", reason));
}

}  // namespace

Result<std::optional<MappedTypeIndex>, IoError> load_type_indices(
    const std::filesystem::path& dir, const TypeKeyResolver& resolve_type_key) {
  const auto path = dir / "type_indices.bin";
  struct stat meta {};
  if (::stat(path.c_str(), &meta) != 0) return std::optional<MappedTypeIndex>();

  TARNEL_TRY(auto file, open_read_only(path));
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return std::unexpected(IoError::from_errno(errno));
  // The header reads below reach up to byte 32, so this test must come before them.
  if (st.st_size < static_cast<off_t>(kTypeIndexFileHeaderSize))
    return std::optional<MappedTypeIndex>();
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  if (file_size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::unexpected(IoError::invalid_data("memory map length overflows isize"));
  }
  TARNEL_TRY(auto mapping, ReadOnlyMapping::map(file->get(), static_cast<std::size_t>(file_size)));
  const auto bytes = mapping->bytes();

  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return std::optional<MappedTypeIndex>();
  }
  if (load_u32_le(bytes, 8) != 1) return std::unexpected(invalid("unsupported raw index version"));
  const std::uint64_t n = load_u32_le(bytes, 12);
  const std::uint64_t header_total = load_u64_le(bytes, 16);
  const std::uint64_t data_start = load_u64_le(bytes, 24);
  const std::uint64_t directory_end =
      kTypeIndexFileHeaderSize + kTypeIndexFileEntrySize * n;  // n < 2^32: no overflow
  // With n = 2 the directory ends at 32 + 24 × 2 = 80, and data_start must be 80 too. Because the
  // directory must fit in the file, this also bounds n before it sizes the reserve and drives the
  // loop.
  if (directory_end > file_size || data_start != directory_end) {
    return std::unexpected(
        IoError::invalid_data("type_indices.bin has an invalid directory/data boundary"));
  }

  MappedTypeIndex index;
  index.by_name.reserve(n);
  std::uint64_t position = data_start;
  std::uint64_t total = 0;
  std::uint64_t previous_key = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::size_t at = kTypeIndexFileHeaderSize + kTypeIndexFileEntrySize * i;
    const std::uint64_t key = load_u64_le(bytes, at);
    const std::uint64_t offset = load_u64_le(bytes, at + 8);
    const std::uint64_t length = load_u64_le(bytes, at + 16);
    if (i > 0 && key <= previous_key) {
      return std::unexpected(invalid("directory keys are not strictly increasing"));
    }
    previous_key = key;
    if (length % 4 != 0) return std::unexpected(invalid("payload length is not divisible by four"));
    std::uint64_t end = 0;
    if (__builtin_add_overflow(offset, length, &end)) {
      return std::unexpected(invalid("payload range overflow"));
    }
    // Must pass before the node loop reads the payload. With position at 80, an entry of offset 80
    // and length 12 ends at 92 and holds 3 nodes, so the next entry must start at 92.
    if (offset != position || end > file_size) {
      return std::unexpected(invalid("payloads overlap, contain gaps, or exceed the file"));
    }
    const std::uint64_t count = length / 4;
    for (std::uint64_t j = 1; j < count; ++j) {
      if (load_u32_le(bytes, offset + 4 * j) <= load_u32_le(bytes, offset + 4 * (j - 1))) {
        return std::unexpected(invalid("node indices are not strictly increasing"));
      }
    }
    std::uint64_t next_total = 0;
    if (__builtin_add_overflow(total, count, &next_total)) {
      return std::unexpected(invalid("entry count overflow"));
    }
    // Keeps the cast to u32 below exact: a length of 0x400000000 would give a count of 2^32, which
    // would turn into 0.
    if (length > kMaxPayloadBytes) {
      return std::unexpected(invalid("one type contains too many entries"));
    }
    auto name = resolve_type_key(key);
    if (!name) return std::unexpected(invalid("directory contains an unresolved type key"));
    const auto [_, inserted] = index.by_name.emplace(
        std::move(*name), MappedTypePayload{offset, static_cast<std::uint32_t>(count)});
    // Distinct keys can still resolve to one name, which the key order check cannot see.
    if (!inserted) return std::unexpected(invalid("duplicate resolved type name"));
    position = end;
    total = next_total;
  }
  // For n = 0 the loop does not run and position stays 32, so the file must be exactly the header,
  // with a total of 0.
  if (position != file_size || total != header_total) {
    return std::unexpected(invalid("payload cardinality does not match the header"));
  }
  index.mapping = std::move(mapping);
  return std::optional<MappedTypeIndex>(std::move(index));
}

std::optional<std::span<const std::byte>> mapped_type_lookup(const MappedTypeIndex& mapped,
                                                             std::string_view name) {
  if (mapped.by_name.empty()) return std::nullopt;
  const auto it = mapped.by_name.find(name);
  if (it == mapped.by_name.end()) return std::nullopt;
  const auto [offset, count] = it->second;
  // An empty span says the type is known but has no nodes, unlike the nullopt of an unknown name.
  if (count == 0) return std::span<const std::byte>();
  // Widened before multiplying: a count of 0x40000000 times 4 would wrap to 0 in 32 bits.
  const std::uint64_t length = std::uint64_t{count} * 4;
  std::uint64_t end = 0;
  if (__builtin_add_overflow(offset, length, &end) || !mapped.mapping ||
      end > mapped.mapping->size()) {
    return std::nullopt;
  }
  return mapped.mapping->bytes().subspan(offset, length);
}

}  // namespace tarnel::engine::disk
