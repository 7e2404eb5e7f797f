/*
 * Renders an overlay storage error as a short debug text by visiting the variant. The visitor has
 * no catch-all, so a new alternative in `Kind` does not compile until it gets a case here.
 */
#include "engine/graph/core/overlay_graph_error.h"

#include <fmt/format.h>

#include "engine/base/overloaded.h"

namespace tarnel::engine {

std::string overlay_graph_error_debug(const OverlayGraphError& error) {
  using E = OverlayGraphError;
  return std::visit(
      Overloaded{
          [](const E::NodeIxLimit&) { return std::string("NodeIxLimit"); },
          [](const E::EdgeIxLimit&) { return std::string("EdgeIxLimit"); },
          [](const E::NodeMissed& e) { return fmt::format("NodeMissed({})", e.index); },
          [](const E::NodeOutBounds&) { return std::string("NodeOutBounds"); },
      },
      error.kind);
}

}  // namespace tarnel::engine
