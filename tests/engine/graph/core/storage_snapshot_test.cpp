/*
 * Checks that a snapshot of a disk graph keeps an arena scope open while some handle to it exists,
 * by reading the arena's open scope count around each copy and reset. A memory graph yields a null
 * snapshot.
 */
#include "engine/graph/core/storage_snapshot.h"

#include <gtest/gtest.h>

#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace storage_snapshot_tests {
namespace {

using namespace node_test;

TEST(StorageSnapshot, DiskGraphKeepsOneScopeOpenUntilTheLastHandleGoes) {
  fixtures::FixtureDir dir;
  DirGraph graph = new_graph();
  graph.backend =
      GraphBackend::disk(testing::open_disk(dir, testing::small_csr(false), false, true));
  const DiskGraph* disk = backend_disk_graph(graph.backend);
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(disk->arena->open_scope_count(), 0u);

  StorageSnapshot first = graph_storage_snapshot(graph);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(disk->arena->open_scope_count(), 1u);
  // A copy shares the scope, so resetting the first handle leaves the count at 1.
  StorageSnapshot shared = first;
  first.reset();
  EXPECT_EQ(disk->arena->open_scope_count(), 1u);

  // Another snapshot opens a scope of its own while the first is still open, and its epoch is
  // later.
  StorageSnapshot second = graph_storage_snapshot(graph);
  EXPECT_EQ(disk->arena->open_scope_count(), 2u);
  EXPECT_LT(shared->epoch(), second->epoch());
  shared.reset();
  second.reset();
  EXPECT_EQ(disk->arena->open_scope_count(), 0u);
}

TEST(StorageSnapshot, MemoryGraphHasNone) {
  DirGraph graph = new_graph();
  fill_memory_graph(graph, {columnar_record("T", 0)}, {}, {"T"});
  EXPECT_EQ(graph_storage_snapshot(graph), nullptr);
}

}  // namespace
}  // namespace storage_snapshot_tests
}  // namespace tarnel::engine
