#include <gtest/gtest.h>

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
  ASSERT_NE(handles[0].get(), handles[1].get());
  const fs::path file = *handles[0]->store_file;

  std::atomic<bool> writing{true};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (writing.load()) {
      std::ifstream in(file, std::ios::binary);
      if (!in) continue;
      std::stringstream all;
      all << in.rdbuf();
      if (!deserialize_store_file_from_json(all.str())) torn.fetch_add(1);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      const QueryStore& store = *handles[t % 2];
      for (int i = 0; i < 8; ++i) {
        const std::string name = "t" + std::to_string(t) + "q" + std::to_string(i);
        EXPECT_TRUE(query_store_save(store, name, "RETURN " + std::to_string(i)).has_value());
        EXPECT_TRUE(query_store_record_run(store, name).has_value());
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  writing.store(false);
  reader.join();

  EXPECT_EQ(torn.load(), 0);
  const StoreFile stored = query_store_load(*handles[1]).value();
  std::set<std::string> names;
  for (const SavedQuery& entry : stored.saved) names.insert(entry.name);
  EXPECT_EQ(names.size(), 32u);
  EXPECT_EQ(stored.saved.size(), 32u);
  EXPECT_EQ(stored.history.size(), 20u);
}

}  // namespace
}  // namespace store_concurrency_test
}  // namespace tarnel::server
