/*
 * Checks when a query is refused for making too much, and with what words. Each test passes a
 * WorkBudget and a count to a check and compares the returned optional: empty means go on, a text
 * is the refusal. A budget that is set replaces the safety ceiling of 10,000,000, even when it is
 * larger. The row checks are given their running count by the caller, while budget_check_consumed
 * keeps its own inside the WorkBudget.
 */
#include "engine/graph/cypher/exec/work_budget.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace tarnel::engine::cypher {
namespace work_budget_tests {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Spells out the whole refusal, so a change of its wording in the engine has to be made here too.
// The unit appears twice in it, and the count is passed as plain digits, such as 10000001.
std::string ceiling_text(const std::string& count, const std::string& unit,
                         const std::string& operation) {
  return "Query materialized " + count + " " + unit + " while executing " + operation +
         ", exceeding the safety ceiling of 10000000 " + unit +
         " that applies when no max_work_units is set. Add a LIMIT clause, or set an explicit "
         "max_work_units (per query: max_work_units=\u2026; per graph or session: "
         "set_default_max_work_units(\u2026)) to choose your own ceiling.";
}

TEST(BudgetCheckRows, ComparesWithTheBudgetOrTheSafetyCeiling) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> budget;
    std::uint64_t current;
    std::uint64_t added;
    std::optional<std::string> expected;
    const char* operation = "UNWIND";
  };
  // Reaching a limit is allowed and passing it is not: 9,999,999 + 1 goes on, 10,000,000 + 1 is
  // refused. With kMax + 1 the sum would wrap to 0 and slip under the budget of 10, so it has to
  // be reported as an overflow.
  const std::vector<Case> cases{
      {"ceiling reached", std::nullopt, 9'999'999, 1, std::nullopt},
      {"ceiling passed on a join", std::nullopt, 10'000'000, 1,
       ceiling_text("10000001", "rows", "MATCH join"), "MATCH join"},
      {"ceiling passed", std::nullopt, 10'000'000, 1, ceiling_text("10000001", "rows", "UNWIND")},
      {"budget reached", 5, 4, 1, std::nullopt},
      {"budget passed", 5, 5, 1,
       "Query produced 6 rows while executing UNWIND, exceeding the max_work_units budget of 5. "
       "Add a LIMIT clause or raise max_work_units."},
      {"zero budget", 0, 0, 1,
       "Query produced 1 rows while executing UNWIND, exceeding the max_work_units budget of 0. "
       "Add a LIMIT clause or raise max_work_units."},
      {"budget above the ceiling", 30'000'000, 0, 20'000'000, std::nullopt},
      {"overflow", 10, kMax, 1, "Query row count overflow while executing UNWIND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkBudget budget(c.budget);
    EXPECT_EQ(budget_check_rows(budget, c.current, c.added, c.operation), c.expected);
  }
}

TEST(BudgetCheckConsumed, AddsToTheQueryWideCounter) {
  WorkBudget budget;
  EXPECT_EQ(budget_check_consumed(budget, 6'000'000, "range()"), std::nullopt);
  // This call brings the total to 12,000,000, and its items stay in the counter although it is
  // refused.
  EXPECT_EQ(budget_check_consumed(budget, 6'000'000, "range()"),
            ceiling_text("12000000", "collection items", "range()"));
  EXPECT_EQ(budget.consumed.load(), 12'000'000u);

  WorkBudget limited(3);
  EXPECT_EQ(budget_check_consumed(limited, 4, "collect()"),
            "Query consumed 4 collection items while executing collect(), exceeding the "
            "max_work_units budget of 3. Add a LIMIT clause or raise max_work_units.");
  // The counter holds 4 here, so adding kMax does not fit in 64 bits. The refusal must leave it at
  // 4, not at the wrapped sum of 3.
  EXPECT_EQ(budget_check_consumed(limited, kMax, "collect()"),
            "Query collection items overflow while executing collect()");
  EXPECT_EQ(limited.consumed.load(), 4u);
}

TEST(BudgetCheckConsumed, LosesNoConcurrentAddition) {
  WorkBudget budget;
  constexpr int kThreads = 8;
  constexpr int kAdds = 20'000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kAdds; ++i) (void)budget_check_consumed(budget, 3, "collect()");
    });
  }
  for (auto& thread : threads) thread.join();
  // 8 threads with 20,000 calls of 3 items make 480,000; a lost update would leave less.
  EXPECT_EQ(budget.consumed.load(), std::uint64_t{3} * kThreads * kAdds);
}

TEST(BudgetCheckWorkUnits, AppliesOnlyASetBudget) {
  // 50,000,000 is past the safety ceiling, yet this check goes on, because without a budget it has
  // no limit.
  EXPECT_EQ(budget_check_range(WorkBudget(), 50'000'000), std::nullopt);
  EXPECT_EQ(budget_check_range(WorkBudget(10), 11),
            "Query produced 11 work units while executing range(), exceeding the max_work_units "
            "budget of 10. Add a LIMIT clause or raise max_work_units.");
  EXPECT_EQ(budget_check_work_units(WorkBudget(10), 10, "MATCH"), std::nullopt);
}

TEST(BudgetCheckCountSubquery, NamesTheSubquery) {
  EXPECT_EQ(budget_check_count_subquery(WorkBudget(), 10'000'001),
            ceiling_text("10000001", "rows", "COUNT subquery"));
  EXPECT_EQ(budget_check_count_subquery(WorkBudget(2), 2), std::nullopt);
  EXPECT_EQ(budget_check_count_subquery(WorkBudget(2), 3),
            "Query produced 3 rows while executing COUNT subquery, exceeding the max_work_units "
            "budget of 2. Add a LIMIT clause or raise max_work_units.");
}

TEST(MaterializationCeiling, ExistsOnlyWithoutABudget) {
  const auto ceiling = materialization_ceiling_for(WorkBudget(), "MATCH join");
  ASSERT_TRUE(ceiling.has_value());
  EXPECT_EQ(format_materialization_ceiling_error(*ceiling, 10'000'001),
            ceiling_text("10000001", "rows", "MATCH join"));
  // With a budget set the optional is empty, so a caller has to test it before use.
  EXPECT_FALSE(materialization_ceiling_for(WorkBudget(5), "MATCH join").has_value());
}

}  // namespace
}  // namespace work_budget_tests
}  // namespace tarnel::engine::cypher
