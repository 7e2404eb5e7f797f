#include "visual-core/graph_reads/engine_invariant.h"

namespace tarnel::visual {

CoreError core_error_from_engine_invariant(const engine::EngineError& error) {
  if (const auto* internal = error.as<engine::EngineError::Internal>()) {
    return CoreError::request(internal->message);
  }
  return CoreError::request(engine::fmt_engine_error(error));
}

}  // namespace tarnel::visual
