/*
 * Checks the walk that gathers the neighbours of a node or of all members of a type, and the step
 * that loads its result into a session's view. The helpers build a graph in memory or on disk,
 * form a request and run expansion_walk, which admits nodes up to a limit and reports how many it
 * returned, how many there were and whether anything was cut. Separate tests cover what ends a
 * walk early: the node limit, the byte budget, a passed deadline and the stop flag. The last tests
 * go through expand_slot, which resolves a slot first and must leave the view alone when it fails.
 */
#include "visual-core/view/expansion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace expansion_tests {
namespace {

using engine::Value;

// The position in the edge list matters as much as the fields: it becomes the relation index, the
// first field of the LoadRelation values the tests expect.
struct Edge {
  std::uint32_t source;
  std::uint32_t target;
  std::string type;
};

// Node i has the type types[i], id i and title "n{i}".
std::shared_ptr<engine::DirGraph> open_graph(const std::vector<std::string>& types,
                                             const std::vector<Edge>& edges) {
  // Node indexes, ids and titles all follow the position in `types`, so tests can name a node by
  // its index. A failure to open is recorded and gives a null graph.
  fixtures::ContainerDescription g;
  for (std::size_t i = 0; i < types.size(); ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(i)),
                                              Value::string("n" + std::to_string(i)),
                                              types[i],
                                              {}});
  }
  for (const Edge& e : edges)
    g.edges.push_back(fixtures::ContainerEdge{e.source, e.target, e.type, {}});
  auto graph = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  return graph ? *graph : nullptr;
}

// The same graph as a disk-graph directory (no ids or titles).
std::shared_ptr<engine::DirGraph> open_disk(const fixtures::FixtureDir& dir,
                                            const std::vector<std::string>& types,
                                            const std::vector<Edge>& edges) {
  // Takes the same lists as open_graph, so node and relation indexes agree between the two and one
  // table of expected results serves both.
  fixtures::DirGraphFixture g;
  for (const std::string& type : types) g.nodes.push_back({type});
  for (const Edge& e : edges) g.edges.push_back({e.source, e.target, e.type});
  fixtures::write_dir_graph(dir.path() / "disk", g);
  auto graph = engine::open_graph_path((dir.path() / "disk").string(), {});
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  return graph ? *graph : nullptr;
}

// A hub (node 0, "Hub") with one relation "LINK" to each of `leaves` leaves ("Leaf").
std::shared_ptr<engine::DirGraph> open_star(std::uint32_t leaves) {
  // Leaf i is node i and is reached by relation i - 1.
  std::vector<std::string> types = {"Hub"};
  std::vector<Edge> edges;
  for (std::uint32_t i = 1; i <= leaves; ++i) {
    types.push_back("Leaf");
    edges.push_back({0, i, "LINK"});
  }
  return open_graph(types, edges);
}

// The slot is left at its default. The walks ignore it because they receive their sources
// separately; the expand_slot tests set it themselves.
ExpandRequest request_of(EdgeDirection direction, std::optional<std::uint32_t> limit = std::nullopt,
                         std::optional<std::string> relationship = std::nullopt) {
  ExpandRequest request;
  request.direction = direction;
  request.limit = limit;
  request.relationship = std::move(relationship);
  return request;
}

// Unwraps the result for the tests that expect success. A test that expects an error has to call
// expansion_walk directly.
ExpansionResult walk_node(const engine::DirGraph& graph, std::uint32_t node,
                          const ExpandRequest& request, engine::CallDeadline deadline = {}) {
  auto result = expansion_walk(graph, request, ExpansionSources::single(node), deadline);
  EXPECT_TRUE(result.has_value()) << (result ? "" : core_error_display(result.error()));
  return result ? *result : ExpansionResult{};
}

// Each member of the type becomes a source of the walk, so a relation between two members can be
// met from both ends.
ExpansionResult walk_type(const engine::DirGraph& graph, std::string_view type,
                          const ExpandRequest& request) {
  auto members = type_member_walk(graph.type_index, type);
  EXPECT_TRUE(members.has_value());
  auto result = expansion_walk(graph, request, ExpansionSources::members(std::move(*members)),
                               engine::CallDeadline{});
  EXPECT_TRUE(result.has_value()) << (result ? "" : core_error_display(result.error()));
  return result ? *result : ExpansionResult{};
}

TEST(ExpansionWalk, CapsTheNodeLimit) {
  const auto graph = open_star(6000);
  struct Case {
    std::string name;
    std::optional<std::uint32_t> limit;
    std::uint32_t admitted;
  };
  // Without a limit 1000 nodes are admitted, and a larger request is cut to 5000. The star has
  // 6001 nodes, so each case runs into its limit.
  const Case cases[] = {
      {"no limit", std::nullopt, 1000},
      {"limit 7000", 7000, 5000},
      {"limit 3", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExpansionResult result = walk_node(*graph, 0, request_of(EdgeDirection::Out, c.limit));
    EXPECT_EQ(result.nodes.size(), c.admitted);
    // The source comes first and uses up one place of the limit: limit 3 admits the hub and two
    // leaves, hence two relations.
    EXPECT_EQ(result.nodes.front(), 0u);
    // The three values are nodes returned, nodes found and whether the walk was cut. The total
    // counts the hub plus 6000 leaves, so peers that were turned away are still counted.
    EXPECT_EQ(result.node_bound, (BoundInfo{c.admitted, 6001, true}));
    EXPECT_EQ(result.relation_returned, c.admitted - 1);
    EXPECT_EQ(result.relation_total, 6000u);
    EXPECT_TRUE(result.relation_truncated);
  }
}

TEST(ExpansionWalk, KeepsARelationMetTwiceOnce) {
  // 0 -> 1 within type T, a self-loop on 2, and 3 -> 0 of another type.
  const auto graph =
      open_graph({"T", "T", "S", "U"}, {{0, 1, "R"}, {2, 2, "LOOP"}, {3, 0, "OTHER"}});
  // Relation 0 is met twice here, going out from node 0 and coming in at node 1. The loop on node
  // 2 is not met, since "S" is not the walked type.
  const ExpansionResult type_walk = walk_type(*graph, "T", request_of(EdgeDirection::Both));
  ASSERT_EQ(type_walk.relations.size(), 2u);
  EXPECT_EQ(type_walk.relations[0], (LoadRelation{0, 0, 1, "R"}));
  // Met as an incoming relation of node 0, it still keeps its stored source and target, 3 -> 0.
  EXPECT_EQ(type_walk.relations[1], (LoadRelation{2, 3, 0, "OTHER"}));
  EXPECT_EQ(type_walk.nodes, (std::vector<std::uint32_t>{0, 1, 3}));
  EXPECT_EQ(type_walk.node_bound, (BoundInfo{3, 3, false}));
  EXPECT_FALSE(type_walk.relation_truncated);

  // A self-loop is both an outgoing and an incoming relation of its node, so walking both
  // directions would list it twice if indexes were not checked for repeats.
  const ExpansionResult loop = walk_node(*graph, 2, request_of(EdgeDirection::Both));
  EXPECT_EQ(loop.relations, (std::vector<LoadRelation>{{1, 2, 2, "LOOP"}}));
  EXPECT_EQ(loop.relation_returned, 1u);
  EXPECT_EQ(loop.node_bound, (BoundInfo{1, 1, false}));
}

TEST(ExpansionWalk, DirectionsAndRelationshipFilter) {
  // 0 -A-> 1, 2 -A-> 0, 0 -B-> 3.
  const auto graph = open_graph({"T", "T", "T", "T"}, {{0, 1, "A"}, {2, 0, "A"}, {0, 3, "B"}});
  // Declared before the disk graph, so it is destroyed after it.
  const fixtures::FixtureDir dir;
  const auto disk = open_disk(dir, {"T", "T", "T", "T"}, {{0, 1, "A"}, {2, 0, "A"}, {0, 3, "B"}});
  struct Case {
    std::string name;
    ExpandRequest request;
    std::vector<LoadRelation> relations;
  };
  // With both directions the relations come back in index order, not grouped by direction: 0 goes
  // out, 1 comes in, 2 goes out. A relationship name the graph does not know matches nothing and
  // is no error.
  const Case cases[] = {
      {"out", request_of(EdgeDirection::Out), {{0, 0, 1, "A"}, {2, 0, 3, "B"}}},
      {"in", request_of(EdgeDirection::In), {{1, 2, 0, "A"}}},
      {"both", request_of(EdgeDirection::Both), {{0, 0, 1, "A"}, {1, 2, 0, "A"}, {2, 0, 3, "B"}}},
      {"both, only A",
       request_of(EdgeDirection::Both, std::nullopt, "A"),
       {{0, 0, 1, "A"}, {1, 2, 0, "A"}}},
      {"out, only B", request_of(EdgeDirection::Out, std::nullopt, "B"), {{2, 0, 3, "B"}}},
      {"an unknown relationship", request_of(EdgeDirection::Both, std::nullopt, "C"), {}},
  };
  // Both backends run against the same expected lists, so any difference in storage order must be
  // gone from the result.
  for (const auto& [backend, g] :
       {std::pair{"memory", graph.get()}, std::pair{"disk", disk.get()}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(backend) + ": " + c.name);
      EXPECT_EQ(walk_node(*g, 0, c.request).relations, c.relations);
    }
  }
}

TEST(ExpansionWalk, ANodeWithoutRelationsLoadsNothing) {
  // The only relation is a loop on node 1, so node 0 has nothing to follow. In that case the
  // source itself is left out as well, and the bound says 0 of 0, not truncated.
  const auto graph = open_graph({"T", "T"}, {{1, 1, "R"}});
  const ExpansionResult result = walk_node(*graph, 0, request_of(EdgeDirection::Both));
  EXPECT_TRUE(result.nodes.empty());
  EXPECT_TRUE(result.relations.empty());
  EXPECT_EQ(result.node_bound, (BoundInfo{0, 0, false}));
  EXPECT_FALSE(result.relation_truncated);
}

TEST(ExpansionWalk, AtTheLimitRelationsBetweenAdmittedNodesAreStillKept) {
  // 0 -> 1, 0 -> 2, then a second relation 0 -> 1 (storage order is newest first on memory).
  const auto graph = open_graph({"T", "T", "T"}, {{0, 1, "R"}, {0, 2, "R"}, {0, 1, "R"}});
  // Relation 2 is met first and admits node 1, which fills the limit of 2. Relation 1 would need
  // node 2 and is dropped. Relation 0 joins two admitted nodes and is kept, so the walk must go on
  // after the limit is reached.
  const ExpansionResult result = walk_node(*graph, 0, request_of(EdgeDirection::Out, 2));
  EXPECT_EQ(result.nodes, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(result.relations, (std::vector<LoadRelation>{{0, 0, 1, "R"}, {2, 0, 1, "R"}}));
  // Node 2 was turned away but is counted, which gives 2 of 3.
  EXPECT_EQ(result.node_bound, (BoundInfo{2, 3, true}));
  EXPECT_EQ(result.relation_returned, 2u);
  EXPECT_EQ(result.relation_total, 3u);
  EXPECT_TRUE(result.relation_truncated);
}

TEST(ExpansionWalk, APassedDeadlineTruncatesTheNodeBoundEvenWhenNothingIsMissing) {
  const auto graph = open_star(3);
  const engine::CallDeadline past{
      engine::Deadline::at(engine::Deadline::Clock::now() - std::chrono::seconds(1)), std::nullopt};
  const ExpansionResult result = walk_node(*graph, 0, request_of(EdgeDirection::Out), past);
  // The walk ends before the source is admitted. The true flag is all that tells this from a node
  // without relations, whose bound is 0, 0, false.
  EXPECT_EQ(result.node_bound, (BoundInfo{0, 0, true}));
  EXPECT_TRUE(result.relations.empty());
}

// The flag a stopping server sets fails the walk, under no deadline as under one far off, while a
// passed deadline still only cuts it short.
TEST(ExpansionWalk, TheStopFlagFailsTheWalkWhereADeadlineCutsItShort) {
  const auto graph = open_star(3);
  engine::CancelFlag stopped;
  stopped.cancel();
  struct Case {
    const char* name;
    engine::CallDeadline stop;
    // Null means the walk must succeed.
    const char* error;
  };
  // In the last row the deadline has passed and the flag is set as well. The deadline wins there,
  // so the result is a truncated walk and not an error.
  const Case cases[] = {
      {"no deadline", {engine::Deadline::none(), stopped}, "Query cancelled"},
      {"a deadline an hour away",
       {engine::Deadline::after(std::chrono::hours(1)), stopped},
       "Query cancelled"},
      {"a deadline passed",
       {engine::Deadline::at(engine::Deadline::Clock::now() - std::chrono::seconds(1)), stopped},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = expansion_walk(*graph, request_of(EdgeDirection::Both),
                                       ExpansionSources::single(0), c.stop);
    if (c.error == nullptr) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->node_bound, (BoundInfo{0, 0, true}));
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(core_error_display(result.error()), c.error);
    }
  }
}

TEST(ExpansionWalk, TheByteBudgetSkipsFurtherPeers) {
  const auto graph = open_star(20);
  // The walk state is filled in by hand so that the budget can be set to a few hundred bytes and
  // single admissions can be watched.
  ExpansionWalk walk;
  walk.graph = graph.get();
  // Hub: "n0" and "Hub" as JSON strings (4 + 5) + 256; a leaf: 4 or 5 + 6 + 256.
  walk.budget = 265 + 266;
  auto hub = expansion_admit_node(walk, 0);
  ASSERT_TRUE(hub.has_value());
  EXPECT_TRUE(*hub);
  EXPECT_EQ(walk.used, 265u);
  // This leaf costs 4 + 6 + 256 = 266 and brings the total to exactly 531. Reaching the budget is
  // allowed; only going over it is refused.
  EXPECT_TRUE(*expansion_admit_node(walk, 1));
  // Another 266 would make 797, so the node is refused, and a refusal must add nothing to `used`.
  EXPECT_FALSE(*expansion_admit_node(walk, 2));
  // Admitted already: no new cost.
  EXPECT_TRUE(*expansion_admit_node(walk, 1));
  EXPECT_EQ(walk.used, 531u);
  // A node that is not live costs two empty strings.
  EXPECT_EQ(node_record_estimate("", ""), 260u);
  // The inner quote is escaped in JSON, so three characters become four, plus two enclosing
  // quotes: 6. "T" takes 3.
  EXPECT_EQ(node_record_estimate("a\"b", "T"), 6u + 3u + 256u);
}

std::shared_ptr<Session> session_around(std::shared_ptr<engine::DirGraph> graph) {
  auto session = session_from_graph(std::move(graph), "g", 60);
  EXPECT_TRUE(session.has_value());
  return *session;
}

TEST(ExpansionWalk, OnDiskKeepsTheRecordsOfTheNodesItAdmitsOnly) {
  // 3000 members of "Node", each with one relation to the next: a type walk meets every member
  // as a source and admits three nodes.
  constexpr std::uint32_t kMembers = 3000;
  fixtures::FixtureDir dir;
  fixtures::DirGraphFixture g;
  // Expanding by type needs the members of "Node", and this fixture stores its nodes sorted by
  // type.
  g.sorted_by_type = true;
  g.nodes.assign(kMembers, {"Node"});
  // The last member links back to node 0, so each node has exactly one relation out and one in,
  // and both directions give the same totals.
  for (std::uint32_t i = 0; i < kMembers; ++i) g.edges.push_back({i, (i + 1) % kMembers, "LINK"});
  fixtures::write_dir_graph(dir.path() / "disk", g);
  auto graph = engine::open_graph_path((dir.path() / "disk").string(), {});
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  // Gives the disk backend behind the graph, whose arena is read below. The null check makes sure
  // the test really runs on disk.
  const engine::DiskGraph* disk = engine::backend_disk_graph((*graph)->backend);
  ASSERT_NE(disk, nullptr);
  for (const EdgeDirection direction : {EdgeDirection::Out, EdgeDirection::In}) {
    SCOPED_TRACE(direction == EdgeDirection::Out ? "out" : "in");
    // Records retained while a read scope is open stay until it closes.
    const auto read_scope = view_read_scope(**graph);
    // Taken inside the loop and compared as a difference, so records left from the first direction
    // cannot count against the second.
    const std::size_t before = disk->arena->retained_node_count();
    const ExpansionResult result = walk_type(**graph, "Node", request_of(direction, 3));
    EXPECT_EQ(result.nodes.size(), 3u);
    // All 3000 relations are counted although three nodes are admitted, which shows that the walk
    // did visit the other sources. The next check then proves that those visits kept no records.
    EXPECT_EQ(result.relation_total, kMembers);
    EXPECT_LE(disk->arena->retained_node_count() - before, 3u);
  }
}

TEST(ExpandSlot, RefusesWhatCannotBeExpanded) {
  auto graph = open_graph({"T", "T"}, {{0, 1, "R"}});
  SlotTable table;
  // "T" takes slot 0, "Ghost" slot 1 and the six nodes slots 2 to 7. The table accepts a type and
  // nodes the graph does not have, so the unknown type has to be caught when the slot is expanded.
  ASSERT_TRUE(slot_for_type(table, "T").has_value());
  ASSERT_TRUE(slot_for_type(table, "Ghost").has_value());
  for (std::uint32_t node = 0; node < 6; ++node) {
    ASSERT_TRUE(slot_for_node(table, node, "T", "t").has_value());
  }
  const std::uint32_t collapsed[] = {7};
  ASSERT_EQ(tombstone_slots(table, collapsed).size(), 1u);
  SessionIdentity identity;
  identity.generation = "1-2-3";
  identity.store = graph;
  Session session(std::move(identity), shared_view_new(std::move(table)));

  struct Case {
    std::string name;
    std::uint32_t slot;
    std::string error;
  };
  // Slot 8 is the first number not given out, so it tests the edge of the range. Slot 7 is inside
  // the range but collapsed, and gets a different message.
  const Case cases[] = {
      {"a type the index lacks", 1, "unknown node type Ghost"},
      {"a tombstone", 7, "slot 7 was collapsed; there is nothing there to expand"},
      {"past the end", 8, "slot 8 is not in this view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpandRequest request = request_of(EdgeDirection::Both);
    request.slot = c.slot;
    const auto result = expand_slot(session, request);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(core_error_display(result.error()), c.error);
  }
}

TEST(ExpandSlot, LoadsTheWalkIntoTheView) {
  // 0 -> 1, 0 -> 2, 0 -> 3 of "LINK"; limit 2 admits the hub and one leaf.
  auto session = session_around(open_star(3));
  // The session already has its type slots when it is opened. The expanded slot stands for the
  // type "Hub", whose one member is node 0.
  const std::uint32_t hub_slot = session_clone_view(*session)->slots.type_slots.at("Hub");
  ExpandRequest request = request_of(EdgeDirection::Out, 2);
  request.slot = hub_slot;
  const auto result = expand_slot(*session, request);
  ASSERT_TRUE(result.has_value()) << core_error_display(result.error());
  EXPECT_EQ(result->slice.kind, MutationKind::Expand);
  ASSERT_EQ(result->slice.nodes.size(), 2u);
  EXPECT_EQ(result->slice.nodes[0].node_id, 0u);
  // The hub and one leaf were loaded out of the hub and three leaves; below, one link out of
  // three. The banner is worded from these same numbers.
  EXPECT_EQ(result->slice.bound, (BoundInfo{2, 4, true}));
  EXPECT_EQ(result->slice.link_bound, (BoundInfo{1, 3, true}));
  const auto view = session_clone_view(*session);
  EXPECT_EQ(view->last_slice->banner,
            std::optional<std::string>("showing 2 of 4 nodes and 1 of up to 3 links"));
}

// A session whose queries were stopped (a server shutting down) expands nothing, under no
// deadline: the view keeps what it showed.
TEST(ExpandSlot, AStoppedSessionLeavesTheViewAsItWas) {
  auto graph = open_star(3);
  // Opened with 0 where session_around passes 60, which leaves the session without a deadline. The
  // failure can then come only from the stop.
  auto session = session_from_graph(graph, "g", 0);
  ASSERT_TRUE(session.has_value());
  const auto before = session_clone_view(**session);
  ExpandRequest request = request_of(EdgeDirection::Out);
  request.slot = before->slots.type_slots.at("Hub");
  (*session)->stop_queries();
  const auto result = expand_slot(**session, request);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(core_error_display(result.error()), "Query cancelled");
  const auto after = session_clone_view(**session);
  // Checking the slot count next to the revision catches slots that were added without a new
  // revision.
  EXPECT_EQ(after->revision, before->revision);
  EXPECT_EQ(after->slots.entries.size(), before->slots.entries.size());
}

}  // namespace
}  // namespace expansion_tests
}  // namespace tarnel::visual
