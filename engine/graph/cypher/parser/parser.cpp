/*
 * Holds the token-level helpers that sub-parsers build on. They share one cursor and one depth
 * counter in Parser, and report failure as a plain message. Helpers that peek first leave the
 * cursor on a rejected token, while those that call advance have already moved past it; a caller
 * that changes one for the other also changes where an error is placed. The rest are string
 * helpers for comparing, folding and quoting names.
 */
#include "engine/graph/cypher/parser/parser.h"

#include <fmt/format.h>

namespace tarnel::engine::cypher {

// Takes over the tokens and indexes the spellings by token position, so tokens must not be
// inserted or removed afterwards or keyword_text would return the wrong word.
Parser::Parser(std::vector<Token> toks,
               const std::vector<std::pair<std::size_t, std::string>>& spellings)
    : tokens(std::move(toks)) {
  keyword_spellings.reserve(spellings.size());
  for (const auto& [index, text] : spellings) keyword_spellings.emplace(index, text);
}

// Folds only a to z; other bytes, including those of non-ASCII letters, must match exactly. The
// length check also keeps b[i] in range.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Only Identifier tokens can match, so a word that the tokenizer turns into a keyword is never
// found this way and has to be tested by its kind.
bool Parser::next_is_word(std::string_view word, std::size_t ahead) const {
  const Token* t = peek(ahead);
  return t != nullptr && t->kind == TokenKind::Identifier &&
         equals_ignore_ascii_case(t->text, word);
}

std::string Parser::keyword_text(std::size_t index) const {
  if (const auto it = keyword_spellings.find(index); it != keyword_spellings.end()) {
    return it->second;
  }
  return index < tokens.size() ? describe_token(tokens[index]) : std::string();
}

std::string nesting_limit_message() {
  return fmt::format(
      "Expression nesting exceeds {} levels; simplify the query. Long chains of OR'd equality "
      "tests are the usual cause and nest one level per term \u2014 rewrite `x = a OR x = b OR "
      "...` as `x IN [a, b, ...]`, which nests one level however many values the list holds.",
      kMaxNestingDepth);
}

// With depth 511 the descent is accepted and depth becomes 512; the next one fails and leaves
// depth unchanged. Nothing here lowers the counter, so a caller without a DepthGuard would use up
// the limit on siblings as well as on nested input.
ParseStatus enter_nesting(Parser& p) {
  if (p.depth >= kMaxNestingDepth) return std::unexpected(nesting_limit_message());
  ++p.depth;
  return {};
}

ParseStatus expected_token_error(Parser& p, const Token& token) {
  // Peeks rather than advances, so that a mismatch leaves the cursor on the offending token.
  const Token* next = p.peek();
  if (next == nullptr) {
    return std::unexpected(
        fmt::format("Expected {}, but reached end of query", token_debug(token)));
  }
  if (!(*next == token)) {
    return std::unexpected(
        fmt::format("Expected {}, found {}", token_debug(token), token_debug(*next)));
  }
  ++p.pos;
  return {};
}

// Keywords not listed are refused as bare names. Adding one here makes expect_identifier accept it
// wherever a name is read, including places where the grammar may want that keyword to begin
// something else.
bool keyword_usable_as_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::Order:
    case TokenKind::By:
    case TokenKind::As:
    case TokenKind::Not:
    case TokenKind::In:
    case TokenKind::Is:
    case TokenKind::Null:
    case TokenKind::Union:
    case TokenKind::Intersect:
    case TokenKind::Except:
    case TokenKind::All:
    case TokenKind::Distinct:
    case TokenKind::Create:
    case TokenKind::Set:
    case TokenKind::Delete:
    case TokenKind::Detach:
    case TokenKind::Merge:
    case TokenKind::Remove:
    case TokenKind::Foreach:
    case TokenKind::On:
    case TokenKind::Asc:
    case TokenKind::Desc:
    case TokenKind::StartsWith:
    case TokenKind::EndsWith:
    case TokenKind::Contains:
    case TokenKind::True:
    case TokenKind::False:
    case TokenKind::Explain:
    case TokenKind::Profile:
    case TokenKind::Call:
    case TokenKind::Yield:
    case TokenKind::Over:
    case TokenKind::Partition:
    case TokenKind::Having:
    case TokenKind::Xor:
      return true;
    default:
      return false;
  }
}

ParseResult<std::string> expect_identifier(Parser& p, std::string_view what) {
  // Saved before advance moves the cursor, because the spelling is looked up by the index of the
  // token just consumed.
  const std::size_t index = p.pos;
  const Token* t = p.advance();
  if (t == nullptr) return std::unexpected(fmt::format("Expected {}", what));
  if (t->kind == TokenKind::Identifier) return t->text;
  if (keyword_usable_as_name(t->kind)) return p.keyword_text(index);
  return std::unexpected(fmt::format("Expected {}, got {}", what, reserved_keyword_error(*t)));
}

// Stricter than expect_identifier: even a keyword usable as a name is refused, and the message
// then carries the backtick hint.
ParseResult<std::string> expect_plain_identifier(Parser& p) {
  const Token* t = p.advance();
  if (t != nullptr && t->kind == TokenKind::Identifier) return t->text;
  return std::unexpected(
      fmt::format("Expected identifier, got {}", reserved_keyword_error_or_end(t)));
}

ParseResult<std::string> parse_alias(Parser& p) {
  const std::size_t index = p.pos;
  const Token* t = p.advance();
  if (t == nullptr) return std::unexpected(std::string("Expected alias name after AS"));
  if (t->kind == TokenKind::Identifier) return t->text;
  // Wider than expect_identifier, as any keyword is accepted here without consulting
  // keyword_usable_as_name. The alias keeps the letter case the query used when a spelling was
  // recorded.
  if (is_keyword(t->kind)) return p.keyword_text(index);
  return std::unexpected(fmt::format("Expected alias name after AS, got {}", describe_token(*t)));
}

// The cursor moves only on a match, so a failure stays at the token found in place of the word.
ParseStatus expect_keyword_in(Parser& p, std::string_view word, std::string_view context) {
  if (p.next_is_word(word)) {
    ++p.pos;
    return {};
  }
  return std::unexpected(
      fmt::format("Expected {} in {}, got {}", word, context, describe_token_or_end(p.peek())));
}

bool accept_fieldterminator(Parser& p) {
  if (!p.next_is_word("FIELDTERMINATOR")) return false;
  ++p.pos;
  return true;
}

ParseResult<NameOrParameter> expect_name_or_parameter(Parser& p, std::string_view what) {
  // Peeks first so that a token other than a parameter is still there for expect_identifier. For
  // the parameter p the result has text $p and param p; for a plain name, param is empty.
  if (const Token* t = p.peek(); t != nullptr && t->kind == TokenKind::Parameter) {
    ++p.pos;
    return NameOrParameter{"$" + t->text, t->text};
  }
  auto name = expect_identifier(p, what);
  if (!name) return std::unexpected(std::move(name).error());
  return NameOrParameter{std::move(*name), std::nullopt};
}

std::string reserved_keyword_error(const Token& token) {
  // The hint appears only for kinds that have a keyword word; a number or punctuation token is
  // just described.
  if (const auto word = keyword_word(token.kind)) {
    return fmt::format("{} \u2014 a reserved keyword; backtick it (`{}`) to use it as a name",
                       describe_token(token), *word);
  }
  return describe_token(token);
}

std::string reserved_keyword_error_or_end(const Token* token) {
  return token == nullptr ? std::string("end of input") : reserved_keyword_error(*token);
}

bool is_load_csv_head(const Parser& p) {
  return p.next_is_word("LOAD") && p.next_is_word("CSV", 1);
}

std::string backtick_quote(std::string_view name) {
  std::string out = "`";
  for (const char c : name) {
    // Adds the extra backtick before the character itself is copied, so a name holding one
    // backtick comes out with two at that place, plus the enclosing pair.
    if (c == '`') out += '`';
    out += c;
  }
  out += '`';
  return out;
}

std::string quote_name_if_needed(std::string_view name) {
  if (name.empty()) return std::string();
  bool plain = true;
  for (std::size_t i = 0; i < name.size() && plain; ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    // A digit is allowed anywhere but first: a1 stays plain, while 1a is quoted. Any other byte,
    // such as a space, a hyphen or part of a non-ASCII letter, ends the loop with plain false.
    plain = letter || (digit && i > 0);
  }
  // The words true and false pass the character test but still need quoting, in any letter case.
  if (plain && !equals_ignore_ascii_case(name, "true") &&
      !equals_ignore_ascii_case(name, "false")) {
    return std::string(name);
  }
  return backtick_quote(name);
}

}  // namespace tarnel::engine::cypher
