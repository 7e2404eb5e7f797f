/*
 * Checks how a property name becomes a value on own-map and columnar nodes, which names a node
 * reports, and whether a cell equals a text. Most tests build a memory graph from records, resolve
 * a slot to a NodeView and hand it over together with the graph, which holds the aliases, spatial
 * settings and interner that the view lacks. The last argument of fill_memory_graph lists the
 * names that can be resolved back to text, and some tests leave a key out of it to reach an error
 * or a fallback. The cell test works on column stores directly, without a graph.
 */
#include "engine/graph/core/node_property_access.h"

#include <gtest/gtest.h>

#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace node_property_access_tests {
namespace {

using namespace node_test;

// Folds each outcome into one string, so that a single table can hold errors, points and plain
// values. The error case must come first, because the value may be read only when there is one.
// Points are written as lat, then lon, for example "point 55.6 12".
std::string describe(const std::expected<Value, EngineError>& v) {
  if (!v) return "error " + fmt_engine_error(v.error());
  if (v->kind() == ValueKind::Point) {
    return fmt::format("point {} {}", v->as_point().lat, v->as_point().lon);
  }
  return text_of(&*v);
}

// The names overlap so that the order of the sources shows. "geometry" is both the geometry column
// and a named point, and "home" is both a point and a shape. On node 0, "home" gives the point 1
// 2.5 from hlat and hlon, not the wkt text.
records::SpatialConfig place_config() {
  records::SpatialConfig c;
  c.location = records::TextPair{"lat", "lon"};
  c.geometry = "wkt";
  c.points["home"] = {"hlat", "hlon"};
  c.points["geometry"] = {"lat", "lat"};
  c.shapes["area"] = "wkt";
  c.shapes["home"] = "wkt";
  return c;
}

// Nodes: 0 Place with numeric lat/lon; 1 Place with a text lon; 2 Place storing "location",
// "type" and "name"; 3 Other (no spatial entry); 4 columnar Town over a mapped base with typed id
// and title columns; 5 Place with a UniqueId lat and no wkt.
struct Sample {
  // Declared before graph, so it is constructed first and destroyed last; the Town store in the
  // graph is built over it.
  MappedBase base{{"mapped-id"}, {"mapped-title"}, {"Paris"}};
  DirGraph graph = new_graph();

  Sample() {
    auto store = std::make_shared<ColumnStore>(column_store_over_mapped(base.store));
    // Row 0 now has an id and a title in both the typed columns and the mapped base. The two
    // fields resolve in opposite ways: the id comes from the base, the title from the typed
    // column.
    store->id_column = mixed_column({Value::string("typed-id")});
    store->title_column = mixed_column({Value::string("typed-title")});
    fill_memory_graph(
        graph,
        {own_record("Place",
                    {{"lat", Value::float64(55.6)},
                     {"lon", Value::int64(12)},
                     {"hlat", Value::int64(1)},
                     {"hlon", Value::float64(2.5)},
                     {"wkt", Value::string("POINT(1 2)")}},
                    Value::string("p0"), Value::string("Place zero")),
         own_record("Place", {{"lat", Value::float64(55.6)}, {"lon", Value::string("12")}},
                    Value::string("p1")),
         own_record("Place",
                    {{"location", Value::string("stored")},
                     {"type", Value::int64(5)},
                     {"name", Value::string("stored name")}},
                    Value::string("p2"), Value::string("Two")),
         own_record("Other", {{"lat", Value::float64(1)}, {"lon", Value::float64(2)}}),
         columnar_record("Town", 0),
         own_record("Place", {{"lat", Value::unique_id(3)}, {"lon", Value::float64(4)}})},
        {{"Town", store}}, {"Place", "Other", "Town", "lat", "lon", "city"});
    // Only Place gets an entry. Node 3 has numeric lat and lon too, but its type is Other, so its
    // "location" stays null.
    graph.declarations.spatial_configs["Place"] = place_config();
  }

  // The result is dereferenced without a check, so n must be a live slot, 0 to 5 in this fixture.
  NodeView view(std::uint32_t n) const { return *storage_resolve_node(graph.backend, n); }
};

TEST(NodePropertyAccess, ValueByNameFollowsTheRules) {
  Sample s;
  struct Case {
    std::string name;
    std::uint32_t node;
    std::string property;
    std::string expected;
  };
  // Node 5 shows the fallbacks. It has no wkt, so "geometry" goes on to the point of that name,
  // whose two halves both read lat, giving 3 3. It has no hlat or hlon either, so "home" goes on
  // to the shape, finds no wkt there and ends as null. A text is not parsed as a coordinate: the
  // lon "12" on node 1 gives null, while the integer 12 on node 0 gives a point.
  const std::vector<Case> cases = {
      {"location from numeric lat and integer lon", 0, "location", "point 55.6 12"},
      {"location with a text lon", 1, "location", "null"},
      {"location with a UniqueId lat", 5, "location", "point 3 4"},
      {"stored location wins", 2, "location", "stored"},
      {"geometry property", 0, "geometry", "POINT(1 2)"},
      {"geometry property absent falls to the points", 5, "geometry", "point 3 3"},
      {"named point", 0, "home", "point 1 2.5"},
      {"named point without values falls to the shape", 5, "home", "null"},
      {"named shape", 0, "area", "POINT(1 2)"},
      {"named shape absent", 1, "area", "null"},
      {"type without a stored type", 0, "type", "Place"},
      {"label", 0, "label", "Place"},
      {"node_type", 0, "node_type", "Place"},
      {"stored type wins", 2, "type", "5"},
      {"stored name wins", 2, "name", "stored name"},
      {"name is the title", 0, "name", "Place zero"},
      {"name with a Null title", 1, "name", "null"},
      {"type without a spatial entry", 3, "type", "Other"},
      {"no spatial entry for the type", 3, "location", "null"},
      {"unknown name", 0, "nothing", "null"},
      {"id from the mapped base before the typed column", 4, "id", "mapped-id"},
      {"title from the typed column before the mapped base", 4, "title", "typed-title"},
      {"name from the title rule", 4, "name", "typed-title"},
      {"stored base cell", 4, "city", "Paris"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is computed from the text and needs no interner entry, so a name the graph has never
    // seen reads as null instead of failing.
    EXPECT_EQ(describe(node_property_value_by_name(s.view(c.node), c.property,
                                                   InternedKey::of(c.property), s.graph)),
              c.expected);
  }
}

TEST(NodePropertyAccess, AliasesMapBeforeTheRead) {
  Sample s;
  (*s.graph.id_field_aliases)["Place"] = "lat";
  (*s.graph.title_field_aliases)["Place"] = "lat";
  (*s.graph.title_field_aliases)["Other"] = "lon";
  struct Case {
    std::string name;
    std::uint32_t node;
    std::string property;
    std::string expected;
  };
  // For Place, "lat" is the alias of both id and title and is stored as 55.6 as well; the answer
  // p0 shows that the id alias is tried first. Other has only a title alias, and node 3 was given
  // no title, so "lon" reads as null although 2 is stored.
  const std::vector<Case> cases = {
      {"id alias beats the title alias and the stored value", 0, "lat", "p0"},
      {"title alias reads the title", 3, "lon", "null"},
      {"other names stay stored reads", 0, "lon", "12"},
      {"id never comes from stored properties", 0, "id", "p0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(node_property_value(s.view(c.node), c.property, s.graph)), c.expected);
  }
}

TEST(NodePropertyAccess, MissingTypeKeyIsAnInternalError) {
  DirGraph graph = new_graph();
  // Only "a" is interned. The type key of Ghost therefore has no text to resolve to, and the
  // single entry is the 1 in the expected message.
  fill_memory_graph(graph, {own_record("Ghost", {{"a", Value::int64(1)}})}, {}, {"a"});
  const NodeView view = *storage_resolve_node(graph.backend, 0);
  const std::string expected = fmt::format(
      "error Internal error at StringInterner::resolve: InternedKey {} not found in "
      "StringInterner (1 entries)",
      InternedKey::of("Ghost").value());
  // This read needs the type name before it looks at the properties, so it fails even for the
  // stored "a". The by-name read gets as far as the stored properties and fails only for "x",
  // which is not among them.
  EXPECT_EQ(describe(node_property_value(view, "a", graph)), expected);
  EXPECT_EQ(describe(node_property_value_by_name(view, "x", InternedKey::of("x"), graph)),
            expected);
  // Stored properties, id and title are answered before the type is needed.
  EXPECT_EQ(describe(node_property_value_by_name(view, "a", InternedKey::of("a"), graph)), "1");
  // The listing fails as a whole; it does not return the names it could have resolved.
  EXPECT_FALSE(node_property_names(view, graph).has_value());
}

TEST(NodePropertyAccess, ReservedAndNamedStoredProperties) {
  DirGraph graph = new_graph();
  fill_memory_graph(graph,
                    {own_record("T", {{"b", Value::int64(1)},
                                      {"git_sha", Value::string("abc")},
                                      {"ghost", Value::int64(2)}})},
                    {}, {"T", "b", "git_sha"});
  NamedProperties out{{"pre", Value::int64(0)}};
  // The call appends to out, so "pre" keeps its place. Of the three stored properties only "b" is
  // added: "git_sha" is reserved, and "ghost" is not interned, so it has no name to give. The
  // returned flag is true in this case.
  const auto missing = named_stored_properties(out, *storage_resolve_node(graph.backend, 0), graph);
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(*missing);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, "pre");
  EXPECT_EQ(out[1].first, "b");
}

TEST(NodePropertyAccess, PropertyNamesAreSortedAndComplete) {
  // Row 0 has a title and a city and row 1 has neither, which decides the names that nodes 2 and 3
  // report.
  MappedBase base{{"mid", "mid2"}, {"mt", std::nullopt}, {"Paris", std::nullopt}};
  auto town = std::make_shared<ColumnStore>(column_store_over_mapped(base.store));
  DirGraph graph = new_graph();
  fill_memory_graph(
      graph,
      {own_record(
           "T", {{"b", Value::int64(1)}, {"a", Value::int64(2)}, {"git_sha", Value::string("x")}}),
       own_record("T", {{"b", Value::int64(1)}}, Value::null(), Value::string("has title")),
       columnar_record("Town", 0), columnar_record("Town", 1)},
      {{"Town", town}}, {"T", "Town", "a", "b", "git_sha", "city"});
  struct Case {
    std::string name;
    std::uint32_t node;
    std::vector<std::string> expected;
  };
  // An ASSERT macro needs a function that returns void, so the lambda uses EXPECT and falls back
  // to an empty list. An error then also shows up as a mismatch at the caller.
  const auto names_of = [&](std::uint32_t n) {
    auto r = node_property_names(*storage_resolve_node(graph.backend, n), graph);
    EXPECT_TRUE(r.has_value());
    return r.value_or(std::vector<std::string>{});
  };
  EXPECT_EQ(names_of(0), (std::vector<std::string>{"a", "b", "id", "title", "type"}));

  (*graph.title_field_aliases)["T"] = "heading";
  (*graph.id_field_aliases)["T"] = "type";  // a reserved alias adds nothing
  EXPECT_EQ(names_of(0), (std::vector<std::string>{"a", "b", "id", "title", "type"}));
  // A title alias is listed only for a node that has a title: node 1 reports "heading", node 0
  // does not.
  EXPECT_EQ(names_of(1), (std::vector<std::string>{"b", "heading", "id", "title", "type"}));

  // Columnar nodes add the derived names their type declares, when they have a value.
  (*graph.node_type_metadata)["Town"] = {
      {"label", "string"}, {"name", "string"}, {"location", "point"}, {"missing", "string"}};
  records::SpatialConfig c;
  // Both halves point at the text column "city", so no point can be formed. "location" is declared
  // but has no value, and like "missing" it stays out of the list.
  c.location = records::TextPair{"city", "city"};
  graph.declarations.spatial_configs["Town"] = c;
  (*graph.id_field_aliases)["Town"] = "code";
  EXPECT_EQ(names_of(2),
            (std::vector<std::string>{"city", "code", "id", "label", "name", "title", "type"}));
  // Row 1 has no title and no city, so "name" and "city" drop out. "title" itself stays, since the
  // built-in names are listed whether or not they have a value.
  EXPECT_EQ(names_of(3), (std::vector<std::string>{"code", "id", "label", "title", "type"}));
  // Own-map nodes never read the derived names.
  (*graph.node_type_metadata)["T"] = {{"label", "string"}};
  EXPECT_EQ(names_of(0), (std::vector<std::string>{"a", "b", "id", "title", "type"}));

  // The result is nested: the outer level tells whether the lookup failed, the inner one whether
  // the node exists. Slot 9 lies past the four nodes and gives a success with nothing inside, not
  // an error.
  const auto keys = node_keys(graph, 0);
  ASSERT_TRUE(keys.has_value());
  ASSERT_TRUE(keys->has_value());
  EXPECT_EQ(keys->value().size(), 5u);
  const auto gone = node_keys(graph, 9);
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->has_value());
}

TEST(NodePropertyAccess, UnnamedKeysMakeColumnarNodesTryEveryDeclaredName) {
  // Both columns hold a value, but only "note" is interned below. The key of "ghost" cannot be
  // turned back into text, so a listing taken from the schema keys alone would lose that name.
  auto store = typed_store(
      1, {{"ghost", "int64", {Value::int64(1)}}, {"note", "string", {Value::string("n")}}});
  DirGraph graph = new_graph();
  fill_memory_graph(graph, {columnar_record("Town", 0, Value::string("i"))}, {{"Town", store}},
                    {"Town", "note"});
  (*graph.node_type_metadata)["Town"] = {
      {"note", "string"}, {"ghost", "int64"}, {"absent", "string"}, {"git_sha", "string"}};
  // "ghost" has no interner entry, so the declared names are read one by one.
  const auto names = node_property_names(*storage_resolve_node(graph.backend, 0), graph);
  ASSERT_TRUE(names.has_value());
  // "absent" and "git_sha" are declared too, but the store has no column for them, so neither is
  // listed.
  EXPECT_EQ(*names, (std::vector<std::string>{"ghost", "id", "note", "title", "type"}));
}

TEST(NodePropertyAccess, CellTextMatchesInPlace) {
  // "s" gets no values here because its column is replaced below. It must stay first in this list,
  // since the replacement goes into columns[0].
  auto store = typed_store(3, {{"s", "string", {}},
                               {"n", "int64", {Value::int64(4), {}, {}}},
                               {"m", "mixed", {Value::string("Rome"), Value::int64(1), {}}}});
  // The string column reads its texts from the blob; row 1 is empty there.
  StringColumn blob_backed;
  const std::string texts = "Oslo[\"Bern\"]";
  // Row r covers the bytes from offsets[r] up to offsets[r + 1], so three rows need four offsets.
  // Row 0 is 0 to 4, "Oslo". Row 1 is 4 to 4, no bytes, and is flagged null. Row 2 is 4 to 12, the
  // eight bytes of the bracketed Bern.
  blob_backed.offsets = MmapOrVec<std::uint64_t>(std::vector<std::uint64_t>{0, 4, 4, 12});
  blob_backed.nulls = MmapOrVec<std::uint8_t>(std::vector<std::uint8_t>{0, 1, 0});
  blob_backed.blob = MmapBytes(std::vector<std::uint8_t>(texts.begin(), texts.end()));
  store->columns[0] = std::make_shared<TypedColumn>(std::move(blob_backed));
  // A text that does not fit in place goes to the override table.
  ASSERT_TRUE(column_store_set_property(*store, 1, InternedKey::of("s"),
                                        Value::string("a longer replacement"), "string"));
  // Confirms that the write took the override path, which the "override entry" case below depends
  // on.
  ASSERT_EQ(std::get<StringColumn>(store->columns[0]->storage()).overrides.size(), 1u);
  // Marks row 2 of "n" as an explicit null, while row 1 is merely empty. Both have to read as
  // Absent.
  store->null_cells = std::make_shared<NullCellSet>(
      NullCellSet{null_cell_key(2, *store->schema->slot_of(InternedKey::of("n")))});

  MappedBase base{{"i0", "i1"}, {"t0", "t1"}, {"Paris", std::nullopt}};
  auto over = std::make_shared<ColumnStore>(column_store_over_mapped(base.store));
  struct Case {
    std::string name;
    // Not owned: store and over must stay alive until the loop has finished.
    const ColumnStore* store;
    std::uint32_t row;
    std::string key;
    std::string text;
    CellTextMatch expected;
  };
  // False and Absent are different answers. False means that a cell exists but does not match,
  // which includes a cell of another kind: the integer 4 against the text "4" is False. Absent
  // means that there is no value to compare. Case counts, so "oslo" does not match "Oslo".
  const std::vector<Case> cases = {
      {"string cell equal", store.get(), 0, "s", "Oslo", CellTextMatch::True},
      {"string cell different", store.get(), 0, "s", "oslo", CellTextMatch::False},
      {"bracketed text matches the plain cell", store.get(), 0, "s", "[\"Oslo\"]",
       CellTextMatch::True},
      {"bracketed cell matches the plain text", store.get(), 2, "s", "Bern", CellTextMatch::True},
      {"override entry", store.get(), 1, "s", "a longer replacement", CellTextMatch::True},
      {"integer cell", store.get(), 0, "n", "4", CellTextMatch::False},
      {"mixed string cell", store.get(), 0, "m", "Rome", CellTextMatch::True},
      {"mixed integer cell", store.get(), 1, "m", "1", CellTextMatch::False},
      {"empty cell without a base", store.get(), 1, "n", "x", CellTextMatch::Absent},
      {"null cell", store.get(), 2, "n", "x", CellTextMatch::Absent},
      {"row past the count", store.get(), 3, "s", "Oslo", CellTextMatch::Absent},
      {"unknown key", store.get(), 0, "zzz", "Oslo", CellTextMatch::Absent},
      {"mapped string", over.get(), 0, "city", "Paris", CellTextMatch::True},
      {"mapped empty", over.get(), 1, "city", "Paris", CellTextMatch::Absent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(column_store_cell_matches_text(*c.store, c.row, InternedKey::of(c.key), c.text),
              c.expected);
  }
  // Done after the table because it changes row 0. The same lookup gave True above, and now gives
  // Absent although the column's bytes have not changed.
  store->cleared = {1};
  EXPECT_EQ(column_store_cell_matches_text(*store, 0, InternedKey::of("s"), "Oslo"),
            CellTextMatch::Absent);
}

}  // namespace
}  // namespace node_property_access_tests
}  // namespace tarnel::engine
