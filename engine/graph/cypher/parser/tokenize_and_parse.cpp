/*
 * Runs the tokenizer and then the statement parser over one text, and converts a failure of either
 * into a syntax error. The parser reports only a message and leaves its cursor at the failing
 * token; the saved positions turn that cursor into a line and column.
 */
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

#include "engine/graph/cypher/parser/parse_error.h"
#include "engine/graph/cypher/parser/parser.h"
#include "engine/graph/cypher/parser/statement_parser.h"
#include "engine/graph/cypher/parser/text_chars.h"
#include "engine/graph/cypher/parser/tokenizer.h"

namespace tarnel::engine::cypher {

std::expected<CypherQuery, EngineError> tokenize_and_parse(std::string_view text) {
  auto lexed = tokenize(text);
  if (!lexed) return std::unexpected(EngineError::syntax(std::move(lexed).error()));
  // Scanned before parsing, so a block comment is reported ahead of any grammar error.
  for (std::size_t i = 0; i < lexed->tokens.size(); ++i) {
    if (lexed->tokens[i].kind != TokenKind::BlockCommentOpen) continue;
    const LineCol lc = line_col_at(text, lexed->positions[i]);
    return std::unexpected(EngineError::syntax(
        render_parse_error(
            text, "Block comments (/* ... */) are not supported; use a // line comment instead",
            lc.line, lc.col),
        lc.line, lc.col));
  }
  std::vector<std::uint64_t> positions = std::move(lexed->positions);
  Parser parser(std::move(lexed->tokens), lexed->keyword_spellings);
  auto query = parse_statement(parser);
  if (query) return std::move(*query);
  // With no token at the cursor, the error goes just past the last character, counted in
  // characters rather than bytes.
  const std::uint64_t position =
      parser.pos < positions.size() ? positions[parser.pos] : decode_chars(text).size();
  const LineCol lc = line_col_at(text, position);
  return std::unexpected(EngineError::syntax(
      render_parse_error(text, query.error(), lc.line, lc.col), lc.line, lc.col));
}

}  // namespace tarnel::engine::cypher
