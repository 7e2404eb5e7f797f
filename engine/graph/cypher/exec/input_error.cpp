/*
 * Tells query-wide failures from single-row ones by the wording of an execution error, so
 * rewording such a message where it is raised changes how it is classified.
 */
#include "engine/graph/cypher/exec/input_error.h"

namespace tarnel::engine::cypher {

bool is_input_error_message(std::string_view text) {
  return text.starts_with("Invalid regular expression ") ||
         text.find("() invalid pattern: ") != std::string_view::npos ||
         text.starts_with("Missing parameter: $") ||
         text.starts_with("text_bm25(): no text index on '") ||
         text.starts_with("vector_score():") || text.starts_with("vector_score() requires");
}

// An error of another kind gives a null pointer here and does not count as an input error.
bool is_input_error(const EngineError& error) {
  const auto* execution = error.as<EngineError::CypherExecution>();
  return execution != nullptr && is_input_error_message(execution->message);
}

}  // namespace tarnel::engine::cypher
