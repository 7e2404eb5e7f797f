#pragma once
// The second stage of pattern parsing: one compact pattern text (as the pattern parser writes it
// back from the query's tokens) to a `Pattern` chain of nodes and edges.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/parser/parser.h"
#include "engine/graph/cypher/parser/pattern_lexer.h"

namespace tarnel::engine::cypher {

struct PatternState {
  std::vector<PatternToken> tokens;
  std::size_t pos = 0;

  [[nodiscard]] const PatternToken* peek(std::size_t ahead = 0) const {
    return pos + ahead < tokens.size() ? &tokens[pos + ahead] : nullptr;
  }
  [[nodiscard]] bool next_is(PatternTokenKind kind, std::size_t ahead = 0) const {
    const PatternToken* t = peek(ahead);
    return t != nullptr && t->kind == kind;
  }
};

// Parses one pattern text; fails with a message (the caller wraps it).
[[nodiscard]] ParseResult<Pattern> parse_match_pattern(std::string_view text);

// Consumes the next token, which must be a bare token of `kind`.
[[nodiscard]] ParseStatus pattern_expect_token(PatternState& s, PatternTokenKind kind);

struct PatternTypeName {
  std::string text;                  // the name, or "$" and the parameter name
  std::optional<std::string> param;  // the parameter name
};
// One label or relationship-type name; any other token fails with `failure`.
[[nodiscard]] ParseResult<PatternTypeName> parse_pattern_type_name(PatternState& s,
                                                                   std::string_view failure);

[[nodiscard]] ParseResult<NodePattern> parse_pattern_node(PatternState& s);
[[nodiscard]] ParseResult<PropertyConditions> parse_pattern_properties(PatternState& s);

}  // namespace tarnel::engine::cypher
