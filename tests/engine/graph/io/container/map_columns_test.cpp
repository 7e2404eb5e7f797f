/*
 * Builds graph descriptions, writes them as container bytes, opens those bytes and checks which
 * node types end up in a column store and which keep a property map on each node. The description
 * doubles as the expected result: a node's index in it is the slot it is looked up by after
 * loading, so adding or reordering nodes shifts the slots that the tests name by number. Property
 * order is checked against map_order, which rebuilds a node's map from its properties.
 * disagreeing_maps uses the same function to find two key sets that no single column order can
 * list faithfully.
 */
#include "engine/graph/io/container/map_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/codec/compact_reader.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/export/graph_export.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_view.h"
#include "tests/engine/graph/io/container/map_columns_fixture.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace map_columns_tests {
namespace {

using fixtures::ContainerDescription;
using fixtures::ContainerNode;
using fixtures::PackedRecord;
using map_columns_fixture::load;
using map_columns_fixture::Props;
using map_columns_fixture::show;
using map_columns_fixture::store_of_type;

// A bare key with its object and no outer braces, since it goes into extra_metadata as a fragment,
// not as a whole JSON document. "mixed" is not declared at all.
constexpr const char* kMetadata =
    R"("node_type_metadata":{"Person":{"age":"int64","score":"float64","name":"string",)"
    R"("joined":"date","active":"bool","odd":"int64"},"Ghost":{"x":"int64"}})";

// Persons with typed values (some missing), a key whose values change kind, a declared key whose
// values are of another kind than declared; a type of one node; a type whose ids and titles are
// of every kind; a type with a Null property; secondary labels; a type declared without nodes.
ContainerDescription mixed_graph() {
  ContainerDescription g;
  // Appends in call order, so the four Persons take slots 0 to 3. The edges and secondary labels
  // below refer to nodes by slot.
  const auto person = [&](std::int64_t id, Value title, Props props) {
    g.nodes.push_back(
        ContainerNode{Value::int64(id), std::move(title), "Person", std::move(props)});
  };
  // The string under "odd" contradicts the declared int64, and slot 3 holds an integer there, so
  // no single typed column fits both.
  person(1, Value::string("Ada"),
         {{"name", Value::string("Ada")},
          {"age", Value::int64(36)},
          {"score", Value::float64(1.5)},
          {"active", Value::boolean(true)},
          {"joined", Value::date_time(Date{100})},
          {"mixed", Value::int64(7)},
          {"odd", Value::string("not a number")}});
  // Five of the seven Person keys are missing here, so typed columns have to report a row as
  // absent and not fill in 0 or false.
  person(2, Value::string("Bob"),
         {{"name", Value::string("Bob")}, {"mixed", Value::string("seven")}});
  // The empty name has to come back as a present value, and the Null title must not turn an
  // otherwise string title column into a Mixed one.
  person(3, Value(), {{"name", Value::string("")}, {"age", Value::int64(-4)}});
  // Negative zero, false and a negative date are easily confused with defaults or missing values.
  // "mixed" holds a list here, after an integer and a string, which makes three kinds under one
  // key.
  person(4, Value::string("Cy"),
         {{"name", Value::string("Cy")},
          {"age", Value::int64(50)},
          {"score", Value::float64(-0.0)},
          {"active", Value::boolean(false)},
          {"joined", Value::date_time(Date{-3})},
          {"mixed", Value::list({Value::int64(1), Value::string("x")})},
          {"odd", Value::int64(3)}});
  g.nodes.push_back(
      ContainerNode{Value::string("s-1"), Value::int64(5), "Single", {{"k", Value::float64(2)}}});
  // Slots 5 to 7 are the Things. Their ids are a float, a string and an integer; their titles a
  // boolean, an integer and Null. "w" is missing from the first node only.
  g.nodes.push_back(ContainerNode{Value::float64(0.5), Value::boolean(true), "Thing", {}});
  g.nodes.push_back(
      ContainerNode{Value::string("t"), Value::int64(9), "Thing", {{"w", Value::unique_id(4)}}});
  g.nodes.push_back(ContainerNode{Value::int64(3), Value(), "Thing", {{"w", Value::unique_id(5)}}});
  // Slot 8 holds "p" as an explicit Null while slot 9 lacks the key. The two states must stay
  // distinct after loading, so the whole type keeps its maps, "q" included.
  g.nodes.push_back(ContainerNode{
      Value::int64(10), Value::string("h1"), "Holey", {{"p", Value()}, {"q", Value::int64(1)}}});
  g.nodes.push_back(
      ContainerNode{Value::int64(11), Value::string("h2"), "Holey", {{"q", Value::int64(2)}}});
  // A node of the empty type name.
  g.nodes.push_back(
      ContainerNode{Value::int64(12), Value::string("u"), "", {{"z", Value::int64(1)}}});
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "KNOWS", {{"since", Value::int64(2001)}}});
  g.edges.push_back(fixtures::ContainerEdge{4, 0, "LIKES", {}});
  // Slots 0 and 3 are Persons and slot 5 is a Thing, so this label spans two types that both
  // convert.
  g.secondary_labels = fixtures::secondary_labels_payload({{"Extra", {0, 3, 5}}});
  g.extra_metadata.push_back(kMetadata);
  return g;
}

// The property map of a node as the topology decoder builds it, in its iteration order: the order
// a node held by its own map lists its properties in.
std::vector<std::string> map_order(const Props& props) {
  // Iteration order can depend on the table's size as well as on its keys. The reservation
  // therefore comes before the first insert and is skipped for an empty set; otherwise the
  // expected order could differ from the loaded one.
  OwnProperties map;
  if (!props.empty()) {
    map.reserve(codec::map_reservation(props.size(), codec::kReserveKeyValuePairs));
  }
  for (const auto& [name, value] : props) map.insert_or_assign(InternedKey::of(name), value);
  std::vector<std::string> out;
  for (const auto& [key, value] : map) {
    // The map holds interned keys only, so each is matched back to its spelling through props. A
    // name given twice in props would be listed twice; the descriptions use distinct names.
    for (const auto& [name, v] : props) {
      if (InternedKey::of(name) == key) out.push_back(name);
    }
  }
  return out;
}

// Every node reads back the id, title and properties it was written with: each property present
// with its value and kind, each other name absent.
void expect_nodes_as_written(const DirGraph& g, const ContainerDescription& d) {
  // A failed ASSERT returns from this helper at once: the remaining nodes go unchecked while the
  // calling test carries on.
  for (std::uint32_t n = 0; n < d.nodes.size(); ++n) {
    SCOPED_TRACE(n);
    const ContainerNode& node = *d.nodes[n];
    const auto view = storage_resolve_node(g.backend, n);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(show(node_view_id(*view).take()), show(node.id));
    EXPECT_EQ(show(node_view_title(*view).take()), show(node.title));
    auto pairs = node_view_properties(*view);
    ASSERT_TRUE(pairs.has_value());
    // Both sides become sorted maps of name to text, so this comparison ignores property order. A
    // Null property counts as present: slot 8 of mixed_graph must yield an entry for "p".
    std::map<std::string, std::string> stored;
    for (const auto& [key, value] : *pairs) {
      stored[std::string(*g.interner.resolve(key))] = show(value);
    }
    std::map<std::string, std::string> written;
    for (const auto& [name, value] : node.properties) written[name] = show(value);
    EXPECT_EQ(stored, written);
    // Reads single properties through the backend, a second route beside the listing above. In
    // mixed_graph "age" covers both outcomes, present in slot 0 and absent in slot 1, while "nope"
    // is written nowhere.
    for (const char* name : {"age", "score", "mixed", "nope"}) {
      const auto value = backend_node_property_value(g.backend, n, InternedKey::of(name));
      const auto it = written.find(name);
      if (it == written.end()) {
        EXPECT_FALSE(value.has_value()) << name;
      } else {
        ASSERT_TRUE(value.has_value()) << name;
        EXPECT_EQ(show(*value), it->second);
      }
    }
  }
}

TEST(ColumnariseMapNodes, TypesWithoutSectionsGetStoresThatServeWhatWasWritten) {
  const ContainerDescription d = mixed_graph();
  for (const auto mode : {std::optional<StorageMode>(), std::optional(StorageMode::Mapped)}) {
    SCOPED_TRACE(mode ? "mapped" : "memory");
    auto loaded = load(fixtures::write_container(d), mode);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const DirGraph& g = **loaded;
    for (const char* type : {"Person", "Single", "Thing", ""}) {
      const ColumnStore* store = store_of_type(g, type);
      ASSERT_NE(store, nullptr) << type;
    }
    // One row per Person, sparse ones included: slot 1 has two keys of seven and still takes a
    // row.
    EXPECT_EQ(store_of_type(g, "Person")->row_count, 4U);
    // Null values stay in maps: a column cannot tell them from absent ones.
    EXPECT_EQ(store_of_type(g, "Holey"), nullptr);
    // Declared in the metadata but without nodes: a declaration alone must not produce a store.
    EXPECT_EQ(store_of_type(g, "Ghost"), nullptr);
    expect_nodes_as_written(g, d);
    // Slot 8 is the Holey node with the Null. Its own_properties shows that the map is still on
    // the record, which the failed store lookup alone would not prove.
    const auto holey = storage_resolve_node(g.backend, 8);
    ASSERT_TRUE(holey.has_value());
    EXPECT_NE(holey->record->own_properties(), nullptr);
  }
}

TEST(ColumnariseMapNodes, ColumnsAreTypedOnlyWhereEveryValueKeepsItsKind) {
  auto loaded = load(fixtures::write_container(mixed_graph()));
  ASSERT_TRUE(loaded) << loaded.error().message;
  const ColumnStore* store = store_of_type(**loaded, "Person");
  ASSERT_NE(store, nullptr);
  // A missing slot fails the EXPECT and then falls back to Mixed, so for "mixed" and "odd" only
  // that EXPECT tells a missing column from a Mixed one.
  const auto kind_of = [&](const char* name) {
    const auto slot = store->schema->slot_of(InternedKey::of(name));
    EXPECT_TRUE(slot.has_value()) << name;
    return slot ? store->columns[*slot]->kind() : ColumnKind::Mixed;
  };
  EXPECT_EQ(kind_of("name"), ColumnKind::String);
  // Absent values leave a column typed: slot 1 has no age and the other three are int64.
  EXPECT_EQ(kind_of("age"), ColumnKind::Int64);
  EXPECT_EQ(kind_of("score"), ColumnKind::Float64);
  EXPECT_EQ(kind_of("active"), ColumnKind::Bool);
  EXPECT_EQ(kind_of("joined"), ColumnKind::Date);
  EXPECT_EQ(kind_of("mixed"), ColumnKind::Mixed);
  EXPECT_EQ(kind_of("odd"), ColumnKind::Mixed);  // declared int64, holds a string too
  EXPECT_EQ(store->id_column->kind(), ColumnKind::Int64);
  // Slot 2 has a Null title and the other three are strings; Null does not count as a second kind.
  EXPECT_EQ(store->title_column->kind(), ColumnKind::String);
  const ColumnStore* thing = store_of_type(**loaded, "Thing");
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(thing->id_column->kind(), ColumnKind::Mixed);
  EXPECT_EQ(thing->title_column->kind(), ColumnKind::Mixed);
}

// The text from the `index`th occurrence of `open` up to the next `close`.
std::string nth_block(const std::string& text, const std::string& open, const std::string& close,
                      std::size_t index) {
  // Each round resumes one character past the previous hit, so index 2 takes three finds. Too few
  // occurrences give an empty string. When `close` never follows, the length is larger than what
  // remains and substr runs to the end of the text.
  std::size_t at = 0;
  for (std::size_t i = 0; i <= index; ++i) {
    at = text.find(open, i == 0 ? 0 : at + 1);
    if (at == std::string::npos) return {};
  }
  return text.substr(at, text.find(close, at) - at);
}

// Whether the quoted names appear in `block` in the given order.
void expect_in_order(const std::string& block, const std::vector<std::string>& names,
                     const std::string& quote) {
  // The colon in the search keeps a value from matching as a key: in {"name":"age","age":1} only
  // the second "age" is found. An empty list of names passes without looking at the block.
  std::size_t last = 0;
  for (const std::string& name : names) {
    const std::size_t place = block.find(quote + name + quote + ":");
    ASSERT_NE(place, std::string::npos) << name << " in " << block;
    EXPECT_GE(place, last) << name << " in " << block;
    last = place;
  }
}

// Exports list a node's properties in the order its map listed them.
TEST(ColumnariseMapNodes, ExportsKeepTheOrderTheMapsListedPropertiesIn) {
  const ContainerDescription d = mixed_graph();
  auto loaded = load(fixtures::write_container(d));
  ASSERT_TRUE(loaded) << loaded.error().message;
  auto json = export_graph_json(**loaded);
  ASSERT_TRUE(json.has_value()) << json.error();
  auto graphml = export_graph_graphml(**loaded);
  ASSERT_TRUE(graphml.has_value()) << graphml.error();
  std::size_t checked = 0;
  for (std::size_t n = 0; n < d.nodes.size(); ++n) {
    SCOPED_TRACE(n);
    const ContainerNode& node = *d.nodes[n];
    const std::vector<std::string> order = map_order(node.properties);
    // JSON nodes are found by counting, which relies on nodes being exported in slot order, each
    // ending with its line.
    expect_in_order(nth_block(*json, "{\"id\":", "\n", n), order, "\"");
    // GraphML nodes carry their slot in the id, so the first occurrence is the right one. The
    // names are searched with the XML escape for a quote.
    const std::string open = "<node id=\"n" + std::to_string(n) + "\">";
    expect_in_order(nth_block(*graphml, open, "</node>", 0), order, "&quot;");
    // A node with fewer than two properties cannot be out of order and is not counted. mixed_graph
    // has five that count, and the floor of 3 keeps the test from passing on data that checks
    // nothing.
    checked += order.size() > 1 ? 1 : 0;
  }
  EXPECT_GE(checked, 3U);
}

// Two key sets whose maps list a shared pair of keys in opposite orders: all of seven names, and
// some of them.
std::optional<std::pair<Props, Props>> disagreeing_maps() {
  Props all;
  for (int i = 0; i < 7; ++i) all.emplace_back("k" + std::to_string(i), Value::int64(i));
  const std::vector<std::string> full = map_order(all);
  const auto place = [](const std::vector<std::string>& order, const std::string& name) {
    return std::find(order.begin(), order.end(), name) - order.begin();
  };
  // Masks 1 to 126 are the non-empty proper subsets of the seven keys; 127 would be the full set.
  // Mask 5, binary 101, picks k0 and k2.
  for (unsigned mask = 1; mask < 127; ++mask) {
    Props some;
    for (int i = 0; i < 7; ++i) {
      if ((mask >> i) & 1U) some.push_back(all[i]);
    }
    const std::vector<std::string> order = map_order(some);
    // Comparing neighbours is enough: if no neighbouring pair is swapped relative to `full`, the
    // whole subset follows its order.
    for (std::size_t i = 1; i < order.size(); ++i) {
      if (place(full, order[i - 1]) > place(full, order[i])) return std::pair(all, some);
    }
  }
  return std::nullopt;
}

TEST(ColumnariseMapNodes, TypesWhoseMapsCannotBeReadTheSameWayKeepTheirMaps) {
  const auto maps = disagreeing_maps();
  ASSERT_TRUE(maps.has_value());
  ContainerDescription g;
  // The two nodes place a shared pair of keys in opposite orders, so one column order for the type
  // could reproduce at most one of them.
  g.nodes.push_back(ContainerNode{Value::int64(1), Value::string("a"), "Torn", maps->first});
  g.nodes.push_back(ContainerNode{Value::int64(2), Value::string("b"), "Torn", maps->second});
  // A declared "label" the second node lacks would be derived from the type for a columnar node.
  g.nodes.push_back(ContainerNode{
      Value::int64(3), Value::string("c"), "Tagged", {{"label", Value::string("own")}}});
  g.nodes.push_back(ContainerNode{Value::int64(4), Value::string("d"), "Tagged", {}});
  // The same declaration with the key on every node is no obstacle.
  g.nodes.push_back(
      ContainerNode{Value::int64(5), Value::string("e"), "Named", {{"name", Value::string("n")}}});
  g.extra_metadata.push_back(
      R"("node_type_metadata":{"Tagged":{"label":"string"},"Named":{"name":"string"}})");
  auto loaded = load(fixtures::write_container(g));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(store_of_type(**loaded, "Torn"), nullptr);
  EXPECT_EQ(store_of_type(**loaded, "Tagged"), nullptr);
  EXPECT_NE(store_of_type(**loaded, "Named"), nullptr);
  expect_nodes_as_written(**loaded, g);
  // Slot 3 is the Tagged node without a label. A "label" among its names would be one made up from
  // the type.
  const auto bare = storage_resolve_node((*loaded)->backend, 3);
  ASSERT_TRUE(bare.has_value());
  auto names = node_property_names(*bare, **loaded);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"id", "title", "type"}));
}

// Enough nodes that the load decodes them in several runs side by side and converts each type
// in several chunks: types that convert, with values of every kind (some absent), ids and titles
// of several kinds, beside a type each refusal keeps in maps (each refused by one node late in
// the file) and a type with a column section of its own. `text` is the length of a long text
// each converting node carries: long enough, the topology decodes while it decompresses.
ContainerDescription many_node_graph(std::size_t text, bool section) {
  const auto maps = disagreeing_maps();
  EXPECT_TRUE(maps.has_value());
  // 25353 nodes make 1584 full rounds of the 16 kinds and 9 nodes over.
  constexpr std::uint32_t kNodes = 3 * 8192 + 777;
  // The last node of each refused type is the one that refuses.
  const std::uint32_t last_refusing = kNodes - 16;
  ContainerDescription g;
  std::vector<std::optional<std::int64_t>> section_ids;
  std::vector<std::optional<std::string>> section_titles;
  std::vector<std::optional<std::int64_t>> section_ranks;
  for (std::uint32_t n = 0; n < kNodes; ++n) {
    const auto i = static_cast<std::int64_t>(n);
    const std::uint32_t kind = n % 16;
    // The last 16 slots, 25337 to 25352, hold each kind once, so one node per refusing type
    // differs: 25339 for Holey, 25340 for Torn, 25341 for Tagged. Until those are reached, the
    // three types look convertible.
    const bool refuses = n >= last_refusing;
    if (kind < 9) {
      // Slot 17, for example, gets "d" 17 - 500 = -483, "f" 8.5 and, since 17 % 5 is 2, "m" -17.
      Props props{{"n", Value::int64(i)},
                  {"s", Value::string("w" + std::to_string(n) + std::string(text, 'x'))},
                  {"b", Value::boolean(n % 2 == 0)},
                  {"d", Value::date_time(Date{static_cast<std::int32_t>(i % 1000) - 500})},
                  {"u", Value::unique_id(n)},
                  {"f", Value::float64(0.5 * static_cast<double>(i))}};
      // Remainders 3 and 4 leave "m" out. The two resulting key sets must list their shared keys
      // in the same order, or Wide would keep its maps as Torn does; renaming or adding a property
      // can upset that.
      if (n % 5 == 0) {
        props.emplace_back("m", Value::list({Value::int64(i), Value::string("l")}));
      } else if (n % 5 == 1) {
        props.emplace_back("m", Value::string("m" + std::to_string(n)));
      } else if (n % 5 == 2) {
        props.emplace_back("m", Value::int64(-i));
      }
      // A string id at each multiple of 7 makes the id column Mixed, while a Null title at each
      // multiple of 11 leaves the title column String.
      Value id = n % 7 == 0 ? Value::string("id" + std::to_string(n)) : Value::int64(i);
      Value title = n % 11 == 0 ? Value() : Value::string("t" + std::to_string(n));
      g.nodes.push_back(ContainerNode{std::move(id), std::move(title), "Wide", std::move(props)});
    } else if (kind < 11) {
      g.nodes.push_back(ContainerNode{Value::int64(i),
                                      Value::string("r" + std::to_string(n)),
                                      "Sectioned",
                                      {{"rank", Value::int64(3 * i)}}});
      // Pushed together with the node, so row r of the section belongs to the r-th Sectioned node.
      // Without `section` these lists go unused.
      section_ids.push_back(i);
      section_titles.push_back("r" + std::to_string(n));
      section_ranks.push_back(3 * i);
    } else if (kind == 11) {
      g.nodes.push_back(ContainerNode{Value::int64(i),
                                      Value::string("h"),
                                      "Holey",
                                      {{"p", refuses ? Value() : Value::int64(i)}}});
    } else if (kind == 12) {
      g.nodes.push_back(ContainerNode{Value::int64(i), Value::string("o"), "Torn",
                                      refuses ? maps->second : maps->first});
    } else if (kind == 13) {
      Props props;
      if (!refuses) props.emplace_back("label", Value::string("own" + std::to_string(n)));
      g.nodes.push_back(ContainerNode{Value::int64(i), Value::string("g"), "Tagged", props});
    } else if (kind == 14) {
      // Placed nodes are all alike, with no late one that differs. What sets the type apart is the
      // spatial_configs entry naming its "wkt" property.
      g.nodes.push_back(ContainerNode{
          Value::int64(i), Value::string("p"), "Placed", {{"wkt", Value::string("POINT (1 2)")}}});
    } else {
      g.nodes.push_back(ContainerNode{Value::float64(0.25 * static_cast<double>(i)),
                                      Value::boolean(n % 2 == 1),
                                      "Named",
                                      {{"name", Value::string("nm" + std::to_string(n))}}});
    }
  }
  // The bound keeps the target a real slot: edges run 0 to 1, 3 to 4, and so on up to 25350 to
  // 25351.
  for (std::uint32_t e = 0; e + 1 < kNodes; e += 3) {
    g.edges.push_back(fixtures::ContainerEdge{e, e + 1, "NEXT", {{"w", Value::int64(e)}}});
  }
  // Without its section, Sectioned has to be converted from its maps like the other types; a store
  // is expected either way.
  if (section) {
    g.column_sections.push_back(
        {"Sectioned",
         {PackedRecord{"__id__", "int64", fixtures::packed_int64(section_ids)},
          PackedRecord{"__title__", "string", fixtures::packed_string(section_titles)},
          PackedRecord{"rank", "int64", fixtures::packed_int64(section_ranks)}},
         {{"rank", "int64"}},
         {}});
  }
  g.extra_metadata.push_back(
      R"("node_type_metadata":{"Tagged":{"label":"string"},"Named":{"name":"string"},)"
      R"("Wide":{"n":"int64","s":"string"}},"spatial_configs":{"Placed":{"geometry":"wkt"}})");
  return g;
}

// Every node lists its properties in the order its own map lists them.
void expect_map_key_orders(const DirGraph& g, const ContainerDescription& d) {
  std::size_t differing = 0;
  for (std::uint32_t n = 0; n < d.nodes.size(); ++n) {
    const auto view = storage_resolve_node(g.backend, n);
    ASSERT_TRUE(view.has_value()) << n;
    auto pairs = node_view_properties(*view);
    ASSERT_TRUE(pairs.has_value()) << n;
    std::vector<std::string> listed;
    for (const auto& [key, value] : *pairs) listed.emplace_back(*g.interner.resolve(key));
    // Counted here and checked once after the loop, so a wrong order gives one failure and not
    // thousands.
    if (listed != map_order(d.nodes[n]->properties)) ++differing;
  }
  EXPECT_EQ(differing, 0U);
}

TEST(ColumnariseMapNodes, ManyNodesDecodedInRunsConvertAsTheyWouldOneByOne) {
  // The long text adds about 10 MB to the graph: 14265 Wide nodes times 700 bytes.
  for (const std::size_t text : {std::size_t{4}, std::size_t{700}}) {
    for (const bool section : {false, true}) {
      const ContainerDescription d = many_node_graph(text, section);
      const std::string file = fixtures::write_container(d);
      // Each file is written once and opened in both modes, which makes eight loads in all.
      for (const auto mode : {std::optional<StorageMode>(), std::optional(StorageMode::Mapped)}) {
        SCOPED_TRACE(std::to_string(text) + " bytes of text" + (section ? ", a section" : "") +
                     (mode ? ", mapped" : ", memory"));
        auto loaded = load(file, mode);
        ASSERT_TRUE(loaded) << loaded.error().message;
        const DirGraph& g = **loaded;
        for (const char* type : {"Wide", "Sectioned", "Named"}) {
          EXPECT_NE(store_of_type(g, type), nullptr) << type;
        }
        for (const char* type : {"Holey", "Torn", "Tagged", "Placed"}) {
          EXPECT_EQ(store_of_type(g, type), nullptr) << type;
        }
        const ColumnStore* wide = store_of_type(g, "Wide");
        ASSERT_NE(wide, nullptr);
        // A missing column also reads as Mixed here, so for "m" it is the value check below that
        // shows the column is really served.
        const auto kind_of = [&](const char* name) {
          const auto slot = wide->schema->slot_of(InternedKey::of(name));
          return slot ? wide->columns[*slot]->kind() : ColumnKind::Mixed;
        };
        EXPECT_EQ(kind_of("n"), ColumnKind::Int64);
        EXPECT_EQ(kind_of("s"), ColumnKind::String);
        EXPECT_EQ(kind_of("b"), ColumnKind::Bool);
        EXPECT_EQ(kind_of("d"), ColumnKind::Date);
        EXPECT_EQ(kind_of("u"), ColumnKind::UniqueId);
        EXPECT_EQ(kind_of("f"), ColumnKind::Float64);
        EXPECT_EQ(kind_of("m"), ColumnKind::Mixed);
        EXPECT_EQ(wide->id_column->kind(), ColumnKind::Mixed);
        EXPECT_EQ(wide->title_column->kind(), ColumnKind::String);
        expect_nodes_as_written(g, d);
        expect_map_key_orders(g, d);
      }
    }
  }
}

}  // namespace
}  // namespace map_columns_tests
}  // namespace tarnel::engine
