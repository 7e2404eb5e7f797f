/*
 * Opens one small graph on four storage backends and runs the same node, relation and type reads
 * on each. The memory, mapped and forked graphs come from one container description; the disk
 * graph is written as a matching directory that has ids but no titles or properties. Helpers turn
 * walks and lookups into plain lists and strings, so one set of expectations serves all four.
 * Other tests cover size hints, vacant relations, a key the interner lacks and the walk over a
 * type's members.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/forked_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"
#include "visual-core/graph_reads/edge_walks.h"
#include "visual-core/graph_reads/graph_counts.h"
#include "visual-core/graph_reads/node_view_fields.h"
#include "visual-core/graph_reads/type_member_walk.h"
#include "visual-core/graph_reads/view_node_reads.h"

namespace tarnel::visual {
namespace storage_access_tests {
namespace {

using engine::Direction;
using engine::InternedKey;
using engine::Value;

// Node 0 and 1: Person, kept in the type's column store with null ids in their records (ids 101
// and 102 in the column) and a "nick" column; node 2: deleted; node 3: City "c1" with its own
// record, whose properties are "name" (text) and "zip" (a number). Relations from node 0: LIVES_IN
// to 3, KNOWS to 1, VISITED to 3.
fixtures::ContainerDescription sample_container() {
  fixtures::ContainerDescription g;
  // The topology's ids are not the column-stored nodes' own: only the column's can be read.
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(1), Value::string("p"), "Person", {}});
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(2), Value::string("p"), "Person", {}});
  // The empty entry is the deleted node. It must keep its place so that the City stays at index 3,
  // where the relations below point.
  g.nodes.emplace_back();
  // The title "Paris" and the property "name" differ on purpose of the checks below: a read that
  // took one for the other would show the wrong text.
  g.nodes.push_back(fixtures::ContainerNode{
      Value::string("c1"),
      Value::string("Paris"),
      "City",
      {{"name", Value::string("Paris-Nord")}, {"zip", Value::int64(75010)}}});
  // Rows follow the order of the Person nodes: row 0 (101, Ann, Annie) belongs to node 0 and row 1
  // (102, Bob, Bobby) to node 1.
  g.column_sections.push_back(
      {"Person",
       {fixtures::PackedRecord{"__id__", "int64", fixtures::packed_int64({101, 102})},
        fixtures::PackedRecord{"__title__", "string", fixtures::packed_string({"Ann", "Bob"})},
        fixtures::PackedRecord{"nick", "string", fixtures::packed_string({"Annie", "Bobby"})}},
       {},
       {}});
  // Two relations join the same pair, 0 and 3, so a walk that merged relations by neighbour would
  // return too few. KNOWS stands between them, so a filter for it has to pass over a relation on
  // either side.
  g.edges.push_back(fixtures::ContainerEdge{0, 3, "LIVES_IN", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "KNOWS", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 3, "VISITED", {}});
  return g;
}

// Opens the sample from bytes. Without a mode the result is a memory graph, which open_forked
// relies on. A failed load is reported here and returns null, so callers check the pointer before
// use.
std::shared_ptr<engine::DirGraph> open_container(std::optional<engine::StorageMode> mode) {
  engine::LoadOptions options;
  options.storage_mode = mode;
  auto graph = engine::open_graph_bytes(
      fixtures::byte_span(fixtures::write_container(sample_container())), options);
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  return graph ? *graph : nullptr;
}

// The same graph as an overlay over the memory graph, whose record of node 3 is re-recorded.
std::shared_ptr<engine::DirGraph> open_forked() {
  auto graph = open_container(std::nullopt);
  if (!graph) return nullptr;
  // The base handle is copied out before the backend is replaced in the next step. std::get throws
  // if the graph is not a memory graph.
  auto base = std::get<engine::MemoryGraphHandle>(engine::resolve(graph->backend).handle);
  graph->backend = engine::GraphBackend::forked(engine::fork_memory_graph(base));
  // The backend owns the fork through a unique_ptr; this plain pointer is good only as long as the
  // backend is not replaced again.
  auto* fork = std::get<std::unique_ptr<engine::ForkedGraph>>(graph->backend.handle).get();
  // Cloning gives the overlay its own record of node 3. Only the id is then changed, so title and
  // properties must still read as in the base, while nodes 0 and 1 are reached through the fork
  // without a clone.
  auto record = engine::overlay_clone_node(*fork, 3);
  EXPECT_TRUE(record.has_value() && *record != nullptr);
  (*record)->set_id(Value::string("c1 in the overlay"));
  return graph;
}

// Writes the directory under dir and opens it from there, so the caller has to keep dir for as
// long as it uses the graph.
std::shared_ptr<engine::DirGraph> open_disk(const fixtures::FixtureDir& dir) {
  fixtures::DirGraphFixture g;
  // The false marks node 2 as not live. It is still declared a Person, so reads must leave it out
  // although its type is known.
  g.nodes = {{"Person"}, {"Person"}, {"Person", false}, {"City"}};
  g.edges = {{0, 3, "LIVES_IN"}, {0, 1, "KNOWS"}, {0, 3, "VISITED"}};
  // A disk graph keeps ids only in its column segment.
  g.rows_per_type = true;
  fixtures::SegmentBuilder columns;
  // Three ids for two live Persons: the deleted node 2 keeps its row, here 103, which no read may
  // return.
  columns.type("Person", 3).int_ids({101, 102, 103});
  columns.type("City", 1).string_ids({"c1"});
  g.extra_files["columns.bin"] = columns.file();
  g.extra_files["columns_meta.json"] = fixtures::columns_meta_json(columns.metas());
  fixtures::write_dir_graph(dir.path() / "disk", g);
  auto graph = engine::open_graph_path((dir.path() / "disk").string(), {});
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  return graph ? *graph : nullptr;
}

// Text comes out in quotes and numbers bare, so "\"c1\"" and "101" also tell the value's type, and
// the bare word none cannot be mistaken for a stored text.
std::string shown(const std::optional<Value>& v) {
  return v ? engine::format_value(*v, "%Y-%m-%d") : "none";
}

// Keeps three outcomes apart: a failed lookup, a node without a type to report, and a name. The
// outer result carries the error and the inner one the absence.
std::string type_of(const engine::DirGraph& graph, std::uint32_t node) {
  const auto name = view_node_type_name(graph, node);
  if (!name) return "error: " + core_error_display(name.error());
  return *name ? std::string(**name) : "none";
}

// Takes the walk by value and reads it to its end. An item has two layers: the outer one is empty
// on an error, the inner one at the end. Either stops the loop, but only an error fails the test.
std::vector<NeighbourItem> all_of(NeighbourWalk walk) {
  std::vector<NeighbourItem> items;
  while (true) {
    auto item = walk.next();
    EXPECT_TRUE(item.has_value());
    if (!item || !*item) return items;
    items.push_back(**item);
  }
}

// "NAME>other" for each relation, sorted (the backends list them in different orders).
std::vector<std::string> relations_of(const engine::DirGraph& graph, std::uint32_t node,
                                      Direction dir) {
  std::vector<std::string> out;
  // Unlike NeighbourWalk, this walk takes the whole graph and not just its backend, because it has
  // to turn relation keys into names.
  RelationWalk walk(graph, node, dir);
  while (true) {
    auto item = walk.next();
    EXPECT_TRUE(item.has_value());
    if (!item || !*item) break;
    out.push_back(std::string((*item)->name) + ">" + std::to_string((*item)->other));
  }
  std::ranges::sort(out);
  return out;
}

// The expected ids are written as shown() prints them, with quotes around text. Only the overlay
// has a different city id.
struct BackendCase {
  const char* name;
  std::shared_ptr<engine::DirGraph> graph;
  std::string person_id;  // the id of node 0
  std::string city_id;    // the id of node 3
};

TEST(StorageAccess, ReadsNodesAndRelationsOnEveryBackend) {
  // Declared before the graphs, so it is destroyed after them and the disk graph's directory
  // object outlives its reader.
  const fixtures::FixtureDir dir;
  const BackendCase cases[] = {
      {"memory", open_container(std::nullopt), "101", "\"c1\""},
      {"mapped", open_container(engine::StorageMode::Mapped), "101", "\"c1\""},
      {"forked overlay", open_forked(), "101", "\"c1 in the overlay\""},
      {"disk", open_disk(dir), "101", "\"c1\""},
  };
  const InternedKey knows = InternedKey::of("KNOWS");
  for (const BackendCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.graph, nullptr);
    const engine::DirGraph& graph = *c.graph;
    const engine::GraphBackend& backend = graph.backend;

    // Past the end, and deleted: no node, type, id or relation.
    for (const std::uint32_t absent : {2u, 4u, 1'000u}) {
      // 2 is the deleted slot, 4 the first index after the four slots, and 1,000 lies far beyond
      // them.
      SCOPED_TRACE(absent);
      EXPECT_FALSE(engine::storage_resolve_node(backend, absent).has_value());
      EXPECT_EQ(type_of(graph, absent), "none");
      EXPECT_EQ(shown(engine::backend_node_id_value(backend, absent)), "none");
      auto edges = engine::storage_outgoing_edges_iter(backend, absent);
      EXPECT_FALSE(edges.next().has_value());
      for (const Direction dir : {Direction::Outgoing, Direction::Incoming}) {
        EXPECT_TRUE(all_of(NeighbourWalk(backend, absent, dir, std::nullopt)).empty());
        EXPECT_TRUE(relations_of(graph, absent, dir).empty());
      }
    }

    // Live nodes: their type names and ids (a null record id read from the column store, an
    // overlay's record over its base's).
    const auto located = engine::storage_resolve_node(backend, 0);
    ASSERT_TRUE(located.has_value());
    // A null id in the record together with a store is what sends the id read to the column. The
    // disk backend is left out of this check on the record's form; its id is still compared below.
    if (backend.kind() != engine::BackendKind::Disk) {
      EXPECT_TRUE(located->record->id().is_null());
      EXPECT_NE(located->store, nullptr);
    }
    EXPECT_EQ(type_of(graph, 0), "Person");
    EXPECT_EQ(type_of(graph, 3), "City");
    EXPECT_EQ(shown(engine::backend_node_id_value(backend, 0)), c.person_id);
    EXPECT_EQ(shown(engine::backend_node_id_value(backend, 3)), c.city_id);

    // A filtered walk over three relations yields the one match; its second item is none.
    EXPECT_EQ(all_of(NeighbourWalk(backend, 0, Direction::Outgoing, knows.value())).size(), 1u);
    // nth(1) asks for the second match where there is one, so the walk must pass over the
    // relations that do not match and then report the end, not an error.
    NeighbourWalk filtered(backend, 0, Direction::Outgoing, knows.value());
    const auto second = filtered.nth(1);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());
    // The walk above is used up, so the first match needs a new one.
    NeighbourWalk first(backend, 0, Direction::Outgoing, knows.value());
    const auto match = first.nth(0);
    ASSERT_TRUE(match.has_value() && match->has_value());
    EXPECT_EQ((*match)->other, 1u);
    // The relation index found by the walk must lead back to the record it was filtered on.
    const engine::EdgeRecord* record = engine::backend_edge_record(backend, (*match)->edge);
    if (backend.kind() != engine::BackendKind::Disk) {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->connection_type, knows);
    }

    // Unfiltered: every relation; skipping counts items.
    const std::vector<NeighbourItem> out =
        all_of(NeighbourWalk(backend, 0, Direction::Outgoing, {}));
    EXPECT_EQ(out.size(), 3u);
    // Order differs between backends, so the third item is compared with out[2] from the same
    // backend and not with a fixed relation.
    NeighbourWalk skipping(backend, 0, Direction::Outgoing, std::nullopt);
    EXPECT_EQ(skipping.skip(2).value(), 2u);
    const auto third = skipping.next();
    ASSERT_TRUE(third.has_value() && third->has_value());
    EXPECT_EQ(**third, out[2]);
    // skip returns how many items it really passed over: nothing is left after the third, so
    // asking for 5 gives 0. From then on the hint is exactly zero, even where the walk could give
    // no upper bound at its start.
    EXPECT_EQ(skipping.skip(5).value(), 0u);
    EXPECT_EQ(skipping.size_hint(), (WalkSizeHint{0, 0}));

    // Incoming relations end at their source.
    const std::vector<NeighbourItem> in =
        all_of(NeighbourWalk(backend, 3, Direction::Incoming, {}));
    // LIVES_IN and VISITED both arrive from node 0 and stay two items. For an incoming walk, other
    // is the source.
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].other, 0u);
    EXPECT_EQ(in[1].other, 0u);
    EXPECT_EQ(relations_of(graph, 0, Direction::Outgoing),
              (std::vector<std::string>{"KNOWS>1", "LIVES_IN>3", "VISITED>3"}));
    EXPECT_EQ(relations_of(graph, 3, Direction::Incoming),
              (std::vector<std::string>{"LIVES_IN>0", "VISITED>0"}));
    // Node 1 is only ever a target, so the same relation must appear on its incoming side and not
    // on its outgoing side.
    EXPECT_EQ(relations_of(graph, 1, Direction::Incoming), (std::vector<std::string>{"KNOWS>0"}));
    EXPECT_TRUE(relations_of(graph, 1, Direction::Outgoing).empty());
  }
}

// "kind:text" of a text lookup.
std::string text_of(const engine::StrLookup& lookup) {
  // The prefix makes the kind part of the comparison, so a text that is copied where it should be
  // borrowed fails even if its characters are right. Absent leaves the switch and shares the final
  // return.
  switch (lookup.kind) {
    case engine::StrLookup::Kind::Borrowed:
      return "borrowed:" + std::string(lookup.text());
    case engine::StrLookup::Kind::Owned:
      return "owned:" + std::string(lookup.text());
    case engine::StrLookup::Kind::NotString:
      return "not a string";
    case engine::StrLookup::Kind::Absent:
      break;
  }
  return "absent";
}

TEST(StorageAccess, TheViewersNodeEdgeAndTypeReadsOnEveryBackend) {
  const fixtures::FixtureDir dir;
  struct Case {
    BackendCase backend;
    // Whether the graph holds the nodes' own properties (the disk fixture has none).
    bool properties;
  };
  const Case cases[] = {
      {{"memory", open_container(std::nullopt), "101", "\"c1\""}, true},
      {{"mapped", open_container(engine::StorageMode::Mapped), "101", "\"c1\""}, true},
      {{"forked overlay", open_forked(), "101", "\"c1 in the overlay\""}, true},
      {{"disk", open_disk(dir), "101", "\"c1\""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backend.name);
    ASSERT_NE(c.backend.graph, nullptr);
    const engine::DirGraph& graph = *c.backend.graph;
    const bool disk = graph.backend.kind() == engine::BackendKind::Disk;
    // Only a disk graph gives a scope. It is held in a local so that it lasts until the end of
    // this iteration, past the reads below.
    const auto scope = view_read_scope(graph);
    EXPECT_EQ(scope.has_value(), disk);

    // Ids: a null record id read from the column store, an overlay's record over its base's.
    EXPECT_EQ(shown(view_node_id_value(graph, 0)), c.backend.person_id);
    EXPECT_EQ(shown(view_node_id_value(graph, 3)), c.backend.city_id);
    for (const std::uint32_t absent : {2u, 1'000u}) {
      EXPECT_EQ(shown(view_node_id_value(graph, absent)), "none");
      EXPECT_FALSE(view_resolve_node(graph, absent).has_value());
    }

    // Each relation's ends, as the walks meet them; none past the end.
    const std::vector<NeighbourItem> out =
        all_of(NeighbourWalk(graph.backend, 0, Direction::Outgoing, std::nullopt));
    ASSERT_EQ(out.size(), 3u);
    for (const NeighbourItem& item : out) {
      // Ends are given as source and target. The walk starts at node 0 and goes outward, so the
      // source is 0 and the target is the neighbour it reported.
      EXPECT_EQ(view_edge_endpoints(graph, item.edge), std::make_pair(0u, item.other));
      if (!disk) {
        EXPECT_NE(view_edge_record(graph, item.edge), nullptr);
      }
    }
    EXPECT_EQ(view_edge_endpoints(graph, 1'000), std::nullopt);
    EXPECT_EQ(view_edge_record(graph, 1'000), nullptr);

    // Relations counted by type and by the type of the other end.
    const auto counted = [&](Direction dir, std::string_view type, std::string_view peer) {
      const auto count =
          view_count_node_edges(graph, 0, dir, InternedKey::of(type).value(),
                                InternedKey::of(peer).value(), engine::Deadline::none());
      EXPECT_TRUE(count.has_value());
      // 99 matches no expected count, so a failed count cannot pass for one of the zeros below.
      return count.value_or(99);
    };
    // Each argument has to narrow the count: LIVES_IN also reaches a City but has another type,
    // KNOWS ends at a Person, and node 0 is the source of KNOWS, so nothing comes in.
    EXPECT_EQ(counted(Direction::Outgoing, "VISITED", "City"), 1u);
    EXPECT_EQ(counted(Direction::Outgoing, "KNOWS", "City"), 0u);
    EXPECT_EQ(counted(Direction::Incoming, "KNOWS", "Person"), 0u);

    // Totals and the type index.
    EXPECT_EQ(graph_node_total(graph), 3u);
    EXPECT_EQ(graph_edge_total(graph), 3u);
    EXPECT_TRUE(graph_type_listed(graph, "City"));
    EXPECT_FALSE(graph_type_listed(graph, "Planet"));
    EXPECT_EQ(graph_type_member_count(graph, "City"), 1u);
    // An unlisted type has no count at all, which keeps it apart from a listed type with zero
    // members.
    EXPECT_EQ(graph_type_member_count(graph, "Planet"), std::nullopt);
    std::vector<std::string> types;
    // The entries are sorted before comparing, so their order in the index does not matter.
    // Person:2 shows that the deleted node is not a member.
    for (const auto& [name, members] : graph_type_entries(graph)) {
      types.push_back(std::string(name) + ":" + std::to_string(members.size()));
    }
    std::ranges::sort(types);
    EXPECT_EQ(types, (std::vector<std::string>{"City:1", "Person:2"}));

    // A located node's fields.
    const auto person = view_resolve_node(graph, 0);
    const auto city = view_resolve_node(graph, 3);
    ASSERT_TRUE(person.has_value() && city.has_value());
    // A lookup hands out a pointer that is null when nothing is found, so it is checked before it
    // is read.
    const engine::ValueLookup id = view_node_id(*person);
    ASSERT_NE(id.get(), nullptr);
    EXPECT_EQ(shown(*id.get()), c.backend.person_id);
    // The disk fixture wrote only ids, so the title and property checks end here for it.
    if (!c.properties) continue;
    // Ann comes from the title column; the topology's own title for this node is "p".
    EXPECT_EQ(shown(*view_node_title(*person).get()), "\"Ann\"");
    EXPECT_EQ(shown(*view_node_title(*city).get()), "\"Paris\"");
    // The nick is read from the column store and the city's name from its own record, yet both are
    // borrowed without a copy.
    EXPECT_EQ(text_of(view_node_stored_text(*person, InternedKey::of("nick"))), "borrowed:Annie");
    EXPECT_EQ(text_of(view_node_stored_text(*city, InternedKey::of("name"))),
              "borrowed:Paris-Nord");
    // A number is reported as not a string, which differs from a property that does not exist.
    EXPECT_EQ(text_of(view_node_stored_text(*city, InternedKey::of("zip"))), "not a string");
    EXPECT_EQ(text_of(view_node_stored_text(*city, InternedKey::of("planet"))), "absent");
    EXPECT_EQ(shown(*view_node_stored_property(*city, InternedKey::of("zip")).get()), "75010");
    EXPECT_EQ(view_node_stored_property(*city, InternedKey::of("planet")).get(), nullptr);
    // "title" is not among the city's stored properties, listed below as name and zip; this read
    // answers it from the node's title.
    EXPECT_EQ(text_of(view_node_property_text(*city, "City", "title", InternedKey::of("title"))),
              "borrowed:Paris");
    EXPECT_EQ(shown(*view_node_property(*city, "name").get()), "\"Paris-Nord\"");
    auto names = view_node_property_names(*city, graph.interner);
    ASSERT_TRUE(names.has_value());
    std::ranges::sort(*names);
    // Id and title are fields of the node and do not appear among the property names.
    EXPECT_EQ(*names, (std::vector<std::string_view>{"name", "zip"}));
    EXPECT_EQ(view_node_keys(*city).size(), 2u);
  }
}

TEST(StorageAccess, SizeHintsOfTheWalks) {
  const fixtures::FixtureDir dir;
  const auto memory = open_container(std::nullopt);
  const auto disk = open_disk(dir);
  // Both graphs are dereferenced below, so a failed open has to stop the test here.
  ASSERT_TRUE(memory && disk);
  // A chain knows no bound; a collected list knows its exact length.
  NeighbourWalk chain(memory->backend, 0, Direction::Outgoing, std::nullopt);
  // A hint is a lower and an upper bound; no upper bound means that the length is unknown.
  EXPECT_EQ(chain.size_hint(), (WalkSizeHint{0, std::nullopt}));
  NeighbourWalk collected(disk->backend, 0, Direction::Outgoing, std::nullopt);
  EXPECT_EQ(collected.size_hint(), (WalkSizeHint{3, 3}));
  ASSERT_TRUE(collected.next().has_value());
  EXPECT_EQ(collected.size_hint(), (WalkSizeHint{2, 2}));
  RelationWalk relations(*memory, 0, Direction::Outgoing);
  EXPECT_EQ(relations.size_hint(), (WalkSizeHint{0, std::nullopt}));
  // skip(10) runs into the end after three relations and returns 3. Having met the end, the walk
  // can now give an exact hint of zero.
  EXPECT_EQ(relations.skip(10).value(), 3u);
  EXPECT_EQ(relations.size_hint(), (WalkSizeHint{0, 0}));
  // For the deleted node the walk is known to be empty before its first step, unlike a live
  // node's.
  RelationWalk absent(*memory, 2, Direction::Outgoing);
  EXPECT_EQ(absent.size_hint(), (WalkSizeHint{0, 0}));
}

TEST(StorageAccess, AVacantRelationEndsAnOutgoingChainAndBreaksAnIncomingOne) {
  const engine::EdgeStep live{4, 0, 1, 9};
  // Both ends are kNoIndex, which marks the step as vacant. The two checks on it differ only in
  // direction, so direction alone decides between a normal end and a broken chain.
  const engine::EdgeStep vacant{4, engine::kNoIndex, engine::kNoIndex, 0};
  EXPECT_EQ(chain_step_kind(live, Direction::Outgoing), ChainStep::Live);
  EXPECT_EQ(chain_step_kind(live, Direction::Incoming), ChainStep::Live);
  EXPECT_EQ(chain_step_kind(vacant, Direction::Outgoing), ChainStep::EndOfWalk);
  EXPECT_EQ(chain_step_kind(vacant, Direction::Incoming), ChainStep::Broken);
}

TEST(StorageAccess, ATypeKeyTheInternerLacksIsAnInternalError) {
  engine::StableGraph slots;
  engine::NodeRecord ghost;
  ghost.node_type = InternedKey::of("Ghost");
  slots.add_node(ghost);
  // The second copy becomes node 1, so the relation from 0 to 1 has both its ends.
  slots.add_node(ghost);
  ASSERT_TRUE(slots.add_edge(0, 1, engine::EdgeRecord{{}, InternedKey::of("HAUNTS")}));
  // The new graph's interner is empty, and only the backend is replaced. The keys in the records
  // therefore have no names to be found, and the message counts 0 entries.
  engine::DirGraph graph = engine::new_graph();
  graph.backend = engine::GraphBackend{
      std::make_shared<engine::MemoryGraph>(engine::memory_graph_from_stable_graph(slots))};
  EXPECT_EQ(type_of(graph, 0), "error: InternedKey " +
                                   std::to_string(InternedKey::of("Ghost").value()) +
                                   " not found in StringInterner (0 entries)");
  RelationWalk walk(graph, 0, Direction::Outgoing);
  const auto item = walk.next();
  // The missing name comes back as an error in the outer layer, not as an early end that would
  // hide the relation.
  ASSERT_FALSE(item.has_value());
  EXPECT_EQ(core_error_display(item.error()),
            "InternedKey " + std::to_string(InternedKey::of("HAUNTS").value()) +
                " not found in StringInterner (0 entries)");
  // After the error the walk yields nothing more.
  const auto after = walk.next();
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
  // The neighbour walk needs no names.
  EXPECT_EQ(all_of(NeighbourWalk(graph.backend, 0, Direction::Outgoing, std::nullopt)),
            (std::vector<NeighbourItem>{{1, 0}}));
}

// These walks cannot fail, so an item has a single layer and an empty one means the end.
std::vector<std::uint32_t> members_of(TypeMemberWalk walk) {
  std::vector<std::uint32_t> out;
  while (const auto node = walk.next()) out.push_back(*node);
  return out;
}

TEST(TypeMemberWalk, YieldsEveryFormInOrder) {
  const std::vector<std::uint32_t> flat = {3, 5, 8};
  std::string mapped_bytes;
  // Each node takes four bytes, so three nodes make 12. The string is finished before a span is
  // taken over it, since appending could move its bytes.
  for (const std::uint32_t node : {2u, 4u, 6u}) fixtures::put_le32(mapped_bytes, node);
  // A walk that took an empty block for the end would stop after 2 and lose 5. The empty block at
  // the end must not add an item either.
  const std::vector<engine::NodeChunk> chunks = {
      std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{1, 2}),
      std::make_shared<const std::vector<std::uint32_t>>(),
      std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{5}),
      std::make_shared<const std::vector<std::uint32_t>>()};
  struct Case {
    const char* name;
    engine::TypeNodeList list;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"flat", engine::TypeNodeList::flat(flat), {3, 5, 8}},
      {"mapped", engine::TypeNodeList::mapped(std::as_bytes(std::span(mapped_bytes))), {2, 4, 6}},
      {"blocks with an empty one in the middle and at the end",
       engine::TypeNodeList::chunked(chunks),
       {1, 2, 5}},
      {"empty", engine::TypeNodeList::flat({}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(members_of(TypeMemberWalk(c.list)), c.expected);
    TypeMemberWalk walk(c.list);
    const std::uint64_t n = c.expected.size();
    // The length is known from the start in every form, so both bounds are exact.
    EXPECT_EQ(walk.size_hint(), (WalkSizeHint{n, n}));
    // The last member by position, then nothing.
    if (n > 0) {
      // The walk is moved before its first step, so the new object must carry on from the start.
      // For the flat list nth(2) gives 8 and leaves nothing.
      TypeMemberWalk moved = std::move(walk);
      EXPECT_EQ(moved.nth(n - 1), c.expected.back());
      EXPECT_EQ(moved.size_hint(), (WalkSizeHint{0, 0}));
      EXPECT_EQ(moved.nth(0), std::nullopt);
    }
    TypeMemberWalk skipping(c.list);
    // The returned counts add up to the length: the flat list gives 1 and then 2, the empty one 0
    // and 0.
    EXPECT_EQ(skipping.skip(1), std::min<std::uint64_t>(1, n));
    EXPECT_EQ(skipping.skip(10), n > 1 ? n - 1 : 0);
    EXPECT_EQ(skipping.next(), std::nullopt);
    TypeMemberWalk beyond(c.list);
    // n is the first position after the last member, so this also holds for the empty list, where
    // it is 0.
    EXPECT_EQ(beyond.nth(n), std::nullopt);
  }
}

TEST(TypeMemberWalk, LooksTheTypeUpInTheIndex) {
  const auto graph = open_container(std::nullopt);
  ASSERT_NE(graph, nullptr);
  auto people = type_member_walk(graph->type_index, "Person");
  ASSERT_TRUE(people.has_value());
  // The walk is moved out of its optional because members_of consumes it. The deleted node 2 is
  // not among the members.
  EXPECT_EQ(members_of(std::move(*people)), (std::vector<std::uint32_t>{0, 1}));
  // An unknown type gives no walk at all, not an empty one, so a caller can tell the two apart.
  EXPECT_FALSE(type_member_walk(graph->type_index, "Ghost").has_value());
}

}  // namespace
}  // namespace storage_access_tests
}  // namespace tarnel::visual
