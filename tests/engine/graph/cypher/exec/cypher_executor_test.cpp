/*
 * Pins how a query's executor reports a stop, gathers warnings and diagnostics, and hands its
 * settings to nested executors and scan contexts. The tests build it over an empty in-memory graph
 * and set its public fields directly, except for the read scope test, which makes a graph on each
 * of three backends. Stops are provoked by a deadline that has already passed or by a cancelled
 * flag, so nothing has to wait.
 */
#include "engine/graph/cypher/exec/cypher_executor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"

namespace tarnel::engine::cypher {
namespace cypher_executor_tests {
namespace {

using scan_test::Backend;

DirGraph empty_graph() { return DirGraph(GraphBackend::memory(MemoryGraph{}), "", 0); }

// Fixed once, one second in the past. Other tests compare a deadline taken over from an executor
// with this same value, which a deadline read afresh from the clock would not equal.
const Deadline kPassed = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));

TEST(QueryTimeoutText, IsTheOneTimeoutText) {
  const std::string text = kQueryTimeoutText;
  // Pins the length in bytes, so an edit that adds or drops text fails here; the em dash counts as
  // three of them in UTF-8.
  EXPECT_EQ(text.size(), 378u);
  EXPECT_NE(text.find("deadline \u2014 timeout_ms=N"), std::string::npos);
  EXPECT_NE(text.find("tn.set_default_timeout(ms)"), std::string::npos);
}

TEST(CheckDeadlineOrCancel, ReadsTheClockOnlyEvery4096thRow) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  const CypherExecutor executor(graph, params, kPassed);
  // A row number that is a multiple of 4096 reads the clock, and 0 is one of them, so a late query
  // stops at its first row. Rows 4095 and 8191 report nothing although the deadline has passed.
  const std::vector<std::pair<std::uint64_t, bool>> cases{
      {0, true},    {1, false},    {2048, false}, {4095, false},
      {4096, true}, {8191, false}, {8192, true}};
  for (const auto& [row, checks] : cases) {
    SCOPED_TRACE(row);
    const auto error = check_deadline_or_cancel(executor, row);
    EXPECT_EQ(error.has_value(), checks);
    if (error) {
      EXPECT_EQ(*error, kQueryTimeoutText);
    }
  }
}

TEST(CheckDeadlineOrCancel, ReportsTheTimeoutBeforeTheCancel) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  CancelFlag flag;
  flag.cancel();
  struct Case {
    const char* name;
    Deadline deadline;
    bool cancelled;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"neither", Deadline::none(), false, std::nullopt},
      {"future deadline", Deadline::after(std::chrono::hours(1)), false, std::nullopt},
      {"late", kPassed, false, kQueryTimeoutText},
      {"cancelled", Deadline::none(), true, "Query cancelled"},
      {"late and cancelled", kPassed, true, kQueryTimeoutText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CypherExecutor executor(graph, params, c.deadline);
    if (c.cancelled) executor.cancel = flag;
    // Row 0 is a row at which the stop conditions are read; at row 1 even the late cases would
    // report nothing.
    EXPECT_EQ(check_deadline_or_cancel(executor, 0), c.expected);
  }
}

TEST(ExecutorWarnings, StoresAndAnnouncesEachTextOnce) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  CypherExecutor executor(graph, params, Deadline::none());
  ::testing::internal::CaptureStderr();
  // A push stores and prints, a merge stores without printing, and both skip a text that is
  // already stored. Texts are compared exactly, so the capital letter and the trailing space make
  // a second warning.
  executor_push_warning(executor, "index missing");
  executor_push_warning(executor, "index missing");
  executor_push_warning(executor, "Index missing ");
  executor_merge_warning(executor, "folded back");
  executor_merge_warning(executor, "index missing");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "warning: index missing\nwarning: Index missing \n");
  EXPECT_EQ(executor_take_warnings(executor),
            (std::vector<std::string>{"index missing", "Index missing ", "folded back"}));
  // Taking the warnings also empties the store.
  EXPECT_TRUE(executor_take_warnings(executor).empty());
}

TEST(ExecutorDiagnostics, KeepsRecordsThatDifferInAnyField) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  CypherExecutor executor(graph, params, Deadline::none());
  const RetrievalDiagnostic plain{"auto", "exact", std::nullopt, std::nullopt};
  RetrievalDiagnostic named = plain;
  named.index = "Doc.embedding";
  // The two records differ in the index alone and both stay; the repeated plain one is dropped, so
  // four calls leave three records in the order of their first arrival.
  executor_record_diagnostic(executor, plain);
  executor_record_diagnostic(executor, named);
  executor_record_diagnostic(executor, plain);
  executor_record_diagnostic(executor, retrieval_diag_default("unsupported_shape"));
  const auto taken = executor_take_diagnostics(executor);
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0], plain);
  EXPECT_EQ(taken[1], named);
  EXPECT_EQ(taken[2].reason, "unsupported_shape");
  EXPECT_TRUE(executor_take_diagnostics(executor).empty());
}

TEST(CypherExecutor, HoldsTheDiskReadScopeUntilDropped) {
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    // Declared before the graph so that it is destroyed after it: the graph is made in this
    // directory.
    fixtures::FixtureDir dir;
    const auto graph = scan_test::make_graph(backend, dir);
    const QueryParams params;
    const DiskGraph* disk = backend_disk_graph(graph->backend);
    ASSERT_EQ(disk != nullptr, backend == Backend::Disk);
    {
      const auto executor = new_cypher_executor(*graph, params, Deadline::none());
      EXPECT_EQ(executor->holds_read_pin(), backend == Backend::Disk);
      if (disk != nullptr) {
        EXPECT_EQ(disk->arena->open_scope_count(), 1u);
      }
    }
    // The inner block has destroyed the executor by now, so a count of 1 here would mean that its
    // read scope outlived it.
    if (disk != nullptr) {
      EXPECT_EQ(disk->arena->open_scope_count(), 0u);
    }
  }
}

TEST(CypherExecutor, StartsWithTheDefaults) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  const auto executor = new_cypher_executor(graph, params, Deadline::none());
  EXPECT_FALSE(executor->row_limit.has_value());
  EXPECT_EQ(executor->csv_import.kind, CsvImportPolicy::Kind::Disabled);
  // The budget object exists from the start, without a cap, and is read here through its pointer
  // with no null check.
  EXPECT_FALSE(executor->work_budget->max_work_units.has_value());
  EXPECT_EQ(executor->work_budget->consumed.load(), 0u);
  EXPECT_FALSE(executor->cancel.has_value());
  EXPECT_TRUE(executor->streaming);
  EXPECT_FALSE(executor->parallel);
}

TEST(CypherExecutor, NestedExecutorSharesBudgetCancelAndSwitchesOnly) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  auto parent = new_cypher_executor(graph, params, kPassed);
  // The parent's fields are moved away from their defaults, so that a value taken over by the
  // nested executor can be told from one that it starts with. The row limit, the CSV policy and
  // the warnings must not carry over.
  parent->row_limit = 5;
  parent->csv_import = CsvImportPolicy::unrestricted();
  parent->work_budget = std::make_shared<WorkBudget>(100);
  parent->cancel = CancelFlag();
  parent->streaming = false;
  parent->parallel = true;
  executor_merge_warning(*parent, "parent only");

  const auto nested = new_nested_executor(*parent);
  // Compares pointers: both executors hold the same budget object, so work done in the nested one
  // counts against the parent's 100 units.
  EXPECT_EQ(nested->work_budget, parent->work_budget);
  EXPECT_FALSE(nested->row_limit.has_value());
  EXPECT_EQ(nested->csv_import.kind, CsvImportPolicy::Kind::Disabled);
  EXPECT_EQ(nested->deadline, parent->deadline);
  EXPECT_FALSE(nested->streaming);
  EXPECT_TRUE(nested->parallel);
  EXPECT_TRUE(executor_take_warnings(*nested).empty());
  // The cancel comes after the nested executor was made, so it can arrive there only through state
  // that the two flags share.
  parent->cancel->cancel();
  EXPECT_TRUE(nested->cancel->is_cancelled());
}

TEST(CypherExecutor, AliasKeysHoldTheDeclaredIdAndTitleFields) {
  DirGraph graph = empty_graph();
  (*graph.id_field_aliases)["Person"] = "person_id";
  (*graph.title_field_aliases)["Person"] = "full_name";
  (*graph.title_field_aliases)["City"] = "full_name";
  const QueryParams params;
  const CypherExecutor executor(graph, params, Deadline::none());
  // Three declarations give two keys, because Person and City share full_name. The set does not
  // tell which type declared a key, nor whether it stands for the id or the title.
  EXPECT_EQ(executor.alias_keys(),
            (InternedKeySet{InternedKey::of("person_id"), InternedKey::of("full_name")}));
}

TEST(ExecutorScanContext, CarriesTheStopConditionsAndParameters) {
  DirGraph graph = empty_graph();
  const QueryParams params{{"p", Value::int64(1)}};
  CypherExecutor executor(graph, params, kPassed);
  executor.cancel = CancelFlag();
  const ScanContext context = executor_scan_context(executor);
  // Compared by address: the context refers to the caller's graph and not to a copy.
  EXPECT_EQ(context.graph, &graph);
  EXPECT_EQ(context.deadline, kPassed);
  EXPECT_NE(context.param("p"), nullptr);
  EXPECT_TRUE(context.cancel.has_value());
  EXPECT_FALSE(context.parallel);
  // The switch changes after the first context was made, so a second one is made to show it.
  executor.parallel = true;
  EXPECT_TRUE(executor_scan_context(executor).parallel);
}

}  // namespace
}  // namespace cypher_executor_tests
}  // namespace tarnel::engine::cypher
