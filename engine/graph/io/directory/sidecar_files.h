#pragma once
// Whole-file reads for the small sidecar files of a disk-graph directory.
//
// A sidecar "exists" when asking the file system for its metadata (following symbolic links)
// succeeds; any failure of that question counts as absence, so an unreadable directory entry
// behaves like a missing optional file. Reading takes the whole file into memory: sidecars are
// decompressed or parsed whole anyway, and the graph's large arrays are mapped elsewhere.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

[[nodiscard]] bool sidecar_file_exists(const std::filesystem::path& path);

// The file's bytes, or the system's error (kind from the error number, no path added).
[[nodiscard]] Result<std::vector<std::uint8_t>, IoError> read_sidecar_file(
    const std::filesystem::path& path);

// Reads the file and decompresses it with the bounded section decompressor; `head` (usually
// `codec::magic_head` of the sidecar's magic) stops a stream whose first bytes are not the
// sidecar's.
[[nodiscard]] Result<codec::DecompressedBytes, IoError> read_zstd_sidecar(
    const std::filesystem::path& path, const codec::HeadCheck& head = {});

}  // namespace tarnel::engine
