#pragma once
// The front door of the loader: open a graph from a path or from the bytes of a graph file.
//
// A path naming a directory is a disk-graph directory; anything else is read as a single-file
// container: read whole when under 65,536 bytes, mapped read-only otherwise, header-checked and
// handed to the container loader. The loaded graph never refers to the file's bytes or to the
// caller's buffer; the file is closed and the mapping released whatever the outcome.
//
// Runs on the caller's thread. Every failure is a value: operating-system errors are wrapped as
// "{action} '{path}': {system text}" keeping their kind; content errors are of kind InvalidData.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/io/load_options.h"

namespace tarnel::engine {

struct DirGraph;

// Files below this size are read into memory; larger ones are mapped.
inline constexpr std::uint64_t kReadWholeFileBelow = 65'536;

[[nodiscard]] Result<std::shared_ptr<DirGraph>, IoError> open_graph_path(
    std::string_view path, const LoadOptions& options);

// `bytes` is borrowed for the duration of the call.
[[nodiscard]] Result<std::shared_ptr<DirGraph>, IoError> open_graph_bytes(
    std::span<const std::uint8_t> bytes, const LoadOptions& options);

}  // namespace tarnel::engine
