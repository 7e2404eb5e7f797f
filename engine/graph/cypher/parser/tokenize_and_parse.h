#pragma once
// The one entry that turns a query text into a `CypherQuery`: tokenize, refuse block comments,
// parse one statement, and turn a failure into a `CypherSyntax` error placed at a 1-based line and
// column with the failing line and a caret marker in its message.
//
// Thread safety: shares nothing; any number of threads may parse at once. Deep input cannot
// exhaust the calling thread's stack: nesting is limited and the recursive parts continue on
// fresh stack segments when the stack runs low.

#include <expected>
#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

[[nodiscard]] std::expected<CypherQuery, EngineError> tokenize_and_parse(std::string_view text);

}  // namespace tarnel::engine::cypher
