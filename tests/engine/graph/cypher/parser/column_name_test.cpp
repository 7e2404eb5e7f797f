/*
 * Checks the column name given to an unaliased RETURN item, and that a name keeps the grouping of
 * the expression it came from. Each table pairs an expression with its expected name. column_of
 * parses the expression behind "RETURN " and obtains the name by two routes that must agree.
 * tree_of renders the parsed item as text, so that two spellings can be compared by structure
 * instead of by characters.
 */
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/return_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/parser/tree_text.h"

namespace tarnel::engine::cypher {
namespace column_name_tests {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

// The column name the parser gives the one unaliased item of "RETURN <text>".
std::string column_of(const std::string& text) {
  auto query = tokenize_and_parse("RETURN " + text);
  // EXPECT is used because ASSERT cannot appear in a function that returns a value. The empty
  // string returned on failure then also fails the caller's comparison, since no table expects an
  // empty name.
  EXPECT_TRUE(query.has_value()) << text;
  if (!query) return "";
  auto columns = check_union_column_names(query->clauses, {}, {});
  EXPECT_TRUE(columns.has_value()) << text;
  if (!columns || columns->size() != 1) return "";
  // The size check above leaves exactly one column, so the front item is the one that produced it.
  // Naming its expression directly must give the same text as the union check.
  const auto& item = std::get<Clause::Return>(query->clauses.front().kind).clause.items.front();
  EXPECT_EQ(expression_column_name(item.expression), columns->front());
  return columns->front();
}

// Names are rebuilt from the tree, not copied from the query, and string literals lose their
// quotes: coalesce(a, 'x') becomes coalesce(a, x).
TEST(ExpressionColumnName, WritesValuesOperatorsAndAccessInFull) {
  const std::vector<Case> cases{
      {"n.name", "n.name"},
      {"n.name + 1", "n.name + 1"},
      {"-x", "-x"},
      {"a || b", "a || b"},
      {"a - b * c / d % e", "a - b * c / d % e"},
      {"count(*)", "count(*)"},
      {"count(DISTINCT n)", "count(DISTINCT n)"},
      {"size(collect(x))", "size(collect(x))"},
      {"coalesce(a, 'x')", "coalesce(a, x)"},
      {"[1, 2.0, true, null]", "[1, 2.0, true, null]"},
      {"$limit", "$limit"},
      {"x[0]", "x[0]"},
      {"x[1..]", "x[1..]"},
      {"x[..2]", "x[..2]"},
      {"n {.name, .*, k: 1}", "n {.name, .*, k: 1}"},
      {"{a: 1, b: x}", "{a: 1, b: x}"},
      {"x IS NULL", "x IS NULL"},
      {"x IS NOT NULL", "x IS NOT NULL"},
      {"a.b.c", "a.b.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(column_of(c.input), c.expected);
  }
}

// A comprehension hides its filter but keeps its mapping, so "| x * 2" survives, while reduce
// hides both the start value and the body. CASE shrinks to the bare keyword, and a window is
// written out in full.
TEST(ExpressionColumnName, AbbreviatesFiltersBodiesAndSubqueries) {
  const std::vector<Case> cases{
      {"[x IN list WHERE x > 1 | x * 2]", "[x IN list WHERE ... | x * 2]"},
      {"[x IN list]", "[x IN list]"},
      {"any(x IN xs WHERE x > 0)", "any(x IN xs WHERE ...)"},
      {"single(x IN xs WHERE x > 0)", "single(x IN xs WHERE ...)"},
      {"reduce(s = 0, x IN xs | s + x)", "reduce(s = ..., x IN xs | ...)"},
      {"CASE WHEN a THEN 1 END", "CASE"},
      {"COUNT { (n)--() }", "count{...}"},
      {"row_number() OVER (PARTITION BY a ORDER BY b DESC)",
       "row_number() OVER (PARTITION BY a ORDER BY b DESC)"},
      {"rank() OVER (ORDER BY b, c DESC)", "rank() OVER (ORDER BY b, c DESC)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(column_of(c.input), c.expected);
  }
}

TEST(ExpressionColumnName, WritesAnEmptyWindowAsEmptyParentheses) {
  // The node is built by hand because the parser demands ORDER BY inside OVER, so query text
  // cannot produce an empty window.
  EXPECT_EQ(expression_column_name(Expression::WindowFunction{"rank", {}, {}}), "rank() OVER ()");
}

// Conditions outside these kinds share one placeholder, so "a AND b" and "NOT a" get the same
// column name.
TEST(ExpressionColumnName, WritesOutOnlyComparisonsTextTestsAndLabels) {
  const std::vector<Case> cases{
      {"a = 1", "a = 1"},
      {"a <> 'x'", "a <> x"},
      {"a =~ 'x.*'", "a =~ x.*"},
      {"a STARTS WITH 'x'", "a STARTS WITH x"},
      {"a ENDS WITH b", "a ENDS WITH b"},
      {"a CONTAINS b", "a CONTAINS b"},
      {"n:Person", "n:Person"},
      {"a AND b", "predicate(...)"},
      {"NOT a", "predicate(...)"},
      {"a IN [1, 2]", "predicate(...)"},
      {"EXISTS { (n)--() }", "predicate(...)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(column_of(c.input), c.expected);
  }
}

// The parsed tree of the one item of "RETURN <text>", as compact text.
std::string tree_of(const std::string& text) {
  auto query = tokenize_and_parse("RETURN " + text);
  EXPECT_TRUE(query.has_value()) << text;
  if (!query) return "";
  const auto& item = std::get<Clause::Return>(query->clauses.front().kind).clause.items.front();
  return testing::expr_text(item.expression);
}

// A name keeps exactly the parentheses the grouping needs: read back as an expression it parses to
// the same tree, and no name gains a pair its tree does not need.
TEST(ExpressionColumnName, KeepsTheParenthesesThatGroupingNeeds) {
  // A right operand of equal precedence keeps its pair: without it, 1 - (2 - 3) would read back as
  // (1 - 2) - 3, which is 2 less than it should be... the left-hand pair in (1 + 2) + 3 is dropped
  // because grouping to the left is the default. Likewise -(a * b) needs its pair, since -a * b
  // negates only a.
  const std::vector<Case> cases{
      {"12 / 4 * (3 - 2 * 4)", "12 / 4 * (3 - 2 * 4)"},
      {"(1 + 2) * 3", "(1 + 2) * 3"},
      {"1 + (2 * 3)", "1 + 2 * 3"},
      {"(1 + 2) + 3", "1 + 2 + 3"},
      {"1 + (2 + 3)", "1 + (2 + 3)"},
      {"1 - (2 - 3)", "1 - (2 - 3)"},
      {"a || (b || c)", "a || (b || c)"},
      {"a + (b || c)", "a + (b || c)"},
      {"(a * b) / c", "a * b / c"},
      {"a / (b * c)", "a / (b * c)"},
      {"a % (b / c)", "a % (b / c)"},
      {"a * (b % c)", "a * (b % c)"},
      {"-(a + b)", "-(a + b)"},
      {"-(a * b)", "-(a * b)"},
      {"-a * b", "-a * b"},
      {"-(-a)", "--a"},
      {"-x[0]", "-x[0]"},
      {"(-x)[0]", "(-x)[0]"},
      {"(a + b)[0]", "(a + b)[0]"},
      {"(a + b)[1..2]", "(a + b)[1..2]"},
      {"(a || b).c", "(a || b).c"},
      {"[1, 2][0][1]", "[1, 2][0][1]"},
      {"x[a + b]", "x[a + b]"},
      {"(a + b) IS NULL", "a + b IS NULL"},
      {"(a IS NULL) IS NULL", "(a IS NULL) IS NULL"},
      {"(a IS NULL) + 1", "(a IS NULL) + 1"},
      {"(a = 1) IS NULL", "(a = 1) IS NULL"},
      {"(a = 1) = (b = 2)", "(a = 1) = (b = 2)"},
      {"(a + 1) = b * 2", "a + 1 = b * 2"},
      {"a IS NULL = b", "a IS NULL = b"},
      {"(a STARTS WITH b) = true", "(a STARTS WITH b) = true"},
      {"(a CONTAINS b) + 1", "(a CONTAINS b) + 1"},
      {"(a AND b) = true", "predicate(...) = true"},
      {"f(a + b) * 2", "f(a + b) * 2"},
      {"[a + b] + [c]", "[a + b] + [c]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string name = column_of(c.input);
    EXPECT_EQ(name, c.expected);
    // The placeholder has lost the operands of the condition, so such a name cannot give back the
    // original tree and only its text is checked.
    if (name.find("predicate(...)") == std::string::npos) {
      EXPECT_EQ(tree_of(name), tree_of(c.input));
    }
  }
}

}  // namespace
}  // namespace column_name_tests
}  // namespace tarnel::engine::cypher
