#include "engine/graph/core/query_pool.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarnel::engine {
namespace query_pool_tests {
namespace {

TEST(ParseQueryThreads, AcceptsAPositiveCountWithBlanksAndAPlus) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::uint64_t> expected;
  };
  const std::vector<Case> cases{
      {"plain", "6", 6},
      {"blanks around", " 6 ", 6},
      {"tab and newline", "\t6\n", 6},
      {"no-break space", "\u00a06\u3000", 6},
      {"plus", "+6", 6},
      {"largest", "18446744073709551615", 18446744073709551615ull},
      {"zero", "0", std::nullopt},
      {"negative", "-3", std::nullopt},
      {"word", "six", std::nullopt},
      {"plus alone", "+", std::nullopt},
      {"two pluses", "++6", std::nullopt},
      {"empty", "", std::nullopt},
      {"blank", "  ", std::nullopt},
      {"inner blank", "1 2", std::nullopt},
      {"21 digits", "123456789012345678901", std::nullopt},
      {"just past 64 bits", "18446744073709551616", std::nullopt},
      {"not UTF-8", "6\xff", std::nullopt},
      {"fraction", "6.0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_query_threads(c.text), c.expected);
  }
}

struct WorkerSeen {
  std::string name;
  std::size_t stack_bytes = 0;
  std::thread::id id;
};

WorkerSeen this_worker() {
  WorkerSeen seen;
  char name[16] = {};
  (void)pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    (void)pthread_attr_getstacksize(&attr, &seen.stack_bytes);
    pthread_attr_destroy(&attr);
  }
  seen.id = std::this_thread::get_id();
  return seen;
}

// Runs `items` slow items in one region and returns what each item saw of its thread.
std::vector<WorkerSeen> run_items(std::size_t items) {
  std::vector<WorkerSeen> seen(items);
  const std::atomic<bool> stop{false};
  run_on_query_pool([&] {
    parallel_ranges(items, 1, stop, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seen[i] = this_worker();
      }
    });
  });
  return seen;
}

// Runs in its own process with TARNEL_QUERY_THREADS=3 (a ctest entry of its own): the pool is
// built once per process, from the value the variable has then.
TEST(QueryPoolWorkers, AreNamedBySlotAndHaveLargeStacks) {
  const char* setting = std::getenv("TARNEL_QUERY_THREADS");
  if (setting == nullptr || std::string(setting) != "3") {
    GTEST_SKIP() << "runs under TARNEL_QUERY_THREADS=3";
  }
  const std::set<std::string> names{"tarnel-query-0", "tarnel-query-1", "tarnel-query-2"};
  const std::thread::id caller = std::this_thread::get_id();
  for (const WorkerSeen& seen : run_items(64)) {
    EXPECT_TRUE(names.contains(seen.name)) << seen.name;
    EXPECT_GE(seen.stack_bytes, kQueryThreadStackBytes);
    EXPECT_NE(seen.id, caller);
  }
  EXPECT_EQ(query_pool_size(), 3u);

  ASSERT_EQ(setenv("TARNEL_QUERY_THREADS", "5", 1), 0);
  for (const WorkerSeen& seen : run_items(64)) {
    EXPECT_TRUE(names.contains(seen.name)) << seen.name;
  }
  EXPECT_EQ(query_pool_size(), 3u);
}

// Runs in its own process with TARNEL_QUERY_THREADS=3: a region the caller joins runs on the
// caller, inside the pool, and its parallel loops on the caller and the pool's workers.
TEST(QueryPoolWorkers, TakeTheirPartOfARegionTheCallerJoins) {
  const char* setting = std::getenv("TARNEL_QUERY_THREADS");
  if (setting == nullptr || std::string(setting) != "3") {
    GTEST_SKIP() << "runs under TARNEL_QUERY_THREADS=3";
  }
  const std::set<std::string> names{"tarnel-query-0", "tarnel-query-1", "tarnel-query-2"};
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  bool inside = false;
  std::vector<WorkerSeen> seen(64);
  join_query_pool([&] {
    ran_on = std::this_thread::get_id();
    inside = in_query_pool();
    // A region opened inside runs inline, on the caller.
    run_on_query_pool([&] { EXPECT_EQ(std::this_thread::get_id(), caller); });
    const std::atomic<bool> stop{false};
    parallel_ranges(seen.size(), 1, stop, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seen[i] = this_worker();
      }
    });
  });
  EXPECT_EQ(ran_on, caller);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(in_query_pool());
  std::set<std::thread::id> threads;
  for (const WorkerSeen& item : seen) {
    EXPECT_TRUE(item.id == caller || names.contains(item.name)) << item.name;
    threads.insert(item.id);
  }
  EXPECT_GE(threads.size(), 2u);
  EXPECT_LE(threads.size(), 3u);
  EXPECT_FALSE(query_pool_building());
}

// Runs in its own process with TARNEL_QUERY_THREADS=64 (a ctest entry of its own): a pool wider
// than the machine gets every worker it asks for, and the scheduler prints nothing about it.
TEST(QueryPoolWorkers, WiderThanTheMachineGetAllWorkersSilently) {
  const char* setting = std::getenv("TARNEL_QUERY_THREADS");
  if (setting == nullptr || std::string(setting) != "64") {
    GTEST_SKIP() << "runs under TARNEL_QUERY_THREADS=64";
  }
  ::testing::internal::CaptureStderr();
  const std::vector<WorkerSeen> seen = run_items(256);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(query_pool_size(), 64u);
}

// The number of threads of this process.
std::size_t process_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

// The worker stack size the scheduler applies now; the pool's build sets the engine's.
std::size_t scheduler_stack_size() {
  return tbb::global_control::active_value(tbb::global_control::thread_stack_size);
}

// In a fresh process (the death test re-runs this binary): asking for the size builds nothing and
// starts no thread, and the build that follows keeps the count read by the size query.
void size_is_known_before_the_build() {
  if (setenv("TARNEL_QUERY_THREADS", "2", 1) != 0) std::_Exit(2);
  if (scheduler_stack_size() == kQueryThreadStackBytes) std::_Exit(9);  // set up already
  const std::size_t threads = process_threads();
  if (query_pool_size() != std::optional<std::size_t>(2)) std::_Exit(3);
  if (query_pool_building()) std::_Exit(12);
  if (process_threads() != threads) std::_Exit(4);
  if (scheduler_stack_size() == kQueryThreadStackBytes) std::_Exit(10);
  if (setenv("TARNEL_QUERY_THREADS", "4", 1) != 0) std::_Exit(5);
  std::set<std::thread::id> workers;
  std::mutex mutex;
  run_on_query_pool([&] {
    std::atomic<bool> stop{false};
    parallel_ranges(4096, 1, stop, [&](std::size_t, std::size_t) {
      std::lock_guard lock(mutex);
      workers.insert(std::this_thread::get_id());
    });
  });
  if (workers.empty() || workers.size() > 2) std::_Exit(6);
  if (query_pool_building()) std::_Exit(13);
  if (scheduler_stack_size() != kQueryThreadStackBytes) std::_Exit(11);
  if (query_pool_size() != std::optional<std::size_t>(2)) std::_Exit(7);
  if (current_pool_concurrency() == 0) std::_Exit(8);
  std::_Exit(0);
}

TEST(QueryPoolSize, IsKnownWithoutBuildingThePool) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(size_is_known_before_the_build(), ::testing::ExitedWithCode(0), "");
}

// A count beyond what a pool holds: no size, and regions run on the caller.
void huge_count_has_no_pool() {
  if (setenv("TARNEL_QUERY_THREADS", "99999999999", 1) != 0) std::_Exit(2);
  if (query_pool_size().has_value()) std::_Exit(3);
  std::thread::id ran_on;
  run_on_query_pool([&] { ran_on = std::this_thread::get_id(); });
  if (ran_on != std::this_thread::get_id()) std::_Exit(4);
  if (query_pool_size().has_value()) std::_Exit(5);
  join_query_pool([&] { ran_on = std::thread::id(); });
  if (ran_on != std::thread::id()) std::_Exit(6);
  if (query_pool_building()) std::_Exit(7);
  std::_Exit(0);
}

TEST(QueryPoolSize, IsNoneForACountBeyondAPool) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(huge_count_has_no_pool(), ::testing::ExitedWithCode(0), "");
}

// A single worker: no thread is started and nothing is built until the first region.
void one_worker_starts_nothing_in_the_background() {
  if (setenv("TARNEL_QUERY_THREADS", "1", 1) != 0) std::_Exit(2);
  const std::size_t threads = process_threads();
  start_query_pool_in_background();
  if (process_threads() != threads) std::_Exit(3);
  if (scheduler_stack_size() == kQueryThreadStackBytes) std::_Exit(4);
  std::thread::id ran_on;
  run_on_query_pool([&] { ran_on = std::this_thread::get_id(); });
  if (ran_on == std::this_thread::get_id()) std::_Exit(5);  // a worker ran it
  if (scheduler_stack_size() != kQueryThreadStackBytes) std::_Exit(6);
  if (query_pool_size() != std::optional<std::size_t>(1)) std::_Exit(7);
  std::_Exit(0);
}

TEST(QueryPoolInBackground, OneWorkerStartsNoThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(one_worker_starts_nothing_in_the_background(), ::testing::ExitedWithCode(0), "");
}

// Two workers: the build starts on a thread of its own, and the first region finds the pool.
void two_workers_build_in_the_background() {
  if (setenv("TARNEL_QUERY_THREADS", "2", 1) != 0) std::_Exit(2);
  start_query_pool_in_background();
  if (scheduler_stack_size() != kQueryThreadStackBytes) std::_Exit(3);
  std::thread::id ran_on;
  run_on_query_pool([&] { ran_on = std::this_thread::get_id(); });
  if (ran_on == std::this_thread::get_id()) std::_Exit(4);
  if (query_pool_size() != std::optional<std::size_t>(2)) std::_Exit(5);
  std::exit(0);  // joins the starter thread on the way out
}

TEST(QueryPoolInBackground, TwoWorkersBuildOnAThreadOfItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(two_workers_build_in_the_background(), ::testing::ExitedWithCode(0), "");
}

TEST(RunOnQueryPool, RunsARegionInARegionInline) {
  std::thread::id outer;
  std::thread::id inner;
  bool inner_in_pool = false;
  run_on_query_pool([&] {
    outer = std::this_thread::get_id();
    run_on_query_pool([&] {
      inner = std::this_thread::get_id();
      inner_in_pool = in_query_pool();
    });
  });
  EXPECT_EQ(outer, inner);
  EXPECT_TRUE(inner_in_pool);
  EXPECT_FALSE(in_query_pool());
}

TEST(ParallelRanges, CoversEveryIndexOnceAndSkipsAfterAStop) {
  std::vector<std::atomic<int>> hits(100'000);
  const std::atomic<bool> running{false};
  run_on_query_pool([&] {
    parallel_ranges(hits.size(), 64, running, [&](std::size_t begin, std::size_t end) {
      EXPECT_LE(end - begin, 64u);
      for (std::size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
    });
  });
  for (const auto& hit : hits) ASSERT_EQ(hit.load(), 1);

  std::atomic<bool> stop{false};
  std::atomic<std::size_t> ran{0};
  run_on_query_pool([&] {
    parallel_ranges(100'000, 1, stop, [&](std::size_t, std::size_t) {
      ran.fetch_add(1);
      stop.store(true);
    });
  });
  EXPECT_LT(ran.load(), 1'000u);
}

}  // namespace
}  // namespace query_pool_tests
}  // namespace tarnel::engine
