/*
 * Tests switching an open graph between the memory and mapped backends, and the refusal to convert
 * to or from disk. A switch replaces the handle held in graph.backend and must keep
 * graph.mapped_mode in step with it. Nodes, edges, properties and column stores have to survive
 * the move, and a refused switch must leave the mode unchanged.
 */
#include "engine/graph/io/storage_mode_switch.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/load_options.h"
#include "tests/engine/graph/io/graph_builder.h"

namespace tarnel::engine {
namespace storage_mode_switch_tests {
namespace {

using io_test::memory_backend;
using io_test::TestEdge;

TEST(SetStorageMode, MovesSlotsAndColumnStoresBetweenMemoryAndMapped) {
  DirGraph graph = new_graph_for_load(
      memory_backend({{"A", {{"k", Value::int64(1)}}}, {"B", {}}}, {TestEdge{0, 1, "R"}}));
  auto store = std::make_shared<ColumnStore>();
  std::get<MemoryGraphHandle>(graph.backend.handle)->column_stores[7] = store;

  EXPECT_TRUE(set_storage_mode(graph, StorageMode::Memory));  // already there: no change
  EXPECT_EQ(current_storage_mode(graph), StorageMode::Memory);

  EXPECT_FALSE(graph.mapped_mode);
  ASSERT_TRUE(set_storage_mode(graph, StorageMode::Mapped));
  EXPECT_EQ(current_storage_mode(graph), StorageMode::Mapped);
  EXPECT_TRUE(graph.mapped_mode);
  // This reference points into the handle that the next switch replaces, so it must not be used
  // after the graph goes back to Memory.
  const auto& mapped = std::get<MappedGraphHandle>(graph.backend.handle);
  EXPECT_EQ(mapped->graph.node_count(), 2u);
  EXPECT_EQ(mapped->graph.edge_count(), 1u);
  EXPECT_TRUE(mapped->compact);
  // Comparing shared pointers shows that the very same store was carried over, not an equal copy.
  EXPECT_EQ(mapped->column_stores.at(7), store);
  EXPECT_EQ(backend_node_property_value(graph.backend, 0, InternedKey::of("k"))->as_int64(), 1);

  ASSERT_TRUE(set_storage_mode(graph, StorageMode::Memory));
  EXPECT_EQ(current_storage_mode(graph), StorageMode::Memory);
  EXPECT_FALSE(graph.mapped_mode);
  // The round trip ends with the same store object under the same key.
  EXPECT_EQ(std::get<MemoryGraphHandle>(graph.backend.handle)->column_stores.at(7), store);
}

// A second handle to the slot graph means its contents cannot simply be moved out, or the other
// holder would be left with an empty graph. Both sides must still see one node.
TEST(SetStorageMode, CopiesASharedSlotGraphAndLeavesTheOtherHolderIntact) {
  DirGraph graph = new_graph_for_load(memory_backend({{"A", {}}}));
  MemoryGraphHandle other = std::get<MemoryGraphHandle>(graph.backend.handle);
  ASSERT_TRUE(set_storage_mode(graph, StorageMode::Mapped));
  EXPECT_EQ(other->graph.node_count(), 1u);
  EXPECT_EQ(std::get<MappedGraphHandle>(graph.backend.handle)->graph.node_count(), 1u);
}

// Refusals reuse the texts of the load options code: the first names the mode the graph is in, the
// second the mode asked for.
TEST(SetStorageMode, RefusesConversionsToAndFromDisk) {
  DirGraph memory = new_graph();
  auto refused = set_storage_mode(memory, StorageMode::Disk);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), disk_in_place_refusal(StorageMode::Memory));
  EXPECT_EQ(current_storage_mode(memory), StorageMode::Memory);

  DirGraph disk = new_graph_for_load(GraphBackend::disk(std::make_unique<DiskGraph>()));
  EXPECT_EQ(current_storage_mode(disk), StorageMode::Disk);
  // Asking for the mode already in use succeeds even for disk, so that comparison has to come
  // before the disk refusal.
  EXPECT_TRUE(set_storage_mode(disk, StorageMode::Disk));
  auto directory = set_storage_mode(disk, StorageMode::Mapped);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), disk_directory_refusal(StorageMode::Mapped));
  EXPECT_EQ(current_storage_mode(disk), StorageMode::Disk);
}

}  // namespace
}  // namespace storage_mode_switch_tests
}  // namespace tarnel::engine
