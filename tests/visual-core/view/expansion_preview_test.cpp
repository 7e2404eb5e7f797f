/*
 * Checks the preview of what expanding a slot would bring in: one entry for each combination of
 * relation type, peer type and direction, with its relation count. open_session builds one graph
 * of four nodes, and the tests ask about it at three levels: a whole type, a single node, and a
 * slot of the view that may stand for either. Whole lists are compared, so the order of entries is
 * part of what is tested.
 */
#include "visual-core/view/expansion_preview.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace expansion_preview_tests {
namespace {

using engine::Value;

// Nodes: 0, 1 "T"; 2 "U"; 3 "V". Relations: 0 -SELF-> 1, 0 -TO_U-> 2 twice, 1 -TO_V-> 3,
// 2 -BACK-> 0.
std::shared_ptr<Session> open_session() {
  fixtures::ContainerDescription g;
  const char* types[] = {"T", "T", "U", "V"};
  for (int i = 0; i < 4; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i), Value::string("n" + std::to_string(i)), types[i], {}});
  }
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "SELF", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "TO_U", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "TO_U", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 3, "TO_V", {}});
  g.edges.push_back(fixtures::ContainerEdge{2, 0, "BACK", {}});
  auto graph = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  auto session = session_from_graph(*graph, "g", 60);
  EXPECT_TRUE(session.has_value());
  return *session;
}

constexpr auto kOut = PreviewDirection::Out;
constexpr auto kIn = PreviewDirection::In;

// Higher counts come first, then the relation name decides, then out before in. TO_U leads with 2
// although its name sorts after BACK and SELF. SELF appears twice because it both leaves and
// enters a "T" node.
TEST(TypeExpansionPreview, ListsBothDirectionsSortedOutBeforeIn) {
  const auto session = open_session();
  const auto entries = type_expansion_preview(*session->store(), "T");
  ASSERT_TRUE(entries.has_value());
  const std::vector<PreviewEntry> expected = {
      {"TO_U", "U", 2, kOut}, {"BACK", "U", 1, kIn},  {"SELF", "T", 1, kOut},
      {"SELF", "T", 1, kIn},  {"TO_V", "V", 1, kOut},
  };
  EXPECT_EQ(*entries, expected);
  // A type the graph does not have gives an empty list, not an error.
  EXPECT_EQ(*type_expansion_preview(*session->store(), "Nothing"), std::vector<PreviewEntry>{});
}

TEST(ExpansionPreview, AnswersForTypeAndNodeSlotsAndRefusesTombstones) {
  const auto session = open_session();
  const std::uint32_t t_slot = session_clone_view(*session)->slots.type_slots.at("T");
  const auto type_preview = expansion_preview(*session, t_slot);
  ASSERT_TRUE(type_preview.has_value());
  EXPECT_EQ(type_preview->node_type, "T");
  EXPECT_EQ(type_preview->title, "");
  EXPECT_FALSE(type_preview->instance);
  // The five entries add up to 6, because the one SELF relation stands in two of them.
  EXPECT_EQ(type_preview->entries.size(), 5u);
  // SELF is listed out and in over the same one relation, which counts once.
  EXPECT_EQ(type_preview->total_edges, 5u);
  EXPECT_EQ(type_preview->max_nodes, 5000u);
  EXPECT_EQ(type_preview->protocol_version, 10u);
  EXPECT_EQ(type_preview->slot, t_slot);

  // Load node 1 and node 0, then collapse node 0's slot.
  std::uint32_t slot_1 = 0;
  // The inner block drops the write lock before expansion_preview reads the same session.
  std::uint32_t slot_0 = 0;
  {
    auto guard = session_write_lock(*session).value();
    SlotTable& table = guard.view().slots;
    // Node 1 is loaded first and so gets the lower slot; the slot numbers do not follow the node
    // indexes.
    slot_1 = slot_for_node(table, 1, "T", "n1")->slot;
    slot_0 = slot_for_node(table, 0, "T", "n0")->slot;
    const std::uint32_t collapse[] = {slot_0};
    tombstone_slots(table, collapse);
  }
  // Node 1 has SELF in and TO_V out, none of TO_U or BACK.
  const auto node_preview = expansion_preview(*session, slot_1);
  ASSERT_TRUE(node_preview.has_value());
  EXPECT_TRUE(node_preview->instance);
  EXPECT_EQ(node_preview->node_type, "T");
  EXPECT_EQ(node_preview->title, "n1");
  EXPECT_EQ(node_preview->entries,
            (std::vector<PreviewEntry>{{"SELF", "T", 1, kIn}, {"TO_V", "V", 1, kOut}}));
  // For a single node SELF has one direction only, so the total is the plain sum of the entries, 1
  // + 1.
  EXPECT_EQ(node_preview->total_edges, 2u);

  // The two refusals differ: a collapsed slot keeps its number and is reported as collapsed, while
  // 99 was never given out.
  const auto collapsed = expansion_preview(*session, slot_0);
  ASSERT_FALSE(collapsed.has_value());
  EXPECT_EQ(core_error_display(collapsed.error()),
            "slot " + std::to_string(slot_0) + " was collapsed; there is nothing there to expand");
  const auto outside = expansion_preview(*session, 99);
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(core_error_display(outside.error()), "slot 99 is not in this view");
}

TEST(NodeExpansionPreview, CountsTheNodesOwnRelations) {
  const auto session = open_session();
  // Node 0 is the source of SELF, so the incoming entry of the type preview is gone. TO_U counts 2
  // although both relations lead to node 2: relations are counted, not peers.
  const auto entries = node_expansion_preview(*session->store(), 0, "T");
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(*entries, (std::vector<PreviewEntry>{
                          {"TO_U", "U", 2, kOut}, {"BACK", "U", 1, kIn}, {"SELF", "T", 1, kOut}}));
}

}  // namespace
}  // namespace expansion_preview_tests
}  // namespace tarnel::visual
