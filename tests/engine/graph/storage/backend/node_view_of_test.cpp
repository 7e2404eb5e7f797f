/*
 * Checks how node_view_of turns a slot number in a GraphBackend into an optional copy of a node
 * record, which is empty for a deleted or out-of-range slot. Both tests start from one small graph
 * with a hole in the middle, and read it directly, through a recording wrapper and through a fork
 * that has its own changes.
 */
#include "engine/graph/storage/backend/node_view_of.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/graph/storage/backend/forked_graph.h"

namespace tarnel::engine {
namespace node_view_of_tests {
namespace {

constexpr InternedKey kPerson = InternedKey::of("Person");

NodeRecord named(const std::string& id) {
  NodeRecord r;
  r.set_id(Value::string(id));
  r.set_title(Value::string("title " + id));
  r.node_type = kPerson;
  r.set_own_properties(OwnProperties{{InternedKey::of("age"), Value::int64(40)}});
  return r;
}

MemoryGraphHandle three_nodes_without_the_middle() {
  StableGraph g;
  // The nodes take slots 0, 1 and 2 in this order. Removing slot 1 leaves a hole and does not
  // renumber, so "c" is still read at slot 2.
  for (const char* id : {"a", "b", "c"}) g.add_node(named(id));
  (void)g.remove_node(1);
  return std::make_shared<MemoryGraph>(memory_graph_from_stable_graph(std::move(g)));
}

std::string id_of(const std::optional<NodeRecord>& record) {
  return record ? std::string(record->id().as_string()) : "none";
}

TEST(NodeViewOf, CopiesLiveRecordsAndNothingElse) {
  const GraphBackend backend{three_nodes_without_the_middle()};
  const auto first = node_view_of(backend, 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(id_of(first), "a");
  EXPECT_EQ(first->title().as_string(), "title a");
  EXPECT_EQ(first->node_type, kPerson);
  ASSERT_NE(first->own_properties(), nullptr);
  EXPECT_EQ(first->own_properties()->at(InternedKey::of("age")).as_int64(), 40);
  EXPECT_EQ(id_of(node_view_of(backend, 1)), "none");  // deleted
  EXPECT_EQ(id_of(node_view_of(backend, 3)), "none");  // beyond the slots
  EXPECT_EQ(id_of(node_view_of(
                GraphBackend::recording(GraphBackend{three_nodes_without_the_middle()}), 2)),
            "c");
}

TEST(NodeViewOf, AForkAnswersWithItsOverlayRecord) {
  const MemoryGraphHandle base = three_nodes_without_the_middle();
  GraphBackend backend = GraphBackend::forked(fork_memory_graph(base));
  auto* fork = std::get<std::unique_ptr<ForkedGraph>>(backend.handle).get();
  // The record has to be cloned into the overlay before it is edited. The edit then shows through
  // the fork, while the base that the fork shares still answers "c" for the same slot.
  NodeRecord* changed = *overlay_clone_node(*fork, 2);
  ASSERT_NE(changed, nullptr);
  changed->set_id(Value::string("changed"));
  EXPECT_EQ(id_of(node_view_of(backend, 2)), "changed");
  EXPECT_EQ(id_of(node_view_of(backend, 0)), "a");
  EXPECT_EQ(id_of(node_view_of(GraphBackend{base}, 2)), "c");
}

}  // namespace
}  // namespace node_view_of_tests
}  // namespace tarnel::engine
