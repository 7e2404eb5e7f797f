#pragma once
// The fast-load index sidecars of a disk-graph directory: `type_indices.bin.zst` (each node
// type's node list), `id_indices.bin.zst` (each node type's integer id → node map) and
// `type_connectivity.bin.zst` (edge counts per source type, connection type, target type).
//
// They are caches of what the graph itself holds: a loader drops any of them that is absent,
// unrecognised or damaged and rebuilds (or lazily builds) its content, so none of the errors here
// may fail a load. Names are stored as `InternedKey`s and resolved through the graph's interner,
// which must be filled first.
//
// Decompressed layouts (little-endian, unsigned), each with its own 8-byte magic and no frame:
//   type index     "TRNTIDX1", u32 version 1, u32 m, u64 l, m u64 keys (strictly increasing),
//                  m + 1 u64 offsets (0 … l, non-decreasing), l u32 nodes (strictly increasing
//                  per type); exactly 32 + 16·m + 4·l bytes
//   id index       "TRNIIDX1", u32 version 1, u32 n, then n blocks to the end of the file:
//                  u64 type key (strictly increasing), u8 variant (0 integer, 1 general), 7 unread
//                  bytes, u64 c; integer body c u32 ids (strictly increasing) then c u32 nodes;
//                  general body u64 blob length then the blob (never decoded: no fast load)
//   connectivity   "TRNTCN1\0", u32 version 1, u32 k, k × (u64 source key, u64 connection key,
//                  u64 target key, u64 count); bytes after the records are not read
//
// Every allocation is bounded by the file's own length before it is made.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/id_index.h"

namespace tarnel::engine {

inline constexpr char kTypeIndicesSidecar[] = "type_indices.bin.zst";
inline constexpr char kIdIndicesSidecar[] = "id_indices.bin.zst";
inline constexpr char kTypeConnectivitySidecar[] = "type_connectivity.bin.zst";
// The magics the three open with.
inline constexpr std::string_view kTypeIndicesMagic{"TRNTIDX1"};
inline constexpr std::string_view kIdIndicesMagic{"TRNIIDX1"};
inline constexpr std::string_view kTypeConnectivityMagic{"TRNTCN1\0", 8};

// Node type name → its node indexes, ascending.
using TypeNodeTable = std::unordered_map<std::string, std::vector<std::uint32_t>>;
// Node type name → its integer id index body, as `id_index_from_loaded` installs it.
using IdIndexTable = std::unordered_map<std::string, IdIndexBody>;

// The type index of decompressed `type_indices.bin.zst` bytes; none when not recognised.
[[nodiscard]] Result<std::optional<TypeNodeTable>, IoError> load_type_indices_sidecar(
    std::span<const std::uint8_t> bytes, const StringInterner& interner);

// The id indexes of decompressed `id_indices.bin.zst` bytes; none when not recognised or when a
// block is general (such a file is not used for the fast load).
[[nodiscard]] Result<std::optional<IdIndexTable>, IoError> load_id_indices_sidecar(
    std::span<const std::uint8_t> bytes, const StringInterner& interner);

// The decompressed connectivity bytes to triples, in file order; records naming a key the interner
// lacks are skipped. None when not recognised.
[[nodiscard]] Result<std::optional<std::vector<ConnectivityTriple>>, IoError>
decode_type_connectivity_sidecar(std::span<const std::uint8_t> bytes,
                                 const StringInterner& interner);
// Reads, decompresses and decodes `type_connectivity.bin.zst` in `root`; none when absent or not
// recognised; read and decompression failures are returned.
[[nodiscard]] Result<std::optional<std::vector<ConnectivityTriple>>, IoError>
load_type_connectivity_sidecar(const std::filesystem::path& root, const StringInterner& interner);

// Whether a loaded connectivity list must be dropped: the graph holds at least one edge and every
// count is 0.
[[nodiscard]] bool connectivity_sidecar_is_stale(const std::vector<ConnectivityTriple>& triples,
                                                 const DirGraph& graph);

// The refusal of an `id_indices.bin` of version 1 (persistence of versions before 0.14).
[[nodiscard]] IoError id_indices_payload_error();

}  // namespace tarnel::engine
