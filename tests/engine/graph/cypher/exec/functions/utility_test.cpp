/*
 * Checks validity intervals, random values, JSON parsing and score fusion, mostly by running whole
 * queries and comparing the cells or the error text. The fixture builds a graph of contracts whose
 * dates lie on or one day beside the queried bounds, so an open bound and a closed one give
 * different rows. Random values cannot be compared with fixed text, so those tests look at range,
 * distinctness and format. The last test evaluates text_score() directly, without a query run
 * around it.
 */
#include "engine/graph/cypher/exec/functions/utility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/functions/random_values.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace utility_tests {
namespace {

using fixtures::ContainerNode;

// Wraps the day number of a civil date as a date value, the kind that date('...') arguments are
// compared with.
Value day(std::int64_t y, unsigned m, unsigned d) {
  return Value::date_time(Date{static_cast<std::int32_t>(days_from_civil(CivilDate{y, m, d}))});
}

// Contracts with validity intervals in valid_from / valid_to, and one whose f holds a text.
std::shared_ptr<DirGraph> contracts_graph() {
  fixtures::ContainerDescription g;
  // The id is the number of nodes added so far, so ids run from 0 in the order of the calls below.
  const auto contract = [&](const char* title, std::vector<std::pair<std::string, Value>> props) {
    const auto id = static_cast<std::int64_t>(g.nodes.size());
    g.nodes.push_back(ContainerNode{Value::int64(id), Value::string(title), "Contract", props});
  };
  contract("Span", {{"valid_from", day(2024, 1, 1)}, {"valid_to", day(2024, 6, 1)}});
  contract("Open", {});
  // Starts one day after Span ends, so a query for 2024-06-01 accepts Span and rejects this one.
  contract("Late", {{"valid_from", day(2024, 6, 2)}});
  contract("Text", {{"f", Value::string("abc")}});
  // Ends on 2024-01-01, the first day of the range that valid_during asks for: one shared day is
  // an overlap. Ended stops the day before and has none.
  contract("Old", {{"valid_from", day(2023, 6, 1)}, {"valid_to", day(2024, 1, 1)}});
  contract("Ended", {{"valid_from", day(2023, 1, 1)}, {"valid_to", day(2023, 12, 31)}});
  contract("OneSide", {{"valid_from", day(2024, 1, 1)}});
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

struct Case {
  std::string query;
  std::string expected;  // the rows' cells in display text, or the error
};

// NaN as a parameter: the arithmetic gives Null for 0.0 / 0.0.
const QueryParams& nan_params() {
  // Static, because the function returns a reference that must outlive the call. The same
  // parameters go with every query of expect_all, whether it uses $nan or not.
  static const QueryParams params{
      {"nan", Value::float64(std::numeric_limits<double>::quiet_NaN())}};
  return params;
}

class UtilityFunctions : public ::testing::Test {
 protected:
  void expect_all(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.query);
      EXPECT_EQ(query_test::query_cells(*graph_, c.query, &nan_params()), c.expected);
    }
  }

  std::shared_ptr<DirGraph> graph_ = contracts_graph();
};

// A missing field sets no limit, so Open and Text are valid at any date and even at null. A field
// that is present must pass a comparison, and a comparison with null does not pass: Span and
// OneSide turn false when the date is null. The same holds for values of different kinds, such as
// the integer 5 against the text in f. An entity that OPTIONAL MATCH left empty has no fields and
// therefore gives true.
TEST_F(UtilityFunctions, ValidAtTreatsMissingBoundsAsOpenAndBoundsAsClosed) {
  expect_all({
      {"MATCH (n:Contract) RETURN n.title, valid_at(n, date('2024-06-01'), 'valid_from', "
       "'valid_to') ORDER BY n.title",
       "\"Ended\" | false | \"Late\" | false | \"Old\" | false | \"OneSide\" | true | \"Open\" | "
       "true | \"Span\" | true | \"Text\" | true"},
      {"MATCH (n:Contract) RETURN n.title, valid_at(n, null, 'valid_from', 'valid_to') "
       "ORDER BY n.title",
       "\"Ended\" | false | \"Late\" | false | \"Old\" | false | \"OneSide\" | false | \"Open\" | "
       "true | \"Span\" | false | \"Text\" | true"},
      {"MATCH (n:Contract) WHERE n.title IN ['Text', 'Open'] "
       "RETURN n.title, valid_at(n, 5, 'f', 't') ORDER BY n.title",
       "\"Open\" | true | \"Text\" | false"},
      {"OPTIONAL MATCH (m {title: 'none'}) RETURN valid_at(m, date('2024-01-01'), 'a', 'b')",
       "true"},
  });
}

// Late begins on 2024-06-02. It overlaps a range that runs to the end of the year, but not one
// that ends on 2024-06-01.
TEST_F(UtilityFunctions, ValidDuringTestsOverlapOfClosedRanges) {
  expect_all({
      {"MATCH (n:Contract) WHERE n.title IN ['Old', 'Ended', 'Late', 'Open'] "
       "RETURN n.title, valid_during(n, date('2024-01-01'), date('2024-12-31'), 'valid_from', "
       "'valid_to') ORDER BY n.title",
       "\"Ended\" | false | \"Late\" | true | \"Old\" | true | \"Open\" | true"},
      {"MATCH (n {title: 'Late'}) RETURN valid_during(n, date('2024-01-01'), date('2024-06-01'), "
       "'valid_from', 'valid_to')",
       "false"},
  });
}

// The position named in the message depends on the function: from_field is the 3rd argument of
// valid_at and the 4th of valid_during, which takes a start and an end. Null is refused as a field
// name, though it is accepted as a date.
TEST_F(UtilityFunctions, ValidityArgumentErrors) {
  expect_all({
      {"MATCH (n {title: 'Span'}) RETURN valid_at(n, 1, 'from')",
       "error: valid_at() requires 4 arguments: (entity, date, from_field, to_field)"},
      {"MATCH (n {title: 'Span'}) RETURN valid_at(n.x, 1, 'f', 't')",
       "error: valid_at(): first argument must be a node or relationship variable"},
      {"MATCH (n {title: 'Span'}) RETURN valid_at(n, 1, 1, 't')",
       "error: valid_at(): from_field (3rd arg) must be a string"},
      {"MATCH (n {title: 'Span'}) RETURN valid_at(n, 1, 'f', null)",
       "error: valid_at(): to_field (4th arg) must be a string"},
      {"MATCH (n {title: 'Span'}) RETURN valid_during(n, 1, 2, 'f')",
       "error: valid_during() requires 5 arguments: (entity, start, end, from_field, to_field)"},
      {"MATCH (n {title: 'Span'}) RETURN valid_during(1, 1, 2, 'f', 't')",
       "error: valid_during(): first argument must be a node or relationship variable"},
      {"MATCH (n {title: 'Span'}) RETURN valid_during(n, 1, 2, ['f'], 't')",
       "error: valid_during(): from_field (4th arg) must be a string"},
      {"MATCH (n {title: 'Span'}) RETURN valid_during(n, 1, 2, 'f', 3)",
       "error: valid_during(): to_field (5th arg) must be a string"},
  });
}

// If a call were folded to a constant or computed once per query, the distinct counts over 50 rows
// would be 1. random() accepts arguments, here 1 and 'x', and still stays within [0, 1), while
// randomUUID() refuses them.
TEST_F(UtilityFunctions, RandomValuesDrawAfreshOnEveryCall) {
  expect_all({
      {"WITH rand() AS a, random(1, 'x') AS b RETURN a >= 0.0 AND a < 1.0 AND b >= 0.0 AND "
       "b < 1.0 AND a <> b",
       "true"},
      {"UNWIND range(1, 50) AS i RETURN count(DISTINCT rand()), count(DISTINCT randomUUID())",
       "50 | 50"},
      {"RETURN randomUUID(1) AS v", "error: randomUUID() takes no arguments"},
  });
  const auto result =
      execute_read(*graph_, "UNWIND range(1, 20) AS i RETURN randomUUID() AS u", ExecuteOptions{});
  ASSERT_TRUE(result.has_value());
  for (const auto& row : result->rows) {
    ASSERT_EQ(row.front().kind(), ValueKind::String);
    const std::string uuid(row.front().as_string());
    SCOPED_TRACE(uuid);
    // Must be an ASSERT, since the lines below read fixed positions up to index 23.
    ASSERT_EQ(uuid.size(), 36U);
    // In the form 8-4-4-4-12 the hyphens sit at indexes 8, 13, 18 and 23. Index 14 therefore opens
    // the third group and holds the version digit, 4 for a random UUID.
    EXPECT_EQ(uuid[14], '4');
    // The fourth group starts with the variant, whose top two bits are 10. That leaves the hex
    // digits 8, 9, a and b.
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        EXPECT_EQ(uuid[i], '-');
      } else {
        EXPECT_NE(std::string("0123456789abcdef").find(uuid[i]), std::string::npos);
      }
    }
  }
}

// Two threads that started from the same state would both draw the same first number. Each thread
// writes its own variable, and the joins come before the reads, so no lock is needed.
TEST(RandomValues, ThreadsDrawFromTheirOwnSequences) {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::thread a([&] { first = random_draw(); });
  std::thread b([&] { second = random_draw(); });
  a.join();
  b.join();
  EXPECT_NE(first, second);
  EXPECT_NE(first, 0U);
}

// A depth of 3 gives [[[]]], so the depth counts the innermost empty array too.
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

// Malformed text, trailing content, an empty string and arguments that are not strings give NULL
// instead of an error; a wrong argument count is an error, and from_json reports it under the name
// parse_json. Of two equal keys the last one wins. An integer outside the 64-bit signed range
// becomes a float, as 9223372036854775808 does, one above the maximum. Arrays may nest 127 deep,
// and 128 gives NULL.
TEST_F(UtilityFunctions, ParseJsonReadsOneDocumentOrGivesNull) {
  // Tests that the parsed value has some text, so the expected cell is true and not 127 pairs of
  // brackets.
  const auto parse = [](const std::string& text) {
    return "RETURN size(toString(parse_json('" + text + "'))) > 0 AS v";
  };
  expect_all({
      {R"(RETURN parse_json('{"b": 1, "a": [true, null, 2.5]}') AS v)",
       "{a: [true, NULL, 2.50], b: 1}"},
      {R"(RETURN from_json(' {"a": 1, "a": 2} ') AS v)", "{a: 2}"},
      {R"(RETURN parse_json('9223372036854775807') AS a, parse_json('9223372036854775808') AS b)",
       "9223372036854775807 | 9223372036854775808.00"},
      {R"(RETURN parse_json('-9223372036854775808') AS a, parse_json('-9223372036854775809') AS b)",
       "-9223372036854775808 | -9223372036854775808.00"},
      {R"(RETURN parse_json('"x"') AS a, parse_json('1e2') AS b, parse_json('null') AS c)",
       "\"x\" | 100.00 | NULL"},
      {"RETURN parse_json('[1,') AS v", "NULL"},
      {"RETURN parse_json('1 2') AS v", "NULL"},
      {"RETURN parse_json(42) AS v", "NULL"},
      {"RETURN parse_json(null) AS v", "NULL"},
      {"RETURN parse_json('') AS v", "NULL"},
      {parse(nested_arrays(127)), "true"},
      {"RETURN parse_json('" + nested_arrays(128) + "') AS v", "NULL"},
      {"RETURN parse_json() AS v", "error: parse_json() requires exactly 1 argument"},
      {"RETURN from_json('1', '2') AS v", "error: parse_json() requires exactly 1 argument"},
  });
}

// The result is the weighted mean of the scores present: 1.0 and 3.0 with weights 1 and 3 give (1
// + 9) / 4 = 2.50. A score that is null, NaN or infinite drops out together with its weight, so
// 1.0, NaN and 3 give 4 / 2 = 2.00. With no score left, or weights that add up to 0, the result is
// NULL. A trailing list is taken as the weights, which is why 0.2 with [1] counts as one score.
// Weights are stricter than scores: NaN and infinity are errors there.
TEST_F(UtilityFunctions, ScoreFuseWeighsPresentLanes) {
  expect_all({
      {"RETURN score_fuse(0.5, null) AS v", "0.50"},
      {"RETURN score_fuse(null, null) AS v", "NULL"},
      {"RETURN score_fuse(1.0, 3.0, [1, 3]) AS v", "2.50"},
      {"RETURN score_fuse(1.0, 3.0, [0, 0]) AS v", "NULL"},
      {"RETURN score_fuse(1.0, $nan, 3) AS v", "2.00"},
      {"RETURN score_fuse(1.0, 1e308 * 10, [1, 5]) AS v", "1.00"},
      {"RETURN score_fuse(0.2, [1]) AS v",
       "error: score_fuse() takes 2 or more scores and an optional trailing weights list: "
       "score_fuse(s1, s2, … [, [w1, w2, …]])"},
      {"RETURN score_fuse(0.2) AS v",
       "error: score_fuse() takes 2 or more scores and an optional trailing weights list: "
       "score_fuse(s1, s2, … [, [w1, w2, …]])"},
      {"RETURN score_fuse(0.2, 0.3, [1]) AS v",
       "error: score_fuse(): 1 weights for 2 scores — the weights list needs one entry per score, "
       "in the same order"},
      {"RETURN score_fuse(0.2, 0.3, [1, -1]) AS v",
       "error: score_fuse(): weight 2 must be a finite number ≥ 0, got -1"},
      {"RETURN score_fuse(0.2, 0.3, [1, 1e308 * 10]) AS v",
       "error: score_fuse(): weight 2 must be a finite number ≥ 0, got inf"},
      {"RETURN score_fuse(0.2, 0.3, [$nan, 1]) AS v",
       "error: score_fuse(): weight 1 must be a finite number ≥ 0, got NaN"},
      {"RETURN score_fuse(0.2, 0.3, ['1', 1]) AS v",
       "error: score_fuse(): weight 1 must be a number, got String"},
      {"RETURN score_fuse(0.2, 'x') AS v",
       "error: score_fuse(): argument 2 must be a number or null, got String"},
      // Weight 2 is checked before score 2 is evaluated.
      {"RETURN score_fuse(0.2, 'x', [1, -2]) AS v",
       "error: score_fuse(): weight 2 must be a finite number ≥ 0, got -2"},
  });
}

// Query preparation rewrites text_score() before a run; a call that reaches the family anyway
// names what is missing.
TEST(UtilityFamily, TextScoreReachingTheFamilyAsksForAnEmbedder) {
  query_test::QueryFixture f;
  EXPECT_EQ(f.eval("text_score(n, 'body', 'q')"),
            "error: text_score() requires set_embedder(). Call g.set_embedder(model) first.");
  // Even without arguments the embedder is what the error asks for, so no argument count is
  // checked before it.
  EXPECT_EQ(f.eval("text_score()"),
            "error: text_score() requires set_embedder(). Call g.set_embedder(model) first.");
}

}  // namespace
}  // namespace utility_tests
}  // namespace tarnel::engine::cypher
