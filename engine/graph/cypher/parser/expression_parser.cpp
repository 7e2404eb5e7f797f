/*
 * Parses expressions and conditions with one grammar, one function per precedence level. From
 * loosest to tightest these are OR, XOR, AND, NOT and comparisons, additive with IS NULL,
 * multiplicative, unary minus, postfix access, and primary. Conditions travel upwards as
 * expressions wrapped in PredicateExpr, and expression_to_predicate unwraps them where a predicate
 * is needed. Chains and recursion count nesting levels through enter_nesting, which can fail,
 * while a DepthGuard restores the depth when a level returns. Compound forms are handed to their
 * own readers, which call back into this grammar.
 */
#include "engine/graph/cypher/parser/expression_parser.h"

#include <fmt/format.h>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/parser/expression_forms.h"
#include "engine/graph/cypher/parser/pattern_parser.h"
#include "engine/graph/cypher/parser/pattern_string.h"

namespace tarnel::engine::cypher {
namespace {

Expression predicate_expr(Predicate p) { return Expression::PredicateExpr{box(std::move(p))}; }

// Declared ahead because the levels are mutually recursive: parse_primary returns to the top for a
// parenthesised expression.
ParseResult<Expression> parse_or(Parser& p);
ParseResult<Expression> parse_xor(Parser& p);
ParseResult<Expression> parse_and(Parser& p);
ParseResult<Expression> parse_comparison(Parser& p);
ParseResult<Expression> parse_multiplicative(Parser& p);
ParseResult<Expression> parse_unary(Parser& p);
ParseResult<Expression> parse_primary(Parser& p);
ParseResult<Expression> parse_postfix(Parser& p, Expression e);

// One left-associative boolean level: operands from `next`, joined by `op` into `Node`.
template <class Node>
ParseResult<Expression> parse_boolean_level(Parser& p, TokenKind op,
                                            ParseResult<Expression> (*next)(Parser&)) {
  // Restores the depth on each exit, including the error returns, so the levels counted in the
  // loop do not leak into a sibling expression.
  DepthGuard guard(p);
  auto left = next(p);
  if (!left) return left;
  while (p.next_is(op)) {
    ++p.pos;
    // `a OR b OR c` is built as Or(Or(a, b), c), so each operator makes the tree one level deeper
    // although no recursion happens here. Without the count a long flat chain could nest without
    // limit.
    if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
    auto right = next(p);
    if (!right) return right;
    *left = predicate_expr(Node{box(expression_to_predicate(std::move(*left))),
                                box(expression_to_predicate(std::move(*right)))});
  }
  return left;
}

// The loosest level. `a OR b AND c` gives Or(a, And(b, c)), because the AND is already consumed
// while the right operand is read.
ParseResult<Expression> parse_or(Parser& p) {
  return parse_boolean_level<Predicate::Or>(p, TokenKind::Or, parse_xor);
}
ParseResult<Expression> parse_xor(Parser& p) {
  return parse_boolean_level<Predicate::Xor>(p, TokenKind::Xor, parse_and);
}
ParseResult<Expression> parse_and(Parser& p) {
  return parse_boolean_level<Predicate::And>(p, TokenKind::And, parse_comparison);
}

// Only inspects the token. Nothing is consumed, and no token or a different kind gives nullopt, so
// the caller can treat it as "no comparison here".
std::optional<ComparisonOp> comparison_op(const Token* t) {
  if (t == nullptr) return std::nullopt;
  switch (t->kind) {
    case TokenKind::Equals:
      return ComparisonOp::Equals;
    case TokenKind::NotEquals:
      return ComparisonOp::NotEquals;
    case TokenKind::LessThan:
      return ComparisonOp::LessThan;
    case TokenKind::LessThanEquals:
      return ComparisonOp::LessThanEq;
    case TokenKind::GreaterThan:
      return ComparisonOp::GreaterThan;
    case TokenKind::GreaterThanEquals:
      return ComparisonOp::GreaterThanEq;
    case TokenKind::RegexMatch:
      return ComparisonOp::RegexMatch;
    default:
      return std::nullopt;
  }
}

// Turns `n:A:B` into And(n has A, n has B). The variable is copied into each check, not moved,
// since every further label needs it again.
ParseResult<Expression> parse_label_check(Parser& p, std::string variable) {
  DepthGuard guard(p);
  ++p.pos;  // ':'
  auto label = expect_name_or_parameter(p, "label name after ':'");
  // A label may be a plain name or a parameter; both fields of the result are passed on so that
  // the check keeps whichever was given.
  if (!label) return std::unexpected(label.error());
  Predicate result =
      Predicate::LabelCheck{variable, std::move(label->text), std::move(label->param)};
  while (p.next_is(TokenKind::Colon)) {
    ++p.pos;
    // Each extra label wraps the previous checks in another And, hence another level.
    if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
    auto next = expect_name_or_parameter(p, "label name after ':'");
    if (!next) return std::unexpected(next.error());
    result = Predicate::And{box(std::move(result)),
                            box(Predicate(Predicate::LabelCheck{variable, std::move(next->text),
                                                                std::move(next->param)}))};
  }
  return predicate_expr(std::move(result));
}

// Reads NOT, a bare pattern, or an additive expression followed by at most one condition operator.
// When no operator follows, the operand is returned unchanged, so plain values pass through this
// level too.
ParseResult<Expression> parse_comparison(Parser& p) {
  DepthGuard guard(p);
  if (p.next_is(TokenKind::Not)) {
    ++p.pos;
    if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
    // Recursing at this level makes NOT cover a whole comparison: `NOT a = b` is Not(a = b), while
    // `NOT a AND b` is And(Not(a), b). maybe_grow guards the native stack, as `NOT NOT NOT x`
    // recurses once per NOT.
    auto operand = maybe_grow([&] { return parse_comparison(p); });
    if (!operand) return operand;
    return predicate_expr(Predicate::Not{box(expression_to_predicate(std::move(*operand)))});
  }
  // A pattern used as a condition becomes an EXISTS test. This must come before parse_additive,
  // which would take `(a)` as a parenthesised variable and read `(a)--(b)` as a minus the negation
  // of b.
  if (p.next_is(TokenKind::LParen) && looks_like_pattern_start(p)) {
    auto text = collect_pattern_text(p);
    if (!text) return std::unexpected(text.error());
    auto pattern = parse_match_pattern(*text);
    if (!pattern) return std::unexpected(pattern.error());
    Predicate::Exists exists;
    exists.patterns.push_back(std::move(*pattern));
    exists.pattern_groups.push_back(0);
    return predicate_expr(std::move(exists));
  }
  auto left = parse_additive(p);
  if (!left) return left;
  const Token* t = p.peek();
  if (t == nullptr) return left;
  if (t->kind == TokenKind::Colon) {
    // Only a plain variable can carry a label test. After anything else the ':' stays unread, and
    // the caller decides whether it is acceptable.
    if (const auto* var = left->as<Expression::Variable>()) {
      return parse_label_check(p, var->name);
    }
    return left;
  }
  if (t->kind == TokenKind::In) {
    ++p.pos;
    // A bracketed list gives In with its elements held as separate expressions, as in `x IN [1,
    // 2]`. Any other right side, such as `x IN $ids`, gives InExpression with a single expression
    // that yields the list.
    if (p.next_is(TokenKind::LBracket)) {
      auto list = parse_bracketed_expression_list(p);
      if (!list) return std::unexpected(list.error());
      return predicate_expr(Predicate::In{std::move(*left), std::move(*list)});
    }
    auto list_expr = parse_additive(p);
    if (!list_expr) return list_expr;
    return predicate_expr(Predicate::InExpression{std::move(*left), std::move(*list_expr)});
  }
  // The token covers only the first word; WITH is a separate token and is required after it.
  if (t->kind == TokenKind::StartsWith || t->kind == TokenKind::EndsWith) {
    const bool starts = t->kind == TokenKind::StartsWith;
    ++p.pos;
    if (auto r = expect(p, TokenKind::With); !r) return std::unexpected(r.error());
    auto pattern = parse_additive(p);
    if (!pattern) return pattern;
    if (starts) return predicate_expr(Predicate::StartsWith{std::move(*left), std::move(*pattern)});
    return predicate_expr(Predicate::EndsWith{std::move(*left), std::move(*pattern)});
  }
  if (t->kind == TokenKind::Contains) {
    ++p.pos;
    auto pattern = parse_additive(p);
    if (!pattern) return pattern;
    return predicate_expr(Predicate::Contains{std::move(*left), std::move(*pattern)});
  }
  // There is no loop, so one call takes one comparison. To compare its result again, parentheses
  // are needed, as in `(a < b) = c`.
  if (const auto op = comparison_op(t)) {
    ++p.pos;
    auto right = parse_additive(p);
    if (!right) return right;
    return predicate_expr(Predicate::Comparison{std::move(*left), *op, std::move(*right)});
  }
  return left;
}

// Groups to the left: `a / b * c` becomes Multiply(Divide(a, b), c). Operands come from
// parse_unary, so `a * -b` needs no parentheses.
ParseResult<Expression> parse_multiplicative(Parser& p) {
  DepthGuard guard(p);
  auto left = parse_unary(p);
  if (!left) return left;
  while (true) {
    const Token* t = p.peek();
    if (t == nullptr) break;
    const TokenKind k = t->kind;
    if (k != TokenKind::Star && k != TokenKind::Slash && k != TokenKind::Percent) break;
    ++p.pos;
    if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
    auto right = parse_unary(p);
    if (!right) return right;
    if (k == TokenKind::Star) {
      *left = Expression::Multiply{box(std::move(*left)), box(std::move(*right))};
    } else if (k == TokenKind::Slash) {
      *left = Expression::Divide{box(std::move(*left)), box(std::move(*right))};
    } else {
      *left = Expression::Modulo{box(std::move(*left)), box(std::move(*right))};
    }
  }
  return left;
}

// Minus applies to the complete postfix chain: `-xs[0]` is Negate(IndexAccess(xs, 0)). The sign is
// not folded into a literal, so `-5` is Negate of the literal 5.
ParseResult<Expression> parse_unary(Parser& p) {
  DepthGuard guard(p);
  if (p.next_is(TokenKind::Dash)) {
    ++p.pos;
    if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
    auto operand = maybe_grow([&] { return parse_unary(p); });
    if (!operand) return operand;
    return Expression(Expression::Negate{box(std::move(*operand))});
  }
  if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
  // Parentheses, brackets, call arguments and subexpressions of every compound form recurse
  // through here, so this is the point where stack growth covers them. The nesting check before it
  // bounds that recursion.
  return maybe_grow([&]() -> ParseResult<Expression> {
    auto primary = parse_primary(p);
    if (!primary) return primary;
    return parse_postfix(p, std::move(*primary));
  });
}

// Every property access, index and slice of a chain wraps the expression before it, so each one
// counts one nesting level, kept until the chain ends (the caller restores the depth): a chain
// nests the tree as deeply as parentheses do, and every stage after the parser recurses over it.
ParseResult<Expression> parse_postfix(Parser& p, Expression e) {
  while (true) {
    // The first property of a name is normally taken by parse_name, so this handles what follows:
    // `n.a.b` becomes ExprPropertyAccess(PropertyAccess(n, a), b).
    if (p.next_is(TokenKind::Dot)) {
      ++p.pos;
      if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
      auto name = expect_identifier(p, "property name after '.'");
      if (!name) return std::unexpected(name.error());
      e = Expression::ExprPropertyAccess{box(std::move(e)), std::move(*name)};
      continue;
    }
    if (!p.next_is(TokenKind::LBracket)) return e;
    ++p.pos;
    if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
    // A slice with no start. `xs[..3]` has only an end, and `xs[..]` has neither bound.
    if (p.next_is(TokenKind::DotDot)) {
      ++p.pos;
      std::optional<Box<Expression>> end;
      if (!p.next_is(TokenKind::RBracket)) {
        auto x = parse_additive(p);
        if (!x) return x;
        end = box(std::move(*x));
      }
      if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
      e = Expression::ListSlice{box(std::move(e)), std::nullopt, std::move(end)};
      continue;
    }
    auto index = parse_additive(p);
    if (!index) return index;
    // Index and slice begin alike, so the first expression is read before '..' decides. `xs[1]` is
    // an IndexAccess, `xs[1..]` a slice without end, and `xs[1..3]` a slice with both bounds.
    if (p.next_is(TokenKind::DotDot)) {
      ++p.pos;
      std::optional<Box<Expression>> end;
      if (!p.next_is(TokenKind::RBracket)) {
        auto j = parse_additive(p);
        if (!j) return j;
        end = box(std::move(*j));
      }
      if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
      e = Expression::ListSlice{box(std::move(e)), box(std::move(*index)), std::move(end)};
      continue;
    }
    if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
    e = Expression::IndexAccess{box(std::move(e)), box(std::move(*index))};
  }
}

// Accepts `[]`. After a comma another item is required, so `[1, ]` fails when the item reader
// meets ']'.
ParseResult<Expression> parse_list_literal(Parser& p) {
  ++p.pos;  // '['
  Expression::ListLiteral list;
  if (!p.next_is(TokenKind::RBracket)) {
    while (true) {
      auto item = parse_additive(p);
      if (!item) return item;
      list.items.push_back(std::move(*item));
      if (!p.next_is(TokenKind::Comma)) break;
      ++p.pos;
    }
  }
  if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
  return Expression(std::move(list));
}

ParseResult<Expression> parse_map_literal(Parser& p) {
  ++p.pos;  // '{'
  Expression::MapLiteral map;
  if (!p.next_is(TokenKind::RBrace)) {
    while (true) {
      auto key = expect_identifier(p, "key name in map literal");
      if (!key) return std::unexpected(key.error());
      if (auto r = expect(p, TokenKind::Colon); !r) return std::unexpected(r.error());
      auto value = parse_additive(p);
      if (!value) return value;
      // Entries are appended in source order with no check for repeated keys, so `{a: 1, a: 2}`
      // gives two entries at this stage.
      map.entries.emplace_back(std::move(*key), std::move(*value));
      if (!p.next_is(TokenKind::Comma)) break;
      ++p.pos;
    }
  }
  if (auto r = expect(p, TokenKind::RBrace); !r) return std::unexpected(r.error());
  return Expression(std::move(map));
}

// Requires the cursor to be on an identifier. What the name means depends on the token after it:
// '(' for a call or list form, '{' for a subquery or projection, '.' for a dotted call or
// property, otherwise a variable. Names such as `any` and `reduce` therefore remain usable as
// variables.
ParseResult<Expression> parse_name(Parser& p) {
  const std::string name = p.peek()->text;
  ++p.pos;
  if (p.next_is(TokenKind::LParen)) {
    const std::string lower = ascii_lower(name);
    // The cursor is on '(' now, so offsets 1 and 2 are the tokens inside it. `any(x IN xs WHERE x
    // > 1)` is a list predicate, while `any(xs)` goes on to the function call.
    const bool var_in = p.next_is(TokenKind::Identifier, 1) && p.next_is(TokenKind::In, 2);
    if (var_in && lower == "any") return parse_list_predicate(p, ListQuantifier::Any);
    if (var_in && lower == "none") return parse_list_predicate(p, ListQuantifier::None);
    if (var_in && lower == "single") return parse_list_predicate(p, ListQuantifier::Single);
    if (lower == "reduce" && p.next_is(TokenKind::Identifier, 1) &&
        p.next_is(TokenKind::Equals, 2)) {
      return parse_reduce(p);
    }
    return parse_function_call(p, name);
  }
  if (p.next_is(TokenKind::LBrace)) {
    // Tested before map projection, so a variable called `count` cannot be projected with `count
    // {...}`.
    if (equals_ignore_ascii_case(name, "count")) return parse_count_subquery(p);
    return parse_map_projection(p, name);
  }
  if (p.next_is(TokenKind::Dot)) {
    // Name, dot, name and '(' form a dotted function name with a single dot. `tarnel.count(x)`
    // passes "tarnel.count" on, and parse_function_call shortens it to "count". The cursor skips
    // the dot and the second name and lands on '(', where that function expects it.
    if (p.next_is(TokenKind::Identifier, 1) && p.next_is(TokenKind::LParen, 2)) {
      const std::string second = p.peek(1)->text;
      p.pos += 2;
      return parse_function_call(p, name + "." + second);
    }
    ++p.pos;
    auto property = expect_identifier(p, "property name after '.'");
    if (!property) return std::unexpected(property.error());
    return Expression(Expression::PropertyAccess{name, std::move(*property)});
  }
  return Expression(Expression::Variable{name});
}

// Chooses the form from the current token and a short lookahead. Readers that start after their
// keyword need the cursor advanced first, while parse_case and parse_exists consume theirs
// themselves.
ParseResult<Expression> parse_primary(Parser& p) {
  const Token* t = p.peek();
  if (t == nullptr) return std::unexpected(std::string("Unexpected end of query in expression"));
  switch (t->kind) {
    case TokenKind::IntLit:
      ++p.pos;
      return Expression(Expression::Literal{Value::int64(t->int_value)});
    case TokenKind::FloatLit:
      ++p.pos;
      return Expression(Expression::Literal{Value::float64(t->float_value)});
    case TokenKind::StringLit:
      ++p.pos;
      return Expression(Expression::Literal{Value::string(t->text)});
    case TokenKind::True:
      ++p.pos;
      return Expression(Expression::Literal{Value::boolean(true)});
    case TokenKind::False:
      ++p.pos;
      return Expression(Expression::Literal{Value::boolean(false)});
    case TokenKind::Null:
      ++p.pos;
      return Expression(Expression::Literal{Value::null()});
    case TokenKind::Parameter:
      ++p.pos;
      return Expression(Expression::Parameter{t->text});
    // A star in operand position, as in `count(*)`. Multiplication signs do not arrive here,
    // because parse_multiplicative consumes them between operands.
    case TokenKind::Star:
      ++p.pos;
      return Expression(Expression::Star{});
    // Restarts at the loosest level, so a full condition may stand in parentheses wherever an
    // operand can. No node records the parentheses; the shape of the tree alone keeps the
    // grouping.
    case TokenKind::LParen: {
      ++p.pos;
      ParseResult<Expression> inner = [&] {
        DepthGuard guard(p);
        return parse_expression(p);
      }();
      if (!inner) return inner;
      if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
      return inner;
    }
    case TokenKind::LBracket:
      // `[x IN` is always read as a comprehension, so a one-element list holding a membership test
      // needs inner parentheses: `[(x IN xs)]`.
      if (p.next_is(TokenKind::Identifier, 1) && p.next_is(TokenKind::In, 2)) {
        ++p.pos;
        return parse_list_comprehension(p);
      }
      return parse_list_literal(p);
    case TokenKind::LBrace:
      return parse_map_literal(p);
    case TokenKind::Case:
      return parse_case(p);
    case TokenKind::Exists:
      return parse_exists(p);
    // ALL has its own token kind, unlike any, none and single, which parse_name recognises by
    // text. The cursor is still on ALL here, so the offsets are one higher than there; it is
    // advanced to '(' only once the form is certain.
    case TokenKind::All:
      if (p.next_is(TokenKind::LParen, 1) && p.next_is(TokenKind::Identifier, 2) &&
          p.next_is(TokenKind::In, 3)) {
        ++p.pos;
        return parse_list_predicate(p, ListQuantifier::All);
      }
      break;
    // The operator word also serves as a function name when '(' follows. As an operator it is
    // consumed in parse_comparison, after a left operand.
    case TokenKind::Contains:
      if (p.next_is(TokenKind::LParen, 1)) {
        ++p.pos;
        return parse_function_call(p, "contains");
      }
      break;
    case TokenKind::Identifier:
      return parse_name(p);
    default:
      break;
  }
  return std::unexpected(
      fmt::format("Unexpected token in expression: {}", reserved_keyword_error(*t)));
}

}  // namespace

ParseResult<Expression> parse_expression(Parser& p) { return parse_or(p); }

// Accepts any expression as a condition and converts it, so `WHERE n.active` parses just as `WHERE
// n.age > 3` does.
ParseResult<Predicate> parse_predicate(Parser& p) {
  DepthGuard guard(p);
  auto e = parse_expression(p);
  if (!e) return std::unexpected(e.error());
  return expression_to_predicate(std::move(*e));
}

// The level used for arguments, list items, map values and sort keys. It leaves comparisons, AND
// and OR unread, so its callers see their own delimiter or operator next.
ParseResult<Expression> parse_additive(Parser& p) {
  DepthGuard guard(p);
  auto left = parse_multiplicative(p);
  if (!left) return left;
  while (true) {
    const Token* t = p.peek();
    if (t == nullptr) break;
    const TokenKind k = t->kind;
    if (k == TokenKind::Dash) {
      // "-[" and "-->" begin a relationship of a pattern, not a subtraction.
      if (p.next_is(TokenKind::LBracket, 1) ||
          (p.next_is(TokenKind::Dash, 1) && p.next_is(TokenKind::GreaterThan, 2))) {
        break;
      }
    } else if (k != TokenKind::Plus && k != TokenKind::DoublePipe) {
      break;
    }
    ++p.pos;
    // `a + b + c` nests to the left as Add(Add(a, b), c), so every operator counts as a level, as
    // in the boolean chains.
    if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
    auto right = parse_multiplicative(p);
    if (!right) return right;
    if (k == TokenKind::Plus) {
      *left = Expression::Add{box(std::move(*left)), box(std::move(*right))};
    } else if (k == TokenKind::Dash) {
      *left = Expression::Subtract{box(std::move(*left)), box(std::move(*right))};
    } else {
      *left = Expression::Concat{box(std::move(*left)), box(std::move(*right))};
    }
  }
  // Handled here and not among the comparisons, so it also works in arguments and sort keys. It
  // applies to the whole sum: `a + b IS NULL` is IsNull(Add(a, b)). The result can still be the
  // left side of a comparison, as in `x IS NULL = true`.
  if (p.next_is(TokenKind::Is)) {
    ++p.pos;
    if (p.next_is(TokenKind::Not)) {
      ++p.pos;
      if (auto r = expect(p, TokenKind::Null); !r) return std::unexpected(r.error());
      return Expression(Expression::IsNotNull{box(std::move(*left))});
    }
    if (auto r = expect(p, TokenKind::Null); !r) return std::unexpected(r.error());
    return Expression(Expression::IsNull{box(std::move(*left))});
  }
  return left;
}

// Null tests map to their predicate forms and a wrapped predicate is taken out of its box, so `(a
// OR b) AND c` gives And(Or(a, b), c <> false) with no wrapper in between. The argument is
// consumed.
Predicate expression_to_predicate(Expression e) {
  if (auto* is_null = e.as<Expression::IsNull>()) {
    return Predicate::IsNull{std::move(*is_null->operand)};
  }
  if (auto* not_null = e.as<Expression::IsNotNull>()) {
    return Predicate::IsNotNull{std::move(*not_null->operand)};
  }
  if (auto* wrapped = e.as<Expression::PredicateExpr>()) {
    return std::move(*wrapped->predicate);
  }
  // Any other value becomes a test against false: `n.active` turns into `n.active <> false`.
  return Predicate::Comparison{std::move(e), ComparisonOp::NotEquals,
                               Expression(Expression::Literal{Value::boolean(false)})};
}

// Without a direction the item is ascending. `nulls` stays empty unless NULLS is written, which
// keeps "not specified" distinct from an explicit choice.
ParseResult<OrderItem> parse_order_item(Parser& p) {
  auto e = parse_additive(p);
  if (!e) return std::unexpected(e.error());
  OrderItem item{std::move(*e), true, std::nullopt};
  if (p.next_is(TokenKind::Asc)) {
    ++p.pos;
  } else if (p.next_is(TokenKind::Desc)) {
    ++p.pos;
    item.ascending = false;
  }
  if (p.next_is(TokenKind::Nulls)) {
    ++p.pos;
    // FIRST and LAST are matched as words, not by token kind.
    if (p.next_is_word("FIRST")) {
      ++p.pos;
      item.nulls = NullsOrder::First;
    } else if (p.next_is_word("LAST")) {
      ++p.pos;
      item.nulls = NullsOrder::Last;
    } else {
      return std::unexpected(fmt::format("Expected FIRST or LAST after NULLS in ORDER BY, found {}",
                                         optional_token_debug(p.peek())));
    }
  }
  return item;
}

// Returns the bare items where parse_list_literal returns a list expression; the IN test stores
// them directly. `[]` gives an empty vector, not an error.
ParseResult<std::vector<Expression>> parse_bracketed_expression_list(Parser& p) {
  if (auto r = expect(p, TokenKind::LBracket); !r) return std::unexpected(r.error());
  std::vector<Expression> items;
  if (p.next_is(TokenKind::RBracket)) {
    ++p.pos;
    return items;
  }
  while (true) {
    auto item = parse_additive(p);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
  }
  if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
  return items;
}

// Pure lookahead that never moves the cursor. It tells a node pattern from a parenthesised
// expression by a few tokens, so it does not prove that the pattern is well formed; the pattern
// parser reports such errors later.
bool looks_like_pattern_start(const Parser& p) {
  if (!p.next_is(TokenKind::LParen)) return false;
  std::size_t k = 1;
  if (p.next_is(TokenKind::Identifier, k)) ++k;
  // k is the offset after the optional variable: 2 for `(n`, 1 for `(`. A colon there decides at
  // once, as in `(n:Person` or `(:Person`.
  if (p.next_is(TokenKind::Colon, k)) return true;
  if (!p.next_is(TokenKind::RParen, k)) return false;
  // With no label the node must close and a relationship must begin. In `(n)-[` the ')' is at
  // offset 2, the dash at 3 and the bracket at 4, which gives true; `(a - b)` has a dash where ')'
  // is needed and gives false.
  if (p.next_is(TokenKind::LessThan, k + 1) && p.next_is(TokenKind::Dash, k + 2)) return true;
  return p.next_is(TokenKind::Dash, k + 1) &&
         (p.next_is(TokenKind::LBracket, k + 2) || p.next_is(TokenKind::Dash, k + 2) ||
          p.next_is(TokenKind::GreaterThan, k + 2));
}

}  // namespace tarnel::engine::cypher
