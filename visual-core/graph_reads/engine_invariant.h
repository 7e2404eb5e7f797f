#pragma once
// An engine failure that can only mean a broken invariant of the loaded graph (a stored type key
// the interner cannot name) reaching the viewer: it travels as the viewer's internal error, a
// request-kind `CoreError` carrying the engine's sentence unchanged ("InternedKey {} not found in
// StringInterner ({} entries)"), never as a failed query.

#include "engine/base/engine_error.h"
#include "visual-core/model/core_error.h"

namespace tarnel::visual {

// An `Internal` engine error keeps its message; any other kind its display text.
[[nodiscard]] CoreError core_error_from_engine_invariant(const engine::EngineError& error);

}  // namespace tarnel::visual
