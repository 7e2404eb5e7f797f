/*
 * Turns a path or a block of bytes into a loaded graph. The options are settled first, then the
 * kind of source picks the engine's loader, and an engine error passes through one rewording step
 * before it is wrapped as a load error.
 */
#include "visual-core/session/graph_source.h"

#include <fmt/format.h>

#include <string>

#include "engine/base/debug_text.h"
#include "engine/base/utf8.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/load_memory.h"
#include "engine/graph/io/open_graph.h"

namespace tarnel::visual {

namespace {

// The engine names its own load option beside the environment variable; a viewer user sets the
// ceiling with `--max-load-mb` or `max_load_mb=`, or with the variable alone.
engine::IoError graph_load_refusal(engine::IoError error, bool ceiling_given) {
  // Every other kind of error keeps the engine's message unchanged.
  if (error.kind != engine::IoErrorKind::OutOfMemory) return error;
  const std::string engine_names =
      fmt::format("({} / {})", engine::kMaxLoadBytesOption, engine::kMaxLoadMbVar);
  const std::string viewer_names = ceiling_given
                                       ? std::string("(--max-load-mb, or max_load_mb= in Python)")
                                       : fmt::format("({})", engine::kMaxLoadMbVar);
  // The search relies on the engine writing its two names in exactly this form, "(option /
  // variable)". When the text is not found, the message goes out as it came.
  if (const auto at = error.message.find(engine_names); at != std::string::npos) {
    error.message.replace(at, engine_names.size(), viewer_names);
  }
  return error;
}

}  // namespace

engine::LoadOptions graph_load_options(std::optional<std::uint64_t> max_load_mb) {
  engine::LoadOptions options = engine::read_load_env();
  // The test is for presence, not value: a given ceiling of 0 replaces the environment's as well.
  if (max_load_mb) options.max_load_bytes = engine::megabytes_to_bytes(*max_load_mb);
  return options;
}

std::expected<std::shared_ptr<engine::DirGraph>, CoreError> load_graph_source(
    const GraphSource& source, std::optional<std::uint64_t> max_load_mb) {
  const engine::LoadOptions options = graph_load_options(max_load_mb);
  engine::Result<std::shared_ptr<engine::DirGraph>, engine::IoError> loaded;
  if (const auto* path = std::get_if<GraphPath>(&source)) {
    if (!engine::is_valid_utf8(path->path)) {
      return std::unexpected(CoreError::load(engine::IoError::invalid_input(
          "graph path is not valid UTF-8: " + engine::lossy_utf8(path->path))));
    }
    loaded = engine::open_graph_path(path->path, options);
  } else {
    // `GraphBytes` is the only other alternative of the variant, so this `std::get` matches; a
    // third kind of source would need its own branch.
    loaded = engine::open_graph_bytes(std::get<GraphBytes>(source).bytes, options);
  }
  if (!loaded) {
    return std::unexpected(
        CoreError::load(graph_load_refusal(std::move(loaded).error(), max_load_mb.has_value())));
  }
  return std::move(*loaded);
}

}  // namespace tarnel::visual
