#pragma once
// The state of one parse and the small operations every sub-parser shares: peeking, matching an
// expected token, reading names and aliases, matching words, and describing a found token.
//
// Sub-parsers return their result or a failure that is only a message; the parser entry
// (`tokenize_and_parse`) places the failure at the token under the cursor (`pos`) when it
// arrives there, so where an operation leaves `pos` on failure decides where the caret stands.
// There is no recovery and no backtracking.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/graph/cypher/parser/tokenizer.h"

namespace tarnel::engine::cypher {

template <class T>
using ParseResult = std::expected<T, std::string>;
using ParseStatus = std::expected<void, std::string>;

// The deepest nesting the expression parser (and the clause forms that nest whole queries)
// accepts; deeper input fails with `nesting_limit_message()`.
inline constexpr std::size_t kMaxNestingDepth = 512;

struct Parser {
  Parser() = default;
  Parser(std::vector<Token> toks,
         const std::vector<std::pair<std::size_t, std::string>>& spellings);

  std::vector<Token> tokens;
  // Token index -> the keyword as written, for every keyword token.
  std::unordered_map<std::size_t, std::string> keyword_spellings;
  std::size_t pos = 0;    // the next token; at the end when not below tokens.size()
  std::size_t depth = 0;  // nesting counter, see kMaxNestingDepth

  [[nodiscard]] bool at_end() const { return pos >= tokens.size(); }
  // The token `ahead` places after the cursor, or nullptr past the end.
  [[nodiscard]] const Token* peek(std::size_t ahead = 0) const {
    return pos + ahead < tokens.size() ? &tokens[pos + ahead] : nullptr;
  }
  [[nodiscard]] bool next_is(TokenKind kind, std::size_t ahead = 0) const {
    const Token* t = peek(ahead);
    return t != nullptr && t->kind == kind;
  }
  // An Identifier equal to `word` ignoring ASCII letter case.
  [[nodiscard]] bool next_is_word(std::string_view word, std::size_t ahead = 0) const;
  // Consumes and returns the next token; nullptr at the end.
  const Token* advance() { return pos < tokens.size() ? &tokens[pos++] : nullptr; }
  // The text of keyword token `index` as written, else its upper-case word.
  [[nodiscard]] std::string keyword_text(std::size_t index) const;
};

[[nodiscard]] bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
[[nodiscard]] std::string ascii_lower(std::string_view s);
[[nodiscard]] std::string ascii_upper(std::string_view s);

// Counts one nested descent: fails with the nesting message when `depth` is already at the limit,
// otherwise adds one. The caller restores `depth` when the nested parse is done.
[[nodiscard]] ParseStatus enter_nesting(Parser& p);
[[nodiscard]] std::string nesting_limit_message();

// Restores `depth` on scope exit, however the nested parse ends.
class DepthGuard {
 public:
  explicit DepthGuard(Parser& p) : p_(p), saved_(p.depth) {}
  ~DepthGuard() { p_.depth = saved_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  Parser& p_;
  std::size_t saved_;
};

// Consumes the next token when it equals `token`; otherwise consumes nothing and fails with
// "Expected {}, found {}" (debug forms) or "Expected {}, but reached end of query".
[[nodiscard]] ParseStatus expected_token_error(Parser& p, const Token& token);
[[nodiscard]] inline ParseStatus expect(Parser& p, TokenKind kind) {
  return expected_token_error(p, Token::bare(kind));
}

// Whether a keyword token may serve as a name (label, property, variable) where a name is read.
[[nodiscard]] bool keyword_usable_as_name(TokenKind kind);

// Reads a name: an Identifier, or a keyword usable as a name (its text as written). Always
// consumes the next token when there is one.
[[nodiscard]] ParseResult<std::string> expect_identifier(Parser& p, std::string_view what);
// Reads an Identifier only (no keyword).
[[nodiscard]] ParseResult<std::string> expect_plain_identifier(Parser& p);
// Reads the name after AS: an Identifier or any keyword (reserved ones included).
[[nodiscard]] ParseResult<std::string> parse_alias(Parser& p);
// Requires the word `word` (an Identifier, ASCII case ignored) and consumes it.
[[nodiscard]] ParseStatus expect_keyword_in(Parser& p, std::string_view word,
                                            std::string_view context);
// Consumes the word FIELDTERMINATOR when it is next.
bool accept_fieldterminator(Parser& p);

struct NameOrParameter {
  std::string text;                  // the name, or "$" and the parameter name
  std::optional<std::string> param;  // the parameter name without "$"
};
[[nodiscard]] ParseResult<NameOrParameter> expect_name_or_parameter(Parser& p,
                                                                    std::string_view what);

// A keyword's reserved-word hint, or `describe_token` for other tokens.
[[nodiscard]] std::string reserved_keyword_error(const Token& token);
[[nodiscard]] std::string reserved_keyword_error_or_end(const Token* token);

// LOAD followed by CSV, both words; consumes nothing.
[[nodiscard]] bool is_load_csv_head(const Parser& p);

// `name` between backticks with inner backticks doubled.
[[nodiscard]] std::string backtick_quote(std::string_view name);
// Writes a name so that the pattern lexer reads it back as one name: an empty name stays empty;
// a name that is not [A-Za-z_][A-Za-z0-9_]*, or that is true or false in any letter case, is
// backticked; any other name is returned unchanged.
[[nodiscard]] std::string quote_name_if_needed(std::string_view name);

}  // namespace tarnel::engine::cypher
