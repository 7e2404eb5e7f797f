/*
 * Checks how a loaded view is turned into a bookmark and back, with the same expectations over a
 * memory, a mapped and a disk graph. The fixture builds one small graph per storage kind, and
 * view() lays part of it out in slots that the capture tests then change. Control runs from member
 * keys and member resolution, through relation fingerprints, to capture, validation and restore.
 * Three numberings meet here: node indices of the graph, slots of the view and member positions in
 * the bookmark. Most expected values are a translation from one to another, so the order in which
 * nodes are given slots matters.
 */
#include "visual-core/bookmark/bookmark_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/sha256.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/storage_mode.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/io/storage_mode_switch.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"
#include "visual-core/bookmark/bookmark_members.h"
#include "visual-core/bookmark/bookmark_restore.h"
#include "visual-core/bookmark/bookmark_validate.h"

namespace tarnel::visual {
namespace bookmark_capture_tests {
namespace {

using engine::Value;

// Handles resolve when they carry this generation; the refusal table uses "g-0" for a handle that
// does not.
constexpr std::string_view kGeneration = "g-1";
// Long enough for two separate limits: the 4,096 bytes of a serialized member key, and the bound
// on one relation property in a fingerprint.
const std::string kLongText(5000, 'x');

// The same graph in each storage kind. Nodes:
//   0 Person "a", 1 Person "b", 2 Person "c", 3 City "a", 4 Dup "x", 5 Dup "x", 6 Person "d".
// Relations:
//   0: 0 -> 1 KNOWS {w: 1, k: "v"}     1: 1 -> 0 KNOWS {k: "v", w: 1}
//   2: 0 -> 3 LIVES_IN (no properties) 3: 1 -> 2 KNOWS {big: 5,000-byte text}
//   4: 6 -> 2 KNOWS
enum class Storage { Memory, Mapped, Disk };

// A node's index is its position in kNodes; edges, handles and expected results use that number.
struct FixtureNode {
  std::string type;
  std::string id;
};
// "Dup" x occurs twice, so its key is ambiguous, while Person "a" and City "a" share an id but
// differ in type. disk_graph repeats these ids by hand in its columns, so a change here must be
// made there too.
const std::vector<FixtureNode> kNodes = {{"Person", "a"}, {"Person", "b"}, {"Person", "c"},
                                         {"City", "a"},   {"Dup", "x"},    {"Dup", "x"},
                                         {"Person", "d"}};

// source and target are positions in kNodes, and the edge's own position in fixture_edges() is its
// relation index.
struct FixtureEdge {
  std::uint32_t source;
  std::uint32_t target;
  std::string type;
  std::vector<std::pair<std::string, Value>> properties;
};
// Relations 0 and 1 hold the same two properties in opposite order, which the fingerprint test
// depends on.
std::vector<FixtureEdge> fixture_edges() {
  return {{0, 1, "KNOWS", {{"w", Value::int64(1)}, {"k", Value::string("v")}}},
          {1, 0, "KNOWS", {{"k", Value::string("v")}, {"w", Value::int64(1)}}},
          {0, 3, "LIVES_IN", {}},
          {1, 2, "KNOWS", {{"big", Value::string(kLongText)}}},
          {6, 2, "KNOWS", {}}};
}

// Writes the graph to bytes and opens them in the wanted mode. A function that returns a value
// cannot use ASSERT, so a failed open is recorded by EXPECT and gives nullptr, on which SetUp
// stops.
std::shared_ptr<engine::DirGraph> container_graph(engine::StorageMode mode) {
  fixtures::ContainerDescription g;
  for (const FixtureNode& node : kNodes) {
    g.nodes.push_back(
        fixtures::ContainerNode{Value::string(node.id), Value::string("t"), node.type, {}});
  }
  for (const FixtureEdge& edge : fixture_edges()) {
    g.edges.push_back(
        fixtures::ContainerEdge{edge.source, edge.target, edge.type, edge.properties});
  }
  const std::string bytes = fixtures::write_container(g);
  engine::LoadOptions options;
  options.storage_mode = mode;
  auto loaded = engine::open_graph_bytes(fixtures::byte_span(bytes), options);
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

// Builds the same graph as a directory under dir. Node records carry just the type; the ids and
// titles come from the column file, so both have to describe the same nodes.
std::shared_ptr<engine::DirGraph> disk_graph(const fixtures::FixtureDir& dir) {
  fixtures::SegmentBuilder columns;
  // Rows follow the order in which a type's nodes occur in kNodes: the four Person rows are nodes
  // 0, 1, 2 and 6.
  columns.type("Person", 4).string_ids({"a", "b", "c", "d"}).titles({"t", "t", "t", "t"});
  columns.type("City", 1).string_ids({"a"}).titles({"t"});
  columns.type("Dup", 2).string_ids({"x", "x"}).titles({"t", "t"});
  fixtures::DirGraphFixture g;
  for (const FixtureNode& node : kNodes) g.nodes.push_back({node.type});
  for (const FixtureEdge& edge : fixture_edges()) {
    g.edges.push_back({edge.source, edge.target, edge.type, edge.properties});
  }
  // The property names that fixture_edges() uses.
  g.extra_names = {"w", "k", "big"};
  g.rows_per_type = true;
  g.extra_files["columns.bin"] = columns.file();
  g.extra_files["columns_meta.json"] = fixtures::columns_meta_json(columns.metas());
  const auto root = fixtures::write_dir_graph(dir.path() / "graph", g);
  auto loaded = engine::open_graph_path(root.string(), {});
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

// A durable member: it names a node by type and id, with no generation.
BookmarkMember key(std::string type, std::string id) {
  return BookmarkMember{BookmarkMember::Key{std::move(type), TypedValue::string(std::move(id))}};
}
// A session-only member: it names a node by index, which counts only together with its generation.
BookmarkMember handle(std::string generation, std::uint32_t node) {
  return BookmarkMember{BookmarkMember::Handle{NodeHandle{std::move(generation), node}}};
}

// Lets a test state the text that is hashed instead of a bare digest.
std::string sha_of(std::string_view text) {
  return engine::sha256_hex(engine::sha256_digest(text));
}

// Expired one second before the call, so a test meets the deadline error without waiting.
engine::CallDeadline passed_deadline() {
  return {engine::Deadline::at(engine::Deadline::Clock::now() - std::chrono::seconds(1)),
          std::nullopt};
}

// No deadline, and the flag a stopping server sets.
engine::CallDeadline stopped() {
  // The flag is raised before it goes into the result, so the called function can see it at its
  // first check.
  engine::CancelFlag flag;
  flag.cancel();
  return {engine::Deadline::none(), flag};
}

// Runs each TEST_P body once per storage kind. The bodies do not look at the parameter, so a
// result that depends on the storage fails in that instance.
class BookmarkStorage : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case Storage::Memory:
        graph_ = container_graph(engine::StorageMode::Memory);
        break;
      case Storage::Mapped:
        graph_ = container_graph(engine::StorageMode::Mapped);
        break;
      case Storage::Disk:
        graph_ = disk_graph(dir_);
        break;
    }
    // A fatal failure in SetUp keeps the test body from running, so the bodies may dereference
    // graph_ unchecked.
    ASSERT_NE(graph_, nullptr);
    // Indexed by the enumerator's value, so this order must match that of Storage. The check
    // proves that the graph is really held in the wanted mode; otherwise two instances could test
    // the same storage unnoticed.
    const engine::StorageMode expected[] = {engine::StorageMode::Memory,
                                            engine::StorageMode::Mapped, engine::StorageMode::Disk};
    EXPECT_EQ(engine::current_storage_mode(*graph_), expected[static_cast<int>(GetParam())]);
  }

  // Reduces the result to one string, "ok" or the error text, so that a table of cases can compare
  // it directly.
  std::string resolve_text(const std::vector<BookmarkMember>& members,
                           engine::CallDeadline deadline = {}) {
    auto resolved = bookmark_resolve_members(*graph_, members, kGeneration, deadline);
    if (resolved) return "ok";
    return resolved.error();
  }

  // Type slots Person and City, then Person a, b, City a, Person c as nodes 0, 1, 3, 2, and the
  // relations 0, 1 and 2 with a meta link.
  SharedView view() {
    // Slots are handed out in call order: Person 0, City 1, node 0 in slot 2, node 1 in slot 3,
    // node 3 in slot 4, node 2 in slot 5. The tests below write these numbers out, so a slot added
    // in between would shift them.
    SharedView v;
    EXPECT_TRUE(slot_for_type(v.slots, "Person").has_value());
    EXPECT_TRUE(slot_for_type(v.slots, "City").has_value());
    // Node 3 comes before node 2, so member 2 is node 3 and member 3 is node 2. A mix-up of member
    // position and node index therefore shows.
    for (const std::uint32_t node : {0u, 1u, 3u, 2u}) {
      EXPECT_TRUE(slot_for_node(v.slots, node, kNodes[node].type, "t").has_value());
    }
    // The meta link joins the two type slots and has no relation index. The other three give
    // relation index, source slot and target slot: relation 2 runs from slot 2 to slot 4.
    view_edge_insert(v.slots, ViewEdge{std::nullopt, 0, 1, "LIVES_IN", true});
    view_edge_insert(v.slots, ViewEdge{0, 2, 3, "KNOWS", false});
    view_edge_insert(v.slots, ViewEdge{1, 3, 2, "KNOWS", false});
    view_edge_insert(v.slots, ViewEdge{2, 2, 4, "LIVES_IN", false});
    v.highlighted = {ViewReference::type("City")};
    v.selected = {ViewReference::node({std::string(kGeneration), 1}),
                  ViewReference::node({std::string(kGeneration), 3})};
    v.appearance.color_by = "w";
    v.appearance.color_field = FieldRef::property("w");
    return v;
  }

  // Must list the nodes in the slot order of view(): member i is the node in slot i + 2.
  std::vector<BookmarkMember> durable_members() {
    return {key("Person", "a"), key("Person", "b"), key("City", "a"), key("Person", "c")};
  }

  BookmarkSource durable_source() {
    return BookmarkSource{BookmarkSource::Durable{
        SourceFingerprint{"/g.trn", SourceKind::File, "0.17.7", std::string(64, 'f')}}};
  }

  std::shared_ptr<engine::DirGraph> graph_;
  // Written to by the Disk case alone.
  fixtures::FixtureDir dir_;
};

TEST_P(BookmarkStorage, MemberKeysAreTheNodesIdCells) {
  // Nodes 0 and 3 give the same key, because the type is not part of it; a member pairs the key
  // with its type to tell them apart.
  EXPECT_EQ(bookmark_member_key(*graph_, 0), TypedValue::string("a"));
  EXPECT_EQ(bookmark_member_key(*graph_, 3), TypedValue::string("a"));
  // The graph has seven nodes, so index 99 reports an error instead of a key.
  EXPECT_EQ(bookmark_member_key(*graph_, 99).error(), kBookmarkNoSourceKeyText);
}

TEST_P(BookmarkStorage, DurableMembersResolveExactly) {
  const auto resolved =
      bookmark_resolve_members(*graph_, durable_members(), kGeneration, engine::CallDeadline{});
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  // The result keeps the order of the members and is not sorted by node; position i is the node of
  // member i, on which restore relies.
  EXPECT_EQ(*resolved, (std::vector<std::uint32_t>{0, 1, 3, 2}));
  EXPECT_EQ(*bookmark_resolve_members(*graph_, {}, kGeneration, {}), std::vector<std::uint32_t>{});
  const auto handles = bookmark_resolve_members(
      *graph_, std::vector{handle("g-1", 6), handle("g-1", 0)}, kGeneration, {});
  ASSERT_TRUE(handles.has_value());
  EXPECT_EQ(*handles, (std::vector<std::uint32_t>{6, 0}));
}

TEST_P(BookmarkStorage, ResolutionRefusesEveryAmbiguity) {
  struct Case {
    std::string name;
    std::vector<BookmarkMember> members;
    std::string expected;
  };
  // Repeats are found in two ways. The same key twice is refused as a duplicate key, while a key
  // and a handle differ as members and collide once both lead to node 0. The last case names an
  // absent type 5,001 times and still gets the size error, so the count is tested before the type
  // is looked up.
  const std::vector<Case> cases = {
      {"two nodes with one key",
       {key("Dup", "x")},
       "source keys are ambiguous; exact durable restoration is unavailable"},
      {"a key no node has", {key("Person", "zz")}, "bookmark source member is absent"},
      {"a type the graph lacks", {key("Nothing", "a")}, "bookmark node type is absent"},
      {"a handle of an earlier process",
       {handle("g-0", 0)},
       "session-only bookmark belongs to another source session"},
      {"a handle of no node",
       {handle("g-1", 77)},
       "session-only bookmark belongs to another source session"},
      {"two handles of one node",
       {handle("g-1", 1), handle("g-1", 1)},
       "bookmark repeats a source member"},
      {"a key and a handle of one node",
       {key("Person", "a"), handle("g-1", 0)},
       "bookmark repeats a source member"},
      {"one key twice",
       {key("Person", "a"), key("Person", "a")},
       "bookmark has duplicate or invalid member keys"},
      {"a type name over 256 bytes",
       {key(std::string(257, 'T'), "a")},
       "bookmark has duplicate or invalid member keys"},
      {"a null key",
       {BookmarkMember{BookmarkMember::Key{"Person", TypedValue::null()}}},
       "durable member keys must be non-null scalar values"},
      {"a list key",
       {BookmarkMember{BookmarkMember::Key{"Person", TypedValue::list({TypedValue::int64("1")})}}},
       "durable member keys must be non-null scalar values"},
      {"a key over 4,096 bytes",
       {BookmarkMember{BookmarkMember::Key{"Person", TypedValue::string(kLongText)}}},
       "serialized value exceeds its 4096 byte limit"},
      {"5,001 members", std::vector<BookmarkMember>(5001, key("Nothing", "a")),
       "bookmark exceeds 5000 members"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_text(c.members), c.expected);
  }
  // Equal keys in different types do not collide.
  EXPECT_EQ(resolve_text({key("Person", "a"), key("City", "a")}), "ok");
  // The member bound comes before any read, even a deadline test.
  EXPECT_EQ(resolve_text(std::vector<BookmarkMember>(5001, key("Person", "a")), passed_deadline()),
            "bookmark exceeds 5000 members");
  // 5,000 members are within the bound, so this call gets as far as the deadline. The keys are all
  // equal, yet the deadline is what is reported, ahead of the duplicates.
  EXPECT_EQ(resolve_text(std::vector<BookmarkMember>(5000, key("Nothing", "a")), passed_deadline()),
            "bookmark preparation exceeded its deadline");
}

TEST_P(BookmarkStorage, RelationFingerprintsIgnoreInsertionOrder) {
  // A running sum over calls: relation_fingerprint adds the bytes it counts, so one limit can
  // cover all relations of a bookmark.
  std::uint64_t total = 0;
  // Relation 2 has no properties. It hashes as an empty object, which the capture test spells as
  // sha_of("{}"), and leaves the sum at 0.
  const auto empty = relation_fingerprint(*graph_, 2, total, {});
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_EQ(*empty, "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
  EXPECT_EQ(total, 0u);
  const auto forward = relation_fingerprint(*graph_, 0, total, {});
  const auto backward = relation_fingerprint(*graph_, 1, total, {});
  ASSERT_TRUE(forward.has_value()) << forward.error();
  ASSERT_TRUE(backward.has_value()) << backward.error();
  EXPECT_EQ(*forward, *backward);
  // The hashed text lists the keys in sorted order, k before w, whichever was inserted first. Each
  // value carries its type, so an int64 1 and a string "1" hash differently.
  EXPECT_EQ(*forward,
            sha_of(R"({"k":{"type":"string","value":"v"},"w":{"type":"int64","value":"1"}})"));
  // Each relation counts "k" + its value and "w" + its value.
  const std::uint64_t per_relation =
      std::string_view(R"("k"{"type":"string","value":"v"})").size() +
      std::string_view(R"("w"{"type":"int64","value":"1"})").size();
  // "k" and its value take 32 bytes, "w" and its value 31, so a relation counts 63 and the two
  // make 126. The outer braces, the colons after the keys and the comma are hashed but not
  // counted.
  EXPECT_EQ(total, 2 * per_relation);
  EXPECT_EQ(relation_fingerprint(*graph_, 3, total, {}).error(),
            "relation property exceeds the exact fingerprint value bound");
  EXPECT_EQ(relation_fingerprint(*graph_, 99, total, {}).error(), "source relation is absent");
  // The sum starts at the limit, so the 63 bytes of relation 0 go over it although the relation
  // itself is small.
  std::uint64_t full = kFingerprintMaxTotalBytes;
  EXPECT_EQ(relation_fingerprint(*graph_, 0, full, {}).error(),
            "relation fingerprints exceed 8 MiB of property values");
  EXPECT_EQ(relation_fingerprint(*graph_, 0, total, passed_deadline()).error(),
            "bookmark preparation exceeded its deadline");
}

TEST_P(BookmarkStorage, CaptureSavesMembersRelationsReferencesAndLayout) {
  SharedView v = view();
  v.layout = ServerLayout{};
  v.layout->meta.kernel_requested = LayoutKernel::Auto;
  v.layout->meta.kernel_chosen = LayoutKernel::Radial;
  // Slot 3 holds node 1, which is member 1; the saved seed below names the member, not the slot.
  v.layout->meta.seed_slot = 3;
  // Two floats per slot, x then y: slot s has its point at 2s and 2s + 1, so the six slots need
  // twelve.
  v.layout->points = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // Values are keyed by node index: nodes 0 and 3 come back as Person "a" and City "a".
  v.derived[{"calc", "degree"}] =
      DerivedColumn{"5", {{0, TypedValue::int64("2")}, {3, TypedValue::int64("1")}}};
  const auto captured = bookmark_capture_view(*graph_, kGeneration, v, durable_source(),
                                              durable_members(), engine::CallDeadline{});
  ASSERT_TRUE(captured.has_value()) << captured.error();
  const Bookmark& b = *captured;
  EXPECT_EQ(b.version, 2u);
  EXPECT_EQ(b.members, durable_members());
  // The view has four edges; the meta link stands for no source relation and is left out.
  ASSERT_EQ(b.relations.size(), 3u);
  // The fields are the relation index, then the source and target as member positions, the type
  // and the property fingerprint.
  EXPECT_EQ(
      b.relations[0],
      (BookmarkRelation{
          0, 0, 1, "KNOWS",
          sha_of(R"({"k":{"type":"string","value":"v"},"w":{"type":"int64","value":"1"}})")}));
  EXPECT_EQ(b.relations[1].source_member, 1u);
  EXPECT_EQ(b.relations[1].target_member, 0u);
  // Relation 2 ends at node 3, which is member 2, so the target here is 2 and not 3.
  EXPECT_EQ(b.relations[2], (BookmarkRelation{2, 0, 2, "LIVES_IN", sha_of("{}")}));
  EXPECT_EQ(b.highlighted, std::vector{BookmarkReference::type("City")});
  EXPECT_EQ(b.selected, (std::vector{BookmarkReference::member(1), BookmarkReference::member(2)}));
  // The view gives capture no focus here; the round-trip test sets one on the bookmark afterwards.
  EXPECT_EQ(b.focus, std::nullopt);
  EXPECT_EQ(b.layout.kernel_requested, LayoutKernel::Auto);
  EXPECT_EQ(b.layout.kernel_chosen, LayoutKernel::Radial);
  EXPECT_EQ(b.layout.seed, BookmarkReference::member(1));
  ASSERT_EQ(b.layout.positions.size(), 6u);
  // Slot 0 is a type slot, so its position is saved under the type name with the first pair of
  // points.
  EXPECT_EQ(b.layout.positions[0], (BookmarkPosition{BookmarkReference::type("Person"), 0, 1}));
  // Slot 5 takes points 10 and 11 and holds node 2, which is member 3.
  EXPECT_EQ(b.layout.positions[5], (BookmarkPosition{BookmarkReference::member(3), 10, 11}));
  EXPECT_EQ(b.channels, (BookmarkChannels{FieldRef::property("w"), std::nullopt}));
  EXPECT_EQ(b.color_by, "w");
  ASSERT_EQ(b.derived.size(), 1u);
  EXPECT_EQ(b.derived[0].input_subset_revision, "5");
  EXPECT_EQ(b.derived[0].values, (std::vector<std::pair<BookmarkMember, TypedValue>>{
                                     {key("Person", "a"), TypedValue::int64("2")},
                                     {key("City", "a"), TypedValue::int64("1")}}));

  // Session-only: the derived values are keyed by handles.
  const auto session_only = bookmark_capture_view(
      *graph_, kGeneration, v, BookmarkSource{BookmarkSource::SessionOnly{"g-1", "no provenance"}},
      {handle("g-1", 0), handle("g-1", 1), handle("g-1", 3), handle("g-1", 2)}, {});
  ASSERT_TRUE(session_only.has_value()) << session_only.error();
  EXPECT_EQ(session_only->derived[0].values[1].first, handle("g-1", 3));
  // Relations and layout refer to members by position, so they come out equal whether the members
  // are keys or handles.
  EXPECT_EQ(session_only->relations, b.relations);
  EXPECT_EQ(session_only->layout, b.layout);
}

TEST_P(BookmarkStorage, CaptureRefusals) {
  // change makes one alteration to a valid view, so the expected text belongs to that alteration.
  struct Case {
    std::string name;
    std::function<void(SharedView&)> change;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a relation without a source index",
       [](SharedView& v) {
         // A missing relation index is accepted on the meta link of view(), but not on an edge
         // whose last field is false.
         v.slots.edges.push_back(ViewEdge{std::nullopt, 2, 3, "KNOWS", false});
       },
       "loaded relation has no source identity"},
      {"a relation the graph lacks",
       [](SharedView& v) {
         v.slots.edges.push_back(ViewEdge{99, 2, 3, "KNOWS", false});
       },
       "source relation is absent"},
      {"a relation to a tombstoned node",
       [](SharedView& v) {
         // Looked up before tombstoning; this is slot 4. With the edges put back, relation 2 still
         // leads to it.
         const std::uint32_t city_slot = v.slots.node_slots.at(3);
         // Keep the relation record as a stale copy would.
         const auto edges = v.slots.edges;
         tombstone_slots(v.slots, std::vector{city_slot});
         v.slots.edges = edges;
       },
       "relation target is not a saved member"},
      {"a relation from an unloaded node",
       [](SharedView& v) {
         // Slots 5 and 2 are both loaded, so the refusal rests on the graph's own record of
         // relation 4, whose source is node 6.
         v.slots.edges.push_back(ViewEdge{4, 5, 2, "KNOWS", false});
       },
       "relation source is not a saved member"},
      {"a relation with an oversized property",
       [](SharedView& v) {
         // Both ends are loaded and match relation 3; what fails is its 5,000-byte property.
         v.slots.edges.push_back(ViewEdge{3, 3, 5, "KNOWS", false});
       },
       "relation property exceeds the exact fingerprint value bound"},
      {"a selected node that is not loaded",
       [](SharedView& v) {
         // Node 6 exists in the graph, but view() gives it no slot.
         v.selected.push_back(ViewReference::node({"g-1", 6}));
       },
       "saved reference names an unloaded member"},
      {"a short static layout",
       [](SharedView& v) {
         v.layout = ServerLayout{};
         v.layout->meta.kernel_chosen = LayoutKernel::Force;
         // Eleven floats for six slots: the last slot has an x but no y.
         v.layout->points = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
       },
       "static layout is incomplete"},
      {"a non-finite live coordinate",
       [](SharedView& v) {
         v.layout = ServerLayout{};
         v.layout->meta.kernel_chosen = LayoutKernel::Force;
         v.layout->points.assign(12, 1.0f);
         // Index 7 is the y of slot 3, which holds node 1. Slots without a node or type are
         // another matter: restore fills a tombstone's point with NaN.
         v.layout->points[7] = std::numeric_limits<float>::infinity();
       },
       "static layout contains a non-finite live coordinate"},
      {"a frozen value of an absent node",
       [](SharedView& v) {
         v.derived[{"c", "x"}].values[77] = TypedValue::int64("1");
       },
       "frozen field source node is absent"},
      {"a frozen value of a node without a unique key",
       [](SharedView& v) {
         // Node 4 is one of the two "Dup" nodes. It is not loaded either, yet the error concerns
         // its key, so frozen values are not limited to nodes in the view.
         v.derived[{"c", "x"}].values[4] = TypedValue::int64("1");
       },
       "source keys are ambiguous; exact durable restoration is unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each case, so no alteration carries over to the next.
    SharedView v = view();
    c.change(v);
    const auto captured =
        bookmark_capture_view(*graph_, kGeneration, v, durable_source(), durable_members(), {});
    ASSERT_FALSE(captured.has_value());
    EXPECT_EQ(captured.error(), c.expected);
  }
  EXPECT_EQ(bookmark_capture_view(*graph_, kGeneration, view(), durable_source(), durable_members(),
                                  passed_deadline())
                .error(),
            "bookmark preparation exceeded its deadline");
}

// Capture, member resolution and relation fingerprints end at the stop flag under no deadline.
TEST_P(BookmarkStorage, TheStopFlagEndsCaptureResolutionAndFingerprints) {
  // The text differs from the deadline's, so a caller can tell a stop from a timeout.
  EXPECT_EQ(bookmark_capture_view(*graph_, kGeneration, view(), durable_source(), durable_members(),
                                  stopped())
                .error(),
            "Query cancelled");
  EXPECT_EQ(resolve_text(durable_members(), stopped()), "Query cancelled");
  std::uint64_t total = 0;
  EXPECT_EQ(relation_fingerprint(*graph_, 0, total, stopped()).error(), "Query cancelled");
  // A flag that is not set stops nothing.
  EXPECT_EQ(resolve_text(durable_members(), {engine::Deadline::none(), engine::CancelFlag()}),
            "ok");
}

TEST_P(BookmarkStorage, AnEmptySimulationViewStillCarriesItsSettings) {
  SharedView v;
  // No static layout is set, so the requested and the chosen kernel are both taken from this
  // field.
  v.layout_kernel = LayoutKernel::Simulation;
  v.presentation.edge_opacity = 0.5f;
  // No derived column "c", "x" exists in this view; capture saves the field reference all the
  // same.
  v.appearance.size_field = FieldRef::derived("c", "x");
  const auto captured = bookmark_capture_view(
      *graph_, kGeneration, v, BookmarkSource{BookmarkSource::SessionOnly{"g-1", "why"}}, {}, {});
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_TRUE(captured->members.empty());
  EXPECT_TRUE(captured->relations.empty());
  EXPECT_EQ(captured->layout,
            (BookmarkLayout{LayoutKernel::Simulation, LayoutKernel::Simulation, std::nullopt, {}}));
  EXPECT_EQ(captured->presentation.edge_opacity, 0.5f);
  EXPECT_EQ(captured->channels, (BookmarkChannels{std::nullopt, FieldRef::derived("c", "x")}));
  EXPECT_EQ(captured->calculations, std::vector<CalculationMeta>{});
  // A view arranged by a kernel without a static layout saves that kernel and no positions.
  v.layout_kernel = LayoutKernel::Radial;
  EXPECT_EQ(bookmark_capture_view(*graph_, kGeneration, v, captured->source, {}, {})->layout,
            (BookmarkLayout{LayoutKernel::Radial, LayoutKernel::Radial, std::nullopt, {}}));
}

TEST_P(BookmarkStorage, CaptureValidateAndRestoreAgree) {
  SharedView v = view();
  v.layout = ServerLayout{};
  v.layout->meta.kernel_requested = LayoutKernel::Geo;
  v.layout->meta.kernel_chosen = LayoutKernel::Geo;
  // Slot 0 is the Person type, so here the seed travels as a type reference; the capture test
  // covers a seed that is a node.
  v.layout->meta.seed_slot = 0;
  v.layout->points = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  auto captured =
      bookmark_capture_view(*graph_, kGeneration, v, durable_source(), durable_members(), {});
  ASSERT_TRUE(captured.has_value()) << captured.error();
  // Set by hand because capture left the focus empty. Member 3 is node 2 in slot 5, hence the 5 in
  // the last expectation.
  captured->focus = BookmarkFocus{BookmarkFocus::References{{BookmarkReference::member(3)}}};
  ASSERT_TRUE(bookmark_validate(*captured).has_value()) << bookmark_validate(*captured).error();

  // Restore needs the members as nodes of the open graph, in bookmark order, before it can map any
  // reference to a slot.
  const auto nodes = bookmark_resolve_members(*graph_, captured->members, kGeneration, {});
  ASSERT_TRUE(nodes.has_value()) << nodes.error();
  // The working copy: the same slots as the saved view.
  const BookmarkRestoreContext context{kGeneration, *nodes, v.slots};
  EXPECT_EQ(bookmark_references_view(context, captured->selected), v.selected);
  EXPECT_EQ(bookmark_references_view(context, captured->highlighted), v.highlighted);
  const auto layout = bookmark_layout_restore(context, captured->layout);
  ASSERT_TRUE(layout.has_value()) << layout.error();
  ASSERT_TRUE(layout->has_value());
  // All six slots are live, so the points hold no NaN and plain equality works.
  EXPECT_EQ((*layout)->points, v.layout->points);
  EXPECT_EQ((*layout)->meta.seed_slot, 0u);
  const auto focus = bookmark_focus_restore(context, captured->focus);
  ASSERT_TRUE(focus.has_value()) << focus.error();
  EXPECT_EQ(*focus, (Focus{10, {5}}));
}

// Supplies the last part of the test name, which GoogleTest requires to be unique and made of
// letters, digits and underscores. Disk leaves the switch so that the function ends in a return
// for whatever value it gets.
std::string storage_name(const ::testing::TestParamInfo<Storage>& info) {
  switch (info.param) {
    case Storage::Memory:
      return "Memory";
    case Storage::Mapped:
      return "Mapped";
    case Storage::Disk:
      break;
  }
  return "Disk";
}

// A further storage kind needs an entry here, in storage_name, in the switch of SetUp and in its
// table of expected modes.
INSTANTIATE_TEST_SUITE_P(AllStorage, BookmarkStorage,
                         ::testing::Values(Storage::Memory, Storage::Mapped, Storage::Disk),
                         storage_name);

// Keys of different value types are different members; a node without an id has no key.
TEST(BookmarkMemberKeys, ValueTypesAreDistinctAndNullHasNoKey) {
  // Three nodes of one type whose ids are the integer 1, the text "1" and null.
  fixtures::ContainerDescription g;
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(1), Value::string("t"), "P", {}});
  g.nodes.push_back(fixtures::ContainerNode{Value::string("1"), Value::string("t"), "P", {}});
  g.nodes.push_back(fixtures::ContainerNode{Value::null(), Value::string("t"), "P", {}});
  const std::string bytes = fixtures::write_container(g);
  auto graph = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  EXPECT_EQ(bookmark_member_key(**graph, 0), TypedValue::int64("1"));
  EXPECT_EQ(bookmark_member_key(**graph, 1), TypedValue::string("1"));
  EXPECT_EQ(bookmark_member_key(**graph, 2).error(),
            "a loaded member has no bounded non-null source key; bookmark is session-only");
  // The text key comes first, so a correct result is {1, 0}; matching by the printed value alone
  // could not tell the two nodes apart.
  const std::vector<BookmarkMember> members = {
      BookmarkMember{BookmarkMember::Key{"P", TypedValue::string("1")}},
      BookmarkMember{BookmarkMember::Key{"P", TypedValue::int64("1")}}};
  const auto resolved = bookmark_resolve_members(**graph, members, "g", {});
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  EXPECT_EQ(*resolved, (std::vector<std::uint32_t>{1, 0}));
  // The key text contains the type, which is what keeps the integer 1 and the text "1" distinct.
  EXPECT_EQ(*bookmark_member_key_text(TypedValue::int64("1")), R"({"type":"int64","value":"1"})");
  EXPECT_EQ(bookmark_member_key_text(TypedValue::null()).error(),
            "durable member keys must be non-null scalar values");
}

}  // namespace
}  // namespace bookmark_capture_tests
}  // namespace tarnel::visual
