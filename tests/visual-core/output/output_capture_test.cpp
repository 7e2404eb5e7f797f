/*
 * Exercises the capture of a live view into a separate graph that outputs are made from. A test
 * opens a small graph, loads nodes, adjusts the shared view where needed and captures it in one of
 * two scopes: LoadedInduced looks up the relations between loaded nodes in the source graph, while
 * Visible takes the relation records that the view marks visible. The tests cover node and
 * relation order, the copied contents, the size limits, conflicts with an outdated request, and
 * cancellation. Captured graphs number their nodes from zero, so source ids and captured positions
 * must be kept apart.
 */
#include "visual-core/output/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/edge_endpoints.h"
#include "tests/visual-core/output/output_fixture.h"
#include "visual-core/output/output_previews.h"

namespace tarnel::visual {
namespace output_capture_tests {
namespace {

using namespace output_fixture;  // NOLINT(google-build-using-namespace)

// Nodes 0 ann, 1 bob, 3 cid, 4 eve (Person) and 2 oslo (City). Relations: 0: ann -> bob KNOWS
// {since 2020}, 1: ann -> oslo LIVES_IN, 2: bob -> oslo LIVES_IN, 3: cid -> cid KNOWS (a
// self-loop), 4: ann -> eve KNOWS.
fixtures::ContainerDescription people() {
  fixtures::ContainerDescription g;
  g.nodes.push_back(node_of("Person", "ann", {{"age", Value::int64(30)}}));
  g.nodes.push_back(node_of("Person", "bob"));
  g.nodes.push_back(node_of("City", "oslo"));
  g.nodes.push_back(node_of("Person", "cid"));
  g.nodes.push_back(node_of("Person", "eve"));
  // Relation ids follow this push order. Tests that need more relations append to the result, and
  // their first one gets id 5.
  g.edges.push_back(edge_of(0, 1, "KNOWS", {{"since", Value::int64(2020)}}));
  g.edges.push_back(edge_of(0, 2, "LIVES_IN"));
  g.edges.push_back(edge_of(1, 2, "LIVES_IN"));
  g.edges.push_back(edge_of(3, 3, "KNOWS"));
  g.edges.push_back(edge_of(0, 4, "KNOWS"));
  return g;
}

// Gives the source node ids in capture order, so entry i tells which source node sits at captured
// position i.
std::vector<std::uint32_t> handle_ids(const CapturedOutput& output) {
  std::vector<std::uint32_t> ids;
  for (const NodeHandle& handle : output.nodes) ids.push_back(handle.node_id);
  return ids;
}

// Takes a copy, so the capture's own order stays intact. Used where a test cares about which
// relations are present and not about their order.
std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> items) {
  std::ranges::sort(items);
  return items;
}

// Counts by walking the captured graph itself, which checks edge_ids against what was really
// stored. Only outgoing relations are followed, so each one is met once, at its source, and a
// self-loop is not counted twice.
std::uint64_t captured_relation_count(const CapturedOutput& output) {
  std::uint64_t count = 0;
  for (const std::uint32_t node : output.graph_nodes) {
    auto cursor = engine::storage_outgoing_edges_iter(output.graph->backend, node);
    while (cursor.next()) ++count;
  }
  return count;
}

// The ends are slots in the view, not node ids; look them up with node_slot first. The label is
// KNOWS even for a LIVES_IN relation, which is fine as long as a test compares only ids and
// counts.
ViewEdge retained(std::uint32_t edge, std::uint32_t source_slot, std::uint32_t target_slot) {
  return ViewEdge{edge, source_slot, target_slot, "KNOWS", false};
}

TEST(OutputCapture, LoadedInducedTakesEveryRelationBetweenLoadedNodesOnce) {
  auto session = open_graph(people());
  load(*session, {0, 1, 2, 3});
  // The view retains none of the relations.
  install(*session, [](SharedView& view) {
    // With the records gone from the view, relations found by the capture can only come from the
    // source graph.
    std::erase_if(view.slots.edges, [](const ViewEdge& edge) { return !edge.meta; });
  });
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  EXPECT_EQ(handle_ids(output), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(output.graph_nodes, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  // ann's relations newest first, then bob's, then cid's self-loop, once.
  EXPECT_EQ(output.edge_ids, (std::vector<std::uint32_t>{1, 0, 2, 3}));
  EXPECT_EQ(captured_relation_count(output), output.edge_ids.size());
  EXPECT_EQ(engine::backend_node_count(output.graph->backend), 4u);
  EXPECT_EQ(output.scope, OutputScope::LoadedInduced);
  // since is an ordinary property name and must not raise the flag.
  EXPECT_FALSE(output.relation_property_conflict);
  EXPECT_EQ(output.identity_note, kOutputIdentityNote);
  for (const NodeHandle& handle : output.nodes) EXPECT_EQ(handle.generation, session->generation());
}

TEST(OutputCapture, NodesAreInAscendingSourceOrderWhateverTheSlotOrder) {
  auto session = open_graph(people());
  load(*session, {3, 0, 2});
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  // The handles keep the source ids 0, 2, 3, while the captured graph numbers the same nodes 0, 1,
  // 2.
  EXPECT_EQ(handle_ids(output), (std::vector<std::uint32_t>{0, 2, 3}));
  EXPECT_EQ(output.graph_nodes, (std::vector<std::uint32_t>{0, 1, 2}));
  // bob and eve are not loaded, so only ann -> oslo and cid's self-loop have both ends.
  EXPECT_EQ(output.edge_ids, (std::vector<std::uint32_t>{1, 3}));
}

TEST(OutputCapture, CopiesIdTitleTypeAndPropertiesIntoTheCapturedGraph) {
  auto session = open_graph(people());
  load(*session, {0, 1});
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  const engine::DirGraph& graph = *output.graph;
  const auto ann = engine::storage_resolve_node(graph.backend, 0);
  ASSERT_TRUE(ann.has_value());
  EXPECT_TRUE(engine::value_eq(ann->record->id(), Value::string("ann")));
  EXPECT_TRUE(engine::value_eq(ann->record->title(), Value::string("ann")));
  // Types are stored as keys, and the captured graph's own interner must be able to turn them back
  // into names.
  EXPECT_EQ(graph.interner.resolve(ann->record->node_type).value(), "Person");
  const auto age =
      engine::backend_node_property_value(graph.backend, 0, engine::InternedKey::of("age"));
  ASSERT_TRUE(age.has_value());
  EXPECT_TRUE(engine::value_eq(*age, Value::int64(30)));
  ASSERT_EQ(output.edge_ids, (std::vector<std::uint32_t>{0}));
  // The index counts relations in the captured graph. It equals the source id here only because
  // relation 0 is the sole one captured.
  const engine::EdgeRecord* knows = engine::backend_edge_record(graph.backend, 0);
  ASSERT_NE(knows, nullptr);
  EXPECT_EQ(graph.interner.resolve(knows->connection_type).value(), "KNOWS");
  // The two lines below dereference begin(), which needs at least one entry, so this has to be a
  // fatal check.
  ASSERT_EQ(knows->properties.size(), 1u);
  EXPECT_EQ(graph.interner.resolve(knows->properties.begin()->first).value(), "since");
  EXPECT_TRUE(engine::value_eq(knows->properties.begin()->second, Value::int64(2020)));
}

TEST(OutputCapture, VisibleTakesOnlyVisibleRetainedRelationRecords) {
  auto session = open_graph(people());
  load(*session, {0, 1, 2});
  install(*session, [&](SharedView& view) {
    // Records that loading may have added are removed first, so the three pushed below are the
    // only ones left to choose from.
    std::erase_if(view.slots.edges, [](const ViewEdge& edge) { return !edge.meta; });
    const std::uint32_t ann = change_fixture::node_slot(view, 0);
    const std::uint32_t bob = change_fixture::node_slot(view, 1);
    const std::uint32_t oslo = change_fixture::node_slot(view, 2);
    view.slots.edges.push_back(retained(0, ann, bob));
    view.slots.edges.push_back(retained(1, ann, oslo));
    view.slots.edges.push_back(retained(2, bob, oslo));
    // Relation 1 is retained and has both ends in scope, but is not listed here, so it must be
    // left out.
    view.subset.visible_edge_ids = {2, 0};
  });
  const CapturedOutput output = capture(*session, OutputScope::Visible);
  EXPECT_EQ(handle_ids(output), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(sorted(output.edge_ids), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(captured_relation_count(output), 2u);
}

TEST(OutputCapture, AVisibleRecordWithAnEndpointOutsideTheScopeIsRefused) {
  auto session = open_graph(people());
  load(*session, {0, 1, 2});
  install(*session, [&](SharedView& view) {
    const std::uint32_t ann = change_fixture::node_slot(view, 0);
    const std::uint32_t oslo = change_fixture::node_slot(view, 2);
    view.slots.edges.push_back(retained(1, ann, oslo));
    // oslo stays loaded but is no longer visible, so relation 1 starts inside the scope and ends
    // outside it. Such a record is refused, not silently dropped.
    view.subset.visible_nodes = {handle_of(*session, 0), handle_of(*session, 1)};
    view.subset.visible_edge_ids = {1};
  });
  EXPECT_EQ(refusal(*session, OutputScope::Visible),
            "captured relation has an endpoint outside the output scope");
  // The loaded-induced scope holds both ends.
  EXPECT_EQ(sorted(capture(*session, OutputScope::LoadedInduced).edge_ids),
            (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(OutputCapture, AnEmptyScopeIsRefused) {
  constexpr std::string_view kEmpty =
      "there are no instance nodes in this output scope; load nodes or change the filters first";
  auto session = open_graph(people());
  // Nothing has been loaded yet, so the loaded scope is empty.
  EXPECT_EQ(refusal(*session, OutputScope::LoadedInduced), kEmpty);
  load(*session, {0, 1});
  // The nodes stay loaded and only the visible set is emptied, which makes one scope fail and
  // leaves the other working.
  install(*session, [](SharedView& view) { view.subset.visible_nodes.clear(); });
  EXPECT_EQ(refusal(*session, OutputScope::Visible), kEmpty);
  EXPECT_EQ(capture(*session, OutputScope::LoadedInduced).nodes.size(), 2u);
}

TEST(OutputCapture, AtMostFiveThousandNodes) {
  fixtures::ContainerDescription g;
  // One node more than the limit, so that the last can be added after the full capture has passed.
  for (int i = 0; i < 5001; ++i) g.nodes.push_back(node_of("Person", "p" + std::to_string(i)));
  auto session = open_graph(g);
  std::vector<std::uint32_t> nodes(5000);
  for (std::uint32_t i = 0; i < 5000; ++i) nodes[i] = i;
  install_loaded(*session, nodes);
  for (const OutputScope scope : {OutputScope::Visible, OutputScope::LoadedInduced}) {
    EXPECT_EQ(capture(*session, scope).graph_nodes.size(), 5000u);
  }
  // This adds to the 5000 nodes already loaded. Node 5000 is the 5001st and tips both scopes over
  // the limit.
  install_loaded(*session, {5000});
  for (const OutputScope scope : {OutputScope::Visible, OutputScope::LoadedInduced}) {
    EXPECT_EQ(refusal(*session, scope), "output exceeds 5000 instance nodes");
  }
}

// Two loaded nodes joined by `count` relations, every one retained and visible.
std::shared_ptr<Session> parallel_relations(std::uint32_t count) {
  fixtures::ContainerDescription g;
  g.nodes.push_back(node_of("Person", "a"));
  g.nodes.push_back(node_of("Person", "b"));
  for (std::uint32_t i = 0; i < count; ++i) g.edges.push_back(edge_of(0, 1, "KNOWS"));
  auto session = open_graph(g);
  std::vector<std::uint32_t> edges(count);
  for (std::uint32_t i = 0; i < count; ++i) edges[i] = i;
  install_loaded(*session, {0, 1}, edges);
  // A second step, because the records need the slots of a and b, and these exist only once the
  // nodes are loaded.
  install(*session, [&](SharedView& view) {
    const std::uint32_t a = change_fixture::node_slot(view, 0);
    const std::uint32_t b = change_fixture::node_slot(view, 1);
    for (const std::uint32_t edge : edges) view.slots.edges.push_back(retained(edge, a, b));
  });
  return session;
}

TEST(OutputCapture, AtMostTwentyThousandRelationsWithEachScopesOwnMessage) {
  auto bounded = parallel_relations(20'000);
  // Exactly 20,000 relations must pass in both scopes; the limit itself is allowed.
  for (const OutputScope scope : {OutputScope::Visible, OutputScope::LoadedInduced}) {
    const CapturedOutput output = capture(*bounded, scope);
    EXPECT_EQ(output.edge_ids.size(), 20'000u);
    // The newest relation heads the walk.
    EXPECT_EQ(output.edge_ids.front(), 19'999u);
  }
  auto over = parallel_relations(20'001);
  // One relation more fails in both scopes, and the text tells which scope was asked for.
  EXPECT_EQ(refusal(*over, OutputScope::LoadedInduced),
            "loaded induced output exceeds 20000 relation records");
  EXPECT_EQ(refusal(*over, OutputScope::Visible), "output exceeds 20000 relation records");
}

TEST(OutputCapture, AStaleStampIsARevisionConflict) {
  auto session = open_graph(people());
  // The request has to be made before the load: it keeps the view's stamp from this moment, and
  // the load then moves the view on.
  CaptureOutputRequest request = request_of(*session, OutputScope::LoadedInduced);
  load(*session, {0});
  auto captured = output_capture_view(*session, request);
  ASSERT_FALSE(captured.has_value());
  ASSERT_EQ(captured.error().kind(), CoreErrorKind::Conflict);
  EXPECT_EQ(captured.error().as_conflict()->code, "revision-conflict");
  // The conflict hands back the caller's own stamp, so it can be matched to the request.
  EXPECT_EQ(captured.error().as_conflict()->expected, request.expected);
}

TEST(OutputCapture, ASubsetRevisionWrittenOtherwiseIsASubsetConflict) {
  auto session = open_graph(people());
  load(*session, {0});
  install(*session, [](SharedView& view) { view.subset_revision = 7; });
  CaptureOutputRequest request = request_of(*session, OutputScope::LoadedInduced);
  ASSERT_EQ(request.subset_revision, "7");
  EXPECT_EQ(capture(*session, OutputScope::LoadedInduced).subset_revision, "7");
  // Revisions are compared as text. 07 is the same number as 7 but not the same string, and it
  // counts as a change.
  request.subset_revision = "07";
  auto captured = output_capture_view(*session, request);
  ASSERT_FALSE(captured.has_value());
  ASSERT_EQ(captured.error().kind(), CoreErrorKind::Conflict);
  const RevisionConflict& conflict = *captured.error().as_conflict();
  EXPECT_EQ(conflict.code, "subset-revision-conflict");
  EXPECT_EQ(conflict.message, "visible subset changed; refresh the output preview");
  EXPECT_EQ(conflict.expected, request.expected);
  // The view itself has not moved, so both stamps are equal; the code and message are what tell
  // the caller that the subset differs.
  EXPECT_EQ(conflict.actual, request.expected);
  // A stamp of another generation differs from the current one.
  request.expected.generation = "other";
  // The subset revision is still 07 here, so both checks would fail. The view's stamp is judged
  // first and decides the code.
  captured = output_capture_view(*session, request);
  ASSERT_FALSE(captured.has_value());
  EXPECT_EQ(captured.error().as_conflict()->code, "revision-conflict");
}

// Wraps a number in depth lists; a depth of zero gives the bare number.
Value nested_lists(int depth) {
  Value value = Value::int64(1);
  for (int i = 0; i < depth; ++i) value = Value::list({value});
  return value;
}

// Sends one property value through a complete capture of a single loaded node, so the refusal is
// seen as a caller would get it. Success gives a fixed word that can stand in the same table.
std::string capture_of_property(Value value) {
  fixtures::ContainerDescription g;
  g.nodes.push_back(node_of("Person", "a", {{"p", std::move(value)}}));
  auto session = open_graph(g);
  load(*session, {0});
  auto captured = output_capture_view(*session, request_of(*session, OutputScope::LoadedInduced));
  return captured ? "captured" : core_error_display(captured.error());
}

TEST(OutputCapture, RefusesValuesNoOutputCanCarry) {
  // Far fewer than a million values, so only the byte limit can refuse them. 8 MiB is 8,388,608
  // bytes, a little under 60 for each of the 140,000 numbers, and their charges add up to more
  // than that.
  std::vector<Value> many(140'000, Value::int64(1));
  const struct {
    const char* name;
    Value value;
    std::string expected;
  } cases[] = {
      {"a number in 32 nested lists", nested_lists(32), "captured"},
      {"a number in 33 nested lists", nested_lists(33),
       "output property nesting exceeds 32 levels"},
      {"NaN", Value::float64(std::numeric_limits<double>::quiet_NaN()),
       "output contains a non-finite number"},
      {"infinity", Value::float64(std::numeric_limits<double>::infinity()),
       "output contains a non-finite number"},
      {"a list past the byte budget", Value::list(many),
       "output properties exceed the 8 MiB or one-million-value capture limit"},
      {"a point", Value::point(59.9, 10.7), "captured"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(capture_of_property(c.value), c.expected);
  }
}

TEST(OutputCapture, ARelationPropertyNamedSourceSetsTheConflictFlag) {
  fixtures::ContainerDescription g = people();
  // This becomes relation 5, bob -> ann, and both its ends are loaded.
  g.edges.push_back(edge_of(1, 0, "KNOWS", {{"source", Value::string("x")}}));
  auto session = open_graph(g);
  load(*session, {0, 1});
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  // A conflicting name does not stop the capture: the relation is copied and the flag is set.
  EXPECT_TRUE(output.relation_property_conflict);
  EXPECT_EQ(output.edge_ids, (std::vector<std::uint32_t>{0, 5}));
}

// Position i of `edge_ids` is GraphML relation e<i> of the captured graph's export.
TEST(OutputCapture, EdgeIdPositionsAreTheExportedRelationOrder) {
  fixtures::ContainerDescription g = people();
  // With these additions all four loaded nodes have an outgoing relation, so the comparison covers
  // the order across nodes as well as within one. oslo had none before.
  g.edges.push_back(edge_of(1, 0, "KNOWS"));
  g.edges.push_back(edge_of(0, 1, "LIKES"));
  g.edges.push_back(edge_of(2, 0, "HOSTS"));
  auto session = open_graph(g);
  load(*session, {0, 1, 2, 3});
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  auto exported = output_export_preview(output, ExportFormat::Graphml);
  ASSERT_TRUE(exported.has_value()) << exported.error();
  // The raw string needs its own delimiter, because the pattern contains a closing bracket
  // followed by a quote, which would end a plain one.
  const std::regex edge_pattern(R"re(<edge id="e(\d+)" source="n(\d+)" target="n(\d+)")re");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> written;
  for (auto it =
           std::sregex_iterator(exported->content.begin(), exported->content.end(), edge_pattern);
       it != std::sregex_iterator(); ++it) {
    // The exported ids must run e0, e1, e2 and so on without a gap; only then can the number serve
    // as an index into edge_ids.
    EXPECT_EQ(std::stoul((*it)[1]), written.size());
    written.emplace_back(std::stoul((*it)[2]), std::stoul((*it)[3]));
  }
  // Fatal on purpose, since the loop below uses one index for both lists.
  ASSERT_EQ(written.size(), output.edge_ids.size());
  const std::vector<std::uint32_t> sources = handle_ids(output);
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    // The ends come from the source graph and the exported numbers are captured positions, so the
    // positions are translated through sources before they are compared.
    const auto ends = engine::backend_edge_endpoints(session->store()->backend, output.edge_ids[i]);
    ASSERT_TRUE(ends.has_value());
    EXPECT_EQ(sources[written[i].first], ends->first);
    EXPECT_EQ(sources[written[i].second], ends->second);
  }
  // Relation 4 leads to eve, who is not loaded; 5, 6 and 7 are the ones added above.
  EXPECT_EQ(sorted(output.edge_ids), (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 6, 7}));
}

TEST(OutputCapture, TheSharedViewIsLeftAsItWas) {
  auto session = open_graph(people());
  load(*session, {0, 1});
  // Held by value, so the later comparison is with the state before the capture.
  const SharedView before = live_view(*session);
  (void)capture(*session, OutputScope::LoadedInduced);
  const SharedView after = live_view(*session);
  EXPECT_EQ(after.revision, before.revision);
  EXPECT_EQ(after.slots, before.slots);
}

TEST(OutputCapture, AStoppedSessionEndsTheCaptureCancelled) {
  fixtures::ContainerDescription g;
  for (const char* title : {"ann", "bob"}) g.nodes.push_back(node_of("Person", title));
  g.edges.push_back(edge_of(0, 1, "KNOWS"));
  const std::string bytes = fixtures::write_container(g);
  auto graph = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  // The graph is opened by hand here so that this flag can be passed to the session.
  const engine::CancelFlag stop;
  auto session = session_from_graph(*graph, "people.trn", 60, nullptr, stop);
  ASSERT_TRUE(session.has_value());
  load(**session, {0, 1});
  // The capture works while the session runs, which shows that the refusals below come from the
  // stop.
  EXPECT_EQ(capture(**session, OutputScope::LoadedInduced).graph_nodes.size(), 2u);
  (*session)->stop_queries();
  // The stop lasts: the first refusal does not clear it, and the other scope is refused in the
  // same way.
  EXPECT_EQ(refusal(**session, OutputScope::LoadedInduced), "Query cancelled");
  EXPECT_EQ(refusal(**session, OutputScope::Visible), "Query cancelled");
}

}  // namespace
}  // namespace output_capture_tests
}  // namespace tarnel::visual
