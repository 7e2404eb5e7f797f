/*
 * Checks how metadata read from a file ends up in a graph, and the two steps that can follow.
 * apply_file_metadata consumes the metadata, fills the graph's tables and derives class ancestors
 * and, for portable loads, type connectivity. drop_stale_type_connectivity judges the stored list
 * against the edges, so it gives a useful answer only once the backend holds them.
 * fill_connection_type_keys reads the connection types that the first step installed and turns to
 * the edges when there are none. Names pass through the graph's interner, where a hash collision
 * fails the load for a class name but merely skips a connection type.
 */
#include "engine/graph/io/apply_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/records/file_metadata.h"
#include "tests/engine/graph/io/graph_builder.h"

namespace tarnel::engine {
namespace apply_metadata_tests {
namespace {

using io_test::memory_backend;
using io_test::TestEdge;
using io_test::TestNode;
using records::FileMetadata;

// A graph of two nodes joined by one edge of type "R".
GraphBackend backend_with_edge() {
  return memory_backend({{"A", {}}, {"B", {}}}, {TestEdge{0, 1, "R"}});
}

records::ClassDecl class_is_a(std::optional<std::string> parent) {
  records::ClassDecl decl;
  decl.is_a = std::move(parent);
  return decl;
}

// Keeps the order and any repeats of the names, which matters because ancestor lists are compared
// element by element.
std::vector<InternedKey> keys_of(std::initializer_list<const char*> names) {
  std::vector<InternedKey> keys;
  for (const char* name : names) keys.push_back(InternedKey::of(name));
  return keys;
}

// Every count is 0, which contradicts a graph that has edges but fits one that has none. The same
// list therefore serves as stale or as valid, depending on the backend.
std::vector<records::ConnectivityTriple> zero_triples() {
  return {{"A", "R", "B", 0}, {"B", "R", "A", 0}};
}

records::ConnectionTypeInfo connection(std::vector<std::string> sources,
                                       std::vector<std::string> targets) {
  records::ConnectionTypeInfo info;
  info.source_types.insert(sources.begin(), sources.end());
  info.target_types.insert(targets.begin(), targets.end());
  return info;
}

// Puts triples in a fixed order so that the tests do not depend on the order in which they were
// derived. The count is not part of the key, which is enough as long as no triple occurs twice.
std::vector<ConnectivityTriple> sorted(std::vector<ConnectivityTriple> triples) {
  std::sort(triples.begin(), triples.end(), [](const auto& a, const auto& b) {
    return std::tie(a.conn, a.src, a.tgt) < std::tie(b.conn, b.src, b.tgt);
  });
  return triples;
}

// Compares position by position, so both lists have to go through sorted() first unless their
// order is meant to matter.
bool same_triples(const std::vector<ConnectivityTriple>& a,
                  const std::vector<ConnectivityTriple>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].src != b[i].src || a[i].conn != b[i].conn || a[i].tgt != b[i].tgt ||
        a[i].count != b[i].count) {
      return false;
    }
  }
  return true;
}

TEST(ApplyFileMetadata, MovesTheDeclarationsAndTablesIntoTheGraph) {
  FileMetadata metadata;
  metadata.storage_mode = "mapped";
  // The repeated pair and the unsorted order are deliberate: the list has to arrive without being
  // sorted or stripped of duplicates.
  metadata.property_index_keys = {{"B", "x"}, {"A", "y"}, {"B", "x"}};
  metadata.unique_constraint_keys = {{"T", {"b", "a"}}};
  // One constraint name has to show up in two places, the graph's own table and the named
  // constraints of its declarations.
  metadata.constraint_names["c1"] = {};
  metadata.ddl_not_null_constraints = {{"T", "k"}};
  metadata.node_type_metadata["T"] = {{"k", "int64"}};
  // This record is split on arrival: its property types go to the graph's connection metadata, its
  // source types to the declarations.
  metadata.connection_type_metadata["R"] = connection({"A"}, {"B"});
  metadata.connection_type_metadata["R"].property_types = {{"w", "float64"}};
  metadata.id_field_aliases = {{"T", "code"}};
  metadata.title_field_aliases = {{"T", "name"}};
  metadata.parent_types = {{"T", "Base"}};
  metadata.graph_instructions = {{"hint", "text"}};
  metadata.auto_vacuum_threshold = std::nullopt;
  metadata.managed_labels = {"L"};
  metadata.user_schema_version = 3;
  metadata.checkpoint_lsn = 99;
  metadata.cdc_handoff = records::CdcHandoff{4, 5};
  metadata.library_version = "0.17.7";
  metadata.edge_type_counts = {{{"R", 1}}};

  DirGraph graph = new_graph();
  // Holds on to the new graph's alias table, so that the check below can tell a table that was
  // replaced from one that was written in place.
  auto previous_aliases = graph.id_field_aliases;
  ASSERT_TRUE(apply_file_metadata(std::move(metadata), graph, true));

  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(graph.property_index_keys, (Pairs{{"B", "x"}, {"A", "y"}, {"B", "x"}}));  // as stored
  EXPECT_EQ(graph.unique_constraint_keys.size(), 1u);
  EXPECT_TRUE(graph.constraint_names.contains("c1"));
  EXPECT_EQ(graph.declarations.named_constraints.count("c1"), 1u);
  EXPECT_EQ(graph.declarations.ddl_not_null_constraints.size(), 1u);
  EXPECT_EQ(graph.node_type_metadata->at("T").at("k"), "int64");
  EXPECT_EQ(graph.connection_type_metadata->at("R").at("w"), "float64");
  EXPECT_TRUE(graph.declarations.connection_types->at("R").source_types.contains("A"));
  EXPECT_EQ(graph.id_field_aliases->at("T"), "code");
  EXPECT_TRUE(previous_aliases->empty());  // an old holder keeps its table
  EXPECT_EQ(graph.title_field_aliases->at("T"), "name");
  EXPECT_EQ(graph.parent_types->at("T"), "Base");
  EXPECT_EQ(graph.graph_instructions.at("hint"), "text");
  EXPECT_FALSE(graph.auto_vacuum_threshold);
  EXPECT_TRUE(graph.declarations.managed_labels.contains("L"));
  EXPECT_EQ(graph.user_schema_version, 3u);
  EXPECT_EQ(graph.checkpoint_lsn, 99u);
  ASSERT_TRUE(graph.cdc_handoff);
  EXPECT_EQ(graph.cdc_handoff->epoch, 4u);
  EXPECT_EQ(graph.cdc_handoff->last_seq, 5u);
  EXPECT_EQ(graph.library_version, "0.17.7");
  // The counts sit behind an optional and then a pointer, so the optional has to be checked before
  // the double dereference.
  ASSERT_TRUE(graph.edge_type_counts);
  EXPECT_EQ((*graph.edge_type_counts)->at("R"), 1u);
  // Taking over property index keys does not by itself mark a rebuild as pending.
  EXPECT_FALSE(graph.indexes.index_rebuild_pending);
}

TEST(ApplyFileMetadata, DerivesTheClassAncestorMap) {
  struct Case {
    const char* name;
    records::ClassMap classes;
    std::vector<std::pair<const char*, std::vector<InternedKey>>> expected;
  };
  // Ancestors are listed nearest first. For A is B is C, A gets {B, C}, B gets {C}, and C has no
  // parent and so no entry. A parent without a declaration, like Z, is still listed and ends the
  // walk. In the cycle the walk from A adds B, then A, then B once more before it stops, so A
  // appears among its own ancestors.
  const Case cases[] = {
      {"chain",
       {{"A", class_is_a("B")}, {"B", class_is_a("C")}, {"C", class_is_a(std::nullopt)}},
       {{"A", keys_of({"B", "C"})}, {"B", keys_of({"C"})}}},
      {"parent outside the map", {{"A", class_is_a("Z")}}, {{"A", keys_of({"Z"})}}},
      {"cycle is cut",
       {{"A", class_is_a("B")}, {"B", class_is_a("A")}},
       {{"A", keys_of({"B", "A", "B"})}, {"B", keys_of({"A", "B", "A"})}}},
      {"no classes", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirGraph graph = new_graph();
    // Seeds an entry that no case expects. The size check then proves that the map is rebuilt and
    // not merged, and that it ends up empty when there are no classes.
    graph.declarations.ontology_class_ancestors[InternedKey::of("old")] = keys_of({"x"});
    FileMetadata metadata;
    metadata.ontology.classes = c.classes;
    ASSERT_TRUE(apply_file_metadata(std::move(metadata), graph, false));
    const auto& map = graph.declarations.ontology_class_ancestors;
    EXPECT_EQ(map.size(), c.expected.size());
    for (const auto& [name, ancestors] : c.expected) {
      ASSERT_TRUE(map.contains(InternedKey::of(name))) << name;
      EXPECT_EQ(map.at(InternedKey::of(name)), ancestors);
      EXPECT_TRUE(graph.interner.contains(InternedKey::of(name)));
    }
  }
}

TEST(ApplyFileMetadata, FailsOnAClassNameCollision) {
  DirGraph graph = new_graph();
  // Occupies the key of "A" with another text, which has the same effect as two names sharing a
  // hash. Interning the class name then has to fail.
  ASSERT_TRUE(graph.interner.try_intern(InternedKey::of("A"), "impostor"));
  FileMetadata metadata;
  metadata.ontology.classes = {{"A", class_is_a("B")}};
  auto failed = apply_file_metadata(std::move(metadata), graph, true);
  ASSERT_FALSE(failed);
  // The message gives the key's number, then the name being added, then the name already held.
  EXPECT_EQ(fmt_engine_error(failed.error()), "InternedKey hash collision at " +
                                                  std::to_string(InternedKey::of("A").value()) +
                                                  ": 'A' conflicts with 'impostor'");
}

TEST(ApplyFileMetadata, InstallsDiscardsOrDerivesTypeConnectivity) {
  using Triples = std::vector<ConnectivityTriple>;
  struct Case {
    const char* name;
    bool edges;
    bool portable;
    // Absent and empty are different: an absent list may be derived, while an empty one is
    // installed as it is.
    std::optional<std::vector<records::ConnectivityTriple>> stored;
    bool with_connection_metadata;
    bool with_counts;
    std::optional<Triples> expected;
  };
  // A list is stale when the graph has edges, the list is not empty and all its counts are 0. A
  // stale or absent list is derived only on a portable load with both connection metadata and
  // counts; otherwise the graph ends up without one. In the first case the result is A-R-B with 7,
  // the stored count, although the backend holds a single edge. One non-zero count keeps the whole
  // list, zero entries included.
  const Case cases[] = {
      {"stale list derived again", true, true, zero_triples(), true, true,
       Triples{{"A", "R", "B", 7}}},
      {"stale list without sources to derive from", true, true, zero_triples(), false, false,
       std::nullopt},
      {"stale list, counts but no connection metadata", true, true, zero_triples(), false, true,
       std::nullopt},
      {"stale list, connection metadata but no counts", true, true, zero_triples(), true, false,
       std::nullopt},
      {"graph without edges keeps the list", false, true, zero_triples(), true, true,
       Triples{{"A", "R", "B", 0}, {"B", "R", "A", 0}}},
      {"non-zero count is fresh", true, true,
       std::vector<records::ConnectivityTriple>{{"A", "R", "B", 0}, {"A", "R", "A", 2}}, true, true,
       Triples{{"A", "R", "A", 2}, {"A", "R", "B", 0}}},
      {"empty list installed, nothing derived", true, true,
       std::vector<records::ConnectivityTriple>{}, true, true, Triples{}},
      {"absent list derived", true, true, std::nullopt, true, true, Triples{{"A", "R", "B", 7}}},
      {"disk loads never derive", true, false, std::nullopt, true, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirGraph graph =
        new_graph_for_load(c.edges ? backend_with_edge() : memory_backend({{"A", {}}}));
    FileMetadata metadata;
    metadata.type_connectivity = c.stored;
    if (c.with_connection_metadata) {
      metadata.connection_type_metadata["R"] = connection({"A"}, {"B"});
    }
    if (c.with_counts) metadata.edge_type_counts = {{{"R", 7}}};
    ASSERT_TRUE(apply_file_metadata(std::move(metadata), graph, c.portable));
    // Stops the test on a mismatch, before the optional below is dereferenced.
    ASSERT_EQ(graph.type_connectivity.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_TRUE(same_triples(sorted(*graph.type_connectivity), sorted(*c.expected)));
    }
  }
}

TEST(ApplyFileMetadata, DerivesEverySourceTargetPairWithTheTypesCount) {
  DirGraph graph = new_graph();
  FileMetadata metadata;
  // R has 2 sources and 3 targets and yields 6 triples, Q yields 1, and N has no source and yields
  // none: 7 in all.
  metadata.connection_type_metadata["R"] = connection({"S1", "S2"}, {"T1", "T2", "T3"});
  metadata.connection_type_metadata["Q"] = connection({"S1"}, {"T1"});
  metadata.connection_type_metadata["N"] = connection({}, {"T1"});
  // Q is missing from a table that exists and so counts as 0, whereas a missing table prevents
  // derivation altogether. Each of R's 6 triples carries the full 5, so their sum of 30 is not a
  // number of edges.
  metadata.edge_type_counts = {{{"R", 5}}};
  ASSERT_TRUE(apply_file_metadata(std::move(metadata), graph, true));
  ASSERT_TRUE(graph.type_connectivity);
  std::vector<ConnectivityTriple> expected = {{"S1", "Q", "T1", 0}};
  for (const char* s : {"S1", "S2"}) {
    for (const char* t : {"T1", "T2", "T3"}) expected.push_back({s, "R", t, 5});
  }
  EXPECT_TRUE(same_triples(sorted(*graph.type_connectivity), sorted(expected)));
}

TEST(DropStaleTypeConnectivity, RechecksAListOnceTheEdgesAreOpen) {
  struct Case {
    const char* name;
    std::vector<records::ConnectivityTriple> stored;
    bool dropped;
  };
  const Case cases[] = {
      {"all zero is stale", zero_triples(), true},
      {"a counted triple keeps the list", {{"A", "R", "B", 1}}, false},
      {"an empty list stays", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory load applies its metadata before its edges exist.
    DirGraph graph = new_graph();
    FileMetadata metadata;
    metadata.type_connectivity = c.stored;
    // The all-zero list survives this call because the graph has no edges yet, and a load that is
    // not portable would not derive another one.
    ASSERT_TRUE(apply_file_metadata(std::move(metadata), graph, false));
    ASSERT_TRUE(graph.type_connectivity);
    EXPECT_FALSE(drop_stale_type_connectivity(graph));  // still no edges: nothing is stale
    // Stands in for the moment when the edges become available; the same call on the same list may
    // now answer differently.
    graph.backend = backend_with_edge();
    EXPECT_EQ(drop_stale_type_connectivity(graph), c.dropped);
    EXPECT_EQ(graph.type_connectivity.has_value(), !c.dropped);
  }
  // Edges without a list leave nothing to drop, so the answer is false.
  DirGraph without_list = new_graph_for_load(backend_with_edge());
  EXPECT_FALSE(drop_stale_type_connectivity(without_list));
}

TEST(FillConnectionTypeKeys, TakesNamesFromMetadataOrEdgesOnlyWhenEmpty) {
  // The backend's only edge has type R while the metadata names KNOWS. The expected set holds
  // KNOWS alone, which shows that the edges are not consulted once metadata names a type.
  DirGraph from_metadata = new_graph_for_load(backend_with_edge());
  FileMetadata metadata;
  metadata.connection_type_metadata["KNOWS"] = connection({"A"}, {"B"});
  ASSERT_TRUE(apply_file_metadata(std::move(metadata), from_metadata, true));
  fill_connection_type_keys(from_metadata);
  EXPECT_EQ(from_metadata.declarations.connection_type_keys,
            (std::unordered_set<InternedKey, InternedKeyHash>{InternedKey::of("KNOWS")}));
  EXPECT_TRUE(from_metadata.interner.contains(InternedKey::of("KNOWS")));

  DirGraph from_edges = new_graph_for_load(backend_with_edge());
  fill_connection_type_keys(from_edges);
  EXPECT_EQ(from_edges.declarations.connection_type_keys,
            (std::unordered_set<InternedKey, InternedKeyHash>{InternedKey::of("R")}));

  DirGraph already = new_graph_for_load(backend_with_edge());
  // One key already present is enough to stop the fill, so the edge's R is not added.
  already.declarations.connection_type_keys.insert(InternedKey::of("kept"));
  fill_connection_type_keys(already);
  EXPECT_EQ(already.declarations.connection_type_keys,
            (std::unordered_set<InternedKey, InternedKeyHash>{InternedKey::of("kept")}));

  DirGraph colliding = new_graph();
  ASSERT_TRUE(colliding.interner.try_intern(InternedKey::of("KNOWS"), "impostor"));
  FileMetadata colliding_metadata;
  // Empty source and target sets do not matter here, since only the names of the types are used.
  colliding_metadata.connection_type_metadata["KNOWS"] = connection({}, {});
  colliding_metadata.connection_type_metadata["LIKES"] = connection({}, {});
  // Succeeds in spite of the occupied key: unlike a class name, a colliding connection type does
  // not fail the load. The fill below leaves out KNOWS and still goes on to LIKES.
  ASSERT_TRUE(apply_file_metadata(std::move(colliding_metadata), colliding, false));
  fill_connection_type_keys(colliding);  // the collision is ignored
  EXPECT_EQ(colliding.declarations.connection_type_keys,
            (std::unordered_set<InternedKey, InternedKeyHash>{InternedKey::of("LIKES")}));
}

TEST(FillConnectionTypeKeys, CollectsEveryTypeOfManyInterleavedOnes) {
  // Seven types in an order that returns to old ones after several others.
  const std::vector<std::string> types{"T0", "T1", "T2", "T3", "T4", "T5", "T6"};
  std::vector<TestEdge> edges;
  std::unordered_set<InternedKey, InternedKeyHash> expected;
  for (std::uint32_t i = 0; i < 60; ++i) {
    // Steps through the types by three and shifts by one more after every seven edges: 0, 3, 6, 2,
    // 5, 1, 4, then 1, 4 and so on. Neighbouring edges never share a type, and each group of seven
    // visits all of them.
    const std::string& type = types[(i * 3 + i / 7) % types.size()];
    edges.push_back(TestEdge{0, 1, type});
    expected.insert(InternedKey::of(type));
  }
  // Guards the formula above: if it missed a type, the comparison would prove less than the test's
  // name says.
  ASSERT_EQ(expected.size(), types.size());
  DirGraph graph = new_graph_for_load(memory_backend({{"A", {}}, {"B", {}}}, edges));
  fill_connection_type_keys(graph);
  EXPECT_EQ(graph.declarations.connection_type_keys, expected);
}

TEST(FillConnectionTypeKeys, ManyEdgesGiveTheSetOneWalkInEdgeOrderWould) {
  // Enough edges for several scan blocks, with types first met in different blocks and the
  // early ones coming back later: the set equals, in its iteration order too, the one built by
  // inserting every edge's type in edge order.
  const std::vector<std::string> types{"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8"};
  std::vector<TestEdge> edges;
  std::unordered_set<InternedKey, InternedKeyHash> expected;
  for (std::uint32_t i = 0; i < 250000; ++i) {
    // The main type moves on every 30000 edges, from T0 to T8, and every fifth edge adds 0, 1 or
    // 2. Edge 5 therefore already brings T2, long before its own stretch, and edge 240010 gives 8
    // + 1 = 9, which wraps round to T0.
    const std::string& type = types[(i / 30000 + (i % 5 == 0 ? i % 3 : 0)) % types.size()];
    edges.push_back(TestEdge{0, 1, type});
    expected.insert(InternedKey::of(type));
  }
  ASSERT_EQ(expected.size(), types.size());
  DirGraph graph = new_graph_for_load(memory_backend({{"A", {}}, {"B", {}}}, edges));
  fill_connection_type_keys(graph);
  const auto& keys = graph.declarations.connection_type_keys;
  EXPECT_EQ(keys, expected);
  // Equality of unordered sets ignores iteration order, so the order is compared through vectors.
  // It depends on how a set was filled, so a scan that works in blocks still has to insert the
  // types in the order in which the edges first show them.
  EXPECT_EQ(std::vector<InternedKey>(keys.begin(), keys.end()),
            std::vector<InternedKey>(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace apply_metadata_tests
}  // namespace tarnel::engine
