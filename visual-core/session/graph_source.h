#pragma once
// Opening the graph a viewer session is built on, the one way every front end does it (the command
// line's serve, render and export forms, the Python module), from a path or from the bytes of a
// graph file held in memory.
//
// The load options come from the engine's environment reader on every load (`read_load_env`:
// `TARNEL_DEFER_INDEX_REBUILD` and `TARNEL_MAX_LOAD_MB`, with its warnings); a ceiling the caller
// gives in megabytes replaces the environment's. The engine's loaders do the rest (a single graph
// file or a disk-graph directory for a path).
//
// Runs on the caller's thread, before any session exists.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "engine/graph/io/load_options.h"
#include "visual-core/model/core_error.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

// A graph to open: the bytes of a file-system path as the caller passed them, or the bytes of a
// graph file. Both are borrowed for the duration of the load.
struct GraphPath {
  std::string_view path;
};
struct GraphBytes {
  std::span<const std::uint8_t> bytes;
};
using GraphSource = std::variant<GraphPath, GraphBytes>;

// The options of one load: the environment's, with `max_load_mb` (when given) as the ceiling in
// bytes through `megabytes_to_bytes`.
[[nodiscard]] engine::LoadOptions graph_load_options(std::optional<std::uint64_t> max_load_mb);

// Opens the graph. Failures are load errors ("could not load graph: {}"): a path that is not
// UTF-8, refused before the engine is called ("graph path is not valid UTF-8: {}", the path shown
// with U+FFFD for each invalid sequence), else the engine's error (missing file, bad header or
// version, the ceiling exceeded, ...). A refusal over the ceiling names the ceiling as this
// program takes it: `--max-load-mb` (`max_load_mb=` in Python) when one was given, else
// `TARNEL_MAX_LOAD_MB`.
[[nodiscard]] std::expected<std::shared_ptr<engine::DirGraph>, CoreError> load_graph_source(
    const GraphSource& source, std::optional<std::uint64_t> max_load_mb);

}  // namespace tarnel::visual
