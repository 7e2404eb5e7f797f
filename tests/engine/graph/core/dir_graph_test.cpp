/*
 * Checks what a new DirGraph holds, how graphs are numbered within a process, and what destroying
 * a graph does to the spill directories it lists; the last test covers parsing storage mode names.
 * The spill tests create real directories, put their paths into spill_dirs and then end the
 * graph's life by leaving a scope or resetting a pointer. The list is held through a shared
 * pointer, so whether directories are removed depends on who else still holds it, and also on
 * whether the engine made them.
 */
#include "engine/graph/core/dir_graph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "engine/base/temp_dir.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/storage_mode.h"

namespace tarnel::engine {
namespace dir_graph_tests {
namespace {

TEST(DirGraph, NewGraphIsEmptyButComplete) {
  const DirGraph g = new_graph();
  EXPECT_EQ(g.library_version, "0.17.7");
  EXPECT_EQ(g.format_version, 6u);
  // ASSERT stops the test here if there is no threshold, since the next line dereferences it.
  ASSERT_TRUE(g.auto_vacuum_threshold.has_value());
  EXPECT_EQ(*g.auto_vacuum_threshold, 0.3);
  EXPECT_EQ(g.generation, 0u);
  EXPECT_EQ(g.backend.kind(), BackendKind::Memory);
  EXPECT_TRUE(collect_node_indices(backend_node_iter(g.backend)).empty());
  EXPECT_TRUE(collect_node_type_names(g.type_index).empty());
  EXPECT_FALSE(g.type_connectivity.has_value());
  EXPECT_FALSE(g.edge_type_counts.has_value());
  EXPECT_FALSE(g.has_secondary_labels);
  EXPECT_EQ(g.property_stats->generation, 0u);
  EXPECT_TRUE(g.spill_dirs->paths.empty());
  EXPECT_EQ(g.interner.size(), 0u);
}

TEST(DirGraph, GraphForLoadHasNoVersionsYet) {
  const DirGraph g = new_graph_for_load(GraphBackend::mapped(MappedGraph{}));
  // A graph made for loading starts with an empty version and format 0, whereas new_graph fills in
  // both. The vacuum threshold is the same for the two.
  EXPECT_EQ(g.library_version, "");
  EXPECT_EQ(g.format_version, 0u);
  EXPECT_EQ(g.backend.kind(), BackendKind::Mapped);
  EXPECT_EQ(*g.auto_vacuum_threshold, 0.3);
}

TEST(DirGraph, GraphNumbersIncreaseInConstructionOrder) {
  const DirGraph a = new_graph();
  const DirGraph b = new_graph_for_load(GraphBackend::memory(MemoryGraph{}));
  const DirGraph c = new_graph();
  // Earlier tests in the same process may already have used numbers, so only the distances are
  // exact. Both ways of making a graph draw from one sequence.
  EXPECT_GE(a.graph_number, 1u);
  EXPECT_EQ(b.graph_number, a.graph_number + 1);
  EXPECT_EQ(c.graph_number, a.graph_number + 2);
}

TEST(DirGraphDeathTest, AFreshProcessNumbersItsGraphsFromOne) {
  // The threadsafe style runs the statement in a newly started copy of this binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code carries the verdict, because a failed expectation inside the child would not be
  // reported by the parent. _Exit ends the child at once, without running destructors or exit
  // handlers.
  EXPECT_EXIT(
      {
        const DirGraph first = new_graph();
        const DirGraph second = new_graph();
        std::_Exit(first.graph_number == 1 && second.graph_number == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

std::filesystem::path private_dir_with_file() {
  auto dir = create_private_temp_dir(kSpillPrefix);
  EXPECT_TRUE(dir.has_value());
  // The file makes the directory non-empty, so removing it has to include its contents. The
  // temporary stream is closed at the end of the statement, before the path is handed out.
  std::ofstream(*dir / "column_0.i64") << "data";
  return *dir;
}

TEST(DirGraph, DropRemovesListedSpillDirectoriesWhenTheListIsNotShared) {
  const auto first = private_dir_with_file();
  const auto second = private_dir_with_file();
  remove_private_dir(first);  // already gone: the next one is still removed
  {
    // The inner scope ends the graph's life, so its destructor has run before the checks below.
    DirGraph g = new_graph();
    g.spill_dirs->paths = {first, second};
  }
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(DirGraph, DropKeepsDirectoriesWhileAnotherOwnerSharesTheList) {
  const auto dir = private_dir_with_file();
  std::shared_ptr<SpillDirs> shared;
  {
    DirGraph g = new_graph();
    g.spill_dirs->paths = {dir};
    // The copied pointer outlives the graph, so the drop finds a second owner and leaves the
    // directory in place.
    shared = g.spill_dirs;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "column_0.i64"));
  // The graph left the directory behind, so the test has to clean it up.
  remove_private_dir(dir);
}

TEST(DirGraph, OfTwoGraphsSharingOneListTheSecondDropRemovesTheDirectories) {
  const auto first = private_dir_with_file();
  const auto second = private_dir_with_file();
  const auto gone = private_dir_with_file();
  remove_private_dir(gone);  // already gone: skipped
  // Held by pointer so that each graph can be destroyed at a chosen moment. The returned graph is
  // constructed in place in the new object; std::make_unique would need a move or copy
  // constructor.
  auto a = std::unique_ptr<DirGraph>(new DirGraph(new_graph()));
  auto b = std::unique_ptr<DirGraph>(new DirGraph(new_graph()));
  a->spill_dirs->paths = {first, gone, second};
  // Both graphs now own one list. The first reset leaves the directories to the other graph, and
  // the second removes them.
  b->spill_dirs = a->spill_dirs;
  a.reset();
  EXPECT_TRUE(std::filesystem::exists(first / "column_0.i64"));
  EXPECT_TRUE(std::filesystem::exists(second / "column_0.i64"));
  b.reset();
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(DirGraph, TwoGraphsDroppedAtOnceStillRemoveTheirSharedDirectories) {
  // Repeated because the interleaving differs from run to run. If both destructors could take the
  // other for a remaining owner, neither would remove the directory.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const auto dir = private_dir_with_file();
    auto a = std::unique_ptr<DirGraph>(new DirGraph(new_graph()));
    auto b = std::unique_ptr<DirGraph>(new DirGraph(new_graph()));
    a->spill_dirs->paths = {dir};
    b->spill_dirs = a->spill_dirs;
    std::thread drop_a([&] { a.reset(); });
    std::thread drop_b([&] { b.reset(); });
    // The threads capture a and b by reference and the directory is sure to be gone only after
    // both drops, so the check waits for both.
    drop_a.join();
    drop_b.join();
    EXPECT_FALSE(std::filesystem::exists(dir));
  }
}

TEST(DirGraph, DropNeverRemovesDirectoriesTheEngineDidNotCreate) {
  // A user's graph directory with a cache folder inside, and a look-alike name elsewhere.
  auto user = create_private_temp_dir("user_graph_");
  ASSERT_TRUE(user.has_value());
  const auto cache = *user / "_zst_cache";
  const auto nested = *user / "tarnel_spill_1_2";
  std::filesystem::create_directories(cache);
  std::filesystem::create_directories(nested);
  {
    DirGraph g = new_graph();
    // None of the three may go, even though this graph is the only owner of its list.
    g.spill_dirs->paths = {cache, nested, *user};
  }
  EXPECT_TRUE(std::filesystem::exists(cache));
  EXPECT_TRUE(std::filesystem::exists(nested));
  // Made by create_private_temp_dir like the spill directories, but under another prefix, and so
  // not counted as the engine's own.
  EXPECT_FALSE(is_engine_private_dir(*user));
  remove_private_dir(*user);
}

TEST(StorageMode, ParsesTheFourNamesExactly) {
  struct Case {
    std::string text;
    std::optional<StorageMode> mode;
  };
  // "default" is accepted as a second name for memory, though the error message does not list it.
  // Case matters, and an empty text is an error like any unknown name.
  const std::vector<Case> cases = {
      {"default", StorageMode::Memory}, {"memory", StorageMode::Memory},
      {"mapped", StorageMode::Mapped},  {"disk", StorageMode::Disk},
      {"Memory", std::nullopt},         {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto mode = parse_storage_mode(c.text);
    // Once both sides agree on having a value, the dereferences below are valid.
    ASSERT_EQ(mode.has_value(), c.mode.has_value());
    if (mode) {
      EXPECT_EQ(*mode, *c.mode);
    } else {
      EXPECT_EQ(mode.error(),
                "Unknown storage mode '" + c.text + "'. Expected 'memory', 'mapped', or 'disk'.");
    }
  }
}

}  // namespace
}  // namespace dir_graph_tests
}  // namespace tarnel::engine
