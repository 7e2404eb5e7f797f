/*
 * Evaluates calls of the text functions as query source and compares the printed outcome, a value
 * or an error, with an exact string. Most tests hand a table of cases to one helper, which runs
 * them through a query fixture holding parameters for texts that are awkward to write inside a
 * query. The deadline test also changes the fixture's executor between tables, so its steps depend
 * on their order. The last test needs no query: it calls the pattern stripper directly and reuses
 * the same case type.
 */
#include "engine/graph/cypher/exec/functions/string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/functions/text_analysis.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace string_tests {
namespace {

using query_test::QueryFixture;

// The input is a borrowed pointer, so a text built at run time must outlive the table that refers
// to it. The expected side is owned and may be assembled from pieces.
struct Case {
  const char* input;
  std::string expected;
};

// A mismatch is recorded without ending the loop, so one run reports every failing row. The trace
// adds the input to the failure message, since all rows share one assertion line.
void expect_all(const QueryFixture& f, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(f.eval(c.input), c.expected);
  }
}

// GoogleTest builds a new fixture object for each test, so parameters and executor settings
// changed by one test do not reach the next.
class StringFunctions : public ::testing::Test {
 protected:
  StringFunctions() {
    // A no-break space and a blank lead, an ideographic space and a tab trail, and the single
    // blank between the letters has to survive trimming.
    f.params.emplace("nbsp", Value::string("\u00a0 a b\u3000\t"));
    // Large enough that a modest replacement or n-gram length passes the collection limit, which a
    // literal in the query could reach only with a huge source text.
    f.params.emplace("long", Value::string(std::string(100'000, 'a')));
    // Day 19783 counted from 1970-01-01 is 2024-03-01: 19723 days to the start of 2024, then 31
    // for January and 29 for February.
    f.params.emplace("date", Value::date_time(Date{19783}));
  }
  QueryFixture f;
};

// A division by zero serves as a probe for evaluation. In trim(1 / 0, 2) the argument count is
// reported instead, so nothing was evaluated. toUpper('a', 1 / 0) accepts the surplus argument and
// never evaluates it, while toUpper(1 / 0) does evaluate its first argument and fails. Messages
// use the lower-case function name, and btrim reports itself as trim.
TEST_F(StringFunctions, CheckArityBeforeEvaluating) {
  expect_all(
      f,
      {
          {"toString()", "error: tostring() requires at least one argument"},
          {"toUpperCase()", "error: touppercase() requires at least one argument"},
          {"toLower()", "error: tolower() requires at least one argument"},
          {"split('a')", "error: split() requires 2 arguments: string, delimiter"},
          {"replace('a', 'b')",
           "error: replace() requires 3 arguments: string, search, replacement"},
          {"substring('a')", "error: substring() requires 2-3 arguments: string, start [, length]"},
          {"left('a')", "error: left() requires 2 arguments: string, length"},
          {"right('a', 1, 2)", "error: right() requires 2 arguments: string, length"},
          {"btrim()", "error: trim() requires 1 argument: string"},
          {"trim(1 / 0, 2)", "error: trim() requires 1 argument: string"},
          {"ltrim()", "error: ltrim() requires 1 argument: string"},
          {"rtrim('a', 'b')", "error: rtrim() requires 1 argument: string"},
          {"text_edit_distance('a')", "error: text_edit_distance() requires 2 arguments"},
          {"text_normalize()", "error: text_normalize() requires 1 argument"},
          {"text_jaccard('a')",
           "error: text_jaccard() requires 2-3 arguments: (a, b [, separator])"},
          {"text_ngrams('a')", "error: text_ngrams() requires 2 arguments: (string, n)"},
          {"text_contains_any()", "error: text_contains_any() requires at least 1 argument"},
          {"text_starts_with_any()", "error: text_starts_with_any() requires at least 1 argument"},
          {"text_match_regex('a')",
           "error: text_match_regex() requires 2 or 3 args: (text, pattern[, flags])"},
          {"toUpper('a', 1 / 0)", "String(\"A\")"},
          {"toUpper(1 / 0)", "error: Integer division by zero"},
      });
}

// One character may become two: 'ß' turns into "SS", so a mapping that works character by
// character in place would fail here. A number gives Null rather than being converted to text,
// unlike in toString.
TEST_F(StringFunctions, MapCaseWithTheFullUnicodeMappings) {
  expect_all(f, {
                    {"toUpper('ß')", "String(\"SS\")"},
                    {"TOUPPER('straße')", "String(\"STRASSE\")"},
                    {"toUpperCase('héllo')", "String(\"HÉLLO\")"},
                    {"toLower('ÀÉ')", "String(\"àé\")"},
                    {"toLowerCase('ABC')", "String(\"abc\")"},
                    {"toUpper(5)", "Null"},
                    {"toLower(null)", "Null"},
                });
}

// A float keeps its decimal part, so 2.0 does not print like the integer 2. A string inside a list
// is quoted, whereas a string at the top level is not.
TEST_F(StringFunctions, WriteValuesInTheirTextForm) {
  expect_all(f, {
                    {"toString(5)", "String(\"5\")"},
                    {"toString(2.0)", "String(\"2.0\")"},
                    {"toString(0.1)", "String(\"0.1\")"},
                    {"toString(true)", "String(\"true\")"},
                    {"toString(null)", "Null"},
                    {"toString($date)", "String(\"2024-03-01\")"},
                    {"toString([1, 'a'])", "String(\"[1, \\\"a\\\"]\")"},
                });
}

// In UTF-8 'é' takes two bytes, so cutting 'héllo' after two bytes would split it. Negative
// arguments differ by role: left and right return the whole text, a negative start counts as 0,
// and a negative length gives an empty text. Starts are zero-based and a number is read through
// its text form, so substring(12345, 1, 2) takes "23". A position or length of the wrong type
// gives Null, not an error.
TEST_F(StringFunctions, CountCharactersNotBytes) {
  expect_all(f, {
                    {"left('héllo', 2)", "String(\"hé\")"},
                    {"left('abc', -1)", "String(\"abc\")"},
                    {"right('abc', -1)", "String(\"abc\")"},
                    {"right('abc', 5)", "String(\"abc\")"},
                    {"right('abc', 2)", "String(\"bc\")"},
                    {"right('héllo', 4)", "String(\"éllo\")"},
                    {"left('abc', 'x')", "Null"},
                    {"left(null, 1)", "Null"},
                    {"substring('abc', -5)", "String(\"abc\")"},
                    {"substring('abc', 1, -2)", "String(\"\")"},
                    {"substring('abc', 1, 'x')", "Null"},
                    {"substring('abc', 5)", "String(\"\")"},
                    {"substring('héllo', 1, 3)", "String(\"éll\")"},
                    {"substring(12345, 1, 2)", "String(\"23\")"},
                    {"substring('abc', null)", "Null"},
                });
}

// An empty delimiter splits into characters. An empty search matches before, between and after the
// characters, so 'abc' has four insertion points. Matches are taken from the left without overlap:
// 'aaa' uses its first two letters for one match and leaves the last, giving "ba". A number is
// accepted as the text to split but not as the delimiter.
TEST_F(StringFunctions, SplitAndReplaceKeepEmptyPieces) {
  expect_all(f, {
                    {"split('a,b,', ',')", "List([String(\"a\"), String(\"b\"), String(\"\")])"},
                    {"split('', ',')", "List([String(\"\")])"},
                    {"split('a,,b', ',')", "List([String(\"a\"), String(\"\"), String(\"b\")])"},
                    {"split('aé', '')", "List([String(\"a\"), String(\"é\")])"},
                    {"split('a', 5)", "Null"},
                    {"split(123, 2)", "Null"},
                    {"split(1203, '2')", "List([String(\"1\"), String(\"03\")])"},
                    {"replace('abc', '', '-')", "String(\"-a-b-c-\")"},
                    {"replace('aaa', 'aa', 'b')", "String(\"ba\")"},
                    {"replace('héllo', 'l', 'L')", "String(\"héLLo\")"},
                    {"replace('abc', 'b', null)", "Null"},
                    {"replace(null, 'b', 'c')", "Null"},
                });
}

// The one-sided forms must leave the other end untouched, including its non-ASCII white space. A
// text of blanks alone trims to an empty string, not Null.
TEST_F(StringFunctions, TrimUnicodeWhiteSpace) {
  expect_all(f, {
                    {"trim($nbsp)", "String(\"a b\")"},
                    {"btrim($nbsp)", "String(\"a b\")"},
                    {"ltrim($nbsp)", "String(\"a b\u3000\\t\")"},
                    {"rtrim($nbsp)", "String(\"\u00a0 a b\")"},
                    {"ltrim('   ')", "String(\"\")"},
                    {"rtrim('   ')", "String(\"\")"},
                    {"trim(null)", "Null"},
                    {"trim(12)", "String(\"12\")"},
                });
}

TEST_F(StringFunctions, RefuseAReplacementAboveTheCollectionLimit) {
  // 100,000 characters each replaced by 3 KiB would make about 300 MB.
  const std::string big = "replace($long, 'a', '" + std::string(3072, 'b') + "')";
  // The table holds only the pointer from c_str(), so the string must stay alive and unchanged
  // until the call returns. The size is 100,000 × 3,072 = 307,200,000 bytes, above the limit of
  // 268,435,456.
  expect_all(f, {
                    {big.c_str(),
                     "error: replace() would materialize 307200000 bytes, exceeding the 256 MiB "
                     "collection safety limit"},
                });
  // The same growth from an empty search: 100,001 insertion points.
  const std::string inserts = "replace($long, '', '" + std::string(3072, 'b') + "')";
  // Here the original characters stay in the result and count too: 100,001 × 3,072 + 100,000 =
  // 307,303,072 bytes.
  expect_all(f, {
                    {inserts.c_str(),
                     "error: replace() would materialize 307303072 bytes, exceeding the 256 MiB "
                     "collection safety limit"},
                });
  // A result within the limit is built.
  expect_all(f, {{"size(replace($long, 'a', 'bcd'))", "Int64(300000)"}});
}

// Counted in bytes, 'ä' against 'a' would cost 2, one substitution and one deletion; as characters
// it is a single substitution. 'flaw' becomes 'lawn' by dropping the 'f' and appending an 'n',
// hence 2. Numbers are compared through their text form.
TEST_F(StringFunctions, MeasureEditDistanceOverCharacters) {
  expect_all(f, {
                    {"text_edit_distance('kitten', 'sitting')", "Int64(3)"},
                    {"text_edit_distance('', 'abc')", "Int64(3)"},
                    {"text_edit_distance('abc', '')", "Int64(3)"},
                    {"text_edit_distance('ä', 'a')", "Int64(1)"},
                    {"text_edit_distance('same', 'same')", "Int64(0)"},
                    {"text_edit_distance('flaw', 'lawn')", "Int64(2)"},
                    {"text_edit_distance(123, '124')", "Int64(1)"},
                    {"text_edit_distance(null, 'a')", "Null"},
                });
}

// The distance's table is quadratic: two texts of 3,000 characters fill 9,000,000 cells, which
// read the stop conditions as they go; texts whose table is small answer without reading them.
TEST_F(StringFunctions, EditDistanceOfLongTextsStopsAtTheDeadline) {
  f.params.emplace("a", Value::string(std::string(3000, 'a')));
  f.params.emplace("b", Value::string(std::string(3000, 'b')));
  f.params.emplace("ab", Value::string(std::string(200, 'a')));
  // Already expired when the first query starts, so the outcome does not depend on how fast the
  // machine is.
  f.executor().deadline = Deadline::after(std::chrono::nanoseconds(-1));
  // The second row has 3,000 × 200 = 600,000 cells and still stops; the third has 200 × 1 and
  // answers despite the expired deadline.
  expect_all(f, {
                    {"text_edit_distance($a, $b)", "error: " + std::string(kQueryTimeoutText)},
                    {"text_edit_distance($b, $ab)", "error: " + std::string(kQueryTimeoutText)},
                    {"text_edit_distance($ab, 'b')", "Int64(200)"},
                    {"text_edit_distance('kitten', 'sitting')", "Int64(3)"},
                });
  // Cancellation is set up before the deadline is lifted, and no query runs in between. With the
  // deadline gone, the error can come only from the cancel flag.
  f.executor().cancel = CancelFlag();
  f.executor().cancel->cancel();
  f.executor().deadline = Deadline::none();
  expect_all(f, {{"text_edit_distance($a, $b)", "error: Query cancelled"}});
  // The flag stays raised until it is removed. After that the same call runs to its end: the texts
  // share no character, so all 3,000 positions are substituted.
  f.executor().cancel.reset();
  expect_all(f, {{"text_edit_distance($a, $b)", "Int64(3000)"}});
}

// Punctuation is deleted, not turned into a blank, so 'a_b' joins to "ab". In 'a - b' the removed
// hyphen leaves two blanks, which then collapse into one. Letter-like numerals and fractions are
// kept, and the numeral is lowered like a letter.
TEST_F(StringFunctions, NormaliseToLowerCaseWordsSeparatedByOneBlank) {
  expect_all(f, {
                    {"text_normalize('  Hello,   World! ')", "String(\"hello world\")"},
                    {"text_normalize('a_b')", "String(\"ab\")"},
                    {"text_normalize('a - b')", "String(\"a b\")"},
                    {"text_normalize($nbsp)", "String(\"a b\")"},
                    {"text_normalize('ÉCOLE Ⅻ ½')", "String(\"école ⅻ ½\")"},
                    {"text_normalize(null)", "Null"},
                });
}

// The score is shared tokens divided by distinct tokens of both sides. Case matters, so {a, b} and
// {A, b} share 1 of 3. An explicit separator keeps the empty token of 'a,,b', giving 2 of 3, while
// the default split ignores repeated blanks. Two empty texts count as equal instead of dividing
// zero by zero. A null separator is an error, unlike a null text.
TEST_F(StringFunctions, CompareTokenSetsByteForByte) {
  expect_all(
      f, {
             {"text_jaccard('', '')", "Float64(1.0)"},
             {"text_jaccard('a b', 'A b')", "Float64(0.3333333333333333)"},
             {"text_jaccard('a,,b', 'a,b', ',')", "Float64(0.6666666666666666)"},
             {"text_jaccard('a  b a', 'b a')", "Float64(1.0)"},
             {"text_jaccard('a', 'b', null)", "error: text_jaccard(): separator must be a string"},
             {"text_jaccard('a', 'b', 1)", "error: text_jaccard(): separator must be a string"},
             {"text_jaccard(null, 'b')", "Null"},
         });
}

// A text of k characters has k - n + 1 grams, none when n is longer than the text. Zero is an
// error but a negative n gives an empty list, and a null text wins over both. For $long and n =
// 50,000 there are 50,001 grams; the reported size is 50,000 bytes of text plus 32 more for each,
// 50,001 × 50,032 = 2,501,650,032.
TEST_F(StringFunctions, CutNGramsOfCharacters) {
  expect_all(
      f, {
             {"text_ngrams('abcd', 2)", "List([String(\"ab\"), String(\"bc\"), String(\"cd\")])"},
             {"text_ngrams('héj', 2)", "List([String(\"hé\"), String(\"éj\")])"},
             {"text_ngrams('ab', 3)", "List([])"},
             {"text_ngrams('ab', -1)", "List([])"},
             {"text_ngrams('ab', 0)", "error: text_ngrams(): n must be ≥ 1"},
             {"text_ngrams('ab', 1.0)", "Null"},
             {"text_ngrams(null, 0)", "Null"},
             {"text_ngrams($long, 50000)",
              "error: text_ngrams() would materialize 2501650032 bytes, exceeding the 256 "
              "MiB collection safety limit"},
             {"size(text_ngrams($long, 2))", "Int64(99999)"},
         });
}

// A needle written as '[x, b]' is read as a list when it is the sole needle argument; beside
// another one, '[b]' is plain text. Non-string needles match nothing and raise no error. Arguments
// are evaluated from the left until one matches, so the division by zero is reached only after a
// miss. An empty needle is found in any text.
TEST_F(StringFunctions, FindAnyNeedleOrPrefix) {
  expect_all(f, {
                    {"text_contains_any('Hello', 'ell')", "Boolean(true)"},
                    {"text_contains_any('Hello', 'ELL')", "Boolean(false)"},
                    {"text_contains_any('ab', '[x, b]')", "Boolean(true)"},
                    {"text_contains_any('ab', 'x', '[b]')", "Boolean(false)"},
                    {"text_contains_any('a1', '[1]')", "Boolean(false)"},
                    {"text_contains_any('ab', ['x', 2, 'b'])", "Boolean(true)"},
                    {"text_contains_any('ab')", "Boolean(false)"},
                    {"text_contains_any('ab', 5)", "Boolean(false)"},
                    {"text_contains_any('ab', '')", "Boolean(true)"},
                    {"text_contains_any(null, 'a')", "Null"},
                    {"text_contains_any('ab', 'b', 1 / 0)", "Boolean(true)"},
                    {"text_contains_any('ab', 'x', 1 / 0)", "error: Integer division by zero"},
                    {"text_starts_with_any('abc', 'b', 'ab')", "Boolean(true)"},
                    {"text_starts_with_any('abc', '[b, c]')", "Boolean(false)"},
                    {"text_starts_with_any('abc', ['x', 'a'])", "Boolean(true)"},
                    {"text_starts_with_any(12, '1')", "Boolean(true)"},
                });
}

// Escapes pass through two readers: '\\n' in C++ reaches the query as '\n' and becomes a line
// break, and four backslashes leave one for the pattern. A null text or pattern is settled before
// types are checked, so (null, 5) is Null, while null flags mean no flags. An unknown flag is
// reported as a whole character, 'ü', not as its first byte.
TEST_F(StringFunctions, MatchRegularExpressionsAnywhereWithFlags) {
  expect_all(f, {
                    {"text_match_regex('Hello', 'ell')", "Boolean(true)"},
                    {"text_match_regex('Hello', 'hello')", "Boolean(false)"},
                    {"text_match_regex('Hello', 'hello', 'i')", "Boolean(true)"},
                    {"text_match_regex('a\\nb', '^b', 'm')", "Boolean(true)"},
                    {"text_match_regex('a\\nb', 'a.b', 's')", "Boolean(true)"},
                    {"text_match_regex('Hello', 'h e l # comment\\n l o', 'ix')", "Boolean(true)"},
                    {"text_match_regex('a b', 'a[ ]b', 'x')", "Boolean(true)"},
                    {"text_match_regex('a b', 'a\\\\ b', 'x')", "Boolean(true)"},
                    {"text_match_regex('ab', 'a b', 'x')", "Boolean(true)"},
                    {"text_match_regex('Hello', 'hello', null)", "Boolean(false)"},
                    {"text_match_regex('Hello', 'hello', 'q')",
                     "error: text_match_regex() unknown flag 'q'; valid: i, m, s, x, U"},
                    {"text_match_regex('Hello', 'hello', 'iü')",
                     "error: text_match_regex() unknown flag 'ü'; valid: i, m, s, x, U"},
                    {"text_match_regex('Hello', 'hello', 1)",
                     "error: text_match_regex() flags must be a string"},
                    {"text_match_regex(5, 'x')",
                     "error: text_match_regex() expects (string, string[, string])"},
                    {"text_match_regex('x', 5)",
                     "error: text_match_regex() expects (string, string[, string])"},
                    {"text_match_regex('x', null)", "Null"},
                    {"text_match_regex(null, 5)", "Null"},
                    {"text_match_regex('x', '(')",
                     "error: text_match_regex() invalid pattern: missing ): ("},
                });
}

// A ']' directly after '[' or '[^' is a member of the class and does not close it, so the blank
// behind it must stay. The ']' ending [:space:] does not close the outer class either; only the
// blank between x and y goes. An escaped blank or '#' is kept together with its backslash, so that
// the pattern still matches it literally.
TEST(VerbosePatterns, DropBlanksAndCommentsOutsideClasses) {
  const std::vector<Case> cases{
      {"a b\tc", "abc"},  {"a # note\nb", "ab"}, {"[ #]x", "[ #]x"},
      {"[] ]x", "[] ]x"}, {"[^] ]x", "[^] ]x"},  {"[[:space:] ]x y", "[[:space:] ]xy"},
      {"a\\ b", "a\\ b"}, {"a\\#b", "a\\#b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(strip_verbose_pattern(c.input), c.expected);
  }
}

}  // namespace
}  // namespace string_tests
}  // namespace tarnel::engine::cypher
