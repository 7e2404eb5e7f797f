/*
 * Turns pattern text into a flat list of tokens in one left-to-right pass, and renders tokens for
 * messages. lex_pattern decodes the text into code points and moves one index, i, over them; its
 * number helper shares that index and the output list, so whichever branch runs must leave i past
 * what it read. The first bad number, empty quoted name, bare '$' or unknown character ends the
 * run with an error text and no tokens. The list has no end marker: readers find the end by
 * running out of tokens.
 */
#include "engine/graph/cypher/parser/pattern_lexer.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "engine/base/debug_text.h"
#include "engine/base/float_text.h"
#include "engine/graph/cypher/parser/text_chars.h"

namespace tarnel::engine::cypher {
namespace {

struct KindNames {
  std::string_view debug;
  std::string_view display;
};

// Indexed by the numeric value of PatternTokenKind, so rows must stay in the order of the
// enumerators. A new kind needs its row at the same position and a larger array size; otherwise
// the lookups below give a neighbour's name or read past the end.
constexpr std::array<KindNames, 21> kNames = {{
    {"LParen", "("},
    {"RParen", ")"},
    {"LBracket", "["},
    {"RBracket", "]"},
    {"LBrace", "{"},
    {"RBrace", "}"},
    {"Colon", ":"},
    {"Comma", ","},
    {"Dash", "-"},
    {"GreaterThan", ">"},
    {"LessThan", "<"},
    {"Star", "*"},
    {"DotDot", ".."},
    {"Dot", "."},
    {"Pipe", "|"},
    {"Identifier", "identifier"},
    {"StringLit", "string"},
    {"IntLit", "number"},
    {"FloatLit", "decimal"},
    {"BoolLit", "boolean"},
    {"Parameter", "parameter"},
}};

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
// ASCII letters and '_' only: a name containing é has to come in backquotes, or lex_pattern
// rejects that letter.
bool is_word_start(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_word_char(char32_t c) { return is_word_start(c) || is_digit(c); }

std::optional<double> read_float(std::string text) {
  // "-.5" and ".5" read as if written with a leading 0; "1." as "1.0".
  const bool negative = !text.empty() && text[0] == '-';
  std::string body = negative ? text.substr(1) : text;
  if (!body.empty() && body[0] == '.') body.insert(body.begin(), '0');
  if (!body.empty() && body.back() == '.') body.push_back('0');
  const std::optional<double> v = read_decimal_double(body);
  if (!v) return std::nullopt;
  // The sign goes back on last, so "-0.0" becomes negative zero, with its sign bit set.
  return negative ? -*v : *v;
}

}  // namespace

bool operator==(const PatternToken& a, const PatternToken& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case PatternTokenKind::Identifier:
    case PatternTokenKind::StringLit:
    case PatternTokenKind::Parameter:
      return a.text == b.text;
    case PatternTokenKind::IntLit:
      return a.int_value == b.int_value;
    case PatternTokenKind::FloatLit:
      return a.float_value == b.float_value;
    case PatternTokenKind::BoolLit:
      return a.bool_value == b.bool_value;
    default:
      return true;
  }
}

std::string_view pattern_token_display(PatternTokenKind kind) {
  return kNames[static_cast<std::size_t>(kind)].display;
}

std::string pattern_token_debug(const PatternToken& token) {
  const std::string_view name = kNames[static_cast<std::size_t>(token.kind)].debug;
  switch (token.kind) {
    case PatternTokenKind::Identifier:
    case PatternTokenKind::StringLit:
    case PatternTokenKind::Parameter:
      return fmt::format("{}({})", name, quoted_text(token.text));
    case PatternTokenKind::IntLit:
      return fmt::format("{}({})", name, token.int_value);
    case PatternTokenKind::FloatLit:
      return fmt::format("{}({})", name, float_debug_text(token.float_value));
    case PatternTokenKind::BoolLit:
      return fmt::format("{}({})", name, token.bool_value ? "true" : "false");
    default:
      return std::string(name);
  }
}

std::expected<std::vector<PatternToken>, std::string> lex_pattern(std::string_view text) {
  const std::vector<char32_t> chars = decode_chars(text);
  const std::size_t n = chars.size();
  std::vector<PatternToken> out;
  // Gives 0 beyond the end, so lookahead of one or two characters needs no bounds test; 0 matches
  // none of the characters looked for.
  auto at = [&](std::size_t k) -> char32_t { return k < n ? chars[k] : 0; };
  std::size_t i = 0;
  auto push = [&](PatternTokenKind k) { out.push_back(PatternToken::bare(k)); };

  // Reads a number starting at `i` (an optional minus, digits, at most one '.').
  auto lex_number = [&]() -> std::expected<void, std::string> {
    const std::size_t start = i;
    if (at(i) == '-') ++i;
    bool seen_dot = false;
    // A dot followed by another dot is left alone, so "1..3" gives IntLit(1), DotDot, IntLit(3)
    // and hop ranges work. A second single dot also stops the number: "1.5.2" gives 1.5 and then
    // .2 as a float of its own.
    while (i < n) {
      const char32_t c = chars[i];
      if (is_digit(c)) {
        ++i;
      } else if (c == '.' && !seen_dot && at(i + 1) != '.') {
        seen_dot = true;
        ++i;
      } else {
        break;
      }
    }
    const std::string t = encode_chars(chars, start, i);
    if (seen_dot) {
      const auto v = read_float(t);
      if (!v) return std::unexpected(fmt::format("Invalid float: {}", t));
      PatternToken tok = PatternToken::bare(PatternTokenKind::FloatLit);
      tok.float_value = *v;
      out.push_back(std::move(tok));
      return {};
    }
    std::int64_t v = 0;
    // The minus is part of the text handed over, so -9223372036854775808 fits. A value outside 64
    // bits, such as 9223372036854775808, sets ec and becomes an error instead of being cut off.
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || ptr != t.data() + t.size()) {
      return std::unexpected(fmt::format("Invalid integer: {}", t));
    }
    PatternToken tok = PatternToken::bare(PatternTokenKind::IntLit);
    tok.int_value = v;
    out.push_back(std::move(tok));
    return {};
  };

  while (i < n) {
    const char32_t c = chars[i];
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++i;
        continue;
      case '(':
        push(PatternTokenKind::LParen);
        ++i;
        continue;
      case ')':
        push(PatternTokenKind::RParen);
        ++i;
        continue;
      case '[':
        push(PatternTokenKind::LBracket);
        ++i;
        continue;
      case ']':
        push(PatternTokenKind::RBracket);
        ++i;
        continue;
      case '{':
        push(PatternTokenKind::LBrace);
        ++i;
        continue;
      case '}':
        push(PatternTokenKind::RBrace);
        ++i;
        continue;
      case ':':
        push(PatternTokenKind::Colon);
        ++i;
        continue;
      case ',':
        push(PatternTokenKind::Comma);
        ++i;
        continue;
      case '*':
        push(PatternTokenKind::Star);
        ++i;
        continue;
      case '|':
        push(PatternTokenKind::Pipe);
        ++i;
        continue;
      case '<':
        push(PatternTokenKind::LessThan);
        ++i;
        continue;
      case '>':
        push(PatternTokenKind::GreaterThan);
        ++i;
        continue;
      default:
        break;
    }
    if (c == '\'' || c == '"') {
      ++i;
      std::string s;
      // Ends at the same quote that opened the string, so "it's" keeps its apostrophe. A backslash
      // as the very last character has nothing to escape and is kept as text.
      while (i < n && chars[i] != c) {
        if (chars[i] == '\\' && i + 1 < n) {
          const char32_t e = chars[i + 1];
          if (e == 'n') {
            s.push_back('\n');
          } else if (e == 'r') {
            s.push_back('\r');
          } else if (e == 't') {
            s.push_back('\t');
          } else {
            append_utf8(s, e);
          }
          i += 2;
          continue;
        }
        append_utf8(s, chars[i]);
        ++i;
      }
      if (i < n) ++i;  // the closing quote; an open string simply ends with the text
      PatternToken tok = PatternToken::bare(PatternTokenKind::StringLit);
      tok.text = std::move(s);
      out.push_back(std::move(tok));
      continue;
    }
    if (c == '-') {
      // A minus directly before a number belongs to it: "-1" is IntLit(-1) and "-.5" is
      // FloatLit(-0.5), while "- 1", "->" and "-[" start with a Dash.
      if (is_digit(at(i + 1)) || (at(i + 1) == '.' && is_digit(at(i + 2)))) {
        if (auto r = lex_number(); !r) return std::unexpected(r.error());
      } else {
        push(PatternTokenKind::Dash);
        ++i;
      }
      continue;
    }
    if (c == '.') {
      if (at(i + 1) == '.') {
        push(PatternTokenKind::DotDot);
        i += 2;
      } else if (is_digit(at(i + 1))) {
        if (auto r = lex_number(); !r) return std::unexpected(r.error());
      } else {
        push(PatternTokenKind::Dot);
        ++i;
      }
      continue;
    }
    if (is_digit(c)) {
      if (auto r = lex_number(); !r) return std::unexpected(r.error());
      continue;
    }
    if (c == '`') {
      ++i;
      std::string name;
      while (i < n) {
        if (chars[i] == '`') {
          // A doubled backquote inside the name stands for one literal backquote. A name left open
          // runs to the end of the text. Words read here skip the true/false test below, so a
          // backquoted true is an Identifier.
          if (at(i + 1) == '`' && i + 1 < n) {
            name.push_back('`');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        append_utf8(name, chars[i]);
        ++i;
      }
      if (name.empty()) return std::unexpected(std::string("Empty backtick identifier"));
      PatternToken tok = PatternToken::bare(PatternTokenKind::Identifier);
      tok.text = std::move(name);
      out.push_back(std::move(tok));
      continue;
    }
    if (c == '$') {
      ++i;
      // The name may start with a digit, as in $1, since is_word_char rather than is_word_start
      // decides.
      const std::size_t start = i;
      while (i < n && is_word_char(chars[i])) ++i;
      if (i == start) return std::unexpected(std::string("Expected parameter name after '$'"));
      PatternToken tok = PatternToken::bare(PatternTokenKind::Parameter);
      tok.text = encode_chars(chars, start, i);
      out.push_back(std::move(tok));
      continue;
    }
    if (is_word_start(c)) {
      const std::size_t start = i;
      while (i < n && is_word_char(chars[i])) ++i;
      std::string word = encode_chars(chars, start, i);
      // Exact lower case only: True or TRUE becomes an Identifier. Other words, clause keywords
      // included, have no token kind of their own and are names too.
      if (word == "true" || word == "false") {
        PatternToken tok = PatternToken::bare(PatternTokenKind::BoolLit);
        tok.bool_value = word == "true";
        out.push_back(std::move(tok));
      } else {
        PatternToken tok = PatternToken::bare(PatternTokenKind::Identifier);
        tok.text = std::move(word);
        out.push_back(std::move(tok));
      }
      continue;
    }
    std::string ch;
    // Written back as UTF-8 so a non-ASCII character shows whole in the message; the doubled
    // braces below are fmt's escape for single ones.
    append_utf8(ch, c);
    return std::unexpected(fmt::format(
        "Unexpected character '{}' in pattern. Valid pattern syntax: (node)-[:EDGE]->(node). Use "
        "() for nodes, [] for edges, : for types, {{}} for properties.",
        ch));
  }
  return out;
}

}  // namespace tarnel::engine::cypher
