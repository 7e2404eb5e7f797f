/*
 * Loads the id index file of a graph directory and looks up the node for an id within a node type.
 * Loading maps the file, checks header, directory and payloads in file order, and decodes the
 * general payloads into hash maps; integer payloads stay in the mapping and are searched there. A
 * lookup finds the type's directory entry, and the entry's kind then selects the decoded map or a
 * binary search over sorted keys. The lookups rely on the order and size checks made while
 * loading.
 */
#include "engine/graph/storage/disk/id_index_file.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "engine/base/codec/payload_frame.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/storage/disk/disk_graph_meta.h"

namespace tarnel::engine {
namespace {

// The header holds the magic in bytes 0 to 7, the version at 8, the number of directory entries at
// 12, the directory offset at 16 and the data offset at 24.
constexpr std::size_t kHeaderSize = 32;
// A directory entry holds the type key at byte 0, the kind at 8, the count at 16, the payload
// offset at 24 and the payload length at 32. The loader does not read the other bytes.
constexpr std::size_t kEntrySize = 48;
constexpr std::uint64_t kGeneralLimit = std::uint64_t{1} << 31;
constexpr char kMagic[] = "TRNIIDXR";

IoError invalid(std::string_view reason) {
  return IoError::invalid_data("invalid id_indices.bin: " + std::string(reason));
}

std::span<const std::uint8_t> as_u8(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A double converted to a 64-bit integer the saturating way (NaN gives 0).
std::int64_t saturating_i64(double f) {
  if (std::isnan(f)) return 0;
  // As a double this literal is 2^63, one more than the largest 64-bit integer. Casting a value
  // outside the integer range is undefined, so both ends are handled before the cast.
  if (f >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

// Infinity passes too, because truncation leaves it unchanged; `integer_key` then rejects it by
// range, as it saturates far beyond 32 bits.
bool integral(double f) { return !std::isnan(f) && std::trunc(f) == f; }

bool in_u32(std::int64_t v) { return v >= 0 && v <= 0xFFFFFFFFll; }

std::optional<std::uint32_t> map_find(const IdPayloadMap& map, const Value& id) {
  auto it = map.find(id);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// The exact id first, then its other numeric forms.
std::optional<std::uint32_t> general_lookup(const IdPayloadMap& map, const Value& id) {
  if (map.empty()) return std::nullopt;
  if (auto hit = map_find(map, id)) return hit;
  // An Int64 42 without a hit is tried again as UniqueId 42, a UniqueId 42 as Int64 42, and a
  // Float64 42.0 as Int64 42 and then UniqueId 42. Integer ids are not tried as floats.
  switch (id.kind()) {
    case ValueKind::Int64:
      if (in_u32(id.as_int64())) {
        return map_find(map, Value::unique_id(static_cast<std::uint32_t>(id.as_int64())));
      }
      return std::nullopt;
    case ValueKind::Float64: {
      const double f = id.as_float64();
      if (!integral(f)) return std::nullopt;
      const std::int64_t n = saturating_i64(f);
      if (auto hit = map_find(map, Value::int64(n))) return hit;
      if (in_u32(n)) return map_find(map, Value::unique_id(static_cast<std::uint32_t>(n)));
      return std::nullopt;
    }
    case ValueKind::UniqueId:
      return map_find(map, Value::int64(id.as_unique_id()));
    default:
      return std::nullopt;
  }
}

// Reduces an id to the 32-bit key of an integer payload: 7, UniqueId 7 and 7.0 all give 7, while
// -1, 4294967296, 3.5 and ids of other kinds give none.
std::optional<std::uint32_t> integer_key(const Value& id) {
  switch (id.kind()) {
    case ValueKind::UniqueId:
      return id.as_unique_id();
    case ValueKind::Int64:
      if (!in_u32(id.as_int64())) return std::nullopt;
      return static_cast<std::uint32_t>(id.as_int64());
    case ValueKind::Float64: {
      const double f = id.as_float64();
      const std::int64_t n = saturating_i64(f);
      if (!integral(f) || !in_u32(n)) return std::nullopt;
      return static_cast<std::uint32_t>(n);
    }
    default:
      return std::nullopt;
  }
}

// The payload's bytes when offset and length lie within the file.
std::optional<std::span<const std::byte>> payload_bytes(std::span<const std::byte> file,
                                                        const IdIndexFileEntry& entry) {
  // Tested by subtraction, since the sum of a huge offset and length would wrap to a small number
  // and pass the size test below. Offsets count from the start of the file.
  if (entry.offset > std::numeric_limits<std::uint64_t>::max() - entry.length) return std::nullopt;
  if (entry.offset + entry.length > file.size()) return std::nullopt;
  return file.subspan(static_cast<std::size_t>(entry.offset),
                      static_cast<std::size_t>(entry.length));
}

}  // namespace

const IdIndexFileEntry* IdIndexFile::entry(std::string_view type_name) const {
  auto it = directory_.find(type_name);
  return it == directory_.end() ? nullptr : &it->second;
}

IdIndexFile::DecodedMap IdIndexFile::general_payload_for_type(std::string_view type_name,
                                                              const IdIndexFileEntry& entry) const {
  {
    std::shared_lock lock(decoded_lock_);
    if (auto it = decoded_.find(type_name); it != decoded_.end()) return it->second;
  }
  // Decoding runs without the lock, so two threads may decode the same type at once. The later
  // insertion replaces the earlier map, which lives on for callers that still share it.
  auto bytes = payload_bytes(mapping_->bytes(), entry);
  if (!bytes) return nullptr;
  auto map = decode_binary_payload(as_u8(*bytes), bytes->size());
  // A repeated id collapses into one map entry, so a size that differs from the recorded count
  // reveals duplicates as well as missing entries.
  if (!map || map->size() != entry.count) return nullptr;
  auto shared = std::make_shared<const IdPayloadMap>(std::move(*map));
  std::unique_lock lock(decoded_lock_);
  decoded_.insert_or_assign(std::string(type_name), shared);
  return shared;
}

std::optional<std::uint32_t> integer_payload_lookup(const IdIndexFile& file,
                                                    const IdIndexFileEntry& entry,
                                                    std::uint32_t key) {
  // The payload is all keys followed by all nodes, 4 bytes each. With 3 entries it has 24 bytes:
  // keys at 0, 4 and 8, nodes at 12, 16 and 20, so the key at 4 belongs to the node at 16.
  if (entry.length != std::uint64_t{8} * entry.count || entry.count == 0) return std::nullopt;
  auto bytes = payload_bytes(file.bytes(), entry);
  if (!bytes) return std::nullopt;
  std::uint64_t lo = 0;
  std::uint64_t hi = entry.count;
  // If the key is present, its position stays within lo up to but not including hi. This holds
  // only because the loader rejected keys that do not strictly increase.
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const std::uint32_t k = disk::load_u32_le(*bytes, static_cast<std::size_t>(4 * mid));
    if (k < key) {
      lo = mid + 1;
    } else if (k > key) {
      hi = mid;
    } else {
      return disk::load_u32_le(*bytes, static_cast<std::size_t>(4 * entry.count + 4 * mid));
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> lookup_id_in_file(const IdIndexFile& file, std::string_view type_name,
                                               const Value& id) {
  const IdIndexFileEntry* entry = file.entry(type_name);
  if (entry == nullptr) return std::nullopt;
  // Kind 1 is the general form. The loader lets only 0 and 1 through, so the rest of this function
  // can assume integer keys.
  if (entry->kind == 1) {
    auto map = file.general_payload_for_type(type_name, *entry);
    if (!map) return std::nullopt;
    return general_lookup(*map, id);
  }
  auto key = integer_key(id);
  if (!key) return std::nullopt;
  return integer_payload_lookup(file, *entry, *key);
}

Result<std::optional<std::shared_ptr<const IdIndexFile>>, IoError> load_id_indices(
    const std::filesystem::path& dir, const StringInterner& interner) {
  const auto path = dir / "id_indices.bin";
  struct stat st {};
  // A failed `stat` on the path answers "no index file" and not an error, whereas failures after
  // this point to open or measure the file are reported.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  TARNEL_TRY(auto fd, disk::open_read_only(path));
  struct stat opened {};
  // The size is taken from the open descriptor, so it belongs to the file that gets mapped even if
  // the path was replaced after the first check.
  if (::fstat(fd->get(), &opened) != 0) return std::unexpected(IoError::from_errno(errno));
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  if (size < kHeaderSize) return std::nullopt;
  TARNEL_TRY(auto mapping, disk::ReadOnlyMapping::map(fd->get(), static_cast<std::size_t>(size)));
  // A mapping stays valid after its descriptor is closed.
  fd.reset();
  const auto file = mapping->bytes();
  // A file that is too short or carries another magic is treated as absent; once the magic
  // matches, a broken rule is an error.
  if (std::memcmp(file.data(), kMagic, 8) != 0) return std::nullopt;

  const std::uint32_t version = disk::load_u32_le(file, 8);
  if (version == 1) return std::unexpected(codec::legacy_persistence_error("id_indices.bin v1"));
  if (version != 2) return std::unexpected(invalid("unsupported raw index version"));
  const std::uint64_t n = disk::load_u32_le(file, 12);
  const std::uint64_t dir_offset = disk::load_u64_le(file, 16);
  const std::uint64_t data_offset = disk::load_u64_le(file, 24);
  if (dir_offset > std::numeric_limits<std::uint64_t>::max() - kEntrySize * n) {
    return std::unexpected(invalid("directory range overflow"));
  }
  const std::uint64_t dir_end = dir_offset + kEntrySize * n;
  // The directory must directly follow the header and the data must directly follow the directory.
  // With 2 entries both `dir_end` and `data_offset` are 32 + 96 = 128.
  if (dir_end > size || dir_offset != kHeaderSize || data_offset != dir_end) {
    return std::unexpected(invalid("invalid directory/data boundary"));
  }

  IdIndexFile::Directory directory;
  std::unordered_map<std::string, IdIndexFile::DecodedMap, StringHash, std::equal_to<>> decoded;
  std::uint64_t cursor = data_offset;
  std::uint64_t previous_key = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(kHeaderSize + kEntrySize * i);
    const std::uint64_t type_key = disk::load_u64_le(file, at);
    const auto kind = static_cast<std::uint8_t>(file[at + 8]);
    const std::uint64_t count = disk::load_u64_le(file, at + 16);
    const std::uint64_t offset = disk::load_u64_le(file, at + 24);
    const std::uint64_t length = disk::load_u64_le(file, at + 32);
    if (i > 0 && type_key <= previous_key) {
      return std::unexpected(invalid("directory keys are not strictly increasing"));
    }
    if (kind >= 2) return std::unexpected(invalid("directory contains an unknown variant"));
    if (count > 0xFFFFFFFFull) return std::unexpected(invalid("entry count exceeds u32"));
    if (offset > std::numeric_limits<std::uint64_t>::max() - length) {
      return std::unexpected(invalid("payload range overflow"));
    }
    // Each payload must start where the previous one ended: a first payload of 24 bytes at 128
    // forces the next offset to be 152. This rules out gaps and overlaps without comparing the
    // entries pairwise.
    if (offset != cursor || offset + length > size) {
      return std::unexpected(invalid("payloads overlap, contain gaps, or exceed the file"));
    }
    const IdIndexFileEntry entry{offset, length, static_cast<std::uint32_t>(count), kind};
    const auto payload =
        file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    const auto name = interner.resolve(InternedKey(type_key));
    bool skip = false;
    if (kind == 1) {
      if (length > kGeneralLimit) {
        return std::unexpected(invalid("general payload exceeds decode limit"));
      }
      if (!name) {
        if (count != 0)
          return std::unexpected(invalid("directory contains an unresolved type key"));
        // An empty entry whose type key has no name is left out of the directory, yet it still
        // advances the cursor and the key order below.
        skip = true;
      } else {
        auto map = decode_binary_payload(as_u8(payload), length);
        if (!map) return std::unexpected(invalid("general payload Postcard is malformed"));
        if (map->size() != count) {
          return std::unexpected(invalid("general payload has duplicate or missing keys"));
        }
        decoded.insert_or_assign(std::string(*name),
                                 std::make_shared<const IdPayloadMap>(std::move(*map)));
      }
    } else {
      if (length != 8 * count) return std::unexpected(invalid("integer payload has invalid size"));
      // Comparing neighbours is enough to prove the whole key run strictly increasing, which also
      // rules out duplicates. The loop does nothing for 0 or 1 keys.
      for (std::uint64_t j = 1; j < count; ++j) {
        const auto a = disk::load_u32_le(payload, static_cast<std::size_t>(4 * (j - 1)));
        const auto b = disk::load_u32_le(payload, static_cast<std::size_t>(4 * j));
        if (b <= a) return std::unexpected(invalid("integer keys are not strictly increasing"));
      }
      if (!name) {
        if (count != 0)
          return std::unexpected(invalid("directory contains an unresolved type key"));
        skip = true;
      }
    }
    // Distinct type keys can still resolve to the same text, which the key order check cannot see,
    // so the name is checked here as well.
    if (!skip && !directory.emplace(std::string(*name), entry).second) {
      return std::unexpected(invalid("duplicate resolved type name"));
    }
    previous_key = type_key;
    cursor = offset + length;
  }
  // Bytes left after the last payload are an error. A file without entries is therefore valid only
  // when it ends right after the 32-byte header.
  if (cursor != size) {
    return std::unexpected(invalid("payload directory does not cover the file exactly"));
  }
  return std::make_shared<const IdIndexFile>(std::move(mapping), std::move(directory),
                                             std::move(decoded));
}

}  // namespace tarnel::engine
