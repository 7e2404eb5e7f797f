#pragma once
// The layout of a disk-graph directory as the loader reads it: which folder holds the graph's
// files, whether a file is there, and reading a file whole.
//
// A top-level `CURRENT` file may redirect the load to one generation folder inside `generations`.
// Its whole content is a generation name, "gen_" and exactly 20 decimal digits whose value fits
// in 64 bits, followed by one line feed. It is checked strictly, before anything else is read,
// and the generation folder must hold a `metadata.json` to be chosen. The generation number is
// only validated; nothing else uses it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

// Whether asking the file system for the path's metadata (following symbolic links) succeeds;
// every failure, permission refusals included, counts as absence.
[[nodiscard]] bool disk_file_exists(const std::filesystem::path& path);

// The file's bytes; a failure is the system's error, unwrapped.
[[nodiscard]] Result<std::string, IoError> read_disk_file(const std::filesystem::path& path);

// The same, refusing bytes that are not UTF-8 with "stream did not contain valid UTF-8".
[[nodiscard]] Result<std::string, IoError> read_disk_text(const std::filesystem::path& path);

// The folder the graph's files are read from: `dir` itself without `CURRENT`, else the generation
// folder it names. Every refusal is of kind InvalidData with one of the fixed texts.
[[nodiscard]] Result<std::filesystem::path, IoError> choose_graph_root(
    const std::filesystem::path& dir);

// The checks of a `CURRENT` content up to, not including, the look at the generation folder;
// returns the generation name.
[[nodiscard]] Result<std::string, IoError> check_current_content(std::string_view content);

}  // namespace tarnel::engine
