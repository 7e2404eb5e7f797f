#pragma once
// Which evaluation errors are the query's fault rather than one row's. A filter that meets an
// error while testing one row or node must tell the two apart: an invalid regular expression, a
// parameter that was not passed or a retrieval function without its index or embedding is wrong
// for every row and fails the query; anything else (a value of the wrong kind, a division by
// zero in one row's data) only makes that row not match.
//
// The line is drawn on the error's text, byte for byte. Pure functions.

#include <string_view>

#include "engine/base/engine_error.h"

namespace tarnel::engine::cypher {

// True when `text` begins with "Invalid regular expression " (the blank included), "Missing
// parameter: $", "text_bm25(): no text index on '", "vector_score():" or "vector_score()
// requires", or holds "() invalid pattern: " anywhere.
[[nodiscard]] bool is_input_error_message(std::string_view text);

// The same test on an error's message; only execution errors carry input-error texts.
[[nodiscard]] bool is_input_error(const EngineError& error);

}  // namespace tarnel::engine::cypher
