/*
 * Checks that the catalog lock admits one holder at a time, is released with its handle, and makes
 * a blocked caller fail with a busy error after a bounded wait. The earlier tests work mostly with
 * bare handles, one of them destroyed by a second thread while the main thread waits. The last
 * test runs whole saves from two threads through save_new_view, so a lost update shows as a
 * missing name in the final listing.
 */
#include "visual-cli/views/catalog_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "visual-cli/views/catalog_store.h"

namespace tarnel::server {
namespace catalog_lock_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One locked save of a new view, as the save operation runs it: lock, read, change, validate,
// encode, write, release.
ViewStoreResult<void> save_new_view(const std::optional<fs::path>& dir, std::string name) {
  // The handle is a local, so the lock is held until catalog_write has finished and is also given
  // up on each early error return. If the read came before the lock, a save could write back a
  // catalog that lacks the other thread's newest view.
  auto lock = catalog_open_locked(dir);
  if (!lock) return std::unexpected(lock.error());
  auto catalog = catalog_read(*dir);
  if (!catalog) return std::unexpected(catalog.error());
  catalog->views.push_back({std::move(name), 1, engine::json::Value(nullptr)});
  if (auto valid = catalog_validate(*catalog); !valid) return valid;
  auto bytes = catalog_encode(*catalog);
  if (!bytes) return std::unexpected(bytes.error());
  return catalog_write(*dir, *bytes);
}

TEST(CatalogLock, OpensTheLockFileInAnExistingDirectory) {
  const fixtures::FixtureDir root;
  auto missing = catalog_lock(root.path() / "absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            (ViewStoreError{ViewStoreError::Kind::Io, "No such file or directory (os error 2)"}));
  {
    auto lock = catalog_lock(root.path());
    ASSERT_TRUE(lock.has_value());
  }
  EXPECT_EQ(fs::file_size(root.path() / "catalog.lock"), 0u);
  // Released with its handle: the next one takes it at once, and a moved-from handle releases
  // nothing.
  auto again = catalog_lock(root.path());
  ASSERT_TRUE(again.has_value());
  CatalogLock moved = std::move(*again);
  // The error replaces the moved-from handle and destroys it while moved still owns the lock.
  again = catalog_lock(root.path() / "absent");
  ASSERT_FALSE(again.has_value());
}

TEST(CatalogLock, ASecondHolderInTheSameProcessWaitsTwoSecondsThenGivesUp) {
  const fixtures::FixtureDir root;
  const std::optional<fs::path> dir = root.path();
  auto held = catalog_lock(root.path());
  ASSERT_TRUE(held.has_value());
  const ViewStoreError busy =
      ViewStoreError::message("saved-view catalog is busy; lock wait exceeded 2 seconds");

  const auto start = Clock::now();
  // held lives to the end of the test, so both this attempt and the listing below run out their
  // wait. Listing needs the lock even though it only reads.
  auto second = catalog_lock(root.path());
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(2));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), busy);

  auto listing = catalog_list(dir);
  ASSERT_FALSE(listing.has_value());
  EXPECT_EQ(listing.error(), busy);
  EXPECT_FALSE(fs::exists(root.path() / "catalog.json"));
}

TEST(CatalogLock, AWaiterTakesTheLockOnceItIsReleased) {
  const fixtures::FixtureDir root;
  std::optional<ViewStoreResult<CatalogLock>> held(catalog_lock(root.path()));
  ASSERT_TRUE(held->has_value());
  // The ASSERT stands before the thread starts, because returning past a joinable std::thread
  // would end the process.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    held.reset();
  });
  const auto start = Clock::now();
  auto waited = catalog_lock(root.path());
  const auto elapsed = Clock::now() - start;
  releaser.join();
  EXPECT_TRUE(waited.has_value());
  EXPECT_GE(elapsed, std::chrono::milliseconds(500));
}

TEST(CatalogLock, TwoServersInOneProcessSavingDistinctNamesLoseNone) {
  const fixtures::FixtureDir root;
  // Two servers' views directories: the same folder, each decided on its own.
  const std::optional<fs::path> first = root.path() / "views";
  const std::optional<fs::path> second = root.path() / "." / "views";
  // Each thread appends only to its own vector, so no mutex is needed, and the main thread reads
  // them after both joins.
  std::vector<std::string> failures[2];
  auto saver = [&](int which, const std::optional<fs::path>& dir) {
    for (int i = 0; i < 10; ++i) {
      const std::string name = std::string(which == 0 ? "first-" : "second-") + std::to_string(i);
      if (auto saved = save_new_view(dir, name); !saved)
        failures[which].push_back(saved.error().text);
    }
  };
  std::thread a(saver, 0, first);
  std::thread b(saver, 1, second);
  a.join();
  b.join();
  EXPECT_TRUE(failures[0].empty() && failures[1].empty());
  auto listing = catalog_list(first);
  ASSERT_TRUE(listing.has_value());
  // 2 threads times 10 saves make 20, which is also the largest count catalog_validate accepts, so
  // the last save just fits.
  ASSERT_EQ(listing->size(), 20u);
  std::vector<std::string> names;
  for (const auto& entry : *listing) names.push_back(entry.name);
  for (int i = 0; i < 10; ++i) {
    for (const char* prefix : {"first-", "second-"}) {
      const std::string name = prefix + std::to_string(i);
      EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
  }
}

}  // namespace
}  // namespace catalog_lock_test
}  // namespace tarnel::server
