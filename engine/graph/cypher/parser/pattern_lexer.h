#pragma once
// The lexer of pattern texts. Patterns are parsed in two stages: the pattern parser cuts one
// pattern out of the query's tokens and writes it back as a compact text (keywords used as names
// in backquotes, literals in a fixed form); this lexer and the pattern-string parser then read
// that text on their own.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::engine::cypher {

enum class PatternTokenKind : std::uint8_t {
  LParen,
  RParen,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  Colon,
  Comma,
  Dash,
  GreaterThan,
  LessThan,
  Star,
  DotDot,
  Dot,
  Pipe,
  Identifier,
  StringLit,
  IntLit,
  FloatLit,
  BoolLit,
  Parameter,
};

// Payload: `text` for Identifier, StringLit and Parameter (name without "$"); `int_value`,
// `float_value`, `bool_value` for the literals.
struct PatternToken {
  PatternTokenKind kind = PatternTokenKind::LParen;
  std::string text;
  std::int64_t int_value = 0;
  double float_value = 0.0;
  bool bool_value = false;

  static PatternToken bare(PatternTokenKind k) { return PatternToken{k, {}, 0, 0.0, false}; }

  // Kinds equal and payloads equal (floats by numeric comparison).
  friend bool operator==(const PatternToken& a, const PatternToken& b);
};

// What expect-token messages show: "(" ... "|", "identifier", "string", "number", "decimal",
// "boolean", "parameter".
[[nodiscard]] std::string_view pattern_token_display(PatternTokenKind kind);

// The derived text form: LParen, Identifier("x"), IntLit(5), FloatLit(1.5), BoolLit(true).
[[nodiscard]] std::string pattern_token_debug(const PatternToken& token);

[[nodiscard]] std::expected<std::vector<PatternToken>, std::string> lex_pattern(
    std::string_view text);

}  // namespace tarnel::engine::cypher
