// What a refused variable-length query holds at once: the walks and results of the enumerations on
// every worker of the query pool count against the query's one budget, so the heap in use while
// the query runs stays within a bound that the budget sets, however many workers enumerate.

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace variable_length_held_memory_tests {
namespace {

// Enough leaves that the first hop runs on the query pool.
constexpr std::uint32_t kLeaves = 9'000;
constexpr std::uint32_t kHubs = 4;
// From a leaf: 4 walks of one edge, 4 * 8,999 of two and 4 * 8,999 * 3 of three, about 144,000
// in all, so every worker's enumeration holds far more than its share of the budget.
constexpr std::uint64_t kBudget = 200'000;
// The heap one held walk or result may take, with its steps and the slack of growing lists.
constexpr std::uint64_t kBytesPerUnit = 192;
// The heap one held walk takes, with its steps, in the deque of its enumeration.
constexpr std::uint64_t kBytesPerWalk = 96;
// A quarter of the budget's matches of a path and two nodes, with their list.
constexpr std::uint64_t kHeldMatchesBytes = kBudget / 4 * 384;
// What a worker may add between two checks of the query's totals: the walks it makes between two
// stop checks (16,384) and one hub's edges more.
constexpr std::uint64_t kUnitsPerWorkerCheck = 16'384 + kLeaves;

// The walks and the results each count against the budget; each worker may pass it by what it
// makes between two checks.
std::uint64_t held_bound() {
  const std::uint64_t workers = query_pool_size().value_or(1);
  return kBytesPerUnit * (2 * kBudget + workers * kUnitsPerWorkerCheck);
}

// Every hub joined to every leaf.
std::shared_ptr<DirGraph> hub_graph() {
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < kLeaves; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i), Value::string("leaf" + std::to_string(i)), "Leaf", {}});
  }
  for (std::uint32_t h = 0; h < kHubs; ++h) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(kLeaves + h), Value::string("hub" + std::to_string(h)), "Hub", {}});
    for (std::uint32_t i = 0; i < kLeaves; ++i) {
      g.edges.push_back(fixtures::ContainerEdge{kLeaves + h, i, "LINKS", {}});
    }
  }
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

std::uint64_t heap_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct HeldRun {
  std::string error;
  std::uint64_t peak_growth = 0;  // the most heap in use above its level before the query
};

// Runs `query` under the budget while another thread samples the heap in use.
HeldRun run_sampled(const DirGraph& graph, const std::string& query) {
  HeldRun run;
  const std::uint64_t before = heap_in_use();
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> peak{before};
  std::thread sampler([&] {
    while (!done.load(std::memory_order_acquire)) {
      const std::uint64_t now = heap_in_use();
      if (now > peak.load(std::memory_order_relaxed)) peak.store(now, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  {
    ExecuteOptions options;
    options.max_work_units = kBudget;
    auto result = execute_read(graph, query, options);
    if (!result) run.error = fmt_engine_error(result.error());
  }
  done.store(true, std::memory_order_release);
  sampler.join();
  run.peak_growth = peak.load() > before ? peak.load() - before : 0;
  return run;
}

TEST(VariableLengthHeldMemory, ARefusedWalkHoldsWithinItsBudgetOnEveryWorkerTogether) {
  const std::shared_ptr<DirGraph> graph = hub_graph();
  ASSERT_NE(graph, nullptr);
  const std::vector<std::string> queries = {
      "MATCH (a:Leaf)-[*1..3]-(b) RETURN count(*)",
      "MATCH (a:Leaf)-[:LINKS*1..3]-(b) RETURN count(*) AS n",
      "MATCH (a:Leaf)-[*2..3]-(b) RETURN count(*)",
  };
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    const HeldRun run = run_sampled(*graph, query);
    EXPECT_TRUE(run.error.starts_with("Cypher execution error: Query produced ")) << run.error;
    EXPECT_TRUE(
        run.error.ends_with(" work units while executing MATCH expansion, exceeding the "
                            "max_work_units budget of 200000. Add a LIMIT clause or "
                            "raise max_work_units."))
        << run.error;
    EXPECT_LE(run.peak_growth, held_bound())
        << "held " << (run.peak_growth >> 20) << " MiB at most, the budget allows "
        << (held_bound() >> 20) << " MiB on " << query_pool_size().value_or(1) << " workers";
  }
}

// A refused query holds less than a budget's worth of matches or results: a count holds the walks
// alone (a result is only its end node), and a query that builds its matches counts them once they
// pass a share of the budget instead of holding all of them before the refusal.
TEST(VariableLengthHeldMemory, ARefusedQueryHoldsNoBudgetOfMatchesOrResults) {
  const std::shared_ptr<DirGraph> graph = hub_graph();
  ASSERT_NE(graph, nullptr);
  const std::uint64_t workers = query_pool_size().value_or(1);
  // The walks the budget lets the enumerations hold, each with its steps, and what each worker
  // may add between two checks.
  const std::uint64_t walks = kBytesPerWalk * (kBudget + workers * kUnitsPerWorkerCheck);
  struct Case {
    std::string query;
    std::uint64_t bound;
  };
  const std::vector<Case> cases = {
      {"MATCH (a:Leaf)-[*1..3]-(b) RETURN count(*)", walks},
      {"PROFILE MATCH (a:Leaf)-[*1..3]-(b) RETURN count(*)", walks + kHeldMatchesBytes},
      {"MATCH p = (a:Leaf)-[*1..3]-(b) RETURN size(collect(p))", walks + kHeldMatchesBytes},
      // Each worker finishes the start it has begun when the share is passed: a leaf's matches
      // reach every node of the graph.
      {"MATCH (a:Leaf)-[*1..2]-(b) RETURN count(DISTINCT [a, b])", walks + 2 * kHeldMatchesBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HeldRun run = run_sampled(*graph, c.query);
    // The figure is the walks or results held when a check found too many, or one match past
    // the budget.
    EXPECT_TRUE(run.error.starts_with("Cypher execution error: Query produced ")) << run.error;
    EXPECT_TRUE(
        run.error.ends_with(" work units while executing MATCH expansion, exceeding the "
                            "max_work_units budget of 200000. Add a LIMIT clause or "
                            "raise max_work_units."))
        << run.error;
    EXPECT_LE(run.peak_growth, c.bound)
        << "held " << (run.peak_growth >> 20) << " MiB at most, allowed " << (c.bound >> 20)
        << " MiB on " << workers << " workers";
  }
}

// An answered query whose matches pass the held share of the budget is counted, then built: its
// rows are those of a run whose budget lets it hold them from the start.
TEST(VariableLengthHeldMemory, AnAnsweredQueryPastTheHeldShareKeepsItsRows) {
  const std::shared_ptr<DirGraph> graph = hub_graph();
  ASSERT_NE(graph, nullptr);
  // From a hub: 9,000 walks of one edge and 9,000 * 3 of two; 144,000 from the four.
  const std::vector<std::string> queries = {
      "MATCH p = (h:Hub)-[*1..2]-(b) RETURN size(collect(p)) AS n",
      "PROFILE MATCH (h:Hub)-[*1..2]-(b) RETURN count(*) AS n",
      "MATCH (h:Hub)-[*1..2]-(b) RETURN id(h) AS h, id(b) AS b",
      "MATCH p = (h:Hub)-[*1..2]-(b) WHERE id(b) % 7 = 1 RETURN id(h) AS h, length(p) AS n",
  };
  const auto rows_of = [&](const std::string& query, std::uint64_t budget) {
    ExecuteOptions options;
    options.max_work_units = budget;
    auto result = execute_read(*graph, query, options);
    std::vector<std::string> rows;
    if (!result) {
      rows.push_back(fmt_engine_error(result.error()));
      return rows;
    }
    for (const auto& row : result->rows) {
      std::string text;
      for (const Value& value : row) text += debug_string(value) + " ";
      rows.push_back(std::move(text));
    }
    return rows;
  };
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    const std::vector<std::string> held = rows_of(query, kBudget);
    EXPECT_EQ(held, rows_of(query, 10 * kBudget));
    EXPECT_GE(held.size(), 1u);
  }
  EXPECT_EQ(rows_of(queries[0], kBudget), std::vector<std::string>{"Int64(144000) "});
}

}  // namespace
}  // namespace variable_length_held_memory_tests
}  // namespace tarnel::engine::cypher
