#pragma once
// The type_indices.bin file of a disk-graph directory: per node type, the type's node indexes as a
// strictly ascending u32 payload, used in place from a read-only mapping.
//
// Layout (little-endian): magic "TRNTIDXR", u32 version (1), u32 entry count n, u64 total node
// count, u64 data start (= 32 + 24 n); n directory entries of (u64 type key, u64 payload offset,
// u64 payload byte length), keys strictly ascending; then the payloads back to back in directory
// order, the last one ending at the end of the file. The loader checks all of it in one pass, so
// a lookup never reads outside the mapping.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/disk/read_only_mapping.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine::disk {

// Resolves a node type key to its name; none for a key the graph's interner does not know.
using TypeKeyResolver = std::function<std::optional<std::string>(std::uint64_t)>;

struct MappedTypePayload {
  std::uint64_t offset = 0;  // byte offset from the start of the file
  std::uint32_t count = 0;   // number of u32 node indexes
};

// A loaded, checked type_indices.bin. Immutable; shared by the graph and by slices handed out.
struct MappedTypeIndex {
  std::shared_ptr<const ReadOnlyMapping> mapping;
  std::unordered_map<std::string, MappedTypePayload, StringHash, std::equal_to<>> by_name;
};

// Loads `dir`/type_indices.bin. None when the file is absent, shorter than 32 bytes or carries
// another magic; an I/O error (kind invalid data for content faults) when it is damaged.
[[nodiscard]] Result<std::optional<MappedTypeIndex>, IoError> load_type_indices(
    const std::filesystem::path& dir, const TypeKeyResolver& resolve_type_key);

// The payload bytes of `name` (byte length = 4 × count); none for an unknown name or a payload
// that would lie outside the mapping. A type with no nodes gives an empty span.
[[nodiscard]] std::optional<std::span<const std::byte>> mapped_type_lookup(
    const MappedTypeIndex& mapped, std::string_view name);

}  // namespace tarnel::engine::disk
