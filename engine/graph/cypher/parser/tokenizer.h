#pragma once
// The Cypher tokenizer: one query text to a flat list of tokens, each with the character position
// of its first character, plus the spelling of every keyword as written.
//
// Keywords are recognised without regard to letter case; every other word (DROP, SHOW, LOAD, CSV,
// FILTER, ...) is an Identifier that the parsers compare ignoring ASCII case, so such words stay
// usable as names. Block comments are lexed as an ordinary `BlockCommentOpen` token and refused by
// the parser entry, which can give them a line and column. Lexical errors are plain messages that
// name a 0-based character position.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel::engine::cypher {

// The tag order is part of the language's behaviour: tags 0-51 are keywords.
enum class TokenKind : std::uint8_t {
  Match,
  Optional,
  Where,
  Return,
  With,
  Order,
  By,
  As,
  And,
  Or,
  Not,
  In,
  Is,
  Null,
  Nulls,
  Limit,
  Skip,
  Unwind,
  Union,
  Intersect,
  Except,
  All,
  Distinct,
  Create,
  Set,
  Delete,
  Detach,
  Merge,
  Remove,
  Foreach,
  On,
  Asc,
  Desc,
  StartsWith,
  EndsWith,
  Contains,
  Case,
  When,
  Then,
  Else,
  End,
  True,
  False,
  Exists,
  Explain,
  Profile,
  Call,
  Yield,
  Over,
  Partition,
  Having,
  Xor,
  Parameter,  // 52
  LParen,
  RParen,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  Colon,
  Comma,
  Dot,
  Semicolon,
  Dash,
  GreaterThan,
  LessThan,
  Star,
  DotDot,
  Equals,
  NotEquals,
  LessThanEquals,
  GreaterThanEquals,
  RegexMatch,
  Plus,
  Slash,
  Percent,
  Ampersand,
  Pipe,
  DoublePipe,  // 78
  Identifier,
  StringLit,
  IntLit,
  FloatLit,
  BlockCommentOpen,  // 83
};

inline constexpr int kTokenKindCount = 84;

[[nodiscard]] constexpr bool is_keyword(TokenKind kind) {
  return static_cast<int>(kind) <= static_cast<int>(TokenKind::Xor);
}

// A token with its payload: `text` for Parameter (name without '$'), Identifier and StringLit;
// `int_value` for IntLit; `float_value` for FloatLit. Other fields are unused for other kinds.
struct Token {
  TokenKind kind = TokenKind::Semicolon;
  std::string text;
  std::int64_t int_value = 0;
  double float_value = 0.0;

  static Token bare(TokenKind k) { return Token{k, {}, 0, 0.0}; }
  static Token identifier(std::string name) {
    return Token{TokenKind::Identifier, std::move(name), 0, 0.0};
  }
  static Token string_lit(std::string s) {
    return Token{TokenKind::StringLit, std::move(s), 0, 0.0};
  }
  static Token parameter(std::string name) {
    return Token{TokenKind::Parameter, std::move(name), 0, 0.0};
  }
  static Token int_lit(std::int64_t v) { return Token{TokenKind::IntLit, {}, v, 0.0}; }
  static Token float_lit(double v) { return Token{TokenKind::FloatLit, {}, 0, v}; }

  // Kinds equal and payloads equal: texts byte for byte, integers exactly, floats by floating-point
  // equality (NaN never equals itself; 0.0 equals -0.0).
  friend bool operator==(const Token& a, const Token& b);
};

[[nodiscard]] inline bool token_is(const Token& t, TokenKind kind) { return t.kind == kind; }

struct TokenStream {
  std::vector<Token> tokens;
  // The character index of each token's first character (a Parameter: its name's first character;
  // a backticked Identifier: the first character inside the backticks).
  std::vector<std::uint64_t> positions;
  // (token index, the keyword exactly as written), one entry per keyword token.
  std::vector<std::pair<std::size_t, std::string>> keyword_spellings;
};

// Lexes `text`; the first lexical error ends it with its message.
[[nodiscard]] std::expected<TokenStream, std::string> tokenize(std::string_view text);

// The variant name of a kind (Match, LParen, Identifier, ...).
[[nodiscard]] std::string_view token_kind_name(TokenKind kind);

// Debug form: the variant name, with the payload in parentheses for payload variants:
// Identifier("n"), IntLit(42), FloatLit(2.0).
[[nodiscard]] std::string token_debug(const Token& token);

// "None", or Some(<debug form>).
[[nodiscard]] std::string optional_token_debug(const Token* token);

// How a found token is named in messages: keywords in upper case, $name, identifiers as written,
// strings in single quotes, numbers in plain decimal, punctuation by its source text.
[[nodiscard]] std::string describe_token(const Token& token);

// `describe_token`, or "end of input" for no token.
[[nodiscard]] std::string describe_token_or_end(const Token* token);

// The keyword's word in lower case (match, ..., starts, ends, ..., xor); nothing for other kinds.
[[nodiscard]] std::optional<std::string_view> keyword_word(TokenKind kind);

// The shortest plain decimal that reads back to `v`: never an exponent, no ".0" on integral
// values (the pattern writer uses it too).
[[nodiscard]] std::string float_plain_text(double v);

}  // namespace tarnel::engine::cypher
