/*
 * Reads the compound expression forms by recursive descent over the token cursor p.pos that all
 * parser functions share. The primary-expression parser chooses a form by looking ahead, and some
 * readers then step over tokens without checking them, so they must be entered exactly where that
 * lookahead succeeded. Operands go back through parse_additive, parse_expression or
 * parse_predicate, which is how forms nest in one another. EXISTS, COUNT and size of a pattern
 * leave their content to the pattern parser and keep the patterns together with their groups. An
 * error is returned at once and the cursor is not rewound.
 */
#include "engine/graph/cypher/parser/expression_forms.h"

#include <fmt/format.h>

#include "engine/graph/cypher/parser/expression_parser.h"
#include "engine/graph/cypher/parser/pattern_parser.h"
#include "engine/graph/cypher/parser/pattern_string.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// Lets a condition such as EXISTS { } stand where an expression is expected;
// expression_to_predicate takes the wrapper off again when the value is used as a condition.
Expression as_predicate_expression(Predicate p) {
  return Expression::PredicateExpr{box(std::move(p))};
}

// `parse_expression` with the nesting depth restored afterwards.
ParseResult<Expression> parse_expression_restoring(Parser& p) {
  DepthGuard guard(p);
  return parse_expression(p);
}

// The comparison is exact, so the name must already have gone through normalize_function_name.
bool is_window_function_name(std::string_view name) {
  return name == "row_number" || name == "rank" || name == "dense_rank";
}

// Entered with the cursor on OVER, after the call's own argument list has been closed. PARTITION
// BY is optional and ORDER BY is mandatory, so `rank() OVER (PARTITION BY a)` is rejected while
// `rank() OVER (ORDER BY a)` is accepted with an empty partition list.
ParseResult<Expression> parse_window(Parser& p, std::string name) {
  if (!is_window_function_name(name)) {
    return std::unexpected(fmt::format(
        "OVER clause is only supported for window functions (row_number, rank, dense_rank), not "
        "'{}'",
        name));
  }
  ++p.pos;  // OVER
  if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
  Expression::WindowFunction window{std::move(name), {}, {}};
  if (p.next_is(TokenKind::Partition)) {
    ++p.pos;
    if (auto r = expect(p, TokenKind::By); !r) return std::unexpected(r.error());
    while (true) {
      // Keys are read at the additive level, which stops before a comma, ORDER or ')'. A
      // comparison used as a key therefore needs its own parentheses.
      auto e = parse_additive(p);
      if (!e) return e;
      window.partition_by.push_back(std::move(*e));
      if (!p.next_is(TokenKind::Comma)) break;
      ++p.pos;
    }
  }
  if (!p.next_is(TokenKind::Order)) {
    return std::unexpected(std::string("Window function requires ORDER BY in OVER clause"));
  }
  ++p.pos;
  if (auto r = expect(p, TokenKind::By); !r) return std::unexpected(r.error());
  while (true) {
    // Shares the reader for sort items, so ASC, DESC and NULLS FIRST or LAST work inside OVER too.
    auto item = parse_order_item(p);
    if (!item) return std::unexpected(item.error());
    window.order_by.push_back(std::move(*item));
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
  }
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  return Expression(std::move(window));
}

// The patterns of EXISTS { } / COUNT { }, then an optional WHERE, then '}'.
struct BracedPatterns {
  GroupedPatterns patterns;
  std::optional<Box<Predicate>> where_clause;
};

ParseResult<BracedPatterns> parse_braced_patterns(Parser& p) {
  if (auto r = expect(p, TokenKind::LBrace); !r) return std::unexpected(r.error());
  // The closing token is passed so that the pattern list knows where it may end, but it is not
  // consumed there: WHERE may still come first, and the brace is checked at the end of this
  // function.
  auto patterns = parse_exists_pattern(p, TokenKind::RBrace);
  if (!patterns) return std::unexpected(patterns.error());
  BracedPatterns out{std::move(*patterns), std::nullopt};
  if (p.next_is(TokenKind::Where)) {
    ++p.pos;
    auto where = parse_predicate(p);
    if (!where) return std::unexpected(where.error());
    out.where_clause = box(std::move(*where));
  }
  if (auto r = expect(p, TokenKind::RBrace); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace

// The prefix is tested after lower-casing, so "TARNEL.Count" and "count" both give "count". It is
// removed once only. The comparisons with built-in names in this parser rely on this form.
std::string normalize_function_name(std::string_view name) {
  std::string lower = ascii_lower(name);
  constexpr std::string_view kPrefix = "tarnel.";
  if (lower.starts_with(kPrefix)) lower.erase(0, kPrefix.size());
  return lower;
}

// Reads the arguments, then decides between a plain call and a window function by whether OVER
// follows. The result carries the normalized name, not the spelling used in the query.
ParseResult<Expression> parse_function_call(Parser& p, std::string name) {
  std::string normalized = normalize_function_name(name);
  if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
  // The call's own '(' is already consumed, so this looks at the argument's first token.
  // `size((a)-[:R]->(b))` becomes a count subquery without WHERE, while `size(xs)` or `size((xs))`
  // goes on as an ordinary call.
  if (normalized == "size" && looks_like_pattern_start(p)) {
    auto patterns = parse_exists_pattern(p, TokenKind::RParen);
    if (!patterns) return std::unexpected(patterns.error());
    if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
    return Expression(Expression::CountSubquery{std::move(patterns->patterns),
                                                std::move(patterns->groups), std::nullopt});
  }
  // The name is copied, not moved, because the aggregate check and the OVER branch below still
  // need it.
  Expression::FunctionCall call{normalized, {}, false};
  // DISTINCT directly before ')' or ',' is a variable of that name, not the modifier:
  // `count(DISTINCT x)` sets the flag, `count(distinct)` does not and passes one argument.
  if (p.next_is(TokenKind::Distinct) && !p.next_is(TokenKind::RParen, 1) &&
      !p.next_is(TokenKind::Comma, 1)) {
    ++p.pos;
    call.distinct = true;
  }
  if (!p.next_is(TokenKind::RParen)) {
    while (true) {
      if (p.next_is(TokenKind::Distinct) &&
          (p.peek(1) == nullptr || p.next_is(TokenKind::RParen, 1) ||
           p.next_is(TokenKind::Comma, 1))) {
        // The spelling is looked up by token position, so this must happen before the cursor
        // moves. It keeps the name as written in the query, since variable `distinct` and a fixed
        // "DISTINCT" would be different names; the constant is only the fallback.
        const auto it = p.keyword_spellings.find(p.pos);
        call.args.push_back(Expression::Variable{
            it != p.keyword_spellings.end() ? it->second : std::string("DISTINCT")});
        ++p.pos;
      } else {
        // An argument ends before a comparison or boolean operator, so `f(a = b)` fails at the ')'
        // check and has to be written `f((a = b))`.
        auto arg = parse_additive(p);
        if (!arg) return arg;
        call.args.push_back(std::move(*arg));
      }
      if (!p.next_is(TokenKind::Comma)) break;
      ++p.pos;
    }
  }
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  // `count(*)` passes because '*' is itself parsed as an argument, a Star expression. Only a truly
  // empty list such as `sum()` or `count()` is refused, and this happens before OVER is
  // considered.
  if (call.args.empty() && is_aggregate_function_name(normalized)) {
    return std::unexpected(
        fmt::format("{}() requires an argument{}", normalized,
                    normalized == "count" ? " \u2014 use count(*) to count rows" : ""));
  }
  if (p.next_is(TokenKind::Over)) return parse_window(p, std::move(normalized));
  return Expression(std::move(call));
}

// Handles both shapes of CASE. `CASE x WHEN 1 THEN 'a' END` stores operand x and the expression 1
// as condition; `CASE WHEN x > 1 THEN 'a' END` has no operand and stores a predicate.
ParseResult<Expression> parse_case(Parser& p) {
  ++p.pos;  // CASE
  Expression::Case result;
  if (!p.next_is(TokenKind::When)) {
    auto operand = parse_expression_restoring(p);
    if (!operand) return operand;
    result.operand = box(std::move(*operand));
  }
  // Guarantees that the loop below runs at least once, so a parsed CASE has one or more branches.
  // Without ELSE, else_expr stays unset.
  if (!p.next_is(TokenKind::When)) {
    return std::unexpected(std::string("CASE expression requires at least one WHEN clause"));
  }
  while (p.next_is(TokenKind::When)) {
    ++p.pos;
    CaseCondition condition;
    // The presence of the operand fixes which alternative of CaseCondition each branch holds; the
    // two are not mixed within one CASE.
    if (result.operand) {
      auto value = parse_expression_restoring(p);
      if (!value) return value;
      condition = CaseCondition(std::move(*value));
    } else {
      auto predicate = parse_predicate(p);
      if (!predicate) return std::unexpected(predicate.error());
      condition = CaseCondition(std::move(*predicate));
    }
    if (auto r = expect(p, TokenKind::Then); !r) return std::unexpected(r.error());
    auto then = parse_expression_restoring(p);
    if (!then) return then;
    result.when_clauses.push_back(CaseWhen{std::move(condition), std::move(*then)});
  }
  if (p.next_is(TokenKind::Else)) {
    ++p.pos;
    auto otherwise = parse_expression_restoring(p);
    if (!otherwise) return otherwise;
    result.else_expr = box(std::move(*otherwise));
  }
  if (auto r = expect(p, TokenKind::End); !r) return std::unexpected(r.error());
  return Expression(std::move(result));
}

// Reads `(acc = init, x IN list | body)`, for example `reduce(s = 0, x IN [1, 2] | s + x)`.
ParseResult<Expression> parse_reduce(Parser& p) {
  ++p.pos;  // '('
  // Dereferenced without a null check because parse_name has already seen an identifier followed
  // by '=' here.
  std::string accumulator = p.advance()->text;
  if (auto r = expect(p, TokenKind::Equals); !r) return std::unexpected(r.error());
  auto init = parse_additive(p);
  if (!init) return init;
  if (auto r = expect(p, TokenKind::Comma); !r) return std::unexpected(r.error());
  const Token* var = p.advance();
  // The caller's lookahead ended at '=', so from here on the tokens are unverified and the end of
  // the query is possible.
  if (var == nullptr || var->kind != TokenKind::Identifier) {
    return std::unexpected(
        fmt::format("Expected iteration variable in reduce(), got {}", describe_token_or_end(var)));
  }
  std::string variable = var->text;
  if (auto r = expect(p, TokenKind::In); !r) return std::unexpected(r.error());
  auto list = parse_additive(p);
  if (!list) return list;
  if (auto r = expect(p, TokenKind::Pipe); !r) return std::unexpected(r.error());
  auto body = parse_additive(p);
  if (!body) return body;
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  return Expression(Expression::Reduce{std::move(accumulator), box(std::move(*init)),
                                       std::move(variable), box(std::move(*list)),
                                       box(std::move(*body))});
}

// The caller has verified '(', a variable and IN, which is why those three are taken unchecked.
// WHERE is required, unlike in a list comprehension.
ParseResult<Expression> parse_list_predicate(Parser& p, ListQuantifier quantifier) {
  ++p.pos;  // '('
  std::string variable = p.advance()->text;
  ++p.pos;  // IN
  auto list = parse_additive(p);
  if (!list) return list;
  if (auto r = expect(p, TokenKind::Where); !r) return std::unexpected(r.error());
  auto filter = parse_predicate(p);
  if (!filter) return std::unexpected(filter.error());
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  return Expression(Expression::QuantifiedList{quantifier, std::move(variable),
                                               box(std::move(*list)), box(std::move(*filter))});
}

// The variable and IN were verified by the caller. Filter and mapping are independent and both
// optional: `[x IN xs]`, `[x IN xs WHERE x > 1]` and `[x IN xs | x * 2]` are all accepted.
ParseResult<Expression> parse_list_comprehension(Parser& p) {
  std::string variable = p.advance()->text;
  ++p.pos;  // IN
  auto list = parse_additive(p);
  if (!list) return list;
  Expression::ListComprehension result{std::move(variable), box(std::move(*list)), std::nullopt,
                                       std::nullopt};
  if (p.next_is(TokenKind::Where)) {
    ++p.pos;
    auto filter = parse_predicate(p);
    if (!filter) return std::unexpected(filter.error());
    result.filter = box(std::move(*filter));
  }
  if (p.next_is(TokenKind::Pipe)) {
    ++p.pos;
    auto map = parse_additive(p);
    if (!map) return map;
    result.map_expr = box(std::move(*map));
  }
  if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
  return Expression(std::move(result));
}

// Accepts `.*`, `.name` and `key: value` items in any mix and keeps their order.
ParseResult<Expression> parse_map_projection(Parser& p, std::string variable) {
  ++p.pos;  // '{'
  Expression::MapProjection result{std::move(variable), {}};
  bool first = true;
  while (true) {
    // Testing for '}' before the comma allows `n {}`. A trailing comma is still an error: in `n
    // {.a, }` the comma is consumed and the item reader then meets '}'.
    if (p.next_is(TokenKind::RBrace)) {
      ++p.pos;
      return Expression(std::move(result));
    }
    if (!first) {
      if (auto r = expect(p, TokenKind::Comma); !r) return std::unexpected(r.error());
    }
    first = false;
    if (p.next_is(TokenKind::Dot)) {
      ++p.pos;
      if (p.next_is(TokenKind::Star)) {
        ++p.pos;
        result.items.emplace_back(MapProjectionItem::AllProperties{});
        continue;
      }
      auto name = expect_identifier(p, "property name or '*' after '.' in map projection");
      if (!name) return std::unexpected(name.error());
      result.items.emplace_back(MapProjectionItem::Property{std::move(*name)});
      continue;
    }
    auto key = expect_identifier(p, "property name or .property in map projection");
    if (!key) return std::unexpected(key.error());
    if (auto r = expect(p, TokenKind::Colon); !r) return std::unexpected(r.error());
    auto value = parse_additive(p);
    if (!value) return value;
    result.items.emplace_back(MapProjectionItem::Alias{std::move(*key), std::move(*value)});
  }
}

ParseResult<Expression> parse_count_subquery(Parser& p) {
  auto braced = parse_braced_patterns(p);
  if (!braced) return std::unexpected(braced.error());
  return Expression(Expression::CountSubquery{std::move(braced->patterns.patterns),
                                              std::move(braced->patterns.groups),
                                              std::move(braced->where_clause)});
}

ParseResult<Expression> parse_exists(Parser& p) {
  ++p.pos;  // EXISTS
  if (p.next_is(TokenKind::LBrace)) {
    auto braced = parse_braced_patterns(p);
    if (!braced) return std::unexpected(braced.error());
    return as_predicate_expression(Predicate::Exists{std::move(braced->patterns.patterns),
                                                     std::move(braced->patterns.groups),
                                                     std::move(braced->where_clause)});
  }
  if (p.next_is(TokenKind::LParen)) {
    // Two opening parentheses mean a pattern. Only the outer one is skipped, so the collected text
    // starts with the first node, and the outer ')' is checked after the pattern has been parsed
    // from that text.
    if (p.next_is(TokenKind::LParen, 1)) {
      ++p.pos;
      auto text = collect_pattern_text(p);
      if (!text) return std::unexpected(text.error());
      auto pattern = parse_match_pattern(*text);
      if (!pattern) return std::unexpected(pattern.error());
      if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
      Predicate::Exists exists;
      exists.patterns.push_back(std::move(*pattern));
      // The single pattern forms one group, numbered 0.
      exists.pattern_groups.push_back(0);
      return as_predicate_expression(std::move(exists));
    }
    // Pure lookahead for `exists(n.prop)`, so that this common form gets a message naming its
    // replacement rather than the general one below.
    if (p.next_is(TokenKind::Identifier, 1) && p.next_is(TokenKind::Dot, 2) &&
        p.next_is(TokenKind::Identifier, 3)) {
      return std::unexpected(std::string(
          "exists(n.prop) is Neo4j legacy syntax for property-existence. Use `WHERE n.prop IS "
          "NOT NULL` instead. (For pattern-existence, EXISTS takes a pattern: `EXISTS { "
          "(n)-[:REL]->() }` or `EXISTS((n)-[:REL]->())`.)"));
    }
    return std::unexpected(std::string(
        "EXISTS(...) requires a pattern in parentheses, e.g. EXISTS((n)-[:REL]->()). For "
        "property-existence checks, use `WHERE n.prop IS NOT NULL` (Neo4j-style `exists(n.prop)` "
        "is not supported)."));
  }
  return std::unexpected(std::string("Expected '{' or '(' after EXISTS"));
}

}  // namespace tarnel::engine::cypher
