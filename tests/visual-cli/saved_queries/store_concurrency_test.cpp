/*
 * Saves to one store from several threads, then from two processes, and checks that no accepted
 * save is lost. The first test also keeps a reader decoding the file during the writes, so a
 * half-written file would be seen. The second holds two forked children on a pipe until both are
 * ready, then compares the names they saved with what is stored. Both stay under the ceiling of 64
 * saved queries, so a refusal would point to the locking or writing instead.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "visual-cli/saved_queries/query_store.h"
#include "visual-cli/saved_queries/store_operations.h"

namespace tarnel::server {
namespace store_concurrency_test {
namespace {

namespace fs = std::filesystem;

// Two servers of one process on one graph: separate handles, one store file, one staging name.
TEST(QueryStoreConcurrency, TwoHandlesOnOneGraphLoseNoSaveAndAlwaysLeaveAWholeFile) {
  const fixtures::FixtureDir dir;
  const fixtures::ScopedEnv config("TARNEL_VISUAL_CONFIG_DIR", (dir.path() / "cfg").c_str());
  const fs::path graph = dir.write("g.trn", "graph");
  const std::shared_ptr<QueryStore> handles[] = {query_store_file(graph.string()),
                                                 query_store_file(graph.string())};
  // With two distinct objects, the writers can't be serialised by something private to one handle.
  ASSERT_NE(handles[0].get(), handles[1].get());
  const fs::path file = *handles[0]->store_file;

  std::atomic<bool> writing{true};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (writing.load()) {
      std::ifstream in(file, std::ios::binary);
      // The file doesn't exist before the first save, so a failed open isn't counted as torn.
      if (!in) continue;
      std::stringstream all;
      all << in.rdbuf();
      if (!deserialize_store_file_from_json(all.str())) torn.fetch_add(1);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      // Threads 0 and 2 use the first handle, 1 and 3 the second, so writers contend both within a
      // handle and across handles.
      const QueryStore& store = *handles[t % 2];
      for (int i = 0; i < 8; ++i) {
        const std::string name = "t" + std::to_string(t) + "q" + std::to_string(i);
        EXPECT_TRUE(query_store_save(store, name, "RETURN " + std::to_string(i)).has_value());
        EXPECT_TRUE(query_store_record_run(store, name).has_value());
      }
    });
  }
  // The writers are joined before the flag is cleared, which keeps the reader running through all
  // the writes.
  for (std::thread& writer : writers) writer.join();
  writing.store(false);
  reader.join();

  EXPECT_EQ(torn.load(), 0);
  const StoreFile stored = query_store_load(*handles[1]).value();
  std::set<std::string> names;
  for (const SavedQuery& entry : stored.saved) names.insert(entry.name);
  // Four threads with eight names each make 32. The set shows that no name was lost, the list size
  // that none was stored twice.
  EXPECT_EQ(names.size(), 32u);
  EXPECT_EQ(stored.saved.size(), 32u);
  // The 32 recorded runs are distinct, so history is cut to its limit of 20.
  EXPECT_EQ(stored.history.size(), 20u);
}

// A saving process of its own: waits for the start, then saves PREFIX0 .. PREFIX{count-1}, each
// through a handle built as a server builds its own; exits with the number of refused saves.
pid_t fork_saver(const fs::path& graph, const int (&start)[2], const std::string& prefix,
                 int count) {
  // The parent returns at once; the child never returns into the test, because it leaves through
  // _exit and so skips the destructors of the fixtures it inherited.
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(start[1]);
  char go = 0;
  // Nothing is ever written to the pipe: read gives 0 once the last write end closes, and that is
  // the start signal. The child closes its own copy first, or it would wait for itself. Status 100
  // can't be mistaken for a count of refused saves, which is at most 30 here.
  if (::read(start[0], &go, 1) < 0) ::_exit(100);
  const std::shared_ptr<QueryStore> store = query_store_file(graph.string());
  int refused = 0;
  for (int i = 0; i < count; ++i) {
    if (!query_store_save(*store, prefix + std::to_string(i), "RETURN " + std::to_string(i))) {
      ++refused;
    }
  }
  ::_exit(refused);
}

// Two servers of two processes on one graph, saving at the same moment: every save answered is in
// the store afterwards.
TEST(QueryStoreConcurrency, TwoProcessesSavingAtOnceLoseNoAnsweredSave) {
  const fixtures::FixtureDir dir;
  const fixtures::ScopedEnv config("TARNEL_VISUAL_CONFIG_DIR", (dir.path() / "cfg").c_str());
  const fs::path graph = dir.write("g.trn", "graph");
  const std::shared_ptr<QueryStore> store = query_store_file(graph.string());
  for (int round = 0; round < 5; ++round) {
    std::error_code ignored;
    // Each round adds 60 new names, so a second round on the same file would pass the ceiling of
    // 64.
    fs::remove(*store->store_file, ignored);
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    const std::string prefixes[] = {"a" + std::to_string(round) + "q",
                                    "b" + std::to_string(round) + "q"};
    const pid_t savers[] = {fork_saver(graph, start, prefixes[0], 30),
                            fork_saver(graph, start, prefixes[1], 30)};
    ::close(start[0]);
    ::close(start[1]);  // the pipe's end, once every writer has closed it, starts both
    for (const pid_t saver : savers) {
      int status = 0;
      ASSERT_EQ(::waitpid(saver, &status, 0), saver);
      // A child killed by a signal has no exit status to read as a count.
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "refused saves";
    }
    const StoreFile stored = query_store_load(*store).value();
    std::set<std::string> names;
    for (const SavedQuery& entry : stored.saved) names.insert(entry.name);
    std::vector<std::string> lost;
    for (const std::string& prefix : prefixes) {
      for (int i = 0; i < 30; ++i) {
        if (!names.contains(prefix + std::to_string(i))) lost.push_back(prefix + std::to_string(i));
      }
    }
    // Comparing whole vectors prints the names that went missing.
    EXPECT_EQ(lost, std::vector<std::string>{}) << "round " << round;
    EXPECT_EQ(stored.saved.size(), 60u);
  }
}

}  // namespace
}  // namespace store_concurrency_test
}  // namespace tarnel::server
