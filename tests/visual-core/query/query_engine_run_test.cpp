/*
 * Checks how a time-out becomes a deadline and how a query run reports its result or failure.
 * query_deadline is tested with a fixed time point, so the sums are exact and do not depend on the
 * real clock. The run tests use an empty graph, with queries that make their own rows, and pass
 * the time-out and stop flag through query_engine_run. A time-out of zero and one too large for
 * the clock both have to end as no deadline, and failures of the engine have to arrive as errors
 * of kind Query.
 */
#include "visual-core/query/query_engine_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"

namespace tarnel::visual {
namespace query_engine_run_tests {
namespace {

using Clock = engine::Deadline::Clock;

TEST(QueryDeadline, AddsSecondsAndNanosecondsWithACarry) {
  const Clock::time_point now{std::chrono::nanoseconds(5'700'000'000)};
  struct Case {
    std::string name;
    QueryTimeout timeout;
    std::chrono::nanoseconds expected;
  };
  // In the carry case 5.7 s plus 1.5 s gives 7.2 s: the nanosecond parts, 0.7 s and 0.5 s, add up
  // to more than one second.
  const std::vector<Case> cases = {
      {"one nanosecond", {0, 1}, std::chrono::nanoseconds(5'700'000'001)},
      {"seconds", {30, 0}, std::chrono::nanoseconds(35'700'000'000)},
      {"nanoseconds with a carry", {1, 500'000'000}, std::chrono::nanoseconds(7'200'000'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::Deadline deadline = query_deadline(now, c.timeout);
    ASSERT_TRUE(deadline.instant().has_value());
    EXPECT_EQ(deadline.instant()->time_since_epoch(), c.expected);
  }
}

// The time-out texts say "0 means no deadline"; a zero time-out is none, not one passed at once.
TEST(QueryDeadline, AZeroTimeOutMeansNoDeadline) {
  const Clock::time_point now{std::chrono::nanoseconds(5'700'000'000)};
  EXPECT_TRUE(query_deadline(now, {0, 0}).is_none());
}

// Summing 1 to 100000 gives 100000 * 100001 / 2 = 5000050000, so the exact result also shows that
// the run was not cut short.
TEST(QueryEngineRun, AZeroTimeOutRunsTheQuery) {
  const engine::DirGraph graph = engine::new_graph();
  const engine::cypher::QueryParams none;
  const auto result = query_engine_run(graph, "UNWIND range(1, 100000) AS x RETURN sum(x) AS s",
                                       none, {0, 0}, std::nullopt);
  ASSERT_TRUE(result.has_value()) << core_error_display(result.error());
  ASSERT_EQ(result->rows.size(), 1u);
  EXPECT_EQ(result->rows[0][0].as_int64(), 5'000'050'000);
}

// A stopping server sets the time-out's flag: a query then ends as cancelled, deadline or not.
TEST(QueryEngineRun, TheStopFlagCancelsTheQuery) {
  const engine::DirGraph graph = engine::new_graph();
  const engine::cypher::QueryParams none;
  // Zero seconds means no deadline and 30 seconds a distant one; the flag must be heeded in both.
  for (const std::uint64_t secs : {std::uint64_t{0}, std::uint64_t{30}}) {
    SCOPED_TRACE(secs);
    const engine::CancelFlag stop;
    // Set before the run begins, so the outcome does not depend on how fast the query is.
    stop.cancel();
    const auto result = query_engine_run(graph, "UNWIND range(1, 100000) AS x RETURN sum(x) AS s",
                                         none, {secs, 0, stop}, std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), CoreErrorKind::Query);
    ASSERT_NE(result.error().as_query(), nullptr);
    EXPECT_TRUE(result.error().as_query()->is<engine::EngineError::Cancelled>())
        << core_error_display(result.error());
  }
}

TEST(QueryDeadline, ASumPastTheClockMeansNoDeadline) {
  const Clock::time_point now{std::chrono::nanoseconds(5'700'000'000)};
  // The whole seconds that fit in a signed 64-bit count of nanoseconds: 9223372036.
  const std::uint64_t clock_secs = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
  EXPECT_TRUE(query_deadline(now, {std::numeric_limits<std::uint64_t>::max(), 0}).is_none());
  // The fraction alone takes this past the limit, which lies at about 9223372036.85 s, even before
  // now is added. Ten seconds less plus the 5.7 s of now still fits, so the next line expects a
  // real deadline.
  EXPECT_TRUE(query_deadline(now, {clock_secs, 999'999'999}).is_none());
  EXPECT_FALSE(query_deadline(now, {clock_secs - 10, 0}).is_none());
}

// A wrapped sum could give a deadline in the past and stop the query at once; the result 41 + 1 =
// 42 shows that it ran.
TEST(QueryEngineRun, AnOverflowingTimeOutStillRuns) {
  const engine::DirGraph graph = engine::new_graph();
  const engine::cypher::QueryParams parameters = {{"x", engine::Value::int64(41)}};
  const auto result =
      query_engine_run(graph, "RETURN $x + 1 AS y", parameters,
                       {std::numeric_limits<std::uint64_t>::max(), 0}, std::nullopt);
  ASSERT_TRUE(result.has_value()) << core_error_display(result.error());
  ASSERT_EQ(result->rows.size(), 1u);
  EXPECT_EQ(result->rows[0][0].as_int64(), 42);
}

TEST(QueryEngineRun, EngineFailuresAreQueryErrors) {
  const engine::DirGraph graph = engine::new_graph();
  const engine::cypher::QueryParams none;
  struct Case {
    std::string name;
    std::string text;
    std::string display_prefix;
  };
  const std::vector<Case> cases = {
      {"a write", "CREATE (n:X)",
       "query failed: Invalid argument: " + std::string(engine::cypher::kReadOnlyRefusal)},
      {"a syntax error", "RETURN (", "query failed: Cypher syntax error"},
      {"the work budget", "UNWIND range(1, 2100000) AS a RETURN count(*)", "query failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = query_engine_run(graph, c.text, none, {30, 0}, 10);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), CoreErrorKind::Query);
    const std::string display = core_error_display(result.error());
    // rfind with position 0 matches at the start of the text or not at all, so this tests for a
    // prefix.
    EXPECT_EQ(display.rfind(c.display_prefix, 0), 0u) << display;
  }
  // The same query without the last argument of 10 fails too: 2100000 rows exceed the budget of
  // 2000000 work units.
  const auto budget = query_engine_run(graph, "UNWIND range(1, 2100000) AS a RETURN count(*)", none,
                                       {30, 0}, std::nullopt);
  ASSERT_FALSE(budget.has_value());
  EXPECT_NE(
      core_error_display(budget.error()).find("exceeding the max_work_units budget of 2000000"),
      std::string::npos)
      << core_error_display(budget.error());
}

}  // namespace
}  // namespace query_engine_run_tests
}  // namespace tarnel::visual
