#pragma once
// The type metadata sidecars of a disk-graph directory: `node_type_metadata.bin.zst` and
// `connection_type_metadata.bin.zst`, a compact second copy of the two per-type maps of the graph
// metadata record, read beside `metadata.json` and replacing its maps when recognised.
//
// Decompressed layout, little-endian, no alignment:
//   header   8-byte magic ("TRNNTM1\0" node types, "TRNCTM1\0" connection types), u32 version 1,
//            u32 entry count
//   string   u32 byte length, then that many bytes of UTF-8
//   node     name, u32 n, n × (property name, type text)
//   conn     name, u32 + strings (source types), u32 + strings (target types),
//            u32 + pairs (property name, type text)
// A repeated type name keeps its later entry, a repeated property its later type text; bytes
// after the last entry are not read.
//
// A file that is not recognised (shorter than the header, another magic, another version) is
// ignored: the caller keeps the JSON map. Once recognised, any damage is fatal, because the
// sidecar replaces the JSON map whole and a partial map would silently lose types.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/records/file_metadata.h"
#include "engine/graph/records/type_maps.h"

namespace tarnel::engine {

inline constexpr char kNodeTypeMetadataSidecar[] = "node_type_metadata.bin.zst";
inline constexpr char kConnectionTypeMetadataSidecar[] = "connection_type_metadata.bin.zst";

// The u32 at `position`, which then moves past it; fewer than 4 bytes left: "metadata sidecar
// truncated".
[[nodiscard]] Result<std::uint32_t, IoError> read_sidecar_u32(std::span<const std::uint8_t> bytes,
                                                              std::size_t& position);
// The string at `position`, which then moves past it. Failures: "metadata sidecar truncated"
// (no room for the length), "metadata sidecar string truncated" (no room for the bytes), the
// UTF-8 decoder's text (invalid UTF-8); all of kind invalid data.
[[nodiscard]] Result<std::string, IoError> read_sidecar_string(std::span<const std::uint8_t> bytes,
                                                               std::size_t& position);

// Decoders of the decompressed bytes: none when the file is not recognised.
[[nodiscard]] Result<std::optional<records::NodeTypeMetadata>, IoError>
decode_node_type_metadata_sidecar(std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<std::optional<records::ConnectionTypeMetadata>, IoError>
decode_connection_type_metadata_sidecar(std::span<const std::uint8_t> bytes);

// Reads, decompresses and decodes the two sidecars in `root` (node types first) and puts every
// recognised map in place of the record's. An absent or unrecognised file leaves the record's map;
// a read, decompression or decoding failure is returned.
[[nodiscard]] Result<records::FileMetadata, IoError> apply_type_metadata_sidecars(
    const std::filesystem::path& root, records::FileMetadata metadata);

}  // namespace tarnel::engine
