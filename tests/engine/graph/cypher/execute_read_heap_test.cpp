#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/base/heap_retention.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/process_memory.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace execute_read_heap_tests {
namespace {

// Enough nodes that a pair of them passes the viewer's 2,000,000-unit budget.
constexpr int kNodes = 1'500;
constexpr std::uint64_t kBudget = 2'000'000;
// Runs, each on a thread of its own that lives to the end, as a server's request threads do.
constexpr int kRuns = 5;
constexpr std::uint64_t kAllowedGrowth = std::uint64_t{64} << 20;

std::shared_ptr<DirGraph> pair_graph() {
  fixtures::ContainerDescription g;
  for (int i = 0; i < kNodes; ++i) {
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(i), Value::string("p" + std::to_string(i)), "P", {}});
  }
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

using fixtures::private_resident;

struct QueryRun {
  std::string error;
  std::uint64_t resident_after = 0;
};

// Runs `query` `kRuns` times, one run at a time, each on its own thread; every thread stays alive
// until the last run has ended.
std::vector<QueryRun> run_on_live_threads(const DirGraph& graph, const std::string& query) {
  std::vector<QueryRun> runs(kRuns);
  std::mutex mutex;
  std::condition_variable turn_changed;
  int turn = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] {
      std::unique_lock lock(mutex);
      turn_changed.wait(lock, [&] { return turn == i; });
      {
        ExecuteOptions options;
        options.max_work_units = kBudget;
        auto result = execute_read(graph, query, options);
        if (!result) runs[i].error = fmt_engine_error(result.error());
      }
      runs[i].resident_after = private_resident();
      ++turn;
      turn_changed.notify_all();
      turn_changed.wait(lock, [&] { return turn == kRuns; });
    });
  }
  for (std::thread& thread : threads) thread.join();
  return runs;
}

TEST(ExecuteReadHeap, RepeatedRefusedQueriesKeepTheHeapWhereTheFirstLeftIt) {
  // The settings a served graph runs under once its query pool is built.
  retain_freed_heap();
  const std::shared_ptr<DirGraph> graph = pair_graph();
  ASSERT_NE(graph, nullptr);
  struct Case {
    std::string query;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"MATCH (a:P), (b:P) RETURN count(*)",
       "Query produced 2000001 rows while executing MATCH join, exceeding the max_work_units "
       "budget of 2000000"},
      {"MATCH (a:P), (b:P) RETURN a.name, b.name",
       "Query produced 2000001 rows while executing MATCH join, exceeding the max_work_units "
       "budget of 2000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::vector<QueryRun> runs = run_on_live_threads(*graph, c.query);
    for (const QueryRun& run : runs)
      EXPECT_NE(run.error.find(c.refusal), std::string::npos) << run.error;
    const std::uint64_t first = runs.front().resident_after;
    const std::uint64_t last = runs.back().resident_after;
    ASSERT_GT(first, 0u);
    EXPECT_LE(last, first + kAllowedGrowth)
        << "resident after the first run " << (first >> 20) << " MiB, after run " << kRuns << " "
        << (last >> 20) << " MiB";
  }
}

}  // namespace
}  // namespace execute_read_heap_tests
}  // namespace tarnel::engine::cypher
