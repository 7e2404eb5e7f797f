/*
 * Checks the conversions between loosely written text and typed values: splitting at commas,
 * reading scalars, lists, maps and query vectors, and writing values back as text. The expected
 * lists and map entries agree with cutting the text at top-level commas and reading each piece as
 * a scalar, so a change to the splitter or the scalar reader is likely to show in several tests.
 * Most results are compared through debug_string, which shows the kind as well as the content, so
 * Int64(1) and Float64(1.0) cannot pass for each other. The last tests cover small lookups of
 * output names and string parameters.
 */
#include "engine/graph/cypher/values/value_coercions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace value_coercions_tests {
namespace {

// The debug text of the items, without the List( ) around them.
std::string debug(const std::vector<Value>& items) {
  const std::string text = debug_string(Value::list(items));
  // "List(" takes five characters and the closing parenthesis one, hence 5 and size - 6. For
  // "List([Null])", 12 characters long, this keeps the six of "[Null]".
  return text.substr(5, text.size() - 6);
}

TEST(SplitTopLevelCommas, SplitsOutsideQuotesAndBrackets) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  // There is always one piece more than there are splitting commas, so empty text gives one empty
  // piece and a trailing comma adds another. Spaces are kept for the caller to trim. A backslash
  // stops the next quote from closing the string, and a quote of the other kind inside a string is
  // plain text.
  const Case cases[] = {
      {"", {""}},
      {"a,b", {"a", "b"}},
      {"1,,2", {"1", "", "2"}},
      {"1, 2,", {"1", " 2", ""}},
      {"'a, b', (c, d), x", {"'a, b'", " (c, d)", " x"}},
      {"\"it\\\", s\", t", {"\"it\\\", s\"", " t"}},
      {"'say \"hi, you\"', u", {"'say \"hi, you\"'", " u"}},
      {"[1, {a: 2, b: 3}], 4", {"[1, {a: 2, b: 3}]", " 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto pieces = split_top_level_commas(c.text);
    EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.want);
  }
}

TEST(SplitTopLevelCommas, DepthBelowZeroKeepsCommasJoined) {
  // After an unmatched closing bracket the depth is -1, so later commas do not split.
  const auto pieces = split_top_level_commas("a), b, c");
  EXPECT_EQ(pieces.size(), 1u);
}

TEST(ParseScalarLiteral, ReadsTheFirstFormThatApplies) {
  struct Case {
    std::string text;
    std::string want;
  };
  // The order of the attempts matters: integers come before floats, so 9223372036854775807 stays
  // exact, while one more no longer fits and becomes a Float64. What fits no form ends as trimmed
  // text, such as "+" and "True". Inside quotes a backslash is dropped and the next character
  // kept, so \n gives the letter n, but a backslash with nothing after it stays. The expected
  // strings show backslashes doubled because debug_string escapes them again. A node reference of
  // 4294967296 is 2^32, one too many for 32 bits, and stays text.
  const Case cases[] = {
      {"", "Null"},
      {"  ", "Null"},
      {"null", "Null"},
      {"-9223372036854775808", "Int64(-9223372036854775808)"},
      {"9223372036854775807", "Int64(9223372036854775807)"},
      {"9223372036854775808", "Float64(9.223372036854776e18)"},
      {"+7", "Int64(7)"},
      {"+", "String(\"+\")"},
      {"1e3", "Float64(1000.0)"},
      {"-2.5", "Float64(-2.5)"},
      {"-Infinity", "Float64(-inf)"},
      {"true", "Boolean(true)"},
      {"True", "String(\"True\")"},
      {"'it\\'s'", "String(\"it's\")"},
      {"'x\\\\y'", "String(\"x\\\\y\")"},
      {"'ab\\'", "String(\"ab\\\\\")"},
      {"'\\n'", "String(\"n\")"},
      {"''", "String(\"\")"},
      {"\"dq\"", "String(\"dq\")"},
      {"'__nref:42'", "NodeRef(42)"},
      {"'__nref:+7'", "NodeRef(7)"},
      {"'__nref:x'", "String(\"__nref:x\")"},
      {"'__nref:4294967296'", "String(\"__nref:4294967296\")"},
      {"'mixed\"", "String(\"'mixed\\\"\")"},
      {" plain text ", "String(\"plain text\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(debug_string(parse_scalar_literal(c.text)), c.want);
  }
  // NaN is unequal even to itself, so it is recognised by std::isnan. The kind is asserted first,
  // so as_float64 is not called on a value of another kind.
  const Value nan = parse_scalar_literal("NaN");
  ASSERT_EQ(nan.kind(), ValueKind::Float64);
  EXPECT_TRUE(std::isnan(nan.as_float64()));
}

TEST(ValueToList, ReadsListShapedTextOneLevelDeep) {
  struct Case {
    std::string name;
    Value value;
    std::string want;
  };
  // "[]" has no items, but "[ ]" holds one blank piece, which reads as Null. The same rule turns
  // the gap in "[1,,2]" and the end of "[1, 2,]" into Null. An inner list is only protected from
  // splitting, not read, so it comes back as the string "[1,2]". Values that are neither lists nor
  // bracketed text give an empty list, not an error.
  const Case cases[] = {
      {"five items", Value::string("  [1, 'a', true, null, 2.5]  "),
       "[Int64(1), String(\"a\"), Boolean(true), Null, Float64(2.5)]"},
      {"blank between brackets", Value::string("[ ]"), "[Null]"},
      {"empty brackets", Value::string("[]"), "[]"},
      {"empty piece", Value::string("[1,,2]"), "[Int64(1), Null, Int64(2)]"},
      {"trailing comma", Value::string("[1, 2,]"), "[Int64(1), Int64(2), Null]"},
      {"quoted comma and brackets", Value::string("['a, b', (c, d), x]"),
       "[String(\"a, b\"), String(\"(c, d)\"), String(\"x\")]"},
      {"nested list stays text", Value::string("[[1,2], 3]"), "[String(\"[1,2]\"), Int64(3)]"},
      {"no closing bracket", Value::string("[1"), "[]"},
      {"no brackets", Value::string("1, 2"), "[]"},
      {"integer", Value::int64(5), "[]"},
      {"null", Value::null(), "[]"},
      {"list", Value::list({Value::int64(1), Value::string("b")}), "[Int64(1), String(\"b\")]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(debug(value_to_list(c.value)), c.want);
  }
}

TEST(MapTextGet, FindsBareAndQuotedKeysUntilAnEntryWithoutColon) {
  struct Case {
    std::string text;
    std::string key;
    std::string want;  // "none" when absent
  };
  // Entries are searched in order, and the first one without a colon ends the search: in "{x, a:
  // 1}" the x hides a. The key ends at the entry's first colon, so 'a:b' survives as a value. A
  // bare 1 does not count as a key, and an unclosed brace finds nothing.
  const Case cases[] = {
      {"{a: 1, 'b': 'two'}", "a", "Int64(1)"},
      {"{a: 1, 'b': 'two'}", "b", "String(\"two\")"},
      {"{a: 1, 'b': 'two'}", "c", "none"},
      {"{x, a: 1}", "a", "none"},
      {"{1: 2}", "1", "none"},
      {" {u: 'a:b', v: {w: 1}} ", "v", "String(\"{w: 1}\")"},
      {"{u: 'a:b'}", "u", "String(\"a:b\")"},
      {"{ }", "a", "none"},
      {"{a: 1", "a", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.key);
    const auto got = map_text_get(c.text, c.key);
    EXPECT_EQ(got ? debug_string(*got) : std::string("none"), c.want);
  }
}

TEST(ParseQueryVectorText, ReadsFloatsOrNamesTheBadPiece) {
  const auto v = parse_query_vector_text(" [0.5, -1, +2e1] ");
  ASSERT_TRUE(v.has_value());
  // Exact comparison works because 0.5, -1 and 20 have exact float forms.
  EXPECT_EQ(*v, (std::vector<float>{0.5f, -1.0f, 20.0f}));
  EXPECT_EQ(parse_query_vector_text("[]").value(), std::vector<float>{});
  // The trailing comma leaves an empty piece, which is an error here, although value_to_list reads
  // such a piece as Null.
  EXPECT_EQ(parse_query_vector_text("[1.0, 2.0,]").error(),
            "vector_score(): cannot parse '' as a number");
  EXPECT_EQ(parse_query_vector_text("[1.0, abc ]").error(),
            "vector_score(): cannot parse 'abc' as a number");
  // One leading plus is accepted, as in "+2e1" above, but it must not let a second sign through.
  EXPECT_EQ(parse_query_vector_text("[+-1]").error(),
            "vector_score(): cannot parse '+-1' as a number");
  EXPECT_EQ(parse_query_vector_text("1.0, 2.0").error(),
            "vector_score(): query vector must be a list like [1.0, 2.0, ...]");
}

// Null stays a null value here and does not become the text "null", so later null checks still
// work. Strings come back without added quotes.
TEST(ValueToTextOrNull, KeepsTextAndNullAndWritesTheRest) {
  EXPECT_EQ(debug_string(value_to_text_or_null(Value::null())), "Null");
  EXPECT_EQ(debug_string(value_to_text_or_null(Value::string("s"))), "String(\"s\")");
  EXPECT_EQ(debug_string(value_to_text_or_null(Value::float64(2.0))), "String(\"2.0\")");
  EXPECT_EQ(debug_string(value_to_text_or_null(Value::boolean(false))), "String(\"false\")");
}

TEST(YieldOutputName, GivesTheAliasOrTheColumnOfTheFirstItem) {
  // "count" is listed twice on purpose: the first item wins, giving "c" and not "d". An item
  // without an alias answers with its own column name, and an unlisted column gives no name.
  const std::vector<YieldItem> items{
      {"count", std::string("c")}, {"name", std::nullopt}, {"count", std::string("d")}};
  EXPECT_EQ(yield_output_name(items, "count"), "c");
  EXPECT_EQ(yield_output_name(items, "name"), "name");
  EXPECT_EQ(yield_output_name(items, "other"), std::nullopt);
}

TEST(Helpers, ParamStringTakesOnlyAStringUnderTheExactName) {
  const PropMap params = prop_map_from_pairs({{"node_type", Value::string("Person")},
                                              {"limit", Value::int64(5)},
                                              {"empty", Value::string("")},
                                              {"none", Value::null()}});
  struct Case {
    std::string name;
    std::optional<std::string> want;
  };
  // An empty string is a present value and differs from a missing one. The integer 5 is not
  // converted to "5", and names are matched with their case, so "Node_type" finds nothing.
  const std::vector<Case> cases = {
      {"node_type", "Person"},     {"empty", ""},
      {"limit", std::nullopt},     {"none", std::nullopt},
      {"Node_type", std::nullopt}, {"missing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(param_string(params, c.name), c.want);
  }
  EXPECT_EQ(param_string(PropMap{}, "node_type"), std::nullopt);
}

}  // namespace
}  // namespace value_coercions_tests
}  // namespace tarnel::engine::cypher
