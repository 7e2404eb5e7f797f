/*
 * Pins down how expressions and conditions are parsed, by comparing a compact text form of the
 * tree with an expected string. ret puts a fragment in a RETURN item and where puts one in a WHERE
 * clause, because the same text can produce a value node in one place and a predicate in the
 * other. Both turn a failed parse into an "error: " string, so a failure shows up as an ordinary
 * mismatch. The error table skips these helpers and passes whole queries to parse_error_head, and
 * the last test calls the value-to-predicate conversion directly.
 */
#include "engine/graph/cypher/parser/expression_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/graph/cypher/parser/tree_text.h"

namespace tarnel::engine::cypher {
namespace expression_parser_tests {
namespace {

using testing::expr_text;
using testing::parse_error_head;
using testing::pred_text;

// The first RETURN item of "RETURN <text>", or "error: <message head>".
std::string ret(const std::string& text) {
  auto r = tokenize_and_parse("RETURN " + text);
  // The query is handed over again as text because parse_error_head works from the query, not from
  // the failed result.
  if (!r) return "error: " + parse_error_head("RETURN " + text);
  return expr_text(r->clauses.front().as<Clause::Return>()->clause.items.front().expression);
}

// The WHERE predicate of "MATCH (n) WHERE <text>", or "error: <message head>".
std::string where(const std::string& text) {
  const std::string q = "MATCH (n) WHERE " + text;
  auto r = tokenize_and_parse(q);
  if (!r) return "error: " + parse_error_head(q);
  // WHERE is a clause of its own here: MATCH is at index 0 and the predicate at index 1. at()
  // throws if the second clause is absent, instead of reading past the end.
  return pred_text(r->clauses.at(1).as<Clause::Where>()->clause.predicate);
}

// The name labels a failing row through SCOPED_TRACE. The input is a fragment in the value and
// condition tables but a complete query in the error table.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// In the expected text, "_" marks an absent part, such as a missing slice bound, CASE operand or
// ELSE, and "P(...)" marks a predicate used as a value. Parentheses leave no node and show only in
// the nesting: (1 + 2) * 3 gives Multiply(Add(1, 2), 3), while 1 + 2 * 3 gives Add(1, Multiply(2,
// 3)).
TEST(ExpressionParser, ValueForms) {
  // Several rows guard words and openings with two readings. reduce is a fold only when an
  // assignment follows, so reduce(1, 2) stays a call, and any(x) without IN does too.
  // size((a)-->(b)) counts a pattern while size((1 + 2)) is a plain call, although both begin with
  // two parentheses. DISTINCT with nothing after it is an argument name. Pattern groups follow the
  // MATCH keywords: two MATCH parts give groups 0,1, but two patterns separated by a comma share
  // group 0.
  const Case cases[] = {
      {"precedence", "1 + 2 * 3", "Add(1, Multiply(2, 3))"},
      {"left assoc", "10 - 4 - 3", "Subtract(Subtract(10, 4), 3)"},
      {"modulo and divide", "a / b % c", "Modulo(Divide(a, b), c)"},
      {"concat", "a || b", "Concat(a, b)"},
      {"parentheses have no node", "(1 + 2) * 3", "Multiply(Add(1, 2), 3)"},
      {"comparison item", "a = b", "P(a = b)"},
      {"is null", "x IS NULL", "IsNull(x)"},
      {"is not null", "x IS NOT NULL", "IsNotNull(x)"},
      {"is null binds looser than plus", "a + b IS NULL", "IsNull(Add(a, b))"},
      {"is null tighter than comparison", "a = b IS NULL", "P(a = IsNull(b))"},
      {"property chain", "a.b.c", "Prop(a.b, c)"},
      {"parameter property", "$p.k", "Prop($p, k)"},
      {"negate property", "-x.y", "Negate(x.y)"},
      {"double negate", "- -x", "Negate(Negate(x))"},
      {"slices", "xs[1..]", "Slice(xs, 1, _)"},
      {"slice to", "xs[..2]", "Slice(xs, _, 2)"},
      {"full slice", "xs[..]", "Slice(xs, _, _)"},
      {"slice both", "xs[1..3]", "Slice(xs, 1, 3)"},
      {"double index", "xs[0][1]", "Index(Index(xs, 0), 1)"},
      {"literals", "[1, 2.5, 'x', TRUE, false, NULL]", "[1, 2.5, 'x', true, false, null]"},
      {"map literal", "{a: 1, b: x}", "{a: 1, b: x}"},
      {"empty list and map", "[[], {}]", "[[], {}]"},
      {"star", "count(*)", "count(*)"},
      {"upper-case call", "COUNT(x)", "count(x)"},
      {"prefix dropped", "Tarnel.Upper(x)", "upper(x)"},
      {"namespaced call", "ns.Fn(x)", "ns.fn(x)"},
      {"call then property", "f(x).k", "Prop(f(x), k)"},
      {"distinct", "count(DISTINCT n)", "count(DISTINCT n)"},
      {"distinct as variable", "count(DISTINCT)", "count(DISTINCT)"},
      {"contains as function", "contains(a, b)", "contains(a, b)"},
      {"reduce", "reduce(s = 0, x IN [1,2,3] | s + x)", "Reduce(s, 0, x, [1, 2, 3], Add(s, x))"},
      {"reduce without assignment is a call", "reduce(1, 2)", "reduce(1, 2)"},
      {"any", "any(x IN xs WHERE x > 1)", "Any(x IN xs WHERE x > 1)"},
      {"all keyword", "all(x IN xs WHERE x)", "All(x IN xs WHERE x <> false)"},
      {"any without in is a call", "any(x)", "any(x)"},
      {"comprehension", "[x IN xs WHERE x > 1 | x * 2]",
       "Comprehension(x, xs, x > 1, Multiply(x, 2))"},
      {"bare comprehension", "[x IN xs]", "Comprehension(x, xs, _, _)"},
      {"map projection", "n {.name, .*, total: 2}", "Projection(n, .name, .*, total: 2)"},
      {"empty projection", "n {}", "Projection(n)"},
      {"searched case", "CASE WHEN x > 1 THEN 'a' END", "Case(_ WHEN? x > 1 THEN 'a' ELSE _)"},
      {"simple case", "CASE x WHEN 1 THEN 'a' ELSE 'b' END", "Case(x WHEN= 1 THEN 'a' ELSE 'b')"},
      {"window", "rank() OVER (ORDER BY x DESC)", "Window(rank, [], [x DESC])"},
      {"window partition", "row_number() OVER (PARTITION BY a, b ORDER BY c NULLS FIRST)",
       "Window(row_number, [a, b], [c ASC NULLS FIRST])"},
      {"size of pattern", "size((a)-->(b))", "CountSubquery(1 patterns, groups 0, where _)"},
      {"size of list", "size(xs)", "size(xs)"},
      {"size of parenthesised sum", "size((1 + 2))", "size(Add(1, 2))"},
      {"count subquery", "COUNT { (a)-->(b) WHERE b.x = 1 }",
       "CountSubquery(1 patterns, groups 0, where b.x = 1)"},
      {"exists braces", "EXISTS { (a)-->(b) WHERE b.x = 1 }",
       "P(Exists(1 patterns, groups 0, where b.x = 1))"},
      {"exists parens", "EXISTS((a)-->(b))", "P(Exists(1 patterns, groups 0, where _))"},
      {"exists match groups", "EXISTS { MATCH (a)-->(b) MATCH (b)-->(c) }",
       "P(Exists(2 patterns, groups 0,1, where _))"},
      {"exists comma groups", "EXISTS { (a)-->(b), (b)-->(c) }",
       "P(Exists(2 patterns, groups 0,0, where _))"},
      {"float literal", ".5", "0.5"},
      {"function args are additive", "f((a = b))", "f(P(a = b))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ret(c.input), c.expected);
  }
}

// A bare value used as a condition is stored as "value <> false", which is why a OR b has a
// comparison on each side. From loosest to tightest the operators are OR, XOR, AND, NOT and then
// comparison, so NOT a = 1 negates the whole comparison, while NOT a AND b negates only a.
TEST(ExpressionParser, Conditions) {
  // Some spellings are folded together and others split. != and <> give the same operator, and
  // n:A:B:C becomes nested label tests joined by And, growing to the left. IN with a literal list
  // gives In, but with a parameter it gives InExpr. A leading parenthesis does not settle the
  // reading: (a)-->(b) is a pattern, whereas (a) = (b) compares two variables.
  const Case cases[] = {
      {"or and precedence", "a OR b AND c", "Or(a <> false, And(b <> false, c <> false))"},
      {"xor between", "a XOR b OR c", "Or(Xor(a <> false, b <> false), c <> false)"},
      {"not comparison", "NOT a = 1", "Not(a = 1)"},
      {"not then and", "NOT a AND b", "And(Not(a <> false), b <> false)"},
      {"is null predicate", "x IS NULL", "IsNull(x)"},
      {"is not null predicate", "x IS NOT NULL", "IsNotNull(x)"},
      {"labels", "n:Person:Admin", "And(n:Person, n:Admin)"},
      {"three labels left deep", "n:A:B:C", "And(And(n:A, n:B), n:C)"},
      {"parameter label", "n:$lab", "n:$lab param lab"},
      {"in list", "x IN [1, 2, 3]", "In(x, [1, 2, 3])"},
      {"in parameter", "x IN $ids", "InExpr(x, $ids)"},
      {"starts with", "s STARTS WITH 'a'", "StartsWith(s, 'a')"},
      {"ends with", "s ENDS WITH 'a'", "EndsWith(s, 'a')"},
      {"contains", "s CONTAINS 'a'", "Contains(s, 'a')"},
      {"regex", "s =~ 'a.*'", "s =~ 'a.*'"},
      {"all comparison operators", "a <> b AND a != b AND a <= b AND a >= b AND a < b",
       "And(And(And(And(a <> b, a <> b), a <= b), a >= b), a < b)"},
      {"pattern predicate", "(a)-->(b)", "Exists(1 patterns, groups 0, where _)"},
      {"node comparison is not a pattern", "(a) = (b)", "a = b"},
      {"parenthesised pattern", "((a)-[:R]->(b))", "Exists(1 patterns, groups 0, where _)"},
      {"not pattern", "NOT (n)-->()", "Not(Exists(1 patterns, groups 0, where _))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(where(c.input), c.expected);
  }
}

// The messages are compared word for word, so rewording one in the parser means updating its row
// here. Where a message names the token found, it also fixes the point at which parsing stopped.
TEST(ExpressionParser, Errors) {
  // "Unexpected token at start of clause" means the expression ended early and the leftover token
  // was taken for a new clause. In 1 < x < 3 only one comparison is accepted, so the second < is
  // left over; a - [1] stops before the minus in the same way. A function argument must be
  // additive, so f(a = b) fails at the equals sign, although f((a = b)) parses. A pattern error
  // inside EXISTS gains a prefix, while one in a bare pattern predicate is passed on unchanged.
  const Case cases[] = {
      {"is five", "MATCH (n) WHERE x IS 5", "Expected Null, found IntLit(5)"},
      {"chained comparison", "MATCH (n) WHERE 1 < x < 3", "Unexpected token at start of clause: <"},
      {"label on property", "MATCH (n) WHERE n.x:Person", "Unexpected token at start of clause: :"},
      {"comprehension after in", "MATCH (n) WHERE x IN [y IN ys | y]",
       "Expected RBracket, found In"},
      {"minus bracket ends expression", "RETURN a - [1]", "Unexpected token at start of clause: -"},
      {"comparison argument", "RETURN f(a = b)", "Expected RParen, found Equals"},
      {"end of query", "RETURN 1 +", "Unexpected end of query in expression"},
      {"reserved keyword", "RETURN MATCH",
       "Unexpected token in expression: MATCH \u2014 a reserved keyword; backtick it (`match`) to "
       "use it as a name"},
      {"punctuation", "RETURN )", "Unexpected token in expression: )"},
      {"missing paren", "RETURN (1", "Expected RParen, but reached end of query"},
      {"map missing colon", "RETURN {a 1}", "Expected Colon, found IntLit(1)"},
      {"map key reserved", "RETURN {limit: 1}",
       "Expected key name in map literal, got LIMIT \u2014 a reserved keyword; backtick it "
       "(`limit`) to use it as a name"},
      {"property after dot", "RETURN n.", "Expected property name after '.'"},
      {"starts without with", "MATCH (n) WHERE s STARTS 'a'",
       "Expected With, found StringLit(\"a\")"},
      {"count no argument", "RETURN count()",
       "count() requires an argument \u2014 use count(*) to count rows"},
      {"sum no argument", "RETURN sum()", "sum() requires an argument"},
      {"window without order", "RETURN rank() OVER (PARTITION BY a)",
       "Window function requires ORDER BY in OVER clause"},
      {"over on aggregate", "RETURN sum(x) OVER (ORDER BY y)",
       "OVER clause is only supported for window functions (row_number, rank, dense_rank), not "
       "'sum'"},
      {"any without where", "RETURN any(x IN xs)", "Expected Where, found RParen"},
      {"case without when", "RETURN CASE x END",
       "CASE expression requires at least one WHEN clause"},
      {"case without then", "RETURN CASE WHEN x 1 END", "Expected Then, found IntLit(1)"},
      {"reduce iteration variable", "RETURN reduce(s = 0, 1 IN xs | s)",
       "Expected iteration variable in reduce(), got 1"},
      {"projection trailing comma", "RETURN n {.name,}",
       "Expected property name or .property in map projection, got }"},
      {"projection dot", "RETURN n {.(}",
       "Expected property name or '*' after '.' in map projection, got ("},
      {"exists legacy", "RETURN exists(n.prop)",
       "exists(n.prop) is Neo4j legacy syntax for property-existence. Use `WHERE n.prop IS NOT "
       "NULL` instead. (For pattern-existence, EXISTS takes a pattern: `EXISTS { (n)-[:REL]->() "
       "}` or `EXISTS((n)-[:REL]->())`.)"},
      {"exists variable", "RETURN EXISTS(n)",
       "EXISTS(...) requires a pattern in parentheses, e.g. EXISTS((n)-[:REL]->()). For "
       "property-existence checks, use `WHERE n.prop IS NOT NULL` (Neo4j-style `exists(n.prop)` "
       "is not supported)."},
      {"exists bare", "RETURN EXISTS n", "Expected '{' or '(' after EXISTS"},
      {"exists empty", "RETURN EXISTS { }", "Expected a pattern inside EXISTS { }"},
      {"shortest path as call", "RETURN shortestPath((a)-->(b))", "Expected RParen, found Dash"},
      {"nulls middle", "MATCH (n) RETURN n ORDER BY n.x NULLS MIDDLE",
       "Expected FIRST or LAST after NULLS in ORDER BY, found Some(Identifier(\"MIDDLE\"))"},
      {"nulls at end", "MATCH (n) RETURN n ORDER BY n.x NULLS",
       "Expected FIRST or LAST after NULLS in ORDER BY, found None"},
      {"exists pattern error", "RETURN EXISTS { (a)-(b) }",
       "Pattern parse error in EXISTS: Syntax error: expected '[', but found '('. Check your "
       "pattern syntax."},
      {"pattern predicate error passes through", "MATCH (n) WHERE (a)<-->(b)",
       "Invalid edge pattern: cannot have both '<' and '>' arrows. Use --> for outgoing, <-- for "
       "incoming, or -- for both directions."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_error_head(c.input), c.expected);
  }
}

// Covers both outcomes of the conversion without going through the parser.
TEST(ExpressionParser, ExpressionToPredicate) {
  // A variable has no truth test of its own, so it is wrapped in a comparison with false.
  EXPECT_EQ(pred_text(expression_to_predicate(Expression::Variable{"a"})), "a <> false");
  // A null test is already a condition and becomes the matching predicate, not "IsNull(x) <>
  // false". The operand is boxed because an expression node holds its child indirectly.
  EXPECT_EQ(pred_text(expression_to_predicate(
                Expression::IsNull{box(Expression(Expression::Variable{"x"}))})),
            "IsNull(x)");
}

}  // namespace
}  // namespace expression_parser_tests
}  // namespace tarnel::engine::cypher
