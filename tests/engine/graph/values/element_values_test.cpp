/*
 * Turns stored nodes and edges into displayable values and compares their full text. Two fixtures
 * supply the nodes: OwnGraph keeps properties in each record, and ColumnGraph keeps them in typed
 * columns with metadata and spatial settings; a disk graph covers edges read from files. Keys are
 * stored as hashes, so a value can be shown under its name just when the interner knows that name,
 * and the fixtures leave some names out on purpose. The expected texts list properties in name
 * order, so they do not depend on storage order.
 */
#include "engine/graph/values/element_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"
#include "tests/engine/graph/values/values_test_text.h"

namespace tarnel::engine {
namespace element_values_tests {
namespace {

using namespace node_test;
using values_test::node_text;
using values_test::rel_text;

// Three outcomes stay apart in the text: a node the backend cannot resolve, an error while
// building the value, and the value itself.
std::string node_value_text(const DirGraph& graph, std::uint32_t n) {
  const auto view = storage_resolve_node(graph.backend, n);
  if (!view) return "missing";
  const auto value = build_node_value(n, *view, graph);
  if (!value) return "error " + fmt_engine_error(value.error());
  return node_text(*value);
}

// The property list is kept as given, repeated keys included, which the tests on edges with two
// entries for one key rely on.
EdgeRecord edge(std::string_view type, PropertyList props) {
  return EdgeRecord{std::move(props), InternedKey::of(type)};
}

// Own-map nodes: 0 Person with stored title, git_sha and an unnamed key; 1 Person storing "type"
// and "name"; 2 Person without a title; 3 of a type the interner lacks. Edges 0→1 KNOWS with
// bookkeeping, "type" and unnamed entries; 1→2 of a type the interner lacks; a removed edge 2.
struct OwnGraph {
  DirGraph graph = new_graph();

  OwnGraph() {
    StableGraph g;
    // The record carries a title of its own, 'Ann', beside a property named "title", so the tests
    // can tell which of the two is shown.
    g.add_node(own_record("Person",
                          {{"title", Value::string("stored title")},
                           {"git_sha", Value::string("abc")},
                           {"modified_by", Value::string("me")},
                           {"age", Value::int64(30)},
                           {"ghost", Value::int64(1)}},
                          Value::string("p0"), Value::string("Ann")));
    // Storing "type" and "name" as plain properties sets up a clash with the built-in type field
    // and with a title alias called "name".
    g.add_node(own_record("Person", {{"type", Value::int64(5)}, {"name", Value::string("Robert")}},
                          Value::string("p1"), Value::string("Bob")));
    g.add_node(own_record("Person", {}, Value::string("p2")));
    g.add_node(own_record("Unnamed", {}, Value::string("u")));
    (void)g.add_edge(0, 1,
                     edge("KNOWS", {{InternedKey::of("since"), Value::int64(3)},
                                    {InternedKey::of("updated_at"), Value::string("t")},
                                    {InternedKey::of("type"), Value::string("stored")},
                                    {InternedKey::of("ghost"), Value::int64(9)},
                                    {InternedKey::of("since"), Value::int64(4)}}));
    (void)g.add_edge(1, 2, edge("Lost", {{InternedKey::of("since"), Value::int64(1)}}));
    (void)g.add_edge(2, 0, edge("KNOWS", {}));
    (void)g.remove_edge(2);
    // The stable graph is moved into the backend here, so its nodes and edges, and the removal of
    // edge 2, have to be done before this point.
    graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(g)));
    // InternedKey::of gives a key without registering the name, so "ghost", "Unnamed" and "Lost"
    // are used above but stay unresolvable. The expected error texts quote 12 entries, the number
    // of names listed here; adding one changes those texts.
    for (const char* n : {"Person", "title", "git_sha", "modified_by", "age", "type", "name",
                          "KNOWS", "since", "updated_at", "Admin", "Staff"}) {
      EXPECT_TRUE(graph.interner.intern(n).has_value());
    }
  }
};

TEST(ElementValues, NodeValuesShowBuiltInFieldsAndHideBookkeeping) {
  OwnGraph s;
  (*s.graph.title_field_aliases)["Person"] = "name";
  (*s.graph.id_field_aliases)["Person"] = "code";
  struct Case {
    const char* name;
    std::uint32_t node;
    std::string expected;
  };
  // In the first case the title alias adds name: 'Ann' and the id alias adds code: 'p0', while
  // git_sha and modified_by are hidden. In the second, stored values win over derived ones: name
  // stays 'Robert' although the alias would give 'Bob', and type stays 5. In the third the title
  // is Null, so the name alias is skipped, but the id alias still applies.
  const Case cases[] = {
      {"derived title wins, no bookkeeping, unnamed key left out, aliases added", 0,
       "#0 :Person {age: 30, code: 'p0', id: 'p0', name: 'Ann', title: 'Ann', type: 'Person'}"},
      {"stored type and stored name stay", 1,
       "#1 :Person {code: 'p1', id: 'p1', name: 'Robert', title: 'Bob', type: 5}"},
      {"a Null title adds no alias", 2,
       "#2 :Person {code: 'p2', id: 'p2', title: NULL, type: 'Person'}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(node_value_text(s.graph, c.node), c.expected);
  }
}

TEST(ElementValues, AliasesNamingBuiltInFieldsAddNothing) {
  OwnGraph s;
  (*s.graph.title_field_aliases)["Person"] = "type";
  (*s.graph.id_field_aliases)["Person"] = "title";
  // An alias may not replace a built-in field: the title does not end up under "type", nor the id
  // under "title".
  EXPECT_EQ(node_value_text(s.graph, 0),
            "#0 :Person {age: 30, id: 'p0', title: 'Ann', type: 'Person'}");
}

TEST(ElementValues, LabelsFollowThePrimaryTypeInLabelNameOrder) {
  OwnGraph s;
  s.graph.has_secondary_labels = true;
  // The map goes from label key to the indexes of the nodes that carry it. "Staff" is added before
  // "Admin", yet the text shows Admin first, so the order comes from the names and not from
  // insertion.
  s.graph.secondary_labels[InternedKey::of("Staff")] = {0, 2};
  s.graph.secondary_labels[InternedKey::of("Admin")] = {0};
  EXPECT_EQ(node_value_text(s.graph, 0),
            "#0 :Person:Admin:Staff {age: 30, id: 'p0', title: 'Ann', type: 'Person'}");
  EXPECT_EQ(node_value_text(s.graph, 2),
            "#2 :Person:Staff {id: 'p2', title: NULL, type: 'Person'}");

  // One label without a name turns the whole node value into an error; the label is not left out
  // as an unnamed property key is.
  s.graph.secondary_labels[InternedKey::of("Nameless")] = {2};
  EXPECT_EQ(node_value_text(s.graph, 2),
            fmt::format("error Internal error at StringInterner::resolve: InternedKey {} not "
                        "found in StringInterner (12 entries)",
                        InternedKey::of("Nameless").value()));
}

TEST(ElementValues, AnUnknownNodeTypeKeyIsAnInternalErrorValue) {
  OwnGraph s;
  // The node exists and resolves in storage. It is the name of its type that is missing, so the
  // result is an error and not "missing".
  EXPECT_EQ(node_value_text(s.graph, 3),
            fmt::format("error Internal error at StringInterner::resolve: InternedKey {} not "
                        "found in StringInterner (12 entries)",
                        InternedKey::of("Unnamed").value()));
}

// Columnar Town nodes over typed columns: 0 with lat/lon and a typed title column; the type's
// metadata lists derived names. A second store holds a column whose key has no name.
struct ColumnGraph {
  DirGraph graph = new_graph();

  ColumnGraph() {
    // Row 1 is null in each of these columns and in the title column, which gives a node that has
    // an id and nothing else stored.
    auto towns = typed_store(2, {{"lat", "float64", {Value::float64(59.9), Value::null()}},
                                 {"lon", "float64", {Value::float64(10.7), Value::null()}},
                                 {"updated_at", "string", {Value::string("x"), Value::null()}}});
    towns->title_column = mixed_column({Value::string("Oslo"), Value::null()});
    towns->id_column = mixed_column({Value::string("t0"), Value::string("t1")});
    // The farm store has no id or title column, so the id comes from the record and the title is
    // NULL. "ghost" is missing from the names interned below and therefore cannot be shown.
    auto farms = typed_store(1, {{"ghost", "int64", {Value::int64(1)}},
                                 {"note", "string", {Value::string("n")}},
                                 {"lat", "float64", {Value::float64(1)}},
                                 {"lon", "float64", {Value::float64(2)}}});
    fill_memory_graph(graph,
                      {columnar_record("Town", 0), columnar_record("Town", 1),
                       columnar_record("Farm", 0, Value::string("f0"))},
                      {{"Town", towns}, {"Farm", farms}},
                      {"Town", "Farm", "lat", "lon", "note", "updated_at"});
    // Both types get the same spatial settings, so any difference between their results comes from
    // the columns and the metadata.
    records::SpatialConfig c;
    c.location = records::TextPair{"lat", "lon"};
    c.points["spot"] = {"lat", "lon"};
    c.shapes["outline"] = "wkt";
    graph.declarations.spatial_configs["Town"] = c;
    graph.declarations.spatial_configs["Farm"] = c;
    (*graph.node_type_metadata)["Town"] = {{"label", "string"},    {"name", "string"},
                                           {"type", "string"},     {"location", "point"},
                                           {"geometry", "string"}, {"note", "string"}};
    (*graph.node_type_metadata)["Farm"] = {
        {"note", "string"}, {"label", "string"}, {"absent", "string"}, {"git_sha", "string"}};
  }
};

TEST(ElementValues, ColumnStoredNodesShowDeclaredDerivedNames) {
  ColumnGraph s;
  struct Case {
    const char* name;
    std::uint32_t node;
    std::string expected;
  };
  // Town's metadata declares label, name and location, which are derived from the type, the title
  // and the lat/lon pair. It also declares geometry and note, but nothing supplies a value for
  // them, so they are left out. "spot" and "outline" are configured but not declared, and do not
  // appear. In row 1 the null title gives no name and the null coordinates give no point, which
  // leaves the label.
  const Case cases[] = {
      {"label, name and location from the metadata; no spatial name without a value", 0,
       "#0 :Town {id: 't0', label: 'Town', lat: 59.90, location: point(59.9, 10.7), "
       "lon: 10.70, name: 'Oslo', title: 'Oslo', type: 'Town'}"},
      {"a row without values: only the label", 1,
       "#1 :Town {id: 't1', label: 'Town', title: NULL, type: 'Town'}"},
      {"unnamed keys: every declared name with a value, no spatial step", 2,
       "#2 :Farm {id: 'f0', label: 'Farm', lat: 1.00, lon: 2.00, note: 'n', title: NULL, "
       "type: 'Farm'}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(node_value_text(s.graph, c.node), c.expected);
  }
}

TEST(ElementValues, SpatialNamesNeedTheMetadataEntry) {
  ColumnGraph s;
  (*s.graph.node_type_metadata)["Town"] = {{"spot", "point"}};
  // The assignment replaced Town's whole entry, so "spot" now appears while label, name and
  // location are gone, although the spatial settings did not change.
  EXPECT_EQ(node_value_text(s.graph, 0),
            "#0 :Town {id: 't0', lat: 59.90, lon: 10.70, spot: point(59.9, 10.7)"
            ", title: 'Oslo', type: 'Town'}");
  // Without any entry for the type no derived name is left, and just the stored columns and
  // built-in fields remain.
  s.graph.node_type_metadata->erase("Town");
  EXPECT_EQ(node_value_text(s.graph, 0),
            "#0 :Town {id: 't0', lat: 59.90, lon: 10.70, title: 'Oslo', type: 'Town'}");
}

// The builder can fail, succeed with no relationship, or succeed with one. An absent edge is the
// middle case and prints "none", so it is not mistaken for an error.
std::string rel_value_text(const DirGraph& graph, std::uint32_t e) {
  const auto value = build_rel_value(e, graph);
  if (!value) return "error " + fmt_engine_error(value.error());
  if (!*value) return "none";
  return rel_text(**value);
}

// Unlike the relationship text, this one cannot tell an absent edge from an absent property: both
// read as NULL.
std::string edge_property_text(const DirGraph& graph, std::uint32_t e, std::string_view name) {
  const auto value = edge_property_by_name(graph, e, name);
  if (!value) return "error " + fmt_engine_error(value.error());
  return values_test::single_quoted(format_value(*value, kTimestampFormatSeconds));
}

TEST(ElementValues, RelationshipValuesAndEdgePropertiesByName) {
  OwnGraph s;
  const std::string lost = fmt::format(
      "error Internal error at StringInterner::resolve: InternedKey {} not found in "
      "StringInterner (12 entries)",
      InternedKey::of("Lost").value());
  struct Case {
    const char* name;
    std::uint32_t edge;
    std::string property;
    std::string rel;
    std::string value;
  };
  // The two readers differ on the same edge. "since" is stored as 3 and then 4: the relationship
  // map ends up with 4, while reading by name returns the first entry, 3. The stored "type" is
  // shown in the map, but asking for "type" by name gives the connection type. updated_at is
  // hidden from the map and still readable by name. On edge 1 the type key has no name, which
  // fails the map and the "type" read but not a read of "since".
  const Case cases[] = {
      {"type gives the connection type name", 0, "type",
       "#0 0->1 :KNOWS {since: 4, type: 'stored'}", "'KNOWS'"},
      {"connection_type too", 0, "connection_type", "#0 0->1 :KNOWS {since: 4, type: 'stored'}",
       "'KNOWS'"},
      {"the first stored entry of a key", 0, "since", "#0 0->1 :KNOWS {since: 4, type: 'stored'}",
       "3"},
      {"bookkeeping readable by name", 0, "updated_at", "#0 0->1 :KNOWS {since: 4, type: 'stored'}",
       "'t'"},
      {"absent property", 0, "weight", "#0 0->1 :KNOWS {since: 4, type: 'stored'}", "NULL"},
      {"removed edge", 2, "type", "none", "NULL"},
      {"edge past the slots", 9, "since", "none", "NULL"},
      {"unknown connection type key", 1, "type", lost, lost},
      {"unknown type key does not stop plain reads", 1, "since", lost, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rel_value_text(s.graph, c.edge), c.rel);
    EXPECT_EQ(edge_property_text(s.graph, c.edge, c.property), c.value);
  }
}

TEST(ElementValues, DiskEdgesBecomeRelationshipValues) {
  // Declared before the graph, so it is destroyed after the graph that was opened from it.
  fixtures::FixtureDir dir;
  const std::uint64_t person = InternedKey::of("Person").value();
  const std::uint64_t knows = InternedKey::of("KNOWS").value();
  // The edge list gives edge 0 as 0→1, edge 1 as 1→2 and edge 2 as 2→0; the checks below use these
  // indexes.
  const auto arrays = fixtures::build_csr({{person, 0, 1}, {person, 1, 1}, {person, 2, 1}},
                                          {{0, 1, knows}, {1, 2, knows}, {2, 0, knows}}, false);
  auto disk = testing::open_disk(dir, arrays, false, true);
  ASSERT_NE(disk, nullptr);
  edge_property_set(disk->edge_properties, 1,
                    {{InternedKey::of("since"), Value::int64(7)},
                     {InternedKey::of("git_sha"), Value::string("x")}});
  // Edge 2 keeps its stored value of 9 while being marked deleted on the next line. A NULL for it
  // later therefore shows that the deletion is respected, not that the property was never there.
  edge_property_set(disk->edge_properties, 2, {{InternedKey::of("since"), Value::int64(9)}});
  disk->deleted_edges.insert(2);
  DirGraph graph = new_graph();
  // Ownership moves into the backend, so properties and deletions are set on the disk graph before
  // this line.
  graph.backend = GraphBackend::disk(std::move(disk));
  for (const char* n : {"Person", "KNOWS", "since", "git_sha"}) {
    ASSERT_TRUE(graph.interner.intern(n).has_value());
  }
  EXPECT_EQ(rel_value_text(graph, 0), "#0 0->1 :KNOWS {}");
  // git_sha is bookkeeping and is left out of the relationship, though the read by name below
  // still finds it.
  EXPECT_EQ(rel_value_text(graph, 1), "#1 1->2 :KNOWS {since: 7}");
  EXPECT_EQ(rel_value_text(graph, 2), "none");
  // Three edges were written, so index 3 is the first one past the end.
  EXPECT_EQ(rel_value_text(graph, 3), "none");
  EXPECT_EQ(edge_property_text(graph, 1, "git_sha"), "'x'");
  EXPECT_EQ(edge_property_text(graph, 1, "type"), "'KNOWS'");
  EXPECT_EQ(edge_property_text(graph, 2, "type"), "NULL");
  // Read by key in place: a deleted edge, a missing key and an edge past the end are null.
  EXPECT_EQ(edge_property_text(graph, 1, "since"), "7");
  EXPECT_EQ(edge_property_text(graph, 2, "since"), "NULL");
  EXPECT_EQ(edge_property_text(graph, 0, "since"), "NULL");
  EXPECT_EQ(edge_property_text(graph, 3, "since"), "NULL");
}

TEST(ElementValues, InternedKeysBecomeStringValues) {
  OwnGraph s;
  // Order and repeats are kept: the result has one string for each key passed in, not a set of
  // names.
  const auto names = interned_keys_to_string_values(
      s.graph, {InternedKey::of("Staff"), InternedKey::of("Person"), InternedKey::of("Staff")});
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(values_test::single_quoted(format_value(Value::list(*names), "")),
            "['Staff', 'Person', 'Staff']");
  // No keys is a success with an empty list, not an error.
  const auto none = interned_keys_to_string_values(s.graph, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  // A key without a name fails the whole call, and the message gives its number because there is
  // no text to show.
  const auto missing = interned_keys_to_string_values(s.graph, {InternedKey(42)});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(fmt_engine_error(missing.error()),
            "Internal error at StringInterner::resolve: InternedKey 42 not found in "
            "StringInterner (12 entries)");
}

}  // namespace
}  // namespace element_values_tests
}  // namespace tarnel::engine
