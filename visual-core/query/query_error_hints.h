#pragma once
// The engine's error texts give advice for its other front ends: a Python time-out argument, a
// command's `--timeout-ms`, a Bolt server's CSV flag, an embedding call, an index builder, a work
// budget the caller may raise. None of them exists for a person using this viewer, so where the
// viewer reports an engine error each such clause is replaced with what this program offers
// (`--query-timeout-secs N` when starting tarnel-visual, `query_timeout_secs=N` in Python; that
// the viewer loads no CSV file; that the graph has no embedder or text index; a LIMIT or a
// narrower pattern). Everything else of the text stays the engine's.

#include <string>

#include "engine/base/engine_error.h"

namespace tarnel::visual {

// `text` with every such clause replaced.
[[nodiscard]] std::string query_hints_for_viewer(std::string text);

// The same error with the texts it carries rewritten by `query_hints_for_viewer`.
[[nodiscard]] engine::EngineError query_error_for_viewer(engine::EngineError error);

}  // namespace tarnel::visual
