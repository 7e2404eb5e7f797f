/*
 * Checks the summary a session gives of its view, and the direct way of running requests on a
 * private session. The state tests change the view through committed requests or swap in an edited
 * one, then compare the report with the view and the type catalogue. The request tests call
 * session_run_request, which takes no expected stamp: reads return their data and leave the
 * revision alone, while changes are committed at once.
 */
#include "visual-core/change/view_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/visual-core/change/change_fixture.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {
namespace view_state_tests {
namespace {

using namespace change_fixture;

// A failed report is recorded and replaced by an empty one, so the calling test can go on without
// reading an absent value.
ViewStateReport state_of(const Session& session) {
  auto report = session_view_state(session);
  EXPECT_TRUE(report.has_value());
  return report ? std::move(*report) : ViewStateReport{};
}

TEST(SessionViewState, AFreshSessionShowsOnlyItsTypes) {
  const auto session = open_people();
  const ViewStateReport report = state_of(*session);
  const SharedView view = live_view(*session);
  std::uint32_t meta_edges = 0;
  // With no nodes loaded, every link should be one between types. Counting just those and
  // comparing with link_count would expose any other edge.
  for (const ViewEdge& edge : view.slots.edges) meta_edges += edge.meta ? 1 : 0;
  EXPECT_EQ(report.stamp, (RevisionStamp{session->generation(), "0"}));
  EXPECT_EQ(report.graph, "people");
  EXPECT_EQ(report.protocol_version, 10u);
  EXPECT_EQ(report.slot_count, 2u);
  EXPECT_EQ(report.live_count, view.slots.type_slots.size());
  EXPECT_EQ(report.tombstone_count, 0u);
  EXPECT_EQ(report.link_count, meta_edges);
  // Keeps the comparison above from passing with zero on both sides.
  EXPECT_GT(report.link_count, 0u);
  EXPECT_TRUE(report.instances_by_type.empty());
  EXPECT_EQ(report.last_slice, std::nullopt);
  EXPECT_EQ(report.subset_revision, "0");
  EXPECT_EQ(report.topology_revision, "0");
  EXPECT_EQ(report.tier, session->catalogue()->meta.tier);
  ASSERT_EQ(report.types.size(), session->catalogue()->meta.nodes.size());
  for (std::size_t i = 0; i < report.types.size(); ++i) {
    const MetaGraphNode& type = session->catalogue()->meta.nodes[i];
    // The trailing 0 is the number of instances on screen; the other fields are copied from the
    // catalogue, in its order.
    EXPECT_EQ(report.types[i], (ViewStateType{type.slot, type.name, type.count, type.capabilities,
                                              type.supporting, 0}));
  }
  EXPECT_EQ(report.bounds, (ResponseBounds{5000, 5000, 60}));
  EXPECT_EQ(report.layout_kernel, LayoutKernel::Simulation);
}

TEST(SessionViewState, CountsInstancesByTypeAndOrdersEqualCountsByName) {
  const auto session = open_people();
  // One City and one Person make a tie, which is settled by name, so City comes first.
  run(*session, LoadNodesRequest{{handle_of(*session, 2), handle_of(*session, 0)}});
  const ViewStateReport even = state_of(*session);
  EXPECT_EQ(even.instances_by_type,
            (std::vector<std::pair<std::string, std::uint32_t>>{{"City", 1}, {"Person", 1}}));
  ASSERT_TRUE(even.last_slice.has_value());
  EXPECT_EQ(even.last_slice->bound, (BoundInfo{2, 2, false}));

  run(*session, LoadNodesRequest{{handle_of(*session, 1), handle_of(*session, 3)}});
  const SharedView view = live_view(*session);
  // The slot is looked up after the second load, because node 3 has none before it. Collapsing it
  // takes the Person count from three back to two, which now places Person ahead of City.
  run(*session, CollapseRequest{{node_slot(view, 3)}});
  const ViewStateReport report = state_of(*session);
  EXPECT_EQ(report.instances_by_type,
            (std::vector<std::pair<std::string, std::uint32_t>>{{"Person", 2}, {"City", 1}}));
  // A collapsed node keeps its slot as a tombstone: two types and four nodes make 6 slots, of
  // which 5 are live and 1 is not.
  EXPECT_EQ(report.slot_count, 6u);
  EXPECT_EQ(report.tombstone_count, 1u);
  EXPECT_EQ(report.live_count, 5u);
  for (const ViewStateType& type : report.types) {
    SCOPED_TRACE(type.name);
    EXPECT_EQ(type.instances_on_screen, type.name == "Person" ? 2u : 1u);
  }
  // Two loads and one collapse, each committed on its own.
  EXPECT_EQ(report.stamp.revision, "3");
}

TEST(SessionViewState, TheCaveatFollowsTheLayoutOwner) {
  const auto session = open_people();
  struct Case {
    LayoutKernel kernel;
    std::string_view caveat;
  };
  const std::string_view static_text =
      "This view is under a static layout THIS SERVER computed (`layout_kernel` names the "
      "kernel): the viewer's simulation is off, dragging is disabled, and nothing moves a point "
      "until the next layout request. So the arrangement on their screen is the one that was "
      "sent, and relative position is safe to describe — 'the ring around X', 'the island on the "
      "left'. Their camera is still their own, so never name a screen coordinate; and `render` "
      "lays out independently (it folds fans and separates circles for the page it draws), so its "
      "picture may still differ from what they see.";
  const std::string_view live_text =
      "The live layout runs on the viewer's GPU and the server does not know where the points "
      "ended up (`layout_kernel` is `simulation`). A render of this view is content-identical and "
      "geometry-different: same nodes, same links, same truncation, a different arrangement. "
      "Describe what is in the view, never where it is on the user's screen — or ask for a static "
      "layout, after which the arrangement is this server's own and can be described.";
  // Simulation and Auto get the live text; the other four kernels get the static one. The texts
  // are compared in full, so any rewording has to be made here too.
  const Case cases[] = {
      {LayoutKernel::Geo, static_text},      {LayoutKernel::Radial, static_text},
      {LayoutKernel::Islands, static_text},  {LayoutKernel::Force, static_text},
      {LayoutKernel::Simulation, live_text}, {LayoutKernel::Auto, live_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(layout_kernel_name(c.kernel));
    // Each case edits its own copy of the view and wraps it in a new session, so the shared
    // session keeps its kernel and the cases do not affect one another.
    SharedView view = live_view(*session);
    view.layout_kernel = c.kernel;
    const auto value = session_with_view(*session, std::move(view));
    const ViewStateReport report = state_of(*value);
    EXPECT_EQ(report.geometry_caveat, c.caveat);
    EXPECT_EQ(report.layout_kernel, c.kernel);
  }
}

TEST(SessionViewState, CapsTheQueryTimeoutAt32Bits) {
  // Five billion does not fit in 32 bits. The report must hold at 4,294,967,295; plain wrapping
  // would give 705,032,704.
  const auto session = open_people(5'000'000'000);
  EXPECT_EQ(state_of(*session).bounds.query_timeout_secs, 4'294'967'295u);
}

// A private session, as a render builds for itself.
std::unique_ptr<Session> private_people() {
  // Starts from the view of a freshly opened session, so the private one begins at revision 0 with
  // no nodes loaded.
  const auto live = open_people();
  return session_with_view(*live, live_view(*live));
}

TEST(SessionRunRequest, AnswersReadsWithoutMovingTheRevision) {
  const auto session = private_people();
  RecordsRequest records;
  records.handles = {handle_of(*session, 0)};
  records.fields = {"age"};
  const auto page = session_run_request(*session, Request{records});
  ASSERT_TRUE(page.has_value()) << core_error_display(page.error());
  // The type of the answer depends on the request: a record table here, a query table for the
  // plain cypher query below.
  ASSERT_NE(page->as<RecordTable>(), nullptr);
  EXPECT_EQ(page->as<RecordTable>()->stamp.revision, "0");
  CypherRequest plain;
  plain.query = "MATCH (p:Person) RETURN p.age AS age";
  const auto table = session_run_request(*session, Request{plain});
  ASSERT_TRUE(table.has_value()) << core_error_display(table.error());
  EXPECT_NE(table->as<QueryTable>(), nullptr);
  EXPECT_EQ(live_view(*session).revision, 0u);
}

TEST(SessionRunRequest, CommitsAChangeWhateverTheRevision) {
  const auto session = private_people();
  // The load makes revision 1 and the expand below makes 2. Expanding ann brings in bob and oslo,
  // so three nodes then have slots.
  run(*session, LoadNodesRequest{{handle_of(*session, 0)}});
  const std::uint32_t ann = node_slot(live_view(*session), 0);
  const auto expanded = session_run_request(*session, Request{expand_of(ann)});
  ASSERT_TRUE(expanded.has_value()) << core_error_display(expanded.error());
  ASSERT_NE(expanded->as<SliceOutcome>(), nullptr);
  const SharedView view = live_view(*session);
  EXPECT_EQ(view.revision, 2u);
  EXPECT_EQ(view.slots.node_slots.size(), 3u);

  CypherRequest as_graph;
  as_graph.query = "MATCH (p:Person) WHERE p.age < 26 RETURN p";
  as_graph.as_graph = true;
  // With as_graph set, the query is a change and not a read: it commits revision 3 and gives node
  // 3 a slot.
  ASSERT_TRUE(session_run_request(*session, Request{as_graph}).has_value());
  EXPECT_EQ(live_view(*session).revision, 3u);
  EXPECT_TRUE(live_view(*session).slots.node_slots.contains(3));

  // A refused change passes on the action's own error and must leave the revision at 3.
  const auto refused = session_run_request(*session, Request{CollapseRequest{{99}}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(core_error_display(refused.error()), "slot 99 is not in this view");
  EXPECT_EQ(live_view(*session).revision, 3u);
}

}  // namespace
}  // namespace view_state_tests
}  // namespace tarnel::visual
