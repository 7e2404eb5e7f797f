#include "visual-core/session/graph_source.h"

#include "engine/base/debug_text.h"
#include "engine/base/utf8.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"

namespace tarnel::visual {

engine::LoadOptions graph_load_options(std::optional<std::uint64_t> max_load_mb) {
  engine::LoadOptions options = engine::read_load_env();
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
    loaded = engine::open_graph_bytes(std::get<GraphBytes>(source).bytes, options);
  }
  if (!loaded) return std::unexpected(CoreError::load(std::move(loaded).error()));
  return std::move(*loaded);
}

}  // namespace tarnel::visual
