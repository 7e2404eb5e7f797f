/*
 * Checks which error messages count as faults of the caller's input, judged by how the text begins
 * and, for a whole error, by its kind as well.
 */
#include "engine/graph/cypher/exec/input_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel::engine::cypher {
namespace input_error_tests {
namespace {

TEST(IsInputErrorMessage, ClassesTextsByTheirBeginnings) {
  struct Case {
    const char* text;
    bool expected;
  };
  // The pairs mark where each beginning ends: the regex text needs its opening quote, "Missing"
  // its capital, and "vector_score" its parenthesis. For text_bm25() only the missing index
  // counts, not a wrong argument.
  const std::vector<Case> cases{
      {"Invalid regular expression '[': missing ]", true},
      {"Invalid regular expression", false},
      {"text_match_regex() invalid pattern: x", true},
      {"Missing parameter: $p", true},
      {"missing parameter: $p", false},
      {"text_bm25(): no text index on 'Doc.body'", true},
      {"text_bm25(): second argument must be a string property name", false},
      {"vector_score(): no embedding 'emb'", true},
      {"vector_score(): anything", true},
      {"vector_score() requires a node", true},
      {"vector_score without parentheses", false},
      {"Integer division by zero", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_input_error_message(c.text), c.expected);
  }
  // The same text counts in an execution error but not in an internal one.
  EXPECT_TRUE(is_input_error(EngineError::execution("Missing parameter: $p")));
  EXPECT_FALSE(is_input_error(EngineError::internal("Missing parameter: $p", "here")));
}

}  // namespace
}  // namespace input_error_tests
}  // namespace tarnel::engine::cypher
