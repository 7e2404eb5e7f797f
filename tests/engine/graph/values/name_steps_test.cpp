// The name-resolving steps: the filtered visit of the shortest-path search, the resolution of
// vector-retrieval candidates and the outline row.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/values/outline_row.h"
#include "engine/graph/values/shortest_path_search.h"
#include "engine/graph/values/vector_candidates.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace name_steps_tests {
namespace {

using namespace node_test;

// The key is derived from the name alone, so the expected message can be built for a name that was
// not interned. The entries argument is the interner's size when the lookup fails.
std::string unknown_key_text(std::string_view name, std::size_t entries) {
  return fmt::format(
      "Internal error at StringInterner::resolve: InternedKey {} not found in StringInterner ({} "
      "entries)",
      InternedKey::of(name).value(), entries);
}

// Nodes 0 Person, 1 City, 2 Person, 3 City, 4 of a type the interner lacks, 5 removed, 6 Person.
// City stores its nodes as rows of a column store: 1 has an own id, 3 takes the store's id.
struct NamedGraph {
  // The memory backend is installed by the constructor. Until then the graph has no nodes for the
  // steps to read.
  DirGraph graph = new_graph();

  NamedGraph() {
    // Two rows back the two City nodes: row 0 for node 1 and row 1 for node 3. Node 1 carries
    // UniqueId 11 itself, so "c-oslo" must not turn up in any expected row, while node 3 has no id
    // of its own and reads 33 from row 1.
    auto cities = typed_store(2, {});
    cities->id_column = mixed_column({Value::string("c-oslo"), Value::int64(33)});
    StableGraph g;
    g.add_node(own_record("Person", {}, Value::string("p0")));
    g.add_node(columnar_record("City", 0, Value::unique_id(11)));
    g.add_node(own_record("Person", {}, Value::int64(2)));
    g.add_node(columnar_record("City", 1));
    g.add_node(own_record("Ghost", {}, Value::float64(4.5)));
    g.add_node(own_record("Person", {}));
    // Added before node 5 is removed, so it takes index 6 and leaves 5 as a gap between live nodes
    // instead of filling it.
    g.add_node(own_record("Person", {}));
    (void)g.remove_node(5);
    MemoryGraph m = memory_graph_from_stable_graph(std::move(g));
    // Stores are looked up by the key of the type name, so this one serves the City nodes only. It
    // has to be attached here, because the memory graph is moved into the backend on the next
    // line.
    m.column_stores[InternedKey::of("City").value()] = std::move(cities);
    graph.backend = GraphBackend::memory(std::move(m));
    // Ghost is left out on purpose: node 4 then has a type key with no name behind it. These two
    // names are also the "2 entries" that the expected error texts quote.
    for (const char* n : {"Person", "City"}) EXPECT_TRUE(graph.interner.intern(n).has_value());
  }
};

// --- The filtered visit ------------------------------------------------------------------------

BidirectionalSearch search_between(std::uint32_t source, std::uint32_t target,
                                   std::optional<NodeTypeNameFilter> filter) {
  // Neither side is seeded: both visited maps and queues start empty. A test that needs the
  // endpoints at depth 0 puts them in itself.
  BidirectionalSearch s;
  s.source = source;
  s.target = target;
  s.type_filter = std::move(filter);
  return s;
}

void visit(BidirectionalSearch& s, const DirGraph& g, SearchSideId side, std::uint32_t node,
           std::uint32_t parent, std::uint32_t depth) {
  // The depth passed in is that of the parent, and the node is recorded one deeper: a call with
  // depth 1 stores 2. A failed assertion leaves only this helper, not the calling test.
  const auto done = visit_with_type_filter(s, g, side, node, parent, depth);
  ASSERT_TRUE(done.has_value()) << fmt_engine_error(done.error());
}

const SearchSide& side_of(const BidirectionalSearch& s, SearchSideId id) {
  // The enum value doubles as the array index, so FromSource is the side the tests also seed as
  // sides[0].
  return s.sides[static_cast<std::size_t>(id)];
}

// The filter is applied to nodes between the endpoints. Source 0 and target 6 are both Person, yet
// they pass under City and even under an empty filter, which rejects all other nodes here.
TEST(ShortestPathVisit, FilterDecidesIntermediateNodesOnly) {
  NamedGraph t;
  struct Case {
    const char* name;
    std::optional<NodeTypeNameFilter> filter;
    std::vector<std::uint32_t> expected_queue;  // of visits to 0, 1, 2, 3, 5, 6 in that order
  };
  // Node 5 shows that the record is read only when a filter is set: without one the removed node
  // is queued like the others, with one it is skipped without an error.
  const Case cases[] = {
      {"no filter: every node, removed ones too", std::nullopt, {0, 1, 2, 3, 5, 6}},
      {"City only: the Person endpoints still pass", NodeTypeNameFilter{"City"}, {0, 1, 3, 6}},
      {"empty filter: only the endpoints", NodeTypeNameFilter{}, {0, 6}},
      {"Person: a node without a record is skipped", NodeTypeNameFilter{"Person"}, {0, 2, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new search, since a node already visited on a side is not queued again.
    auto s = search_between(0, 6, c.filter);
    // Node 4 is left out because its unnamed type would turn a filtered visit into an error.
    // Parent 9 is not a node of the graph; the visits succeed without looking it up.
    for (std::uint32_t n : {0u, 1u, 2u, 3u, 5u, 6u})
      visit(s, t.graph, SearchSideId::FromSource, n, 9, 1);
    const SearchSide& side = side_of(s, SearchSideId::FromSource);
    EXPECT_EQ(side.queue, c.expected_queue);
    // A rejected node must leave no trace in visited either, otherwise the two sizes would differ.
    EXPECT_EQ(side.visited.size(), c.expected_queue.size());
    // Reaching target 6 does not end the search by itself. A meeting needs the node in the other
    // side's visited map, and the target side is still empty here.
    EXPECT_FALSE(s.found);
  }
}

TEST(ShortestPathVisit, FrontiersMeetOnceAndLaterVisitsChangeNothing) {
  NamedGraph t;
  auto s = search_between(0, 6, std::nullopt);
  // Each endpoint is its own parent at depth 0. The seeds go into visited only, which is why the
  // queues compared at the end hold neither 0 nor 6.
  s.sides[0].visited[0] = VisitedStep{0, 0};
  s.sides[1].visited[6] = VisitedStep{6, 0};
  visit(s, t.graph, SearchSideId::FromSource, 2, 0, 0);  // depth 1
  visit(s, t.graph, SearchSideId::FromSource, 1, 2, 1);  // depth 2
  visit(s, t.graph, SearchSideId::FromTarget, 3, 6, 0);  // depth 1 on the target side

  // Revisiting 1 on its own side from a shallower parent changes nothing.
  visit(s, t.graph, SearchSideId::FromSource, 1, 0, 0);
  // The second visit would have given depth 0 + 1 = 1, but the first recorded step stands: depth 2
  // through parent 2.
  EXPECT_EQ(side_of(s, SearchSideId::FromSource).visited.at(1).depth, 2u);
  EXPECT_EQ(side_of(s, SearchSideId::FromSource).visited.at(1).parent, 2u);
  EXPECT_FALSE(s.found);

  // The target side reaches 2 (source depth 1) from 3 at depth 1: the path 0-2-3-6 of length 3.
  visit(s, t.graph, SearchSideId::FromTarget, 2, 3, 1);
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.meeting_node, 2u);
  // Node 2 lies at 1 + 1 = 2 from the target and at 1 from the source, so the length is the sum,
  // 3.
  EXPECT_EQ(s.path_length, 3u);
  EXPECT_EQ(side_of(s, SearchSideId::FromTarget).visited.at(2).depth, 2u);
  EXPECT_EQ(side_of(s, SearchSideId::FromTarget).visited.at(2).parent, 3u);

  // Once found, every visit is a no-op, even one that would meet sooner.
  visit(s, t.graph, SearchSideId::FromSource, 3, 0, 0);
  EXPECT_EQ(s.meeting_node, 2u);
  EXPECT_EQ(s.path_length, 3u);
  // Node 3 would have met at source depth 1 plus target depth 1, a length of 2. It is not even
  // recorded, because the found flag is tested before anything is written.
  EXPECT_FALSE(side_of(s, SearchSideId::FromSource).visited.contains(3));
  EXPECT_EQ(side_of(s, SearchSideId::FromSource).queue, (std::vector<std::uint32_t>{2, 1}));
  // The meeting node is still queued on the side that completed the meeting, so 2 follows 3.
  EXPECT_EQ(side_of(s, SearchSideId::FromTarget).queue, (std::vector<std::uint32_t>{3, 2}));
}

TEST(ShortestPathVisit, AnUnnamedTypeUnderAFilterIsAnInternalError) {
  NamedGraph t;
  auto s = search_between(0, 6, NodeTypeNameFilter{"Person"});
  // Called directly, since the visit helper asserts success and this call has to fail.
  const auto done = visit_with_type_filter(s, t.graph, SearchSideId::FromSource, 4, 0, 0);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(fmt_engine_error(done.error()), unknown_key_text("Ghost", 2));
  // The type name is resolved before the step is recorded, so an error leaves the side as it was.
  EXPECT_TRUE(side_of(s, SearchSideId::FromSource).visited.empty());
  // Without a filter the type is never read.
  auto open = search_between(0, 6, std::nullopt);
  visit(open, t.graph, SearchSideId::FromSource, 4, 0, 0);
  EXPECT_TRUE(side_of(open, SearchSideId::FromSource).visited.contains(4));
}

// --- Vector candidates -------------------------------------------------------------------------

EmbeddingStore store_of(std::vector<std::uint32_t> nodes) {
  EmbeddingStore store;
  store.dimension = 1;
  // Gives slot i to the i-th listed node, so node_slots and slot_nodes are inverses of each other.
  // Both this loop and the size used for the data must come before the list is moved into
  // slot_nodes.
  for (std::uint32_t i = 0; i < nodes.size(); ++i) store.node_slots[nodes[i]] = i;
  store.data.assign(nodes.size(), 0.0F);
  store.slot_nodes = std::move(nodes);
  return store;
}

// The name "m" occurs twice, and the first binding counts: results show the given node, not 77.
// The pair under "other" must be passed over, so a lookup by position instead of by name would
// pick up 99.
CandidateEntry entry(std::uint32_t node) { return {{"other", 99}, {"m", node}, {"m", 77}}; }

std::string candidates_text(const std::optional<VectorCandidates>& c) {
  if (!c) return "none";
  // Turning node-to-position into an ordered map by position makes the text independent of the
  // iteration order of positions. "0@0 2@1" reads as node 0 at position 0, then node 2 at position
  // 1.
  std::map<std::uint32_t, std::uint32_t> by_position;
  for (const auto& [node, position] : c->positions) by_position[position] = node;
  std::string out = c->aligned ? "aligned" : "unaligned";
  for (const auto& [position, node] : by_position) out += fmt::format(" {}@{}", node, position);
  return out;
}

TEST(VectorCandidates, ResolvesEntriesAgainstTheStore) {
  NamedGraph t;
  // Slots 0, 1 and 2 hold nodes 0, 2 and 6. Entries are aligned only if they follow exactly this
  // order and cover the whole store.
  const EmbeddingStore persons = store_of({0, 2, 6});
  struct Case {
    const char* name;
    std::uint32_t start;
    std::vector<CandidateEntry> entries;
    std::string expected;
  };
  // Positions count entries, not slots: in the second case node 6 sits in slot 2 but gets position
  // 1. One unusable entry makes the whole result none; no partial list comes back. The first entry
  // is represented by start, so an empty entry there does no harm.
  const Case cases[] = {
      {"store order throughout", 0, {entry(0), entry(2), entry(6)}, "aligned 0@0 2@1 6@2"},
      {"leaves the order at the second entry",
       0,
       {entry(0), entry(6), entry(2)},
       "unaligned 0@0 6@1 2@2"},
      {"not aligned from the start: start must be in the store",
       2,
       {entry(2), entry(0), entry(6)},
       "unaligned 2@0 0@1 6@2"},
      {"a shorter list is never aligned", 0, {entry(0), entry(2)}, "unaligned 0@0 2@1"},
      {"the first entry is not examined", 0, {{}, entry(2), entry(6)}, "aligned 0@0 2@1 6@2"},
      {"a start outside the store", 1, {entry(1), entry(0)}, "none"},
      {"an entry without the name", 0, {entry(0), {{"other", 2}}, entry(6)}, "none"},
      {"an entry naming the start again", 0, {entry(0), entry(0), entry(6)}, "none"},
      {"a node taken twice", 0, {entry(0), entry(6), entry(6)}, "none"},
      {"a node of another type", 0, {entry(0), entry(1), entry(6)}, "none"},
      {"a Person outside the store", 0, {entry(0), entry(2), entry(5)}, "none"},
      {"a removed node", 0, {entry(0), entry(5), entry(6)}, "none"},
      {"a node whose type has no name", 0, {entry(0), entry(4), entry(6)}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(candidates_text(
                  resolve_vector_candidates(t.graph, "m", "Person", persons, c.start, c.entries)),
              c.expected);
  }
}

TEST(VectorCandidates, AlignedEntriesSkipTheTypeCheck) {
  // While aligned, a node is taken as the store lists it, even under another type name.
  NamedGraph t;
  // Node 1 is a City although the calls below ask for Person, so a type check on it would reject
  // the list.
  const EmbeddingStore mixed = store_of({0, 1});
  EXPECT_EQ(candidates_text(
                resolve_vector_candidates(t.graph, "m", "Person", mixed, 0, {entry(0), entry(1)})),
            "aligned 0@0 1@1");
  // Starting at 1 misses slot 0, so the list is unaligned at once and the type of entry 0 is
  // checked, which is Person. The start is only looked up in the store, so its City type goes
  // unnoticed.
  EXPECT_EQ(candidates_text(
                resolve_vector_candidates(t.graph, "m", "Person", mixed, 1, {entry(1), entry(0)})),
            "unaligned 1@0 0@1");
}

// --- Outline rows ------------------------------------------------------------------------------

std::string outline_text(const DirGraph& g, std::uint32_t node, OutlineFlags flags) {
  auto row = outline_row(g, node, flags, std::string("extra"));
  if (!row) return "error " + fmt_engine_error(row.error());
  // Keeps two cases apart: "-" is a field that was not asked for, "null" is a field that was asked
  // for and holds Null. The "#" prefix likewise separates a UniqueId from an Int64 of the same
  // number.
  const auto field = [](const std::optional<Value>& v) {
    if (!v) return std::string("-");
    switch (v->kind()) {
      case ValueKind::String:
        return std::string(v->as_string());
      case ValueKind::Int64:
        return std::to_string(v->as_int64());
      case ValueKind::Float64:
        return fmt::format("{}", v->as_float64());
      case ValueKind::UniqueId:
        return "#" + std::to_string(v->as_unique_id());
      case ValueKind::Null:
        return std::string("null");
      default:
        return std::string("?");
    }
  };
  return fmt::format("{} {} {} {}", field(row->fields.id), field(row->fields.id_kind),
                     field(row->fields.type_name), row->pass_through);
}

TEST(OutlineRow, CarriesTheAskedFieldsAndThePassThrough) {
  NamedGraph t;
  // The flags stand in the order id, id kind, type name, as the single-flag cases below show.
  const OutlineFlags all{true, true, true};
  struct Case {
    const char* name;
    std::uint32_t node;
    OutlineFlags flags;
    std::string expected;
  };
  // The node's existence is checked even when no field is asked for, as node 40 shows. A missing
  // type name, in contrast, is an error only if the name is wanted. The kind describes the id
  // finally chosen: Int64 for node 3, not the Null of its record.
  const Case cases[] = {
      {"own id", 0, all, "p0 String Person extra"},
      {"own Int64 id", 2, all, "2 Int64 Person extra"},
      {"a columnar record's own id wins", 1, all, "#11 UniqueId City extra"},
      {"a Null id is read from the store's id column", 3, all, "33 Int64 City extra"},
      {"a Null id with no store stays Null", 6, all, "null Null Person extra"},
      {"nothing asked", 3, OutlineFlags{}, "- - - extra"},
      {"the kind without the id", 1, OutlineFlags{false, true, false}, "- UniqueId - extra"},
      {"the type name only", 2, OutlineFlags{false, false, true}, "- - Person extra"},
      {"a removed node", 5, all,
       "error Cypher execution error: CALL outline: 5 disappeared during traversal"},
      {"a node past the end", 40, OutlineFlags{},
       "error Cypher execution error: CALL outline: 40 disappeared during traversal"},
      {"a type without a name", 4, all, "error " + unknown_key_text("Ghost", 2)},
      {"its id without the type name", 4, OutlineFlags{true, true, false}, "4.5 Float64 - extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outline_text(t.graph, c.node, c.flags), c.expected);
  }
}

TEST(OutlineRow, ANullIdWithAStoreWithoutIdColumnStaysNull) {
  NamedGraph t;
  MemoryGraph m;
  StableGraph g;
  g.add_node(columnar_record("City", 0));
  m = memory_graph_from_stable_graph(std::move(g));
  m.column_stores[InternedKey::of("City").value()] = typed_store(1, {});
  // Only the backend is replaced. The interner filled by NamedGraph stays, so "City" still
  // resolves to a name.
  t.graph.backend = GraphBackend::memory(std::move(m));
  EXPECT_EQ(outline_text(t.graph, 0, OutlineFlags{true, true, true}), "null Null City extra");
}

// The same steps read disk-graph records (each through a read scope of its own).
TEST(NameSteps, ReadDiskGraphRecords) {
  // Declared before the graph so that it is destroyed after it and outlives the disk graph opened
  // from it.
  fixtures::FixtureDir dir;
  DirGraph graph = new_graph();
  auto disk = testing::open_disk(dir, testing::small_csr(true), true, false);
  ASSERT_NE(disk, nullptr);
  graph.backend = GraphBackend::disk(std::move(disk));
  // The fixture's type keys are bare numbers; give them names as a loader would.
  ASSERT_TRUE(graph.interner.try_intern(InternedKey(testing::kTypeA), "A").has_value());
  ASSERT_TRUE(graph.interner.try_intern(InternedKey(testing::kTypeB), "B").has_value());

  auto s = search_between(0, 3, NodeTypeNameFilter{"A"});
  // None of these is an endpoint of the 0 to 3 search, so the filter decides each one: 1 is an A,
  // 2 is a B and 4 has no live record.
  for (std::uint32_t n : {1u, 2u, 4u}) visit(s, graph, SearchSideId::FromSource, n, 0, 0);
  EXPECT_EQ(side_of(s, SearchSideId::FromSource).queue, (std::vector<std::uint32_t>{1}));

  EXPECT_EQ(outline_text(graph, 2, OutlineFlags{false, false, true}), "- - B extra");
  EXPECT_EQ(outline_text(graph, 4, OutlineFlags{}),
            "error Cypher execution error: CALL outline: 4 disappeared during traversal");

  // Three slots against two entries rule out alignment, so the type of the second entry is read
  // from disk in both calls. Node 2 is in the store but is a B, which gives none.
  const EmbeddingStore store = store_of({0, 1, 2});
  EXPECT_EQ(
      candidates_text(resolve_vector_candidates(graph, "m", "A", store, 0, {entry(0), entry(1)})),
      "unaligned 0@0 1@1");
  EXPECT_EQ(
      candidates_text(resolve_vector_candidates(graph, "m", "A", store, 0, {entry(0), entry(2)})),
      "none");
}

}  // namespace
}  // namespace name_steps_tests
}  // namespace tarnel::engine
