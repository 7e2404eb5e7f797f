/*
 * Cuts patterns out of the query's token stream and builds the match clauses around them. collect
 * writes the tokens of one pattern back as text, parse_match_pattern turns that text into a
 * Pattern, and the list functions repeat this over commas and, in EXISTS form, over repeated MATCH
 * words. The functions share the cursor p.pos: collect stops on the ending token without consuming
 * it, and its callers inspect that token to decide whether to go on. An error is returned at once,
 * without moving the cursor back.
 */
#include "engine/graph/cypher/parser/pattern_parser.h"

#include <fmt/format.h>

#include "engine/graph/cypher/parser/expression_parser.h"
#include "engine/graph/cypher/parser/pattern_string.h"

namespace tarnel::engine::cypher {
namespace {

// Keywords that serve as names (labels, property keys) inside a pattern; they are written back
// in backquotes so the pattern lexer reads them as names.
bool keyword_written_as_name(TokenKind kind) {
  // Kinds not listed, such as Where and Return, are refused even as labels. Some listed ones, such
  // as Create and Set, also end a MATCH pattern; ends_match_pattern is asked first but applies
  // outside parentheses and brackets, so in (n:Set) the word is a label, while in (n) SET it ends
  // the pattern.
  switch (kind) {
    case TokenKind::Order:
    case TokenKind::By:
    case TokenKind::As:
    case TokenKind::Not:
    case TokenKind::In:
    case TokenKind::Is:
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

// Tokens that end a MATCH pattern when no parenthesis or bracket is open.
bool ends_match_pattern(const Parser& p, int braces) {
  const Token* t = p.peek();
  switch (t->kind) {
    case TokenKind::Match:
    case TokenKind::Where:
    case TokenKind::Return:
    case TokenKind::With:
    case TokenKind::Limit:
    case TokenKind::Skip:
    case TokenKind::Unwind:
    case TokenKind::Union:
    case TokenKind::Intersect:
    case TokenKind::Except:
    case TokenKind::Create:
    case TokenKind::Set:
    case TokenKind::Delete:
    case TokenKind::Detach:
    case TokenKind::Merge:
    case TokenKind::Remove:
    case TokenKind::Foreach:
    case TokenKind::On:
    case TokenKind::Call:
    case TokenKind::Yield:
    case TokenKind::Having:
    case TokenKind::Comma:
    case TokenKind::As:
    case TokenKind::And:
    case TokenKind::Or:
    case TokenKind::Then:
    case TokenKind::Else:
    case TokenKind::End:
    case TokenKind::Xor:
    case TokenKind::Pipe:
    case TokenKind::RParen:
    case TokenKind::Semicolon:  // separates clauses (MATCH (n); RETURN n)
      return true;
    case TokenKind::RBrace:
      // With no brace opened by the pattern itself, '}' belongs to an enclosing block and must
      // stay unread.
      return braces == 0;
    case TokenKind::Optional:
      // OPTIONAL and ORDER count as clause starts just when followed by MATCH and BY; otherwise
      // collect goes on, rejecting the first and writing the second as a name.
      return p.next_is(TokenKind::Match, 1);
    case TokenKind::Order:
      return p.next_is(TokenKind::By, 1);
    case TokenKind::Identifier:
      // These clause words reach the parser as identifiers and are told by their text. A name
      // inside (...) or [...] is not affected, as collect does not ask here at that depth.
      return is_load_csv_head(p) || p.next_is_word("FILTER") || p.next_is_word("OFFSET") ||
             p.next_is_word("INSERT") || p.next_is_word("FINISH") ||
             (p.next_is_word("NODETACH") && p.next_is(TokenKind::Delete, 1));
    default:
      return false;
  }
}

std::string string_literal_text(std::string_view s) {
  // Escapes just the backslash and the single quote, which is enough for the pattern lexer to read
  // the same string back: it's becomes 'it\'s'. A raw newline or tab passes through unchanged on
  // both sides.
  std::string out = "'";
  for (const char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

// A float written so the pattern lexer reads a float back: integral values keep ".0".
std::string float_literal_text(double v) {
  std::string s = float_plain_text(v);
  // Without the suffix, 2.0 printed as "2" would come back as an IntLit. A text with no digit in
  // it is left as it is.
  if (s.find('.') == std::string::npos && s.find_first_of("0123456789") != std::string::npos) {
    s += ".0";
  }
  return s;
}

// Cuts one pattern: in MATCH form pieces are joined directly and the MATCH enders apply; in
// EXISTS form (`closing` set) pieces are joined by one space and only the closing token, a
// comma, WHERE and MATCH end the pattern.
ParseResult<std::string> collect(Parser& p, std::optional<TokenKind> closing) {
  const bool exists_form = closing.has_value();
  std::string text;
  // Depth of what this pattern has opened. Enders apply with parentheses and brackets both at
  // zero, so the comma in (n {a: 1, b: 2}) is copied, while the one in (a), (b) ends the pattern.
  int parens = 0, brackets = 0, braces = 0;
  std::optional<TokenKind> previous;
  while (const Token* t = p.peek()) {
    if (parens <= 0 && brackets <= 0) {
      if (exists_form) {
        if (t->kind == *closing || t->kind == TokenKind::Comma || t->kind == TokenKind::Where ||
            t->kind == TokenKind::Match) {
          break;
        }
      } else if (ends_match_pattern(p, braces)) {
        break;
      }
    } else if (parens <= 0 && t->kind == TokenKind::RParen) {
      // A ')' with a bracket open but no parenthesis cannot be the pattern's own. Stopping leaves
      // the text without its ']', and parse_match_pattern reports that: "(a)-[" fails with an
      // expected ']'.
      break;
    }
    std::string piece;
    switch (t->kind) {
      case TokenKind::LParen:
        ++parens;
        piece = "(";
        break;
      case TokenKind::RParen:
        --parens;
        piece = ")";
        break;
      case TokenKind::LBracket:
        ++brackets;
        piece = "[";
        break;
      case TokenKind::RBracket:
        --brackets;
        piece = "]";
        break;
      case TokenKind::LBrace:
        ++braces;
        piece = "{";
        break;
      case TokenKind::RBrace:
        --braces;
        piece = "}";
        break;
      case TokenKind::Colon:
      case TokenKind::Comma:
      case TokenKind::Dot:
      case TokenKind::Dash:
      case TokenKind::GreaterThan:
      case TokenKind::LessThan:
      case TokenKind::Star:
      case TokenKind::DotDot:
      case TokenKind::Pipe:
        piece = describe_token(*t);
        break;
      case TokenKind::Parameter:
        piece = "$" + t->text;
        break;
      case TokenKind::Identifier:
        piece = quote_name_if_needed(t->text);
        break;
      case TokenKind::StringLit:
        piece = string_literal_text(t->text);
        break;
      case TokenKind::IntLit:
        piece = fmt::format("{}", t->int_value);
        break;
      case TokenKind::FloatLit:
        piece = float_literal_text(t->float_value);
        break;
      case TokenKind::True:
      case TokenKind::False:
      case TokenKind::Null: {
        // Tells a name from a value. Outside braces a word after ':' or '|' is a label or type;
        // inside braces a word before ':' is a key. In (n:true {null: false}) true and null get
        // backquotes and false stays a literal. Null as a value is an error, since the pattern
        // lexer has no kind for it.
        const bool as_name = (braces <= 0 && previous &&
                              (*previous == TokenKind::Colon || *previous == TokenKind::Pipe)) ||
                             (braces > 0 && p.next_is(TokenKind::Colon, 1));
        if (as_name) {
          piece = backtick_quote(p.keyword_text(p.pos));
        } else if (t->kind == TokenKind::True) {
          piece = "true";
        } else if (t->kind == TokenKind::False) {
          piece = "false";
        } else {
          return std::unexpected(fmt::format("Unexpected token in {} pattern: {}",
                                             exists_form ? "EXISTS" : "MATCH",
                                             reserved_keyword_error(*t)));
        }
        break;
      }
      default:
        if (keyword_written_as_name(t->kind)) {
          piece = backtick_quote(p.keyword_text(p.pos));
          break;
        }
        return std::unexpected(fmt::format("Unexpected token in {} pattern: {}",
                                           exists_form ? "EXISTS" : "MATCH",
                                           reserved_keyword_error(*t)));
    }
    // The space changes how a minus is read back: a Dash and IntLit(1) become "-1" in MATCH form,
    // one negative number to the lexer, but "- 1" in EXISTS form, which parse_property_value joins
    // again.
    if (exists_form && !text.empty()) text += ' ';
    text += piece;
    previous = t->kind;
    ++p.pos;
  }
  return text;
}

}  // namespace

ParseResult<std::string> collect_pattern_text(Parser& p) { return collect(p, std::nullopt); }

ParseResult<std::vector<Pattern>> parse_pattern_list(Parser& p) {
  std::vector<Pattern> patterns;
  while (true) {
    auto text = collect_pattern_text(p);
    if (!text) return std::unexpected(text.error());
    // Empty text means the first token already ended the pattern, as in MATCH RETURN or after a
    // trailing comma.
    if (text->empty()) return std::unexpected(std::string("Expected a pattern in MATCH clause"));
    auto pattern = parse_match_pattern(*text);
    if (!pattern) return std::unexpected(fmt::format("Pattern parse error: {}", pattern.error()));
    patterns.push_back(std::move(*pattern));
    if (!p.next_is(TokenKind::Comma)) return patterns;
    ++p.pos;
  }
}

ParseResult<MatchClause> parse_match_clause_body(Parser& p, bool optional) {
  if (auto r = expect(p, TokenKind::Match); !r) return std::unexpected(r.error());
  MatchClause clause;
  // Two tokens of lookahead tell p = (a)-->(b) from a plain pattern, which has to start with '('.
  if (p.next_is(TokenKind::Identifier) && p.next_is(TokenKind::Equals, 1)) {
    auto variable = expect_plain_identifier(p);
    if (!variable) return std::unexpected(variable.error());
    ++p.pos;  // '='
    bool shortest = false, all = false;
    // The function words count just when '(' follows. That outer parenthesis is consumed here, not
    // by collect, so the ')' that closes it meets depth zero and ends the pattern: for
    // shortestPath((a)-->(b)) the collected text is (a)-->(b).
    if (p.next_is_word("allShortestPaths") && p.next_is(TokenKind::LParen, 1)) {
      ++p.pos;
      shortest = all = true;
    } else if (p.next_is_word("shortestPath") && p.next_is(TokenKind::LParen, 1)) {
      ++p.pos;
      shortest = true;
    }
    if (shortest) {
      if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
    }
    auto patterns = parse_pattern_list(p);
    if (!patterns) return std::unexpected(patterns.error());
    if (shortest) {
      if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
    }
    clause.patterns = std::move(*patterns);
    clause.path_assignments.push_back(PathAssignment{std::move(*variable), 0, shortest, all});
  } else {
    auto patterns = parse_pattern_list(p);
    if (!patterns) return std::unexpected(patterns.error());
    clause.patterns = std::move(*patterns);
  }
  if (optional && p.next_is(TokenKind::Where)) {
    ++p.pos;
    auto where = parse_predicate(p);
    if (!where) return std::unexpected(where.error());
    clause.where_clause = WhereClause{std::move(*where)};
  }
  return clause;
}

ParseResult<GroupedPatterns> parse_exists_pattern(Parser& p, TokenKind closing) {
  GroupedPatterns out;
  std::uint64_t group = 0;
  while (true) {
    // MATCH is optional at the start, and this also consumes the word that raised the group number
    // below. For { MATCH (a)-->(b), (b)-->(c) MATCH (d) } the groups are 0, 0, 1.
    if (p.next_is(TokenKind::Match)) ++p.pos;
    auto text = collect(p, closing);
    if (!text) return std::unexpected(text.error());
    if (text->empty()) {
      // Nothing after a comma or MATCH is accepted once a pattern has been read, so { (a), }
      // yields one pattern.
      if (!out.patterns.empty()) return out;
      return std::unexpected(std::string("Expected a pattern inside EXISTS { }"));
    }
    auto pattern = parse_match_pattern(*text);
    if (!pattern) {
      return std::unexpected(fmt::format("Pattern parse error in EXISTS: {}", pattern.error()));
    }
    out.patterns.push_back(std::move(*pattern));
    out.groups.push_back(group);
    if (p.next_is(TokenKind::Comma)) {
      ++p.pos;
    } else if (p.next_is(TokenKind::Match)) {
      ++group;
    } else {
      return out;
    }
  }
}

}  // namespace tarnel::engine::cypher
