#pragma once
// Replacing a small durable file whole, so that a crash or a power cut at any moment leaves either
// the old content or the new one under the file's name, never a mixture or an empty file:
//
//   1. write every byte to the staging file (created or truncated, mode 0666 less the umask),
//   2. flush the staging file to the disk,
//   3. rename the staging file over the target,
//   4. flush the directory that holds both, so the rename itself is durable.
//
// The staging file must lie in the target's directory (a rename never crosses file systems). A
// failure of any step is the system's error; a failure before the rename can leave the staging
// file behind, never a changed target. Concurrent writers of one target must hold a lock of their
// own: two writers sharing a staging name would interleave their bytes.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/base/io_error.h"

namespace tarnel::server {

// `mode`, when given, is set on the staging file as it is (no umask), so that a replaced file can
// keep the permissions it had.
[[nodiscard]] std::expected<void, engine::IoError> flushed_replace(
    const std::filesystem::path& target, const std::filesystem::path& staging,
    std::string_view bytes, std::optional<mode_t> mode = std::nullopt);

}  // namespace tarnel::server
