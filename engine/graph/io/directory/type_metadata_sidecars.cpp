/*
 * Replaces the type maps of a metadata record with those decoded from the binary sidecars.
 * apply_type_metadata_sidecars goes through load_sidecar for each file, which decompresses it and
 * hands the bytes to a decoder built on decode_entries. The readers share one cursor, `position`,
 * passed by reference and advanced by each successful read, so the order of the calls is the file
 * layout. An empty optional means "keep the record's map", while an error ends the whole
 * operation.
 */
#include "engine/graph/io/directory/type_metadata_sidecars.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/base/utf8.h"
#include "engine/graph/io/directory/sidecar_files.h"
#include "engine/graph/storage/utf8_text.h"

namespace tarnel::engine {
namespace {

// 8 bytes of magic, the version at offset 8 and the entry count at offset 12.
constexpr std::size_t kTypeMetadataSidecarsHeaderSize = 16;
constexpr std::uint32_t kVersion = 1;
// The explicit length keeps the closing NUL in the view; built from the literal alone it would
// stop at 7 characters and the last magic byte would go uncompared.
constexpr std::string_view kNodeMagic{"TRNNTM1\0", 8};
constexpr std::string_view kConnectionMagic{"TRNCTM1\0", 8};
// The smallest entry: a name length and one u32 count.
constexpr std::size_t kMinEntryBytes = 8;

// Does no bounds check: callers must have made sure that 4 bytes exist at `at`. Bytes 01 02 00 00
// give 1 + 2 * 256 = 513.
std::uint32_t load_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// The entry count of a recognised header, or none.
std::optional<std::uint32_t> recognise(std::span<const std::uint8_t> bytes,
                                       std::string_view magic) {
  // Has to come first, since the compare and both loads below read within these 16 bytes.
  if (bytes.size() < kTypeMetadataSidecarsHeaderSize) return std::nullopt;
  if (std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) return std::nullopt;
  if (load_u32(bytes, 8) != kVersion) return std::nullopt;
  return load_u32(bytes, 12);
}

// A declared count never reserves more than the remaining bytes could hold.
std::size_t bounded_reserve(std::uint32_t count, std::span<const std::uint8_t> bytes,
                            std::size_t position, std::size_t min_item_bytes) {
  // Clamping the position keeps the unsigned subtraction from wrapping. With 80 bytes left and
  // 8-byte items, a declared count of 4000000000 reserves 10; the loops still run to the declared
  // count and fail at the first item that is not there.
  const std::size_t left = bytes.size() - std::min(position, bytes.size());
  return std::min<std::size_t>(count, left / min_item_bytes);
}

Result<records::StringMap, IoError> read_string_pairs(std::span<const std::uint8_t> bytes,
                                                      std::size_t& position) {
  TARNEL_TRY(const std::uint32_t count, read_sidecar_u32(bytes, position));
  records::StringMap map;
  // The smallest pair is two empty strings, which is two u32 lengths or 8 bytes.
  map.reserve(bounded_reserve(count, bytes, position, 8));
  for (std::uint32_t i = 0; i < count; ++i) {
    TARNEL_TRY(auto name, read_sidecar_string(bytes, position));
    TARNEL_TRY(auto type, read_sidecar_string(bytes, position));
    map.insert_or_assign(std::move(name), std::move(type));
  }
  return map;
}

Result<std::unordered_set<std::string>, IoError> read_string_set(
    std::span<const std::uint8_t> bytes, std::size_t& position) {
  TARNEL_TRY(const std::uint32_t count, read_sidecar_u32(bytes, position));
  std::unordered_set<std::string> set;
  // An empty string still takes its 4-byte length.
  set.reserve(bounded_reserve(count, bytes, position, 4));
  for (std::uint32_t i = 0; i < count; ++i) {
    TARNEL_TRY(auto text, read_sidecar_string(bytes, position));
    set.insert(std::move(text));
  }
  return set;
}

// `decode_entry` receives the cursor just after the entry's name and must leave it at the next
// entry's name, as nothing in the layout marks where an entry ends.
template <class Map, class Decode>
Result<std::optional<Map>, IoError> decode_entries(std::span<const std::uint8_t> bytes,
                                                   std::string_view magic, Decode decode_entry) {
  const auto count = recognise(bytes, magic);
  if (!count) return std::optional<Map>();
  std::size_t position = kTypeMetadataSidecarsHeaderSize;
  Map map;
  // A connection entry takes at least 16 bytes, a name length and three counts, so for that map
  // this is only a looser upper bound.
  map.reserve(bounded_reserve(*count, bytes, position, kMinEntryBytes));
  for (std::uint32_t i = 0; i < *count; ++i) {
    TARNEL_TRY(auto name, read_sidecar_string(bytes, position));
    TARNEL_TRY(auto value, decode_entry(bytes, position));
    map.insert_or_assign(std::move(name), std::move(value));
  }
  return std::optional<Map>(std::move(map));
}

template <class Map, class Decode>
Result<std::optional<Map>, IoError> load_sidecar(const std::filesystem::path& path,
                                                 std::string_view magic, Decode decode) {
  if (!sidecar_file_exists(path)) return std::optional<Map>();
  // The head check only judges the stream. The empty result for a foreign file comes from
  // `decode`, which compares the magic again.
  TARNEL_TRY(const auto decompressed, read_zstd_sidecar(path, codec::magic_head(magic)));
  return decode(decompressed.buffer.bytes());
}

}  // namespace

Result<std::uint32_t, IoError> read_sidecar_u32(std::span<const std::uint8_t> bytes,
                                                std::size_t& position) {
  // The first test protects the subtraction from wrapping. With 10 bytes, position 6 leaves 4 and
  // moves to 10, while position 7 leaves 3 and fails without moving.
  if (position > bytes.size() || bytes.size() - position < 4) {
    return std::unexpected(IoError::invalid_data("metadata sidecar truncated"));
  }
  const std::uint32_t value = load_u32(bytes, position);
  position += 4;
  return value;
}

Result<std::string, IoError> read_sidecar_string(std::span<const std::uint8_t> bytes,
                                                 std::size_t& position) {
  TARNEL_TRY(const std::uint32_t length, read_sidecar_u32(bytes, position));
  // The successful length read guarantees that position is within the bytes, so this cannot wrap.
  // A length of 0 at the very end passes and gives an empty string.
  if (bytes.size() - position < length) {
    return std::unexpected(IoError::invalid_data("metadata sidecar string truncated"));
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data() + position), length);
  if (!is_valid_utf8(text)) return std::unexpected(IoError::invalid_data(utf8_error_text(text)));
  position += length;
  return std::string(text);
}

Result<std::optional<records::NodeTypeMetadata>, IoError> decode_node_type_metadata_sidecar(
    std::span<const std::uint8_t> bytes) {
  return decode_entries<records::NodeTypeMetadata>(bytes, kNodeMagic, read_string_pairs);
}

Result<std::optional<records::ConnectionTypeMetadata>, IoError>
decode_connection_type_metadata_sidecar(std::span<const std::uint8_t> bytes) {
  const auto decode_info =
      [](std::span<const std::uint8_t> in,
         std::size_t& position) -> Result<records::ConnectionTypeInfo, IoError> {
    records::ConnectionTypeInfo info;
    // Both sets have the same encoding, so swapping these two reads would raise no error and would
    // silently exchange source and target types.
    TARNEL_TRY(info.source_types, read_string_set(in, position));
    TARNEL_TRY(info.target_types, read_string_set(in, position));
    TARNEL_TRY(info.property_types, read_string_pairs(in, position));
    return info;
  };
  return decode_entries<records::ConnectionTypeMetadata>(bytes, kConnectionMagic, decode_info);
}

// The record is taken by value and returned only when both sidecars went through, so a failure in
// the second never hands back a record with just the node types replaced.
Result<records::FileMetadata, IoError> apply_type_metadata_sidecars(
    const std::filesystem::path& root, records::FileMetadata metadata) {
  TARNEL_TRY(auto nodes,
             load_sidecar<records::NodeTypeMetadata>(root / kNodeTypeMetadataSidecar, kNodeMagic,
                                                     decode_node_type_metadata_sidecar));
  // Tests for recognition, not for content: a recognised file with 0 entries yields an engaged
  // optional and replaces the record's map with an empty one.
  if (nodes) metadata.node_type_metadata = std::move(*nodes);
  TARNEL_TRY(auto connections, load_sidecar<records::ConnectionTypeMetadata>(
                                   root / kConnectionTypeMetadataSidecar, kConnectionMagic,
                                   decode_connection_type_metadata_sidecar));
  if (connections) metadata.connection_type_metadata = std::move(*connections);
  return metadata;
}

}  // namespace tarnel::engine
