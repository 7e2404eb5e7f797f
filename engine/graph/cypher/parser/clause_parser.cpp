/*
 * Turns a run of tokens into a list of clauses and reads the pieces that several clauses share,
 * such as return items and property maps. parse_clause loops over the tokens and hands each clause
 * to parse_one_clause, which peeks at the first token and picks the reader for it. The readers
 * share one Parser whose `pos` moves forward as tokens are accepted; the first error ends the loop
 * and travels up as an unexpected value. Set operations recurse, since inside braces their right
 * arm comes back to parse_clause. bind_order_by_keys runs once per sequence, when all its clauses
 * are known.
 */
#include "engine/graph/cypher/parser/clause_parser.h"

#include <fmt/format.h>

#include "engine/base/debug_text.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/expression_parser.h"
#include "engine/graph/cypher/parser/order_by_key_binding.h"
#include "engine/graph/cypher/parser/pattern_parser.h"
#include "engine/graph/cypher/parser/statement_parser.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kLoadCsvNotFirst =
    "LOAD CSV must be the first clause of the query: it is a row source, and Tarnel streams the "
    "rest of the pipeline over batches of its rows. Move it to the front, or load the file "
    "separately and pass the rows in as a parameter.";

// The dispatcher has only peeked at RETURN, so the first step skips it unchecked; the other
// readers that open with `++p.pos` rely on the same precondition. ORDER BY, SKIP and LIMIT are not
// read here but become separate clauses of the sequence.
ParseResult<Clause> parse_return(Parser& p) {
  ++p.pos;  // RETURN
  ReturnClause ret;
  if (p.next_is(TokenKind::Distinct)) {
    ++p.pos;
    ret.distinct = true;
  }
  auto items = parse_return_items(p);
  if (!items) return std::unexpected(items.error());
  ret.items = std::move(*items);
  if (p.next_is(TokenKind::Having)) {
    ++p.pos;
    auto having = parse_predicate(p);
    if (!having) return std::unexpected(having.error());
    ret.having = std::move(*having);
  }
  return Clause(Clause::Return{std::move(ret)});
}

ParseResult<Clause> parse_with(Parser& p) {
  ++p.pos;  // WITH
  WithClause with;
  if (p.next_is(TokenKind::Distinct)) {
    ++p.pos;
    with.distinct = true;
  }
  auto items = parse_return_items(p);
  if (!items) return std::unexpected(items.error());
  with.items = std::move(*items);
  // After WITH the two keywords are interchangeable: both end up in `where_clause`, and nothing
  // records which was written. A WHERE directly behind the items is therefore taken here and never
  // reaches the dispatcher's own Where case.
  if (p.next_is(TokenKind::Where) || p.next_is(TokenKind::Having)) {
    ++p.pos;
    auto where = parse_predicate(p);
    if (!where) return std::unexpected(where.error());
    with.where_clause = WhereClause{std::move(*where)};
  }
  return Clause(Clause::With{std::move(with)});
}

ParseResult<Clause> parse_order_by(Parser& p) {
  ++p.pos;  // ORDER
  if (auto r = expect(p, TokenKind::By); !r) return std::unexpected(r.error());
  OrderByClause order;
  // At least one key is required, and a comma commits to another one. The keys are stored as read;
  // parse_clause passes them to bind_order_by_keys after the last clause.
  while (true) {
    auto item = parse_order_item(p);
    if (!item) return std::unexpected(item.error());
    order.items.push_back(std::move(*item));
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
  }
  return Clause(Clause::OrderBy{std::move(order)});
}

ParseResult<Clause> parse_unwind(Parser& p) {
  ++p.pos;  // UNWIND
  // The list is read at the additive level, so a bare comparison is not swallowed: in `UNWIND a =
  // b AS x` reading stops at `=` and the AS check reports it.
  auto list = parse_additive(p);
  if (!list) return std::unexpected(list.error());
  if (auto r = expect(p, TokenKind::As); !r) return std::unexpected(r.error());
  auto alias = parse_alias(p);
  if (!alias) return std::unexpected(alias.error());
  return Clause(
      Clause::Unwind{UnwindClause{std::move(*list), std::move(*alias), false, std::nullopt}});
}

// The right arm runs to the end of its own sequence, so inside braces a chain nests to the right:
// `A UNION B UNION C` becomes A followed by a set operation whose arm is B, which in turn holds C.
ParseResult<Clause> parse_set_operation(Parser& p, bool inside_braces) {
  const TokenKind k = p.advance()->kind;
  bool all = false;
  // ALL is consumed only after UNION. Behind INTERSECT or EXCEPT it stays in the token stream and
  // is met by the parser of the right arm.
  if (k == TokenKind::Union && p.next_is(TokenKind::All)) {
    ++p.pos;
    all = true;
  }
  auto rhs = parse_set_operation_rhs(p, inside_braces);
  if (!rhs) return std::unexpected(rhs.error());
  // The last branch stands for EXCEPT because the dispatcher sends only these three token kinds
  // here; a fourth operator would need its own test.
  const SetOperationKind kind = k == TokenKind::Union       ? SetOperationKind::Union
                                : k == TokenKind::Intersect ? SetOperationKind::Intersect
                                                            : SetOperationKind::Except;
  return Clause(Clause::Union{UnionClause{all, box_query(std::move(*rhs)), kind}});
}

ParseResult<Clause> parse_load_csv(Parser& p) {
  if (auto r = expect_keyword_in(p, "LOAD", "LOAD CSV"); !r) return std::unexpected(r.error());
  if (auto r = expect_keyword_in(p, "CSV", "LOAD CSV"); !r) return std::unexpected(r.error());
  LoadCsvClause load;
  // WITH is a token kind of its own, while HEADERS and FROM are matched as words. Once WITH has
  // been seen, HEADERS is mandatory.
  if (p.next_is(TokenKind::With)) {
    ++p.pos;
    if (auto r = expect_keyword_in(p, "HEADERS", "LOAD CSV WITH HEADERS"); !r) {
      return std::unexpected(r.error());
    }
    load.with_headers = true;
  }
  if (auto r = expect_keyword_in(p, "FROM", "LOAD CSV"); !r) return std::unexpected(r.error());
  auto source = parse_additive(p);
  if (!source) return std::unexpected(source.error());
  load.source = std::move(*source);
  if (auto r = expect(p, TokenKind::As); !r) return std::unexpected(r.error());
  auto variable = parse_alias(p);
  if (!variable) return std::unexpected(variable.error());
  load.variable = std::move(*variable);
  if (accept_fieldterminator(p)) {
    auto terminator = parse_field_terminator(p);
    if (!terminator) return std::unexpected(terminator.error());
    load.field_terminator = *terminator;
  }
  return Clause(Clause::LoadCsv{std::move(load)});
}

ParseResult<WhereClause> parse_condition_clause(Parser& p) {
  ++p.pos;  // WHERE or FILTER
  auto predicate = parse_predicate(p);
  if (!predicate) return std::unexpected(predicate.error());
  return WhereClause{std::move(*predicate)};
}

// Serves both row-count clauses: `skip` is true for SKIP and OFFSET, which yield the same clause,
// and false for LIMIT. The count is an expression, so its value is not checked here.
ParseResult<Clause> parse_count_clause(Parser& p, bool skip) {
  ++p.pos;  // SKIP, OFFSET or LIMIT
  auto count = parse_additive(p);
  if (!count) return std::unexpected(count.error());
  if (skip) return Clause(Clause::Skip{SkipClause{std::move(*count)}});
  return Clause(Clause::Limit{LimitClause{std::move(*count)}});
}

// One clause by its first token; `first` tells whether nothing was read before it.
ParseResult<Clause> parse_one_clause(Parser& p, bool inside_braces, bool first) {
  // Not null, because parse_clause calls this only after its own peek succeeded. The pointer is
  // kept for the error at the bottom, and every path that gets there has consumed nothing, so the
  // message names the offending first token.
  const Token* t = p.peek();
  switch (t->kind) {
    case TokenKind::Match: {
      auto m = parse_match_clause_body(p, false);
      if (!m) return std::unexpected(m.error());
      return Clause(Clause::Match{std::move(*m)});
    }
    case TokenKind::Optional: {
      // Looks one token ahead before consuming OPTIONAL, so parse_match_clause_body starts at
      // MATCH in both the plain and the optional case.
      if (!p.next_is(TokenKind::Match, 1)) {
        return std::unexpected(std::string("Expected MATCH after OPTIONAL"));
      }
      ++p.pos;
      auto m = parse_match_clause_body(p, true);
      if (!m) return std::unexpected(m.error());
      return Clause(Clause::OptionalMatch{std::move(*m)});
    }
    case TokenKind::Where: {
      auto w = parse_condition_clause(p);
      if (!w) return std::unexpected(w.error());
      return Clause(Clause::Where{std::move(*w)});
    }
    case TokenKind::Return:
      return parse_return(p);
    case TokenKind::With:
      return parse_with(p);
    case TokenKind::Order:
      return parse_order_by(p);
    case TokenKind::Skip:
      return parse_count_clause(p, true);
    case TokenKind::Limit:
      return parse_count_clause(p, false);
    case TokenKind::Unwind:
      return parse_unwind(p);
    case TokenKind::Union:
    case TokenKind::Intersect:
    case TokenKind::Except:
      return parse_set_operation(p, inside_braces);
    case TokenKind::Create:
      return parse_create(p);
    case TokenKind::Set:
      return parse_set_clause(p);
    case TokenKind::Delete:
    case TokenKind::Detach:
      return parse_delete(p);
    case TokenKind::Merge:
      return parse_merge(p);
    case TokenKind::Remove:
      return parse_remove(p);
    case TokenKind::Foreach:
      return parse_foreach(p);
    case TokenKind::Call:
      return parse_call(p);
    // These clause words have no token kind of their own and arrive as identifiers, so they are
    // told apart by their text. A word that matches none of them leaves the switch and gets the
    // generic error.
    case TokenKind::Identifier:
      if (is_load_csv_head(p)) {
        // `first` refers to the current sequence only, so a LOAD CSV that opens a braced body
        // would still count as first; `inside_braces` rules that case out.
        if (inside_braces || !first) return std::unexpected(std::string(kLoadCsvNotFirst));
        return parse_load_csv(p);
      }
      if (p.next_is_word("FILTER")) {
        auto w = parse_condition_clause(p);
        if (!w) return std::unexpected(w.error());
        return Clause(Clause::Filter{std::move(*w)});
      }
      if (p.next_is_word("OFFSET")) return parse_count_clause(p, true);
      if (p.next_is_word("INSERT")) return parse_insert(p);
      if (p.next_is_word("FINISH")) {
        ++p.pos;
        return Clause(Clause::Finish{});
      }
      // NODETACH counts as a clause start only when DELETE follows; parse_delete gets the position
      // still on NODETACH and has to consume it.
      if (p.next_is_word("NODETACH") && p.next_is(TokenKind::Delete, 1)) return parse_delete(p);
      break;
    default:
      break;
  }
  return std::unexpected(
      fmt::format("Unexpected token at start of clause: {}", describe_token(*t)));
}

}  // namespace

// A set-operation clause contains a query, and a query contains clauses, so the inner query is
// held through a Box rather than directly.
Box<CypherQuery> box_query(CypherQuery q) { return Box<CypherQuery>(std::move(q)); }

// An empty input gives an empty sequence, not an error; callers that need at least one clause must
// check for it, as parse_set_operation_rhs does.
ParseResult<ClauseSequence> parse_clause(Parser& p, bool inside_braces) {
  ClauseSequence seq;
  while (const Token* t = p.peek()) {
    // The '}' is left unconsumed for the caller. Running out of tokens ends the loop in the same
    // normal way, so the caller also has to insist on the brace. Without `inside_braces` a '}'
    // goes to the dispatcher and is rejected as an unexpected token.
    if (inside_braces && t->kind == TokenKind::RBrace) break;
    if (t->kind == TokenKind::Semicolon) {
      ++p.pos;
      continue;
    }
    // FORMAT is tested ahead of the dispatcher because it adds no clause: it sets `output_format`
    // and closes the sequence. Returning at once is correct since parse_format_clause succeeds
    // only when no tokens are left.
    if (p.next_is_word("FORMAT")) {
      auto format = parse_format_clause(p, inside_braces);
      if (!format) return std::unexpected(format.error());
      seq.output_format = *format;
      bind_order_by_keys(seq.clauses);
      return seq;
    }
    // Semicolons add nothing to `clauses`, so a LOAD CSV behind leading semicolons is still the
    // first clause.
    auto clause = parse_one_clause(p, inside_braces, seq.clauses.empty());
    if (!clause) return std::unexpected(clause.error());
    seq.clauses.push_back(std::move(*clause));
  }
  bind_order_by_keys(seq.clauses);
  return seq;
}

ParseResult<std::vector<ReturnItem>> parse_return_items(Parser& p) {
  std::vector<ReturnItem> items;
  while (true) {
    auto item = parse_return_item(p);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
  }
  // Names are compared after defaults are filled in, so `n.age, n.age` fails while `n.age, n.age
  // AS b` passes. RETURN and WITH both read their items here and share the rule. Each name is
  // compared with all earlier ones, which is quadratic but keeps the error on the first repeat.
  if (items.size() >= 2) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& item : items) {
      std::string name = return_item_name(item);
      for (const auto& earlier : names) {
        if (earlier == name) {
          return std::unexpected(fmt::format(
              "Multiple result columns with the same name are not supported: '{}' (rename one "
              "with AS)",
              name));
        }
      }
      names.push_back(std::move(name));
    }
  }
  return items;
}

ParseResult<ReturnItem> parse_return_item(Parser& p) {
  // The guard lives only inside this lambda, so the nesting depth is put back before the alias is
  // read and items of a long list do not add up.
  ParseResult<Expression> e = [&] {
    DepthGuard guard(p);
    return parse_expression(p);
  }();
  if (!e) return std::unexpected(e.error());
  ReturnItem item{std::move(*e), std::nullopt};
  if (p.next_is(TokenKind::As)) {
    ++p.pos;
    auto alias = parse_alias(p);
    if (!alias) return std::unexpected(alias.error());
    item.alias = std::move(*alias);
  }
  return item;
}

// Pairs keep their source order and duplicate keys are not merged or rejected. `{}` gives an empty
// list, but a trailing comma fails because another key must follow it.
ParseResult<std::vector<std::pair<std::string, Expression>>> parse_property_map(
    Parser& p, bool allow_where_key) {
  if (auto r = expect(p, TokenKind::LBrace); !r) return std::unexpected(r.error());
  std::vector<std::pair<std::string, Expression>> pairs;
  if (p.next_is(TokenKind::RBrace)) {
    ++p.pos;
    return pairs;
  }
  while (true) {
    std::string key;
    // WHERE is a keyword token that the identifier path would not take; it is stored in lower case
    // however it was spelled.
    if (allow_where_key && p.next_is(TokenKind::Where)) {
      ++p.pos;
      key = "where";
    } else {
      auto name = expect_identifier(p, "property key");
      if (!name) return std::unexpected(name.error());
      key = std::move(*name);
    }
    if (auto r = expect(p, TokenKind::Colon); !r) return std::unexpected(r.error());
    auto value = parse_additive(p);
    if (!value) return std::unexpected(value.error());
    pairs.emplace_back(std::move(key), std::move(*value));
    if (p.next_is(TokenKind::Comma)) {
      ++p.pos;
      continue;
    }
    if (auto r = expect(p, TokenKind::RBrace); !r) return std::unexpected(r.error());
    return pairs;
  }
}

ParseResult<std::uint8_t> parse_field_terminator(Parser& p) {
  const Token* t = p.advance();
  if (t == nullptr) {
    return std::unexpected(std::string(
        "FIELDTERMINATOR expects a quoted single-character separator, but reached end of query"));
  }
  if (t->kind != TokenKind::StringLit) {
    return std::unexpected(fmt::format(
        "FIELDTERMINATOR expects a quoted single-character separator, got {}", token_debug(*t)));
  }
  if (t->text.empty()) {
    return std::unexpected(std::string("FIELDTERMINATOR cannot be the empty string"));
  }
  // The length is counted in bytes, not characters: ';' passes and returns 59, while 'é' takes two
  // bytes in UTF-8 and is refused. With the empty case handled above, exactly one byte remains for
  // the cast below.
  if (t->text.size() > 1) {
    return std::unexpected(fmt::format(
        "FIELDTERMINATOR must be a single-byte character, got {} ({} bytes). Multi-character and "
        "non-ASCII separators are not supported.",
        quoted_text(t->text), t->text.size()));
  }
  return static_cast<std::uint8_t>(t->text[0]);
}

ParseResult<CypherQuery> parse_set_operation_rhs(Parser& p, bool inside_braces) {
  return nested_clause_parse(p, [&]() -> ParseResult<CypherQuery> {
    // Outside braces the arm is a whole statement. Inside braces the clause loop is used instead,
    // because it knows to stop at the '}' that belongs to the enclosing body.
    if (!inside_braces) return parse_statement(p);
    auto seq = parse_clause(p, true);
    if (!seq) return std::unexpected(seq.error());
    if (seq->clauses.empty()) {
      return std::unexpected(std::string("A set operator requires a query in its right arm"));
    }
    CypherQuery q;
    q.clauses = std::move(seq->clauses);
    // Inside braces parse_clause rejects FORMAT, so the value copied here is the default.
    q.output_format = seq->output_format;
    return q;
  });
}

ParseResult<OutputFormat> parse_format_clause(Parser& p, bool inside_subquery) {
  if (inside_subquery) {
    return std::unexpected(std::string("FORMAT is not allowed inside a CALL { } subquery body"));
  }
  ++p.pos;  // FORMAT
  if (p.next_is_word("CSV")) {
    ++p.pos;
    // Nothing but semicolons may follow: a trailing clause would otherwise be dropped unread.
    while (p.next_is(TokenKind::Semicolon)) ++p.pos;
    if (const Token* rest = p.peek()) {
      return std::unexpected(fmt::format(
          "Unexpected token after FORMAT CSV: {}. FORMAT CSV must be the last clause of the query",
          describe_token(*rest)));
    }
    return OutputFormat::Csv;
  }
  // FORMAT may have been the last token, so the position can be past the end; the `_or_end` helper
  // covers the null result of peek.
  return std::unexpected(fmt::format("Expected format name after FORMAT (supported: CSV), got {}",
                                     describe_token_or_end(p.peek())));
}

ParseResult<std::vector<YieldItem>> parse_yield_items(Parser& p) {
  std::vector<YieldItem> items;
  while (true) {
    const Token* t = p.peek();
    // Keywords have other token kinds and are refused as column names, with a message helper of
    // their own. A trailing comma also ends here, as a name must follow it.
    if (t == nullptr || t->kind != TokenKind::Identifier) {
      return std::unexpected(
          fmt::format("Expected column name in YIELD, got {}", reserved_keyword_error_or_end(t)));
    }
    ++p.pos;
    YieldItem item{t->text, std::nullopt};
    if (p.next_is(TokenKind::As)) {
      ++p.pos;
      auto alias = parse_alias(p);
      if (!alias) return std::unexpected(alias.error());
      item.alias = std::move(*alias);
    }
    items.push_back(std::move(item));
    if (!p.next_is(TokenKind::Comma)) return items;
    ++p.pos;
  }
}

}  // namespace tarnel::engine::cypher
