#pragma once
// "id_indices.bin": per node type, node id → node index, read in place from a read-only mapping.
//
// Layout (little-endian): a 32-byte header (magic "TRNIIDXR", u32 version 2, u32 entry count N,
// u64 directory offset 32, u64 data offset 32 + 48 × N); N directory entries of 48 bytes (u64 type
// key strictly ascending, u8 kind, 7 unread, u64 id count, u64 payload offset, u64 payload length,
// 8 unread); then the payloads back to back up to the end of the file. An integer payload (kind 0)
// is count sorted u32 keys then count u32 node indexes, searched in place; a general payload
// (kind 1) is a compact map from id value to node index, decoded once at load.
//
// The structure is validated at load; lookups never fail (anything that does not fit gives none).
// Thread safety: the mapping and directory are immutable; the decoded table has its own lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/disk/read_only_mapping.h"
#include "engine/graph/storage/mapped/payload_decode.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine {

struct IdIndexFileEntry {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint32_t count = 0;
  std::uint8_t kind = 0;  // 0 integer, 1 general
};

class IdIndexFile {
 public:
  using Directory = std::unordered_map<std::string, IdIndexFileEntry, StringHash, std::equal_to<>>;
  using DecodedMap = std::shared_ptr<const IdPayloadMap>;

  IdIndexFile(std::shared_ptr<const disk::ReadOnlyMapping> mapping, Directory directory,
              std::unordered_map<std::string, DecodedMap, StringHash, std::equal_to<>> decoded)
      : mapping_(std::move(mapping)),
        directory_(std::move(directory)),
        decoded_(std::move(decoded)) {}

  [[nodiscard]] const Directory& directory() const { return directory_; }
  [[nodiscard]] const IdIndexFileEntry* entry(std::string_view type_name) const;
  [[nodiscard]] std::span<const std::byte> bytes() const { return mapping_->bytes(); }

  // The decoded map of a general payload; decoded again if it is not cached (none when it no
  // longer decodes to `entry.count` ids).
  [[nodiscard]] DecodedMap general_payload_for_type(std::string_view type_name,
                                                    const IdIndexFileEntry& entry) const;

 private:
  std::shared_ptr<const disk::ReadOnlyMapping> mapping_;
  Directory directory_;
  mutable std::shared_mutex decoded_lock_;
  mutable std::unordered_map<std::string, DecodedMap, StringHash, std::equal_to<>> decoded_;
};

// The directory's id index file; none when it is absent, shorter than its header or lacks the
// magic. Type keys are resolved to names through `interner`.
[[nodiscard]] Result<std::optional<std::shared_ptr<const IdIndexFile>>, IoError> load_id_indices(
    const std::filesystem::path& dir, const StringInterner& interner);

// The node of `id` in the type's payload. Numeric ids match across kinds: an Int64 or an integral
// Float64 in u32 range finds a UniqueId key and the other way round.
[[nodiscard]] std::optional<std::uint32_t> lookup_id_in_file(const IdIndexFile& file,
                                                             std::string_view type_name,
                                                             const Value& id);

// Binary search of `key` in an integer payload; none when the entry's sizes do not fit the file.
[[nodiscard]] std::optional<std::uint32_t> integer_payload_lookup(const IdIndexFile& file,
                                                                  const IdIndexFileEntry& entry,
                                                                  std::uint32_t key);

}  // namespace tarnel::engine
