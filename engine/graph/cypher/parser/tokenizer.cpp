/*
 * Splits a query text into tokens in a single forward pass over its decoded characters. The Lexer
 * picks a routine by the first character of each token, and that routine consumes the token and
 * appends it with its position. Words are looked up in a keyword table after upper-casing, and
 * those not found become identifiers. The remaining functions compare tokens and render them for
 * messages and debugging, using tables indexed by the numeric value of the token kind, so the
 * order of those tables must match the enum.
 */
#include "engine/graph/cypher/parser/tokenizer.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/base/debug_text.h"
#include "engine/base/float_text.h"
#include "engine/graph/cypher/parser/text_chars.h"

namespace tarnel::engine::cypher {
namespace {

// Both texts of one token kind. For a kind made of two words only the first is described, so
// StartsWith gives STARTS.
struct KindInfo {
  std::string_view name;      // variant name
  std::string_view describe;  // keyword in upper case or punctuation text; empty for payloads
};

// Indexed directly by TokenKind, so a new kind needs its row at the same place here as in the
// enum; a row out of order would misname the kinds around it.
constexpr std::array<KindInfo, kTokenKindCount> kKinds = {{
    {"Match", "MATCH"},
    {"Optional", "OPTIONAL"},
    {"Where", "WHERE"},
    {"Return", "RETURN"},
    {"With", "WITH"},
    {"Order", "ORDER"},
    {"By", "BY"},
    {"As", "AS"},
    {"And", "AND"},
    {"Or", "OR"},
    {"Not", "NOT"},
    {"In", "IN"},
    {"Is", "IS"},
    {"Null", "NULL"},
    {"Nulls", "NULLS"},
    {"Limit", "LIMIT"},
    {"Skip", "SKIP"},
    {"Unwind", "UNWIND"},
    {"Union", "UNION"},
    {"Intersect", "INTERSECT"},
    {"Except", "EXCEPT"},
    {"All", "ALL"},
    {"Distinct", "DISTINCT"},
    {"Create", "CREATE"},
    {"Set", "SET"},
    {"Delete", "DELETE"},
    {"Detach", "DETACH"},
    {"Merge", "MERGE"},
    {"Remove", "REMOVE"},
    {"Foreach", "FOREACH"},
    {"On", "ON"},
    {"Asc", "ASC"},
    {"Desc", "DESC"},
    {"StartsWith", "STARTS"},
    {"EndsWith", "ENDS"},
    {"Contains", "CONTAINS"},
    {"Case", "CASE"},
    {"When", "WHEN"},
    {"Then", "THEN"},
    {"Else", "ELSE"},
    {"End", "END"},
    {"True", "TRUE"},
    {"False", "FALSE"},
    {"Exists", "EXISTS"},
    {"Explain", "EXPLAIN"},
    {"Profile", "PROFILE"},
    {"Call", "CALL"},
    {"Yield", "YIELD"},
    {"Over", "OVER"},
    {"Partition", "PARTITION"},
    {"Having", "HAVING"},
    {"Xor", "XOR"},
    {"Parameter", ""},
    {"LParen", "("},
    {"RParen", ")"},
    {"LBracket", "["},
    {"RBracket", "]"},
    {"LBrace", "{"},
    {"RBrace", "}"},
    {"Colon", ":"},
    {"Comma", ","},
    {"Dot", "."},
    {"Semicolon", ";"},
    {"Dash", "-"},
    {"GreaterThan", ">"},
    {"LessThan", "<"},
    {"Star", "*"},
    {"DotDot", ".."},
    {"Equals", "="},
    {"NotEquals", "<>"},
    {"LessThanEquals", "<="},
    {"GreaterThanEquals", ">="},
    {"RegexMatch", "=~"},
    {"Plus", "+"},
    {"Slash", "/"},
    {"Percent", "%"},
    {"Ampersand", "&"},
    {"Pipe", "|"},
    {"DoublePipe", "||"},
    {"Identifier", ""},
    {"StringLit", ""},
    {"IntLit", ""},
    {"FloatLit", ""},
    {"BlockCommentOpen", "/*"},
}};

// Lower-case keyword words, in tag order.
constexpr std::array<std::string_view, 52> kKeywordWords = {
    "match", "optional",  "where",  "return",    "with",    "order",   "by",       "as",
    "and",   "or",        "not",    "in",        "is",      "null",    "nulls",    "limit",
    "skip",  "unwind",    "union",  "intersect", "except",  "all",     "distinct", "create",
    "set",   "delete",    "detach", "merge",     "remove",  "foreach", "on",       "asc",
    "desc",  "starts",    "ends",   "contains",  "case",    "when",    "then",     "else",
    "end",   "true",      "false",  "exists",    "explain", "profile", "call",     "yield",
    "over",  "partition", "having", "xor"};

// Several words may share one kind: ASC and ASCENDING both give Asc. What the user typed therefore
// survives only in keyword_spellings.
struct KeywordEntry {
  std::string_view upper;
  TokenKind kind;
};

// Grouped by word length so a lookup compares only words of the right size.
constexpr KeywordEntry kKeywordTable[] = {
    {"BY", TokenKind::By},
    {"AS", TokenKind::As},
    {"OR", TokenKind::Or},
    {"IN", TokenKind::In},
    {"IS", TokenKind::Is},
    {"ON", TokenKind::On},
    {"AND", TokenKind::And},
    {"NOT", TokenKind::Not},
    {"ALL", TokenKind::All},
    {"SET", TokenKind::Set},
    {"ASC", TokenKind::Asc},
    {"END", TokenKind::End},
    {"XOR", TokenKind::Xor},
    {"WITH", TokenKind::With},
    {"NULL", TokenKind::Null},
    {"SKIP", TokenKind::Skip},
    {"DESC", TokenKind::Desc},
    {"ENDS", TokenKind::EndsWith},
    {"CASE", TokenKind::Case},
    {"WHEN", TokenKind::When},
    {"THEN", TokenKind::Then},
    {"ELSE", TokenKind::Else},
    {"TRUE", TokenKind::True},
    {"CALL", TokenKind::Call},
    {"OVER", TokenKind::Over},
    {"MATCH", TokenKind::Match},
    {"WHERE", TokenKind::Where},
    {"ORDER", TokenKind::Order},
    {"NULLS", TokenKind::Nulls},
    {"LIMIT", TokenKind::Limit},
    {"UNION", TokenKind::Union},
    {"MERGE", TokenKind::Merge},
    {"FALSE", TokenKind::False},
    {"YIELD", TokenKind::Yield},
    {"RETURN", TokenKind::Return},
    {"UNWIND", TokenKind::Unwind},
    {"EXCEPT", TokenKind::Except},
    {"CREATE", TokenKind::Create},
    {"DELETE", TokenKind::Delete},
    {"DETACH", TokenKind::Detach},
    {"REMOVE", TokenKind::Remove},
    {"STARTS", TokenKind::StartsWith},
    {"EXISTS", TokenKind::Exists},
    {"HAVING", TokenKind::Having},
    {"OPTIONAL", TokenKind::Optional},
    {"DISTINCT", TokenKind::Distinct},
    {"CONTAINS", TokenKind::Contains},
    {"FOREACH", TokenKind::Foreach},
    {"EXPLAIN", TokenKind::Explain},
    {"PROFILE", TokenKind::Profile},
    {"INTERSECT", TokenKind::Intersect},
    {"ASCENDING", TokenKind::Asc},
    {"PARTITION", TokenKind::Partition},
    {"DESCENDING", TokenKind::Desc},
};

// Expects a word already in ASCII upper case; lex_word prepares it, and a word in any other case
// would not be found.
std::optional<TokenKind> lookup_keyword(std::string_view upper) {
  for (const auto& e : kKeywordTable) {
    if (e.upper.size() == upper.size() && e.upper == upper) return e.kind;
  }
  return std::nullopt;
}

// These tests accept ASCII only. A letter such as é neither starts nor continues a bare word, so
// outside strings, comments and backticks it ends up as an unexpected character.
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_word_char(char32_t c) { return is_ascii_letter(c) || is_digit(c) || c == '_'; }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have checked is_hex first; any other character gives a meaningless number.
unsigned hex_value(char32_t c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

std::string char_text(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

// Reads a float text as a C parser would: out-of-range magnitudes become infinity or zero rather
// than failing, so only texts that are not numbers at all are refused.
std::optional<double> read_float(const std::string& text) {
  // The dot case of lex_punctuation passes texts such as .5, which go on to the reader as 0.5.
  std::string t = text;
  if (!t.empty() && t[0] == '.') t.insert(t.begin(), '0');
  return read_decimal_double(t);
}

// Holds the decoded text, a cursor and the growing result. Each lex routine is entered with the
// cursor on the token's first character and, on success, leaves it just past the last one. An
// error abandons the whole run, so the cursor does not matter then.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : chars_(decode_chars(text)) {}

  // Every branch either moves the cursor forward or returns an error, which is what ends the loop.
  // Whitespace produces no token.
  std::expected<TokenStream, std::string> run() {
    const std::size_t n = chars_.size();
    while (i_ < n) {
      const char32_t c = chars_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
        ++i_;
      } else if (c == '"' || c == '\'') {
        if (auto r = lex_string(c); !r) return std::unexpected(r.error());
      } else if (is_digit(c)) {
        if (auto r = lex_number(); !r) return std::unexpected(r.error());
      } else if (c == '$') {
        if (auto r = lex_parameter(); !r) return std::unexpected(r.error());
      } else if (is_ascii_letter(c) || c == '_') {
        lex_word();
      } else if (c == '`') {
        if (auto r = lex_backticked(); !r) return std::unexpected(r.error());
      } else {
        if (auto r = lex_punctuation(c); !r) return std::unexpected(r.error());
      }
    }
    // The result is moved out, so a Lexer serves for one run only.
    return std::move(out_);
  }

 private:
  // Past the end this yields 0, which matches none of the characters tested for, so lookahead
  // needs no bounds check of its own. Use has() where a real NUL in the text must be told from the
  // end.
  char32_t at(std::size_t k) const { return k < chars_.size() ? chars_[k] : 0; }
  bool has(std::size_t k) const { return k < chars_.size(); }

  // The one place that appends tokens, so tokens and positions keep the same length and share
  // their indexes.
  void push(Token t, std::size_t pos) {
    out_.tokens.push_back(std::move(t));
    out_.positions.push_back(pos);
  }

  // Reads up to the matching quote and resolves escapes on the way. The other kind of quote is
  // ordinary content, and so is a line break. The recorded position is that of the opening quote.
  std::expected<void, std::string> lex_string(char32_t quote) {
    const std::size_t start = i_;
    ++i_;
    std::string content;
    const std::size_t n = chars_.size();
    while (true) {
      if (i_ >= n) {
        return std::unexpected(
            fmt::format("Unterminated string literal: {}{}", char_text(quote), content));
      }
      const char32_t c = chars_[i_];
      if (c == quote) {
        ++i_;
        break;
      }
      if (c != '\\') {
        append_utf8(content, c);
        ++i_;
        continue;
      }
      if (i_ + 1 >= n) {
        content.push_back('\\');
        ++i_;
        continue;  // the end of the text reports the literal as unterminated
      }
      const char32_t e = chars_[i_ + 1];
      // Steps over the backslash and the escaped character together, so an escaped quote is never
      // seen by the closing test above.
      i_ += 2;
      switch (e) {
        case '\\':
          content.push_back('\\');
          break;
        case 'n':
          content.push_back('\n');
          break;
        case 'r':
          content.push_back('\r');
          break;
        case 't':
          content.push_back('\t');
          break;
        case 'u': {
          if (has(i_ + 3) && is_hex(chars_[i_]) && is_hex(chars_[i_ + 1]) &&
              is_hex(chars_[i_ + 2]) && is_hex(chars_[i_ + 3])) {
            const char32_t cp = (hex_value(chars_[i_]) << 12) | (hex_value(chars_[i_ + 1]) << 8) |
                                (hex_value(chars_[i_ + 2]) << 4) | hex_value(chars_[i_ + 3]);
            // Surrogate values are not characters and have no valid UTF-8 form, so they take the
            // fallback below.
            if (cp < 0xD800 || cp > 0xDFFF) {
              append_utf8(content, cp);
              i_ += 4;
              break;
            }
          }
          content.push_back('u');
          break;
        }
        default:
          // An unknown escape drops its backslash, so \q gives q. Escaped quotes come through here
          // too.
          append_utf8(content, e);
      }
    }
    push(Token::string_lit(std::move(content)), start);
    return {};
  }

  // Finds the extent of the number first and converts it afterwards. A sign is never part of it,
  // because '-' is a token of its own.
  std::expected<void, std::string> lex_number() {
    const std::size_t start = i_;
    const std::size_t n = chars_.size();
    bool is_float = false;
    bool seen_dot = false;
    bool seen_exp = false;
    while (i_ < n && is_digit(chars_[i_])) ++i_;
    while (i_ < n) {
      const char32_t c = chars_[i_];
      // The dot is taken only when a digit follows, so 1..3 gives 1, DotDot and 3, and 1.name
      // keeps its Dot. After an exponent no dot is taken: 1e5.2 gives 1e5 and then .2.
      if (c == '.' && !seen_dot && !seen_exp && is_digit(at(i_ + 1))) {
        seen_dot = true;
        is_float = true;
        ++i_;
        while (i_ < n && is_digit(chars_[i_])) ++i_;
      } else if ((c == 'e' || c == 'E') && !seen_exp) {
        // The exponent letter is consumed without looking for digits after it, so 2e reaches
        // read_float whole instead of splitting into 2 and a word.
        seen_exp = true;
        is_float = true;
        ++i_;
        if (i_ < n && (chars_[i_] == '+' || chars_[i_] == '-')) ++i_;
        while (i_ < n && is_digit(chars_[i_])) ++i_;
      } else {
        break;
      }
    }
    const std::string text = encode_chars(chars_, start, i_);
    if (is_float) {
      const auto v = read_float(text);
      if (!v) return std::unexpected(fmt::format("Invalid float: {}", text));
      push(Token::float_lit(*v), start);
      return {};
    }
    std::int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Both tests are needed: the first catches values beyond the 64-bit range, the second makes
    // sure the whole text was read.
    if (ec == std::errc() && ptr == text.data() + text.size()) {
      push(Token::int_lit(v), start);
      return {};
    }
    // This magnitude is one above the largest 64-bit integer, so it fits only as a negative value.
    // When the token just before is a Dash, that token is replaced by the finished minimum. Only
    // the previous token counts, so spaces between the two make no difference, and since the token
    // count stays the same, recorded indexes remain valid.
    if (text == "9223372036854775808" && !out_.tokens.empty() &&
        out_.tokens.back().kind == TokenKind::Dash) {
      out_.tokens.back() = Token::int_lit(INT64_MIN);  // keeps the Dash's position
      return {};
    }
    // Other integers that are too large are errors; they do not turn into floats.
    return std::unexpected(fmt::format("Invalid integer: {}", text));
  }

  // Accepts $name and $(name), both giving the same token. The name is not looked up as a keyword
  // and may start with a digit, so $match and $1 are parameters.
  std::expected<void, std::string> lex_parameter() {
    ++i_;  // '$'
    bool paren = false;
    if (at(i_) == '(' && has(i_)) {
      paren = true;
      ++i_;
    }
    // Set after the optional parenthesis, so the recorded position is that of the name itself.
    const std::size_t start = i_;
    while (has(i_) && is_word_char(chars_[i_])) ++i_;
    if (i_ == start) {
      return std::unexpected(
          fmt::format("Expected parameter name after '$' at position {}", start));
    }
    std::string name = encode_chars(chars_, start, i_);
    if (paren) {
      // The closing parenthesis must follow the name directly; a space before it is an error.
      if (!has(i_) || chars_[i_] != ')') {
        return std::unexpected(fmt::format(
            "Expected ')' closing '$({}' at position {}. $(...) takes a parameter name only.", name,
            i_));
      }
      ++i_;
    }
    push(Token::parameter(std::move(name)), start);
    return {};
  }

  void lex_word() {
    const std::size_t start = i_;
    while (has(i_) && is_word_char(chars_[i_])) ++i_;
    std::string word = encode_chars(chars_, start, i_);
    std::string upper = word;
    for (char& ch : upper) {
      // Only the copy is changed. The word as written is still needed, for the identifier or for
      // the spelling list.
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    if (const auto kind = lookup_keyword(upper)) {
      // The size is read before the push, so it equals the index the keyword token is about to
      // get.
      out_.keyword_spellings.emplace_back(out_.tokens.size(), word);
      push(Token::bare(*kind), start);
    } else {
      push(Token::identifier(std::move(word)), start);
    }
  }

  // The content becomes an identifier without a keyword lookup, so `match` can be used as a name.
  // Backslashes have no special meaning here, and empty content is accepted.
  std::expected<void, std::string> lex_backticked() {
    ++i_;
    const std::size_t start = i_;
    std::string content;
    while (true) {
      if (!has(i_)) {
        return std::unexpected(fmt::format("Unterminated backtick identifier: `{}", content));
      }
      const char32_t c = chars_[i_];
      if (c == '`') {
        // A doubled backtick stands for one backtick in the name: `a``b` gives a`b. A single one
        // closes the identifier.
        if (at(i_ + 1) == '`' && has(i_ + 1)) {
          content.push_back('`');
          i_ += 2;
          continue;
        }
        ++i_;
        break;
      }
      append_utf8(content, c);
      ++i_;
    }
    push(Token::identifier(std::move(content)), start);
    return {};
  }

  // Handles characters that start no other kind of token. Where a sign has a two-character form,
  // that form is tried first; otherwise <= would come out as LessThan and Equals.
  std::expected<void, std::string> lex_punctuation(char32_t c) {
    const std::size_t start = i_;
    const char32_t next = has(i_ + 1) ? chars_[i_ + 1] : 0;
    // These helpers append the token and move the cursor by its length. Each token must use
    // exactly one of them or move the cursor itself.
    auto one = [&](TokenKind k) {
      push(Token::bare(k), start);
      i_ += 1;
    };
    auto two = [&](TokenKind k) {
      push(Token::bare(k), start);
      i_ += 2;
    };
    switch (c) {
      case '!':
        if (next == '=') {
          // Shares its kind with <>, so messages describe both spellings as <>.
          two(TokenKind::NotEquals);
          return {};
        }
        return std::unexpected(
            fmt::format("Unexpected character '!' at position {}. Did you mean '!='?", start));
      case '<':
        if (next == '=') {
          two(TokenKind::LessThanEquals);
        } else if (next == '>') {
          two(TokenKind::NotEquals);
        } else {
          one(TokenKind::LessThan);
        }
        return {};
      case '>':
        if (next == '=') {
          two(TokenKind::GreaterThanEquals);
        } else {
          one(TokenKind::GreaterThan);
        }
        return {};
      case '=':
        if (next == '~') {
          two(TokenKind::RegexMatch);
        } else {
          one(TokenKind::Equals);
        }
        return {};
      case '|':
        if (next == '|') {
          two(TokenKind::DoublePipe);
        } else {
          one(TokenKind::Pipe);
        }
        return {};
      case '.':
        // Two dots are tested before a digit, so a range such as *..5 gives DotDot and 5, not a
        // Dot and the float .5.
        if (next == '.') {
          two(TokenKind::DotDot);
        } else if (is_digit(next)) {
          // Reads digits only, without an exponent: .5e3 gives the float .5 and then the word e3.
          ++i_;
          while (has(i_) && is_digit(chars_[i_])) ++i_;
          const std::string text = encode_chars(chars_, start, i_);
          const auto v = read_float(text);
          if (!v) return std::unexpected(fmt::format("Invalid float: {}", text));
          push(Token::float_lit(*v), start);
        } else {
          one(TokenKind::Dot);
        }
        return {};
      case '/':
        // A line comment yields no token. The loop stops on the newline, which run() then skips as
        // whitespace; a comment at the end of the text needs none.
        if (next == '/') {
          while (has(i_) && chars_[i_] != '\n') ++i_;
        } else if (next == '*') {
          // Only the two opening characters are consumed. The text after them is lexed as usual,
          // so a lexical error there ends the run before the caller sees this token.
          two(TokenKind::BlockCommentOpen);
        } else {
          one(TokenKind::Slash);
        }
        return {};
      case '(':
        one(TokenKind::LParen);
        return {};
      case ')':
        one(TokenKind::RParen);
        return {};
      case '[':
        one(TokenKind::LBracket);
        return {};
      case ']':
        one(TokenKind::RBracket);
        return {};
      case '{':
        one(TokenKind::LBrace);
        return {};
      case '}':
        one(TokenKind::RBrace);
        return {};
      case ':':
        one(TokenKind::Colon);
        return {};
      case ',':
        one(TokenKind::Comma);
        return {};
      case ';':
        one(TokenKind::Semicolon);
        return {};
      case '-':
        one(TokenKind::Dash);
        return {};
      case '*':
        one(TokenKind::Star);
        return {};
      case '+':
        one(TokenKind::Plus);
        return {};
      case '%':
        one(TokenKind::Percent);
        return {};
      case '&':
        one(TokenKind::Ampersand);
        return {};
      default:
        return std::unexpected(
            fmt::format("Unexpected character '{}' at position {}", char_text(c), start));
    }
  }

  std::vector<char32_t> chars_;
  // Index into chars_, counted in characters, so it can be stored directly as a token position.
  std::size_t i_ = 0;
  TokenStream out_;
};

// For values that are not finite only; a finite number would come out as an infinity.
std::string float_special(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "inf" : "-inf";
}

}  // namespace

// Compares just the payload that belongs to the kind. Kinds without a payload are equal as soon as
// the kinds match.
bool operator==(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Parameter:
    case TokenKind::Identifier:
    case TokenKind::StringLit:
      return a.text == b.text;
    case TokenKind::IntLit:
      return a.int_value == b.int_value;
    case TokenKind::FloatLit:
      return a.float_value == b.float_value;
    default:
      return true;
  }
}

std::expected<TokenStream, std::string> tokenize(std::string_view text) {
  return Lexer(text).run();
}

std::string_view token_kind_name(TokenKind kind) {
  return kKinds[static_cast<std::size_t>(kind)].name;
}

std::string float_plain_text(double v) {
  if (!std::isfinite(v)) return float_special(v);
  // Room for any finite double in fixed notation: 1e308 takes 309 digits and 5e-324 takes 326
  // characters, so the conversion cannot run out of space and its error code is not tested.
  char buf[1100];
  // Without a precision argument, to_chars writes the fewest digits that still read back to the
  // same value: 2.0 gives 2, and 1e21 is written out with all its zeros.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Strings are quoted and floats take their debug form here, unlike in describe_token, which writes
// text payloads as they are.
std::string token_debug(const Token& token) {
  const std::string_view name = token_kind_name(token.kind);
  switch (token.kind) {
    case TokenKind::Parameter:
    case TokenKind::Identifier:
    case TokenKind::StringLit:
      return fmt::format("{}({})", name, quoted_text(token.text));
    case TokenKind::IntLit:
      return fmt::format("{}({})", name, token.int_value);
    case TokenKind::FloatLit:
      return fmt::format("{}({})", name, float_debug_text(token.float_value));
    default:
      return std::string(name);
  }
}

// A null pointer stands for the absence of a token, not for an error.
std::string optional_token_debug(const Token* token) {
  if (token == nullptr) return "None";
  return fmt::format("Some({})", token_debug(*token));
}

// Payload kinds are built from the token, and the rest come from the table, where payload kinds
// have empty text. String content is not escaped again, so a quote inside it appears bare.
std::string describe_token(const Token& token) {
  switch (token.kind) {
    case TokenKind::Parameter:
      return "$" + token.text;
    case TokenKind::Identifier:
      return token.text;
    case TokenKind::StringLit:
      return "'" + token.text + "'";
    case TokenKind::IntLit:
      return fmt::format("{}", token.int_value);
    case TokenKind::FloatLit:
      return float_plain_text(token.float_value);
    default:
      return std::string(kKinds[static_cast<std::size_t>(token.kind)].describe);
  }
}

std::string describe_token_or_end(const Token* token) {
  if (token == nullptr) return "end of input";
  return describe_token(*token);
}

std::optional<std::string_view> keyword_word(TokenKind kind) {
  // Guards the array access below: the word table has entries for the 52 keyword tags only, and a
  // later kind would index past its end.
  if (!is_keyword(kind)) return std::nullopt;
  // There is one word per kind, so a token written as DESCENDING gives desc.
  return kKeywordWords[static_cast<std::size_t>(kind)];
}

}  // namespace tarnel::engine::cypher
